// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/protocol_table.h"

#include "protocol/answers.h"
#include "protocol/byte_fields.h"
#include "protocol/values.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace protocol {

namespace {

// --- The words of values ----------------------------------------------------------------------

QString word_text(quint16 value)
{
    // The prefix stays outside toUpper so that its x remains lower case; shorter numbers are
    // padded to four digits, so 0x2A reads 0x002A.
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper(), 4, QLatin1Char('0'));
}

QString address_text(quint16 address)
{
    return format_address(address, AddressStyle::Prefixed);
}

QString power_text(quint8 code)
{
    // A power code that format_power cannot name still gets a text, with the byte itself, so the
    // words of a frame are never empty here.
    return format_power(code, PowerStyle::Words)
        .value_or(QStringLiteral("unknown code %1").arg(byte_text(code)));
}

QString on_off_text(const QByteArray &value)
{
    if (const std::optional<bool> on = decode_on_off_status(value))
        return format_on_off(*on);
    // A value that does not decode as on or off is shown as its first byte.
    return byte_text(byte_at(value, 0));
}

QString baud_rate_text(const QByteArray &digits)
{
    if (const std::optional<qint64> rate = decode_baud_rate(digits))
        return QString::number(*rate);
    // The raw bytes are shown when they do not decode as digits, so the reader sees what came over
    // the line.
    return QStringLiteral("%1 (not decimal digits)").arg(hex_text(digits));
}

QString key_text(const QByteArray &key, const ValueContext &context)
{
    // The hidden text is made from the kind of key alone; the key bytes do not enter it.
    if (context.keys == KeyVisibility::Hidden)
        return hidden_key_text(context.key);
    return format_key(key, KeyStyle::Words);
}

QString with_value(const QString &head, const QString &value)
{
    return QStringLiteral("%1: %2").arg(head, value);
}

std::optional<QString> acknowledgement_value(const QByteArray &value)
{
    // Nothing is returned only when the value does not decode as an acknowledgement. A status
    // without a name still gives a text, from the last line.
    const std::optional<quint8> status = decode_acknowledgement(value);
    if (!status)
        return std::nullopt;
    // AckStatus has quint8 as its underlying type, so every byte may be cast to it; a byte that is
    // no enumerator matches no case and leaves the switch.
    switch (AckStatus(*status)) {
    case AckStatus::Done:
        return QStringLiteral("done");
    case AckStatus::NoNodeReached:
        return QStringLiteral("no node reached");
    }
    return QStringLiteral("status %1").arg(byte_text(*status));
}

// The sentence starts with the outcome and then names the command, unlike the other codecs, which
// put the head first.
QString acknowledgement_words(const QString &command, const QByteArray &value, const ValueContext &)
{
    const quint8 status = byte_at(value, 0);
    switch (AckStatus(status)) {
    case AckStatus::Done:
        return QStringLiteral("Done: ") + command;
    case AckStatus::NoNodeReached:
        return QStringLiteral("No node reached: ") + command;
    }
    return QStringLiteral("Status %1: %2").arg(byte_text(status), command);
}

// A read whose parameter byte is fixed: the parameter is named only when it is another.
QString fixed_parameter_words(const QString &head, const QByteArray &parameters,
                              const ValueContext &context)
{
    // The expected byte comes from the context because it differs by command: 0x02 for the node
    // address read, 0x01 for the others. AA 01 02 therefore reads as the bare head, while AA 01 05
    // has its parameter named.
    if (parameters.size() == 1 && byte_at(parameters, 0) == context.fixed_parameter)
        return head;
    // Parameters of any length but one are shown as a hex run, since there is no single byte to
    // name.
    const QString parameter =
        parameters.size() == 1 ? byte_text(byte_at(parameters, 0)) : hex_text(parameters);
    return QStringLiteral("%1, parameter %2").arg(head, parameter);
}

std::optional<QString> subscription_list_value(const QByteArray &value)
{
    const std::optional<SubscriptionList> list = decode_subscription_list(value);
    if (!list)
        return std::nullopt;
    // A failed status takes the place of the groups, so the value is either an error text or a
    // list, never both.
    if (SubscriptionStatus(list->status) != SubscriptionStatus::Success)
        return subscription_status_text(list->status);
    QStringList groups;
    for (const quint16 group : list->groups)
        groups.append(format_address(group, AddressStyle::Digits));
    // A list that succeeded but holds no group gives "none", which keeps it apart from the missing
    // value of an answer that did not decode.
    return groups.isEmpty() ? QStringLiteral("none") : groups.join(QLatin1Char(' '));
}

QString subscription_list_words(const QString &head, const QByteArray &value, const ValueContext &)
{
    const SubscriptionList list = decode_subscription_list(value).value_or(SubscriptionList{});
    QStringList groups;
    for (const quint16 group : list.groups)
        groups.append(address_text(group));
    // The words show status and groups side by side, with prefixed addresses and commas, where
    // subscription_list_value shows only one of the two.
    return QStringLiteral("%1: %2, groups: %3")
        .arg(head, subscription_status_text(list.status),
             groups.isEmpty() ? QStringLiteral("none") : groups.join(QLatin1String(", ")));
}

bool subscription_succeeded(const QByteArray &value)
{
    // Looks only at byte 0, where both the subscription status and the subscription list carry
    // their status, so one test serves both codecs.
    return SubscriptionStatus(byte_at(value, 0)) == SubscriptionStatus::Success;
}

// --- How each kind of value reads ---------------------------------------------------------------

constexpr ValueCodec kNoValue{
    "none", [](const QString &head, const QByteArray &, const ValueContext &) { return head; },
    nullptr, nullptr};

// A codec lists its name, the function that writes words after a head, the function that gives a
// bare value, and a yes-or-no test of the outcome. A null pointer stands where the kind has no
// such function; this one describes command parameters only, so it has neither value nor test.
constexpr ValueCodec kFixedParameter{"fixed_parameter", fixed_parameter_words, nullptr, nullptr};

constexpr ValueCodec kPassThroughData{
    "pass_through",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // Bytes 0 and 1 are the address, byte 2 counts the data and the data starts at byte 3. For
        // AA 02 00 05 02 11 22 the parameters are 00 05 02 11 22, so mid(3) leaves 11 22; the
        // count itself is not shown.
        return QStringLiteral("%1 to %2: %3")
            .arg(head, address_text(word_at(value, 0)), hex_text(value.mid(3)));
    },
    nullptr, nullptr};

// Serves both the set command and the read answer, because each carries the power code as its
// single byte.
constexpr ValueCodec kPowerCode{
    "power",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        return with_value(head, power_text(byte_at(value, 0)));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        // No value results from a code that does not decode, whereas the words above still name
        // the unknown code.
        if (const std::optional<quint8> code = decode_power(value))
            return format_power(*code, PowerStyle::Item);
        return std::nullopt;
    },
    nullptr};

// Used for the set command and the read answer alike: both are five bytes in all, AA, the code and
// three bytes of digits.
constexpr ValueCodec kBaudRateDigits{
    "baud_rate",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        return with_value(head, baud_rate_text(value));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<qint64> rate = decode_baud_rate(value))
            return QString::number(*rate);
        return std::nullopt;
    },
    nullptr};

constexpr ValueCodec kKeyBytes{
    "key",
    [](const QString &head, const QByteArray &value, const ValueContext &context) {
        // Key hiding depends on the context, which only the words function receives; the value
        // function below writes out the key itself.
        return with_value(head, key_text(value, context));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<QByteArray> key = decode_key(value))
            return format_key(*key, KeyStyle::Words);
        return std::nullopt;
    },
    nullptr};

constexpr ValueCodec kNodeAddressValue{
    "node_address",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // The words fall back to address 0, the unassigned address, when the answer does not
        // decode; the value function returns nothing in that case.
        return with_value(head, address_text(decode_node_address(value).value_or(0)));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<quint16> address = decode_node_address(value))
            return format_address(*address, AddressStyle::Digits);
        return std::nullopt;
    },
    nullptr};

constexpr ValueCodec kMacValue{
    "mac",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // Bytes that do not decode as a MAC address are formatted as they came.
        return with_value(head, format_mac(decode_mac(value).value_or(value)));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<QByteArray> mac = decode_mac(value))
            return format_mac(*mac);
        return std::nullopt;
    },
    nullptr};

constexpr ValueCodec kVersionValue{
    "version",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        return with_value(head, format_version(decode_version(value).value_or(FirmwareVersion{})));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<FirmwareVersion> version = decode_version(value))
            return format_version(*version);
        return std::nullopt;
    },
    nullptr};

// Only Done passes the test: NoNodeReached is a well-formed acknowledgement, yet it counts as a
// failure.
constexpr ValueCodec kAcknowledgementStatus{
    "acknowledgement", acknowledgement_words, acknowledgement_value,
    [](const QByteArray &value) { return AckStatus(byte_at(value, 0)) == AckStatus::Done; }};

constexpr ValueCodec kScanResultValue{
    "scan_result",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // decode_scan_result returns a plain ScanResult, so found must be checked before device
        // and address are used.
        const ScanResult scanned = decode_scan_result(value);
        if (!scanned.found)
            return with_value(head, QStringLiteral("no device found"));
        return QStringLiteral("%1: device %2 provisioned as %3")
            .arg(head, word_text(scanned.device), address_text(scanned.address));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        const ScanResult scanned = decode_scan_result(value);
        // Finding no device is a result with a value of its own, not a missing value; the test
        // below still reports it as unsuccessful.
        if (!scanned.found)
            return QStringLiteral("none");
        return format_address(scanned.address, AddressStyle::Digits);
    },
    [](const QByteArray &value) { return decode_scan_result(value).found; }};

// One byte in both directions: the last byte of the seven-byte set frame and of the five-byte
// status message.
constexpr ValueCodec kOnOffValue{
    "on_off",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        return with_value(head, on_off_text(value));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<bool> on = decode_on_off_status(value))
            return format_on_off(*on);
        return std::nullopt;
    },
    nullptr};

// Low byte first in the set frame.
constexpr ValueCodec kLightnessSetValue{
    "lightness_set",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // Level 1 is lightness 6585, or 0x19B9, and is sent as B9 19. Reading it high byte first
        // would show 0xB919.
        return with_value(head,
                          format_lightness(little_endian_word_at(value, 0), LightnessStyle::Raw));
    },
    nullptr, nullptr};

// High byte first in the module's status answer.
constexpr ValueCodec kLightnessStatusValue{
    "lightness_status",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // The words show the raw lightness, while the value function shows it as a level.
        return with_value(head, format_lightness(decode_lightness_status(value).value_or(0),
                                                 LightnessStyle::Raw));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<quint16> lightness = decode_lightness_status(value))
            return format_lightness(*lightness, LightnessStyle::Level);
        return std::nullopt;
    },
    nullptr};

constexpr ValueCodec kSubscriptionChangeValue{
    "subscription_change",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // The six parameter bytes are element, group and model. The addresses are read with
        // word_at and the model low byte first, so 00 10 at offset 4 reads as 0x1000, the OnOff
        // Server model.
        return QStringLiteral("%1: element %2, group %3, model %4")
            .arg(head, address_text(word_at(value, 0)), address_text(word_at(value, 2)),
                 word_text(little_endian_word_at(value, 4)));
    },
    nullptr, nullptr};

constexpr ValueCodec kSubscriptionGetValue{
    "subscription_get",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        // A get names no group, so the model starts at byte 2 here and not at byte 4 as in a
        // subscription change.
        return QStringLiteral("%1: element %2, model %3")
            .arg(head, address_text(word_at(value, 0)), word_text(little_endian_word_at(value, 2)));
    },
    nullptr, nullptr};

// The reset status is four bytes, source and opcode, with nothing after them. Its arrival is the
// whole message, so the value is a constant.
constexpr ValueCodec kRemovedValue{
    "removed", [](const QString &head, const QByteArray &, const ValueContext &) { return head; },
    [](const QByteArray &) -> std::optional<QString> { return QStringLiteral("removed"); },
    nullptr};

constexpr ValueCodec kSubscriptionStatusValue{
    "subscription_status",
    [](const QString &head, const QByteArray &value, const ValueContext &) {
        return with_value(head,
                          subscription_status_text(decode_subscription_status(value).value_or(0)));
    },
    [](const QByteArray &value) -> std::optional<QString> {
        if (const std::optional<quint8> status = decode_subscription_status(value))
            return subscription_status_text(*status);
        return std::nullopt;
    },
    subscription_succeeded};

// Words, value and test each decode the same bytes anew; none relies on another having run first.
constexpr ValueCodec kSubscriptionListValue{"subscription_list", subscription_list_words,
                                            subscription_list_value, subscription_succeeded};

// --- Rows, by what they are ---------------------------------------------------------------------

constexpr int kMeshAcknowledgementLength = 5; // E8 FF opcode status

FrameLength fixed(int bytes)
{
    // The count covers the whole frame with its header, as do the other lengths given to the Row
    // methods.
    return {LengthRule::Fixed, bytes};
}

// Builds one ProtocolRow through chained calls. Each method returns the same Row, and the
// conversion at the end copies the finished row out before the temporary is gone. Codecs are
// stored by address, so pass only those that live as long as the program, as the constants above
// do.
class Row
{
public:
    Row(FrameFamily family, quint16 code, const char *name, AnswerForm form)
    {
        // The code is 16 bits wide because it holds either a one-byte command code or a two-octet
        // mesh opcode, depending on the family.
        m_row.family = family;
        m_row.code = code;
        m_row.name = name;
        m_row.answer_form = form;
    }

    // The command frame: length bytes long in all, its parameters read by the codec.
    Row &sends(int length, const ValueCodec &parameters = kNoValue)
    {
        // Rows that never call a sends method keep the default request; if_form relies on that to
        // tell a command from a pure status message.
        m_row.request = fixed(length);
        m_row.parameters = &parameters;
        return *this;
    }
    // A read or reset: one parameter byte, always the same.
    Row &sends_fixed(int length, quint8 parameter)
    {
        // The byte is kept in the row because kFixedParameter is shared by several commands and
        // cannot know which parameter each expects.
        m_row.fixed_parameter = parameter;
        return sends(length, kFixedParameter);
    }
    // A header whose last byte counts the data after it.
    Row &sends_data(int header, const ValueCodec &parameters)
    {
        // The number is the header alone, and the last header byte adds the rest: with header 5
        // and a count of 2 the frame is 7 bytes long.
        m_row.request = {LengthRule::DataLength, header};
        m_row.parameters = &parameters;
        return *this;
    }
    Row &sends_key(int length, KeyKind key)
    {
        // Set and read rows both name a KeyKind, so the role is what separates the row that
        // carries a key from the one answered by it. The frame is 19 bytes: E9 FF, the code and 16
        // key bytes.
        m_row.key_role = KeyRole::Carried;
        m_row.key = key;
        return sends(length, kKeyBytes);
    }

    // A set: the manual defines no answer; an acknowledgement of length bytes if one comes.
    Row &acknowledged(int length)
    {
        // There are no answer words of its own: acknowledgement_words builds the sentence from the
        // command's name.
        return answer(fixed(length), AnswerKind::OptionalAcknowledgement, nullptr,
                      kAcknowledgementStatus);
    }
    // A read: an answer of length bytes with its words and value.
    Row &reads(int length, const char *words, const ValueCodec &value)
    {
        return answer(fixed(length), AnswerKind::Single, words, value);
    }
    // A key read: the answer is the bare key.
    Row &reads_key(KeyKind key, const char *words)
    {
        m_row.key_role = KeyRole::Answered;
        m_row.key = key;
        // Replaces the GatewayAnswer form set by gateway(). An E9 FF frame from the module with
        // this code then has no row; the bare key is found through key_read_row.
        m_row.answer_form = AnswerForm::BareKey;
        return answer(fixed(kKeyLength), AnswerKind::Single, words, kKeyBytes);
    }
    // The scan: length bytes, or only up to the status when no device was found.
    Row &reads_scan(int length, const char *words)
    {
        // The full answer is 8 bytes, E9 FF 00 01 with two bytes each of device and address. With
        // status 00 it stops after the fourth byte, so the length can be known only once the
        // status is read.
        return answer({LengthRule::ByStatus, length}, AnswerKind::ScanResult, words,
                      kScanResultValue);
    }
    // A mesh message answered by the status message of the node it went to.
    Row &answered_by(quint16 status_opcode)
    {
        // Changes only what is awaited. The answer length and codec set by acknowledged() stay, so
        // the row still describes the module's E8 FF acknowledgement while the node's own message
        // is found under status_opcode. Call it after acknowledged(), which would overwrite
        // awaits.
        m_row.awaits = AnswerKind::Single;
        m_row.status_opcode = status_opcode;
        return *this;
    }
    // A get: to a group or all nodes every node reached answers.
    Row &collects()
    {
        // Only marks the row; awaited_kind decides for each destination whether one answer or
        // several are awaited.
        m_row.collects = true;
        return *this;
    }
    // A node's status message, length bytes with the source and opcode.
    Row &message(int length, const ValueCodec &value)
    {
        // Awaits nothing, because the row describes a message that comes in and not a command. The
        // lengths include four bytes of source and opcode, so the on/off status with its one byte
        // is 5.
        return answer(fixed(length), AnswerKind::None, nullptr, value);
    }
    // A status message that runs to the end of its piece, at least length bytes.
    Row &message_to_piece_end(int length, const ValueCodec &value)
    {
        // The length is a minimum: source, opcode and a status byte make 5, and the groups that
        // follow have no count in the message.
        return answer({LengthRule::PieceEnd, length}, AnswerKind::None, nullptr, value);
    }

    // Left implicit so that the chains in make_table can stand directly in the list of a
    // QVector<ProtocolRow>.
    operator ProtocolRow() const { return m_row; }

private:
    Row &answer(FrameLength length, AnswerKind kind, const char *words, const ValueCodec &value)
    {
        m_row.answer = length;
        // Each call sets all four answer fields, so in a chain the last method that comes through
        // here wins.
        m_row.awaits = kind;
        m_row.answer_words = words;
        m_row.answer_value = &value;
        return *this;
    }

    ProtocolRow m_row;
};

Row module(quint8 code, const char *name)
{
    // The answer form is set here for all commands of the family; a row of the module's own
    // commands does not change it later.
    return Row(FrameFamily::Module, code, name, AnswerForm::ModuleAnswer);
}

Row gateway(quint8 code, const char *name)
{
    // GatewayAnswer is the starting form; reads_key replaces it for the two key reads.
    return Row(FrameFamily::Gateway, code, name, AnswerForm::GatewayAnswer);
}

// A mesh message to the module; the module may acknowledge it (E8 FF opcode status).
Row mesh(quint16 opcode, const char *name)
{
    Row row(FrameFamily::Mesh, opcode, name, AnswerForm::MeshAcknowledgement);
    // Done first for every mesh message, so that answered_by can then change what is awaited. The
    // unacknowledged sets add no such call and keep the optional acknowledgement.
    row.acknowledged(kMeshAcknowledgementLength);
    return row;
}

Row node_status(quint16 opcode, const char *name)
{
    // Filed under the Mesh family although it arrives as a NodeMessage frame: commands and status
    // messages share one opcode index, and the answer form keeps them apart.
    return Row(FrameFamily::Mesh, opcode, name, AnswerForm::NodeMessage);
}

// A code may appear only once in its family, since the index gives one row for each code; commands
// and node status messages share the mesh opcodes. Lengths count the header: 2 bytes for module, 3
// for gateway and 6 for mesh commands, so a Light Lightness Set with two parameter bytes is 8.
QVector<ProtocolRow> make_table()
{
    using namespace module_code;
    using namespace gateway_code;
    using namespace mesh_opcode;
    // Restart and factory reset send this byte too; only the node address read has another.
    constexpr quint8 kRead = kModuleReadParameter;
    // clang-format off
    return {
        // --- The module's own commands: AA code parameters; answers AA code value ---------------
        module(kReadNodeAddress, "Node address read").sends_fixed(3, kNodeAddressReadParameter)
            .reads(4, "Node address answer", kNodeAddressValue),
        module(kPassThrough, "Data pass-through").sends_data(5, kPassThroughData).acknowledged(3),
        module(kSetRfPower, "Transmit power set").sends(3, kPowerCode).acknowledged(3),
        module(kReadRfPower, "Transmit power read").sends_fixed(3, kRead)
            .reads(3, "Transmit power answer", kPowerCode),
        module(kReadMac, "MAC address read").sends_fixed(3, kRead)
            .reads(8, "MAC address answer", kMacValue),
        module(kRestart, "Module restart").sends_fixed(3, kRead).acknowledged(3),
        module(kSetBaudRate, "Baud rate set").sends(5, kBaudRateDigits).acknowledged(3),
        module(kReadBaudRate, "Baud rate read").sends_fixed(3, kRead)
            .reads(5, "Baud rate answer", kBaudRateDigits),
        module(kReadVersion, "Software version read").sends_fixed(3, kRead)
            .reads(5, "Software version answer", kVersionValue),
        module(kFactoryReset, "Factory reset").sends_fixed(3, kRead).acknowledged(3),

        // --- The gateway's commands: E9 FF code key; answers E9 FF code value, or a bare key ----
        gateway(kStartScan, "Scan and provision start").sends(3).reads_scan(8, "Scan result"),
        gateway(kClearStorage, "Gateway storage clear").sends(3).acknowledged(4),
        gateway(kSetNetworkKey, "Network key set").sends_key(19, KeyKind::Network).acknowledged(4),
        gateway(kSetApplicationKey, "Application key set").sends_key(19, KeyKind::Application)
            .acknowledged(4),
        gateway(kReadNetworkKey, "Network key read").sends(3)
            .reads_key(KeyKind::Network, "Network key answer"),
        gateway(kReadApplicationKey, "Application key read").sends(3)
            .reads_key(KeyKind::Application, "Application key answer"),

        // --- Bluetooth Mesh messages: E8 FF destination opcode parameters -----------------------
        mesh(kGenericOnOffGet, "Generic OnOff Get").sends(6).answered_by(kGenericOnOffStatus)
            .collects(),
        mesh(kGenericOnOffSetUnacknowledged, "Generic OnOff Set Unacknowledged").sends(7, kOnOffValue),
        mesh(kLightLightnessGet, "Light Lightness Get").sends(6)
            .answered_by(kLightLightnessStatus).collects(),
        mesh(kLightLightnessSetUnacknowledged, "Light Lightness Set Unacknowledged")
            .sends(8, kLightnessSetValue),
        mesh(kConfigNodeReset, "Config Node Reset").sends(6).answered_by(kConfigNodeResetStatus),
        mesh(kConfigModelSubscriptionAdd, "Config Model Subscription Add")
            .sends(12, kSubscriptionChangeValue).answered_by(kConfigModelSubscriptionStatus),
        mesh(kConfigModelSubscriptionDelete, "Config Model Subscription Delete")
            .sends(12, kSubscriptionChangeValue).answered_by(kConfigModelSubscriptionStatus),
        mesh(kConfigSigModelSubscriptionGet, "Config SIG Model Subscription Get")
            .sends(10, kSubscriptionGetValue).answered_by(kConfigSigModelSubscriptionList),

        // --- Status messages of nodes: source opcode parameters ---------------------------------
        node_status(kGenericOnOffStatus, "Generic OnOff Status").message(5, kOnOffValue),
        node_status(kLightLightnessStatus, "Light Lightness Status").message(6, kLightnessStatusValue),
        node_status(kConfigNodeResetStatus, "Config Node Reset Status").message(4, kRemovedValue),
        node_status(kConfigModelSubscriptionStatus, "Config Model Subscription Status")
            .message(5, kSubscriptionStatusValue),
        node_status(kConfigSigModelSubscriptionList, "Config SIG Model Subscription List")
            .message_to_piece_end(5, kSubscriptionListValue),
    };
    // clang-format on
}

// The rows by code: the parser looks a code up for every byte that may start a frame.
struct RowIndex
{
    // Indexed directly by the one-byte code; a null entry means that no row has that code.
    std::array<const ProtocolRow *, 256> module{};
    std::array<const ProtocolRow *, 256> gateway{};
    // Sorted by opcode once all rows are in; the search in protocol_row gives wrong results on an
    // unsorted list.
    QVector<const ProtocolRow *> mesh; // by opcode, for a binary search
    // The first octets of the opcodes: most bytes of a garbage run go no further.
    std::array<bool, 256> mesh_first_octet{};
};

const RowIndex &row_index()
{
    // Built on the first call and kept. The stored pointers lead into the static vector of
    // protocol_table, which is never changed afterwards, so they stay valid.
    static const RowIndex index = [] {
        RowIndex made;
        for (const ProtocolRow &row : protocol_table()) {
            switch (row.family) {
            case FrameFamily::Module:
                // The mask keeps the index within the 256 entries, as the row's code is 16 bits
                // wide.
                made.module[row.code & 0xFF] = &row;
                break;
            case FrameFamily::Gateway:
                made.gateway[row.code & 0xFF] = &row;
                break;
            default:
                // Only Mesh rows come here: the table files the nodes' status messages under Mesh
                // as well.
                made.mesh.append(&row);
                // 0x8201 marks 0x82 and 0x8049 marks 0x80. All opcodes of the table start with one
                // of these two octets, so any other first octet is turned away without a search.
                made.mesh_first_octet[row.code >> 8] = true;
                break;
            }
        }
        // The order must match the comparison that protocol_row gives to lower_bound.
        std::sort(made.mesh.begin(), made.mesh.end(),
                  [](const ProtocolRow *a, const ProtocolRow *b) { return a->code < b->code; });
        return made;
    }();
    return index;
}

// The row only if the frame has the form the row's frames take in its direction.
const ProtocolRow *if_form(const ProtocolRow *row, Direction direction, AnswerForm form)
{
    // Lets row_of pass on the result of protocol_row without checking it first.
    if (!row)
        return nullptr;
    // Commands are judged by whether the row has a request, and the form is ignored. A Generic
    // OnOff Status opcode sent to the module thus has no row, as that row describes no command.
    if (direction == Direction::ToModule)
        return row->request.rule != LengthRule::None ? row : nullptr;
    // From the module the form decides: E8 FF 82 01 matches as an acknowledgement of the get,
    // while E8 FF 82 04 does not, because 0x8204 belongs to a node message.
    return row->answer_form == form ? row : nullptr;
}

} // namespace

const QVector<ProtocolRow> &protocol_table()
{
    // Made once, on first use. Callers and the index may keep pointers to rows because the vector
    // is const and lives until the program ends.
    static const QVector<ProtocolRow> table = make_table();
    return table;
}

const ProtocolRow *protocol_row(FrameFamily family, quint16 code)
{
    const RowIndex &index = row_index();
    switch (family) {
    case FrameFamily::Module:
        // A code above 0xFF would reach past the array, so it is answered with no row.
        return code <= 0xFF ? index.module[code] : nullptr;
    case FrameFamily::Gateway:
        return code <= 0xFF ? index.gateway[code] : nullptr;
    case FrameFamily::Mesh:
    case FrameFamily::NodeMessage: {
        // A cheap test before the binary search, since the parser may ask for nearly every byte of
        // a garbage run.
        if (!index.mesh_first_octet[code >> 8])
            return nullptr;
        const auto at = std::lower_bound(
            index.mesh.begin(), index.mesh.end(), code,
            [](const ProtocolRow *row, quint16 wanted) { return row->code < wanted; });
        // lower_bound gives the first row whose opcode is not smaller, so the match must be
        // checked: 0x8202 lands on the row of 0x8203, and an opcode above the last one lands on
        // end().
        return at != index.mesh.end() && (*at)->code == code ? *at : nullptr;
    }
    case FrameFamily::KeyAnswer:
        // A bare key has no code to look up; row_of finds its row by the kind of key.
        break;
    }
    return nullptr;
}

// Goes beyond protocol_row, which looks at the code alone: the row is returned only if the frame's
// direction and form fit it. Mesh and NodeMessage frames carry their code in opcode, the first two
// families in code.
const ProtocolRow *row_of(const Frame &frame)
{
    switch (frame.family) {
    case FrameFamily::Module:
        return if_form(protocol_row(frame.family, frame.code), frame.direction,
                       AnswerForm::ModuleAnswer);
    case FrameFamily::Gateway:
        return if_form(protocol_row(frame.family, frame.code), frame.direction,
                       AnswerForm::GatewayAnswer);
    case FrameFamily::Mesh:
        return if_form(protocol_row(frame.family, frame.opcode), frame.direction,
                       AnswerForm::MeshAcknowledgement);
    case FrameFamily::NodeMessage:
        // The direction is fixed here, not taken from the frame, because node messages travel only
        // from module to console.
        return if_form(protocol_row(frame.family, frame.opcode), Direction::FromModule,
                       AnswerForm::NodeMessage);
    case FrameFamily::KeyAnswer:
        return &key_read_row(frame.key);
    }
    return nullptr;
}

const ProtocolRow &key_read_row(KeyKind key)
{
    for (const ProtocolRow &row : protocol_table()) {
        // The role is needed as well as the kind: the set-key rows name the same KeyKind and stand
        // earlier in the table, so without it the set row would be returned.
        if (row.key_role == KeyRole::Answered && row.key == key)
            return row;
    }
    // qFatal ends the program, so the function never returns without a row. It is reached only if
    // the table has no reads_key row for a kind.
    qFatal("no row reads the key");
}

// The caller tells whether the destination is a single node. A Generic OnOff Get awaits one answer
// from one node and a collection from a group, while a Config Node Reset, which does not collect,
// awaits a single answer either way.
AnswerKind awaited_kind(const ProtocolRow &row, bool one_node)
{
    // Every node a group or all-nodes query reaches answers, and none says it was the last.
    return row.collects && !one_node ? AnswerKind::Collection : row.awaits;
}

const ValueCodec &acknowledgement_codec()
{
    // The codecs are private to this source file; returning a reference is sound because the
    // constant has static lifetime.
    return kAcknowledgementStatus;
}

const ValueCodec &fixed_parameter_codec()
{
    // The codec does not hold the expected byte, so whoever uses it must put the row's
    // fixed_parameter into the ValueContext; otherwise the words name the parameter as an unusual
    // one.
    return kFixedParameter;
}

} // namespace protocol
