#include "protocol/exchange.h"

#include "base/console_limits.h"
#include "protocol/answers.h"
#include "protocol/byte_fields.h"
#include "protocol/describe.h"
#include "protocol/values.h"

#include <QStringList>

#include <algorithm>

namespace protocol {

namespace {

// A unicast address reaches one node, which answers on its own; 0x0000 is the unassigned address.
bool is_unicast(quint16 address)
{
    return address != 0 && address <= kLastUnicastAddress;
}

bool is_module_read(quint8 code)
{
    switch (code) {
    case module_code::kReadNodeAddress:
    case module_code::kReadRfPower:
    case module_code::kReadMac:
    case module_code::kReadBaudRate:
    case module_code::kReadVersion:
        return true;
    default:
        return false;
    }
}

bool is_known_module_command(quint8 code)
{
    return code >= module_code::kReadNodeAddress && code <= module_code::kFactoryReset;
}

// The status message a node answers a mesh message with; 0 when only the module acknowledges.
quint16 status_opcode(quint16 opcode)
{
    switch (opcode) {
    case mesh_opcode::kGenericOnOffGet:
        return mesh_opcode::kGenericOnOffStatus;
    case mesh_opcode::kLightLightnessGet:
        return mesh_opcode::kLightLightnessStatus;
    case mesh_opcode::kConfigNodeReset:
        return mesh_opcode::kConfigNodeResetStatus;
    case mesh_opcode::kConfigModelSubscriptionAdd:
    case mesh_opcode::kConfigModelSubscriptionDelete:
        return mesh_opcode::kConfigModelSubscriptionStatus;
    case mesh_opcode::kConfigSigModelSubscriptionGet:
        return mesh_opcode::kConfigSigModelSubscriptionList;
    default:
        return 0;
    }
}

bool is_known_mesh_message(quint16 opcode)
{
    return status_opcode(opcode) != 0 || opcode == mesh_opcode::kGenericOnOffSetUnacknowledged ||
           opcode == mesh_opcode::kLightLightnessSetUnacknowledged;
}

bool is_get(quint16 opcode)
{
    return opcode == mesh_opcode::kGenericOnOffGet || opcode == mesh_opcode::kLightLightnessGet;
}

std::optional<QString> acknowledgement_value(const QByteArray &value)
{
    const std::optional<quint8> status = decode_acknowledgement(value);
    if (!status)
        return std::nullopt;
    switch (AckStatus(*status)) {
    case AckStatus::Done:
        return QStringLiteral("done");
    case AckStatus::NoNodeReached:
        return QStringLiteral("no node reached");
    }
    return QStringLiteral("status %1").arg(byte_text(*status));
}

std::optional<QString> module_answer_value(const Frame &answer)
{
    const QByteArray &value = answer.parameters;
    switch (answer.code) {
    case module_code::kReadNodeAddress:
        if (const std::optional<quint16> address = decode_node_address(value))
            return format_address(*address, AddressStyle::Digits);
        return std::nullopt;
    case module_code::kReadRfPower:
        if (const std::optional<quint8> code = decode_power(value))
            return format_power(*code, PowerStyle::Item);
        return std::nullopt;
    case module_code::kReadMac:
        if (const std::optional<QByteArray> mac = decode_mac(value))
            return format_mac(*mac);
        return std::nullopt;
    case module_code::kReadBaudRate:
        if (const std::optional<qint64> rate = decode_baud_rate(value))
            return QString::number(*rate);
        return std::nullopt;
    case module_code::kReadVersion:
        if (const std::optional<FirmwareVersion> version = decode_version(value))
            return format_version(*version);
        return std::nullopt;
    default:
        return acknowledgement_value(value);
    }
}

std::optional<QString> gateway_answer_value(const Frame &answer)
{
    if (answer.code != gateway_code::kStartScan)
        return acknowledgement_value(answer.parameters);
    const ScanResult scanned = decode_scan_result(answer.parameters);
    if (!scanned.found)
        return QStringLiteral("none");
    return format_address(scanned.address, AddressStyle::Digits);
}

std::optional<QString> node_message_value(const Frame &answer)
{
    const QByteArray &parameters = answer.parameters;
    switch (answer.opcode) {
    case mesh_opcode::kGenericOnOffStatus:
        if (const std::optional<bool> on = decode_on_off_status(parameters))
            return format_on_off(*on);
        return std::nullopt;
    case mesh_opcode::kLightLightnessStatus:
        if (const std::optional<quint16> lightness = decode_lightness_status(parameters))
            return format_lightness(*lightness, LightnessStyle::Level);
        return std::nullopt;
    case mesh_opcode::kConfigNodeResetStatus:
        return QStringLiteral("removed");
    case mesh_opcode::kConfigModelSubscriptionStatus:
        if (const std::optional<quint8> status = decode_subscription_status(parameters))
            return subscription_status_text(*status);
        return std::nullopt;
    case mesh_opcode::kConfigSigModelSubscriptionList: {
        const std::optional<SubscriptionList> list = decode_subscription_list(parameters);
        if (!list)
            return std::nullopt;
        if (SubscriptionStatus(list->status) != SubscriptionStatus::Success)
            return subscription_status_text(list->status);
        QStringList groups;
        for (const quint16 group : list->groups)
            groups.append(format_address(group, AddressStyle::Digits));
        return groups.isEmpty() ? QStringLiteral("none") : groups.join(QLatin1Char(' '));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

AwaitedAnswer awaited_answer(const Frame &command)
{
    AwaitedAnswer awaited;
    if (command.direction != Direction::ToModule)
        return awaited;
    switch (command.family) {
    case FrameFamily::Module:
        if (is_module_read(command.code))
            awaited.kind = AnswerKind::Single;
        else if (is_known_module_command(command.code))
            awaited.kind = AnswerKind::OptionalAcknowledgement;
        break;
    case FrameFamily::Gateway:
        switch (command.code) {
        case gateway_code::kStartScan:
            awaited.kind = AnswerKind::ScanResult;
            break;
        case gateway_code::kReadNetworkKey:
            awaited.kind = AnswerKind::Single;
            awaited.key = KeyKind::Network;
            break;
        case gateway_code::kReadApplicationKey:
            awaited.kind = AnswerKind::Single;
            awaited.key = KeyKind::Application;
            break;
        case gateway_code::kClearStorage:
        case gateway_code::kSetNetworkKey:
        case gateway_code::kSetApplicationKey:
            awaited.kind = AnswerKind::OptionalAcknowledgement;
            break;
        default:
            break;
        }
        break;
    case FrameFamily::Mesh:
        if (!is_known_mesh_message(command.opcode))
            break;
        if (status_opcode(command.opcode) == 0) {
            awaited.kind = AnswerKind::OptionalAcknowledgement;
            break;
        }
        // Every node a group or all-nodes query reaches answers, and none says it was the last.
        awaited.kind = is_get(command.opcode) && !is_unicast(command.address)
                           ? AnswerKind::Collection
                           : AnswerKind::Single;
        break;
    case FrameFamily::NodeMessage:
    case FrameFamily::KeyAnswer:
        break;
    }
    return awaited;
}

bool answers(const Frame &command, const Frame &answer)
{
    if (command.direction != Direction::ToModule || answer.direction != Direction::FromModule)
        return false;
    switch (command.family) {
    case FrameFamily::Module:
        return answer.family == FrameFamily::Module && answer.code == command.code;
    case FrameFamily::Gateway:
        if (command.code == gateway_code::kReadNetworkKey)
            return answer.family == FrameFamily::KeyAnswer && answer.key == KeyKind::Network;
        if (command.code == gateway_code::kReadApplicationKey)
            return answer.family == FrameFamily::KeyAnswer && answer.key == KeyKind::Application;
        return answer.family == FrameFamily::Gateway && answer.code == command.code;
    case FrameFamily::Mesh:
        if (answer.family == FrameFamily::Mesh)
            return answer.opcode == command.opcode;
        if (answer.family != FrameFamily::NodeMessage || status_opcode(command.opcode) == 0 ||
            answer.opcode != status_opcode(command.opcode))
            return false;
        return !is_unicast(command.address) || answer.address == command.address;
    case FrameFamily::NodeMessage:
    case FrameFamily::KeyAnswer:
        break;
    }
    return false;
}

std::optional<QString> answer_value(const Frame &answer)
{
    if (answer.direction != Direction::FromModule)
        return std::nullopt;
    switch (answer.family) {
    case FrameFamily::Module:
        return module_answer_value(answer);
    case FrameFamily::Gateway:
        return gateway_answer_value(answer);
    case FrameFamily::Mesh:
        return acknowledgement_value(answer.parameters);
    case FrameFamily::NodeMessage:
        return node_message_value(answer);
    case FrameFamily::KeyAnswer:
        if (const std::optional<QByteArray> key = decode_key(answer.parameters))
            return format_key(*key, KeyStyle::Words);
        return std::nullopt;
    }
    return std::nullopt;
}

bool answer_reports_success(const Frame &answer)
{
    if (answer.direction != Direction::FromModule || !answer_value(answer))
        return false;
    const quint8 status = byte_at(answer.parameters, 0);
    switch (answer.family) {
    case FrameFamily::Module:
        return is_module_read(answer.code) || AckStatus(status) == AckStatus::Done;
    case FrameFamily::Gateway:
        if (answer.code == gateway_code::kStartScan)
            return decode_scan_result(answer.parameters).found;
        return AckStatus(status) == AckStatus::Done;
    case FrameFamily::Mesh:
        return AckStatus(status) == AckStatus::Done;
    case FrameFamily::NodeMessage:
        if (answer.opcode == mesh_opcode::kConfigModelSubscriptionStatus ||
            answer.opcode == mesh_opcode::kConfigSigModelSubscriptionList)
            return SubscriptionStatus(status) == SubscriptionStatus::Success;
        return true;
    case FrameFamily::KeyAnswer:
        return true;
    }
    return false;
}

void OpenExchanges::open(const Frame &command, int id, qint64 until_ms)
{
    // Without answers nothing closes them before the next take: the oldest give way.
    if (m_open.size() >= console::kMaxOpenExchanges)
        m_open.removeFirst();
    m_open.append(Open{command, id, until_ms});
}

std::optional<int> OpenExchanges::take(const Frame &answer, qint64 now_ms)
{
    // Those whose time has run out are closed first: what comes now is not theirs.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [now_ms](const Open &open) { return open.until_ms < now_ms; }),
                 m_open.end());
    for (int i = 0; i < m_open.size(); ++i) {
        if (answers(m_open.at(i).command, answer)) {
            const int id = m_open.at(i).id;
            m_open.remove(i);
            return id;
        }
    }
    return std::nullopt;
}

} // namespace protocol
