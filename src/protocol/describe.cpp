#include "protocol/describe.h"

#include "protocol/answers.h"
#include "protocol/byte_fields.h"
#include "protocol/values.h"

#include <QStringList>

namespace protocol {

namespace {

QString word_text(quint16 value)
{
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper(), 4, QLatin1Char('0'));
}

QString key_name(KeyKind key)
{
    return key == KeyKind::Network ? QStringLiteral("network") : QStringLiteral("application");
}

QString key_text(const QByteArray &key, KeyKind kind, KeyVisibility keys)
{
    if (keys == KeyVisibility::Hidden)
        return hidden_key_text(kind);
    return format_key(key, KeyStyle::Words);
}

QString address_text(quint16 address)
{
    return format_address(address, AddressStyle::Prefixed);
}

QString power_text(quint8 code)
{
    return format_power(code, PowerStyle::Words)
        .value_or(QStringLiteral("unknown code %1").arg(byte_text(code)));
}

// The OnOff byte of a set or a status.
QString on_off_text(const QByteArray &value)
{
    if (const std::optional<bool> on = decode_on_off_status(value))
        return format_on_off(*on);
    return byte_text(byte_at(value, 0));
}

QString baud_rate_text(const QByteArray &digits)
{
    if (const std::optional<qint64> rate = decode_baud_rate(digits))
        return QString::number(*rate);
    return QStringLiteral("%1 (not decimal digits)").arg(hex_text(digits));
}

QString acknowledgement_text(quint8 status, const QString &what)
{
    switch (AckStatus(status)) {
    case AckStatus::Done:
        return QStringLiteral("Done: ") + what;
    case AckStatus::NoNodeReached:
        return QStringLiteral("No node reached: ") + what;
    }
    return QStringLiteral("Status %1: %2").arg(byte_text(status), what);
}

// A read whose parameter byte is fixed: the parameter is named only when it is another.
QString fixed_parameter_text(const QString &what, const QByteArray &parameters, quint8 expected)
{
    if (parameters.size() == 1 && byte_at(parameters, 0) == expected)
        return what;
    const QString parameter =
        parameters.size() == 1 ? byte_text(byte_at(parameters, 0)) : hex_text(parameters);
    return QStringLiteral("%1, parameter %2").arg(what, parameter);
}

} // namespace

QString module_command_name(quint8 code)
{
    switch (code) {
    case module_code::kReadNodeAddress:
        return QStringLiteral("Node address read");
    case module_code::kPassThrough:
        return QStringLiteral("Data pass-through");
    case module_code::kSetRfPower:
        return QStringLiteral("Transmit power set");
    case module_code::kReadRfPower:
        return QStringLiteral("Transmit power read");
    case module_code::kReadMac:
        return QStringLiteral("MAC address read");
    case module_code::kRestart:
        return QStringLiteral("Module restart");
    case module_code::kSetBaudRate:
        return QStringLiteral("Baud rate set");
    case module_code::kReadBaudRate:
        return QStringLiteral("Baud rate read");
    case module_code::kReadVersion:
        return QStringLiteral("Software version read");
    case module_code::kFactoryReset:
        return QStringLiteral("Factory reset");
    default:
        return QStringLiteral("Module command %1").arg(byte_text(code));
    }
}

QString gateway_command_name(quint8 code)
{
    switch (code) {
    case gateway_code::kStartScan:
        return QStringLiteral("Scan and provision start");
    case gateway_code::kClearStorage:
        return QStringLiteral("Gateway storage clear");
    case gateway_code::kSetNetworkKey:
        return QStringLiteral("Network key set");
    case gateway_code::kSetApplicationKey:
        return QStringLiteral("Application key set");
    case gateway_code::kReadNetworkKey:
        return QStringLiteral("Network key read");
    case gateway_code::kReadApplicationKey:
        return QStringLiteral("Application key read");
    default:
        return QStringLiteral("Gateway command %1").arg(byte_text(code));
    }
}

QString mesh_message_name(quint16 opcode)
{
    switch (opcode) {
    case mesh_opcode::kGenericOnOffGet:
        return QStringLiteral("Generic OnOff Get");
    case mesh_opcode::kGenericOnOffSetUnacknowledged:
        return QStringLiteral("Generic OnOff Set Unacknowledged");
    case mesh_opcode::kGenericOnOffStatus:
        return QStringLiteral("Generic OnOff Status");
    case mesh_opcode::kLightLightnessGet:
        return QStringLiteral("Light Lightness Get");
    case mesh_opcode::kLightLightnessSetUnacknowledged:
        return QStringLiteral("Light Lightness Set Unacknowledged");
    case mesh_opcode::kLightLightnessStatus:
        return QStringLiteral("Light Lightness Status");
    case mesh_opcode::kConfigNodeReset:
        return QStringLiteral("Config Node Reset");
    case mesh_opcode::kConfigNodeResetStatus:
        return QStringLiteral("Config Node Reset Status");
    case mesh_opcode::kConfigModelSubscriptionAdd:
        return QStringLiteral("Config Model Subscription Add");
    case mesh_opcode::kConfigModelSubscriptionDelete:
        return QStringLiteral("Config Model Subscription Delete");
    case mesh_opcode::kConfigModelSubscriptionStatus:
        return QStringLiteral("Config Model Subscription Status");
    case mesh_opcode::kConfigSigModelSubscriptionGet:
        return QStringLiteral("Config SIG Model Subscription Get");
    case mesh_opcode::kConfigSigModelSubscriptionList:
        return QStringLiteral("Config SIG Model Subscription List");
    default:
        return QStringLiteral("Mesh message %1").arg(word_text(opcode));
    }
}

namespace {

QString describe_module_command(const Frame &frame, KeyVisibility)
{
    const QString name = module_command_name(frame.code);
    const QByteArray &parameters = frame.parameters;
    switch (frame.code) {
    case module_code::kReadNodeAddress:
        return fixed_parameter_text(name, parameters, kNodeAddressReadParameter);
    case module_code::kPassThrough:
        return QStringLiteral("%1 to %2: %3")
            .arg(name, address_text(word_at(parameters, 0)), hex_text(parameters.mid(3)));
    case module_code::kSetRfPower:
        return QStringLiteral("%1: %2").arg(name, power_text(byte_at(parameters, 0)));
    case module_code::kSetBaudRate:
        return QStringLiteral("%1: %2").arg(name, baud_rate_text(parameters));
    default:
        return fixed_parameter_text(name, parameters, kModuleReadParameter);
    }
}

QString describe_module_answer(const Frame &frame)
{
    const QByteArray &value = frame.parameters;
    switch (frame.code) {
    case module_code::kReadNodeAddress:
        return QStringLiteral("Node address answer: %1")
            .arg(address_text(decode_node_address(value).value_or(0)));
    case module_code::kReadRfPower:
        return QStringLiteral("Transmit power answer: %1").arg(power_text(byte_at(value, 0)));
    case module_code::kReadMac:
        return QStringLiteral("MAC address answer: %1")
            .arg(format_mac(decode_mac(value).value_or(value)));
    case module_code::kReadBaudRate:
        return QStringLiteral("Baud rate answer: %1").arg(baud_rate_text(value));
    case module_code::kReadVersion:
        return QStringLiteral("Software version answer: %1")
            .arg(format_version(decode_version(value).value_or(FirmwareVersion{})));
    default:
        return acknowledgement_text(byte_at(value, 0), module_command_name(frame.code));
    }
}

QString describe_gateway_command(const Frame &frame, KeyVisibility keys)
{
    const QString name = gateway_command_name(frame.code);
    if (carries_key(frame))
        return QStringLiteral("%1: %2").arg(name, key_text(frame.parameters, frame.key, keys));
    return name;
}

QString describe_gateway_answer(const Frame &frame)
{
    const QByteArray &value = frame.parameters;
    if (frame.code != gateway_code::kStartScan)
        return acknowledgement_text(byte_at(value, 0), gateway_command_name(frame.code));
    const ScanResult scanned = decode_scan_result(value);
    if (!scanned.found)
        return QStringLiteral("Scan result: no device found");
    return QStringLiteral("Scan result: device %1 provisioned as %2")
        .arg(word_text(scanned.device), address_text(scanned.address));
}

QString describe_mesh_message(const Frame &frame)
{
    const QByteArray &parameters = frame.parameters;
    const QString head = QStringLiteral("%1 to %2")
                             .arg(mesh_message_name(frame.opcode), address_text(frame.address));
    switch (frame.opcode) {
    case mesh_opcode::kGenericOnOffSetUnacknowledged:
        return QStringLiteral("%1: %2").arg(head, on_off_text(parameters));
    case mesh_opcode::kLightLightnessSetUnacknowledged:
        // Low byte first in the set frame.
        return QStringLiteral("%1: %2").arg(
            head, format_lightness(little_endian_word_at(parameters, 0), LightnessStyle::Raw));
    case mesh_opcode::kConfigModelSubscriptionAdd:
    case mesh_opcode::kConfigModelSubscriptionDelete:
        return QStringLiteral("%1: element %2, group %3, model %4")
            .arg(head, address_text(word_at(parameters, 0)), address_text(word_at(parameters, 2)),
                 word_text(little_endian_word_at(parameters, 4)));
    case mesh_opcode::kConfigSigModelSubscriptionGet:
        return QStringLiteral("%1: element %2, model %3")
            .arg(head, address_text(word_at(parameters, 0)),
                 word_text(little_endian_word_at(parameters, 2)));
    default:
        return head;
    }
}

QString describe_node_message(const Frame &frame)
{
    const QByteArray &parameters = frame.parameters;
    const QString head = QStringLiteral("%1 from %2")
                             .arg(mesh_message_name(frame.opcode), address_text(frame.address));
    switch (frame.opcode) {
    case mesh_opcode::kGenericOnOffStatus:
        return QStringLiteral("%1: %2").arg(head, on_off_text(parameters));
    case mesh_opcode::kLightLightnessStatus:
        return QStringLiteral("%1: %2").arg(
            head,
            format_lightness(decode_lightness_status(parameters).value_or(0), LightnessStyle::Raw));
    case mesh_opcode::kConfigModelSubscriptionStatus:
        return QStringLiteral("%1: %2").arg(
            head, subscription_status_text(decode_subscription_status(parameters).value_or(0)));
    case mesh_opcode::kConfigSigModelSubscriptionList: {
        const SubscriptionList list =
            decode_subscription_list(parameters).value_or(SubscriptionList{});
        QStringList groups;
        for (const quint16 group : list.groups)
            groups.append(address_text(group));
        return QStringLiteral("%1: %2, groups: %3")
            .arg(head, subscription_status_text(list.status),
                 groups.isEmpty() ? QStringLiteral("none") : groups.join(QLatin1String(", ")));
    }
    default:
        return head;
    }
}

} // namespace

QString describe(const Frame &frame, KeyVisibility keys)
{
    const bool to_module = frame.direction == Direction::ToModule;
    switch (frame.family) {
    case FrameFamily::Module:
        return to_module ? describe_module_command(frame, keys) : describe_module_answer(frame);
    case FrameFamily::Gateway:
        return to_module ? describe_gateway_command(frame, keys) : describe_gateway_answer(frame);
    case FrameFamily::Mesh:
        if (to_module)
            return describe_mesh_message(frame);
        return acknowledgement_text(byte_at(frame.parameters, 0), mesh_message_name(frame.opcode));
    case FrameFamily::NodeMessage:
        return describe_node_message(frame);
    case FrameFamily::KeyAnswer: {
        const QString name = frame.key == KeyKind::Network ? QStringLiteral("Network")
                                                           : QStringLiteral("Application");
        return QStringLiteral("%1 key answer: %2")
            .arg(name, key_text(frame.parameters, frame.key, keys));
    }
    }
    return {};
}

QString describe(const ParsedItem &item, KeyVisibility keys)
{
    if (item.is_frame)
        return describe(item.frame, keys);
    return QStringLiteral("Unknown bytes: %1 (%2)").arg(hex_text(item.unknown_bytes), item.reason);
}

QString hidden_key_text(KeyKind key)
{
    return QStringLiteral("<%1 key hidden>").arg(key_name(key));
}

bool carries_key(const Frame &frame)
{
    if (frame.family == FrameFamily::KeyAnswer)
        return true;
    return frame.family == FrameFamily::Gateway && frame.direction == Direction::ToModule &&
           (frame.code == gateway_code::kSetNetworkKey ||
            frame.code == gateway_code::kSetApplicationKey);
}

QString item_hex(const ParsedItem &item, KeyVisibility keys)
{
    if (!item.is_frame)
        return hex_text(item.unknown_bytes);
    const Frame &frame = item.frame;
    if (keys == KeyVisibility::Shown || !carries_key(frame))
        return hex_text(frame.bytes);
    const QByteArray head = frame.bytes.left(frame.bytes.size() - frame.parameters.size());
    const QString key = key_text(frame.parameters, frame.key, keys);
    return head.isEmpty() ? key : hex_text(head) + QLatin1Char(' ') + key;
}

QString hex_text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString byte_text(quint8 value)
{
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper(), 2, QLatin1Char('0'));
}

QString subscription_status_text(quint8 status)
{
    switch (SubscriptionStatus(status)) {
    case SubscriptionStatus::Success:
        return QStringLiteral("success");
    case SubscriptionStatus::InvalidAddress:
        return QStringLiteral("invalid address");
    case SubscriptionStatus::InvalidModel:
        return QStringLiteral("invalid model");
    case SubscriptionStatus::InsufficientResources:
        return QStringLiteral("insufficient resources");
    }
    return QStringLiteral("status %1").arg(byte_text(status));
}

} // namespace protocol
