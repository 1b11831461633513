#include "core/simulated_module.h"

#include "protocol/describe.h"
#include "protocol/frames.h"
#include "protocol/rf_power.h"

namespace sim {

using protocol::Frame;
using protocol::hex_text;

namespace {

quint8 byteAt(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

quint16 bigEndianAt(const QByteArray &bytes, int index)
{
    return quint16(byteAt(bytes, index) << 8 | byteAt(bytes, index + 1));
}

quint16 littleEndianAt(const QByteArray &bytes, int index)
{
    return quint16(byteAt(bytes, index) | byteAt(bytes, index + 1) << 8);
}

QByteArray statusByte(AckStatus status)
{
    return QByteArray(1, char(status));
}

QString reachText(int reached)
{
    if (reached == 0)
        return QStringLiteral(" (no node reached)");
    return reached == 1 ? QStringLiteral(" (1 node)") : QStringLiteral(" (%1 nodes)").arg(reached);
}

// The description names a parameter other than the expected one; the log adds that the module
// did nothing with the frame.
QString ignored()
{
    return QStringLiteral(", ignored");
}

// Baud rate bytes hold the rate's decimal digits, two per byte: 11 52 00 is 115200.
bool isBaudRate(const QByteArray &digits)
{
    int value = 0;
    for (const char byte : digits) {
        const int high = quint8(byte) >> 4;
        const int low = quint8(byte) & 0x0F;
        if (high > 9 || low > 9)
            return false;
        value = value * 100 + high * 10 + low;
    }
    return value != 0;
}

QString subscriptionOutcome(SubscriptionStatus status)
{
    switch (status) {
    case SubscriptionStatus::Success:
        return QStringLiteral(" (success)");
    case SubscriptionStatus::InvalidAddress:
        return QStringLiteral(" (invalid address)");
    case SubscriptionStatus::InvalidModel:
        return QStringLiteral(" (invalid model)");
    case SubscriptionStatus::InsufficientResources:
        return QStringLiteral(" (insufficient resources)");
    }
    return {};
}

} // namespace

QString describeAnswer(const QByteArray &bytes, std::optional<protocol::KeyKind> key)
{
    QStringList meanings;
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::FromModule, bytes, key))
        meanings.append(protocol::describe(item));
    return meanings.join(QLatin1String("; "));
}

SimulatedModule::SimulatedModule(const ModuleSettings &settings)
    : m_settings(settings)
{
    restoreStartState();
}

void SimulatedModule::restoreStartState()
{
    m_network.reset(m_settings.provisionedNodes, m_settings.waitingDevices);
    m_rfPowerCode = kDefaultRfPowerCode;
    m_networkKey = defaultNetworkKey();
    m_applicationKey = defaultApplicationKey();
    m_baudRate = defaultBaudRate();
    m_scanning = false;
}

ModuleOutput SimulatedModule::receive(const QByteArray &bytes)
{
    ModuleOutput output;
    for (const protocol::ParsedItem &item : m_parser.feed(bytes))
        handle(item, output);
    return output;
}

ModuleOutput SimulatedModule::discardIncomplete()
{
    ModuleOutput output;
    for (const protocol::ParsedItem &item : m_parser.discard_incomplete())
        handle(item, output);
    return output;
}

void SimulatedModule::handle(const protocol::ParsedItem &item, ModuleOutput &output)
{
    if (!item.is_frame) {
        output.log.append(
            QStringLiteral("%1 | ignored: %2").arg(hex_text(item.unknown_bytes), item.reason));
        return;
    }
    QString outcome;
    switch (item.frame.family) {
    case protocol::FrameFamily::Module:
        outcome = handleModuleFrame(item.frame, output);
        break;
    case protocol::FrameFamily::Gateway:
        outcome = handleGatewayFrame(item.frame, output);
        break;
    case protocol::FrameFamily::Mesh:
        outcome = handleMeshFrame(item.frame, output);
        break;
    case protocol::FrameFamily::NodeMessage:
    case protocol::FrameFamily::KeyAnswer:
        break; // only the module writes these
    }
    output.log.append(QStringLiteral("%1 | %2%3")
                          .arg(hex_text(item.frame.bytes), protocol::describe(item.frame), outcome));
}

Answer SimulatedModule::answer(const QByteArray &bytes, std::optional<protocol::KeyKind> key) const
{
    return Answer{m_settings.answerDelayMs, bytes, describeAnswer(bytes, key)};
}

void SimulatedModule::appendSpread(QVector<Answer> answers, ModuleOutput &output) const
{
    const int count = answers.size();
    const int spacing = count > 1 ? qMax(kMinAnswerGapMs, kNodeListSpreadMs / (count - 1)) : 0;
    for (int i = 0; i < count; ++i) {
        answers[i].delayMs = m_settings.answerDelayMs + i * spacing;
        output.answers.append(answers[i]);
    }
}

QString SimulatedModule::answerRead(const Frame &frame, quint8 expectedParameter,
                                    const QByteArray &value, ModuleOutput &output) const
{
    const quint8 parameter = byteAt(frame.parameters, 0);
    if (parameter != expectedParameter)
        return ignored();
    output.answers.append(answer(module_answer(frame.code, value)));
    return {};
}

QString SimulatedModule::handleModuleFrame(const Frame &frame, ModuleOutput &output)
{
    const QByteArray &parameters = frame.parameters;
    const quint8 parameter = byteAt(parameters, 0);
    const QByteArray done = module_answer(frame.code, statusByte(AckStatus::Done));
    switch (frame.code) {
    case module_code::kReadNodeAddress:
        return answerRead(frame, kNodeAddressReadParameter, address_bytes(kGatewayAddress),
                          output);
    case module_code::kReadRfPower:
        return answerRead(frame, kModuleReadParameter, QByteArray(1, char(m_rfPowerCode)),
                          output);
    case module_code::kReadMac:
        return answerRead(frame, kModuleReadParameter, moduleMacAddress(), output);
    case module_code::kReadBaudRate:
        return answerRead(frame, kModuleReadParameter, m_baudRate, output);
    case module_code::kReadVersion:
        return answerRead(frame, kModuleReadParameter, softwareVersion(), output);
    case module_code::kPassThrough: {
        const int reached = m_network.reachedBy(bigEndianAt(parameters, 0)).size();
        output.answers.append(answer(module_answer(
            frame.code, statusByte(reached > 0 ? AckStatus::Done : AckStatus::NoNodeReached))));
        return reachText(reached);
    }
    case module_code::kSetRfPower:
        if (!rf_power_dbm(parameter))
            return ignored();
        m_rfPowerCode = parameter;
        output.answers.append(answer(done));
        return {};
    case module_code::kRestart:
    case module_code::kFactoryReset:
        if (parameter != kModuleReadParameter)
            return ignored();
        if (frame.code == module_code::kFactoryReset)
            restoreStartState();
        m_scanning = false; // a restart ends a scan under way
        output.answers.append(answer(done));
        return {};
    case module_code::kSetBaudRate:
        if (!isBaudRate(parameters))
            return ignored();
        m_baudRate = parameters;
        // A pseudo-terminal has no line speed: the rate is only kept for reading back.
        output.answers.append(answer(done));
        return {};
    default:
        return ignored();
    }
}

QString SimulatedModule::handleGatewayFrame(const Frame &frame, ModuleOutput &output)
{
    const QByteArray done = gateway_answer(frame.code, statusByte(AckStatus::Done));
    switch (frame.code) {
    case gateway_code::kStartScan:
        if (m_scanning)
            return QStringLiteral(": a scan is under way, ignored");
        m_scanning = true;
        ++m_scanId;
        output.scan = ScheduledScan{m_settings.scanDelayMs, m_scanId};
        return QStringLiteral(": result in %1 ms, %2 device(s) waiting")
            .arg(m_settings.scanDelayMs)
            .arg(m_network.waitingDevices().size());
    case gateway_code::kClearStorage: {
        const int forgotten = m_network.nodes().size();
        m_network.forgetAllNodes();
        output.answers.append(answer(done));
        return QStringLiteral(": %1 node(s) forgotten").arg(forgotten);
    }
    case gateway_code::kSetNetworkKey:
        m_networkKey = frame.parameters;
        output.answers.append(answer(done));
        return {};
    case gateway_code::kSetApplicationKey:
        m_applicationKey = frame.parameters;
        output.answers.append(answer(done));
        return {};
    case gateway_code::kReadNetworkKey:
        output.answers.append(answer(m_networkKey, protocol::KeyKind::Network));
        return {};
    case gateway_code::kReadApplicationKey:
        output.answers.append(answer(m_applicationKey, protocol::KeyKind::Application));
        return {};
    default:
        return ignored();
    }
}

ModuleOutput SimulatedModule::finishScan(int scanId)
{
    ModuleOutput output;
    if (!m_scanning || scanId != m_scanId)
        return output;
    m_scanning = false;
    QByteArray value;
    if (const std::optional<MeshNode> node = m_network.provisionNext()) {
        value.append(char(kScanProvisioned));
        value.append(address_bytes(node->deviceId));
        value.append(address_bytes(node->address));
    } else {
        value.append(char(kScanNoDevice));
    }
    Answer result = answer(gateway_answer(gateway_code::kStartScan, value));
    result.delayMs = 0;
    output.answers.append(result);
    return output;
}

QString SimulatedModule::handleMeshFrame(const Frame &frame, ModuleOutput &output)
{
    const QByteArray &parameters = frame.parameters;
    const QVector<MeshNode *> reached = m_network.reachedBy(frame.address);
    const AckStatus reachStatus = reached.isEmpty() ? AckStatus::NoNodeReached : AckStatus::Done;

    switch (frame.opcode) {
    case mesh_opcode::kGenericOnOffSetUnacknowledged: {
        const quint8 value = byteAt(parameters, 0);
        if (value > 1)
            return QStringLiteral(", not 00 or 01, ignored");
        for (MeshNode *node : reached)
            setOnOff(*node, value == 1);
        output.answers.append(answer(mesh_acknowledgement(frame.opcode, reachStatus)));
        return reachText(reached.size());
    }
    case mesh_opcode::kLightLightnessSetUnacknowledged: {
        // The frame carries the lightness low byte first, as on air.
        const quint16 lightness = littleEndianAt(parameters, 0);
        for (MeshNode *node : reached)
            setLightness(*node, lightness);
        output.answers.append(answer(mesh_acknowledgement(frame.opcode, reachStatus)));
        return reachText(reached.size());
    }
    case mesh_opcode::kGenericOnOffGet:
    case mesh_opcode::kLightLightnessGet: {
        const bool onOff = frame.opcode == mesh_opcode::kGenericOnOffGet;
        QVector<Answer> statuses;
        for (const MeshNode *node : reached) {
            // The module writes the lightness high byte first, unlike the air interface.
            const QByteArray status =
                onOff ? node_message(node->address, mesh_opcode::kGenericOnOffStatus,
                                     QByteArray(1, char(node->on ? 1 : 0)))
                      : node_message(node->address, mesh_opcode::kLightLightnessStatus,
                                     address_bytes(node->presentLightness()));
            statuses.append(answer(status));
        }
        // Only a unicast get that nobody answers is reported: an all-nodes or group query
        // collects every chunk as an answering node, so silence is the right answer there.
        if (statuses.isEmpty() && MeshNetwork::isUnicast(frame.address)) {
            output.answers.append(
                answer(mesh_acknowledgement(frame.opcode, AckStatus::NoNodeReached)));
        }
        appendSpread(statuses, output);
        return reachText(reached.size());
    }
    case mesh_opcode::kConfigNodeReset:
        // Configuration messages reach one node only, through its device key.
        if (!MeshNetwork::isUnicast(frame.address) || reached.isEmpty()) {
            output.answers.append(
                answer(mesh_acknowledgement(frame.opcode, AckStatus::NoNodeReached)));
            return reachText(0);
        }
        m_network.resetNode(frame.address);
        output.answers.append(
            answer(node_message(frame.address, mesh_opcode::kConfigNodeResetStatus)));
        return QStringLiteral(" (node removed)");
    case mesh_opcode::kConfigModelSubscriptionAdd:
    case mesh_opcode::kConfigModelSubscriptionDelete:
        return handleSubscriptionChange(frame, output);
    case mesh_opcode::kConfigSigModelSubscriptionGet:
        return handleSubscriptionGet(frame, output);
    default:
        return ignored();
    }
}

QString SimulatedModule::handleSubscriptionChange(const Frame &frame, ModuleOutput &output)
{
    const QVector<MeshNode *> reached = m_network.reachedBy(frame.address);
    if (!MeshNetwork::isUnicast(frame.address) || reached.isEmpty()) {
        output.answers.append(answer(mesh_acknowledgement(frame.opcode, AckStatus::NoNodeReached)));
        return reachText(0);
    }
    MeshNode &node = *reached.first();
    const QByteArray &parameters = frame.parameters;
    const quint16 element = bigEndianAt(parameters, 0);
    const quint16 group = bigEndianAt(parameters, 2);
    const quint16 model = littleEndianAt(parameters, 4);
    SubscriptionStatus status = SubscriptionStatus::Success;
    if (element != node.address)
        status = SubscriptionStatus::InvalidAddress;
    else if (model != kGenericOnOffServerModel)
        status = SubscriptionStatus::InvalidModel;
    else if (frame.opcode == mesh_opcode::kConfigModelSubscriptionAdd)
        status = m_network.subscribe(node, group);
    else
        status = m_network.unsubscribe(node, group);

    // Only the status: element, group and model are what the console has just sent, and a short
    // answer is never taken for a scan result or a brightness.
    output.answers.append(answer(node_message(
        node.address, mesh_opcode::kConfigModelSubscriptionStatus, QByteArray(1, char(status)))));
    return subscriptionOutcome(status);
}

QString SimulatedModule::handleSubscriptionGet(const Frame &frame, ModuleOutput &output)
{
    const QVector<MeshNode *> reached = m_network.reachedBy(frame.address);
    if (!MeshNetwork::isUnicast(frame.address) || reached.isEmpty()) {
        output.answers.append(answer(mesh_acknowledgement(frame.opcode, AckStatus::NoNodeReached)));
        return reachText(0);
    }
    const MeshNode &node = *reached.first();
    const QByteArray &parameters = frame.parameters;
    const quint16 element = bigEndianAt(parameters, 0);
    const quint16 model = littleEndianAt(parameters, 2);
    SubscriptionStatus status = SubscriptionStatus::Success;
    if (element != node.address)
        status = SubscriptionStatus::InvalidAddress;
    else if (model != kGenericOnOffServerModel)
        status = SubscriptionStatus::InvalidModel;

    // The status and the groups; element and model are what the console has just sent.
    QByteArray list(1, char(status));
    if (status == SubscriptionStatus::Success) {
        for (const quint16 group : node.groups)
            list.append(address_bytes(group));
    }
    output.answers.append(
        answer(node_message(node.address, mesh_opcode::kConfigSigModelSubscriptionList, list)));
    return subscriptionOutcome(status);
}

} // namespace sim
