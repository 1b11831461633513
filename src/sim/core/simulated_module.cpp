#include "core/simulated_module.h"

#include <QLatin1String>

namespace sim {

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

void appendBigEndian(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

QByteArray bytesOf(std::initializer_list<quint8> values)
{
    QByteArray bytes;
    for (const quint8 value : values)
        bytes.append(char(value));
    return bytes;
}

QByteArray moduleHeader(quint8 code)
{
    return bytesOf({kModuleFrameStart, code});
}
QByteArray gatewayHeader(quint8 code)
{
    return bytesOf({kGatewayFrameStart, kFamilyMarker, code});
}

QByteArray meshAckHeader(quint16 opcode)
{
    QByteArray bytes = bytesOf({kMeshFrameStart, kFamilyMarker});
    appendBigEndian(bytes, opcode);
    return bytes;
}

// A message relayed from a node: its address, the opcode, the parameters.
QByteArray nodeMessage(quint16 source, quint16 opcode)
{
    QByteArray bytes;
    appendBigEndian(bytes, source);
    appendBigEndian(bytes, opcode);
    return bytes;
}

QString lightnessText(quint16 lightness)
{
    return QStringLiteral("%1 (%2)").arg(lightness).arg(addressText(lightness));
}

QString onOffText(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString reachText(int reached)
{
    if (reached == 0)
        return QStringLiteral(" (no node reached)");
    return reached == 1 ? QStringLiteral(" (1 node)") : QStringLiteral(" (%1 nodes)").arg(reached);
}

QString ignoredParameter(quint8 actual, quint8 expected)
{
    return QStringLiteral(": parameter %1 is not %2, ignored")
        .arg(byteText(actual), byteText(expected));
}

// Baud rate bytes hold the rate's decimal digits, two per byte: 11 52 00 is 115200.
std::optional<int> baudRateValue(const QByteArray &digits)
{
    int value = 0;
    for (const char byte : digits) {
        const int high = quint8(byte) >> 4;
        const int low = quint8(byte) & 0x0F;
        if (high > 9 || low > 9)
            return std::nullopt;
        value = value * 100 + high * 10 + low;
    }
    if (value == 0)
        return std::nullopt;
    return value;
}

const char *subscriptionStatusText(SubscriptionStatus status)
{
    switch (status) {
    case SubscriptionStatus::Success:
        return "success";
    case SubscriptionStatus::InvalidAddress:
        return "invalid address";
    case SubscriptionStatus::InvalidModel:
        return "invalid model";
    case SubscriptionStatus::InsufficientResources:
        return "insufficient resources";
    }
    return "";
}

} // namespace

QString rfPowerText(quint8 code)
{
    static const char *const texts[kRfPowerCodeCount] = {"8dbm", "4dbm", "0dbm", "-4dbm", "-10dbm"};
    return code < kRfPowerCodeCount ? QString::fromLatin1(texts[code]) : QString();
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
    for (const ParsedInput &input : m_parser.feed(bytes))
        handle(input, output);
    return output;
}

ModuleOutput SimulatedModule::discardIncomplete()
{
    ModuleOutput output;
    for (const ParsedInput &input : m_parser.discardIncomplete())
        handle(input, output);
    return output;
}

void SimulatedModule::handle(const ParsedInput &input, ModuleOutput &output)
{
    if (!input.isFrame) {
        output.log.append(QStringLiteral("%1 | ignored: %2")
                              .arg(hexText(input.ignoredBytes), input.ignoredReason));
        return;
    }
    QString meaning;
    switch (input.frame.family) {
    case FrameFamily::Module:
        meaning = handleModuleFrame(input.frame, output);
        break;
    case FrameFamily::Gateway:
        meaning = handleGatewayFrame(input.frame, output);
        break;
    case FrameFamily::Mesh:
        meaning = handleMeshFrame(input.frame, output);
        break;
    }
    output.log.append(QStringLiteral("%1 | %2").arg(hexText(input.frame.bytes), meaning));
}

Answer SimulatedModule::answer(const QByteArray &bytes, const QString &meaning) const
{
    return Answer{m_settings.answerDelayMs, bytes, meaning};
}

Answer SimulatedModule::acknowledge(const QByteArray &header, AckStatus status,
                                    const QString &meaning) const
{
    const QString statusText =
        status == AckStatus::Done ? QStringLiteral("Done") : QStringLiteral("No node reached");
    return answer(header + char(status), QStringLiteral("%1: %2").arg(statusText, meaning));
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
                                    const QString &meaning, const QByteArray &value,
                                    const QString &valueMeaning, ModuleOutput &output) const
{
    const quint8 parameter = byteAt(frame.parameters, 0);
    if (parameter != expectedParameter)
        return meaning + ignoredParameter(parameter, expectedParameter);
    output.answers.append(answer(moduleHeader(frame.code) + value, valueMeaning));
    return meaning;
}

QString SimulatedModule::handleModuleFrame(const Frame &frame, ModuleOutput &output)
{
    constexpr quint8 kReadParameter = 0x01;
    constexpr quint8 kNodeAddressParameter = 0x02;
    const QByteArray &parameters = frame.parameters;
    const quint8 parameter = byteAt(parameters, 0);
    const QByteArray header = moduleHeader(frame.code);
    switch (frame.code) {
    case module_code::ReadNodeAddress: {
        QByteArray address;
        appendBigEndian(address, kGatewayAddress);
        return answerRead(
            frame, kNodeAddressParameter, QStringLiteral("Read node address"), address,
            QStringLiteral("Node address %1").arg(addressText(kGatewayAddress)), output);
    }
    case module_code::ReadRfPower:
        return answerRead(
            frame, kReadParameter, QStringLiteral("Read transmit power"), bytesOf({m_rfPowerCode}),
            QStringLiteral("Transmit power %1").arg(rfPowerText(m_rfPowerCode)), output);
    case module_code::ReadMac:
        return answerRead(frame, kReadParameter, QStringLiteral("Read MAC address"),
                          moduleMacAddress(),
                          QStringLiteral("MAC address %1")
                              .arg(QString::fromLatin1(moduleMacAddress().toHex(':').toUpper())),
                          output);
    case module_code::ReadBaudRate:
        return answerRead(frame, kReadParameter, QStringLiteral("Read baud rate"), m_baudRate,
                          QStringLiteral("Baud rate %1").arg(baudRateValue(m_baudRate).value_or(0)),
                          output);
    case module_code::ReadVersion: {
        const QByteArray version = softwareVersion();
        return answerRead(frame, kReadParameter, QStringLiteral("Read software version"), version,
                          QStringLiteral("Software version %1.%2.%3")
                              .arg(byteAt(version, 0))
                              .arg(byteAt(version, 1))
                              .arg(byteAt(version, 2)),
                          output);
    }
    case module_code::PassThrough: {
        const quint16 destination = bigEndianAt(parameters, 0);
        const QByteArray data = parameters.mid(3);
        const int reached = m_network.reachedBy(destination).size();
        const QString meaning = QStringLiteral("Data pass-through to %1: %2")
                                    .arg(addressText(destination), hexText(data));
        output.answers.append(
            acknowledge(header, reached > 0 ? AckStatus::Done : AckStatus::NoNodeReached, meaning));
        return meaning + reachText(reached);
    }
    case module_code::SetRfPower: {
        const QString power = rfPowerText(parameter);
        if (power.isEmpty()) {
            return QStringLiteral("Set transmit power: unknown power code %1, ignored")
                .arg(byteText(parameter));
        }
        m_rfPowerCode = parameter;
        const QString meaning = QStringLiteral("Set transmit power: %1").arg(power);
        output.answers.append(acknowledge(header, AckStatus::Done, meaning));
        return meaning;
    }
    case module_code::Restart:
    case module_code::FactoryReset: {
        const bool factoryReset = frame.code == module_code::FactoryReset;
        const QString meaning =
            factoryReset ? QStringLiteral("Factory reset") : QStringLiteral("Restart module");
        if (parameter != kReadParameter)
            return meaning + ignoredParameter(parameter, kReadParameter);
        if (factoryReset)
            restoreStartState();
        m_scanning = false; // a restart ends a scan under way
        output.answers.append(acknowledge(header, AckStatus::Done, meaning));
        return meaning;
    }
    case module_code::SetBaudRate: {
        const std::optional<int> rate = baudRateValue(parameters);
        if (!rate) {
            return QStringLiteral("Set baud rate: %1 is not a rate in decimal digits, ignored")
                .arg(hexText(parameters));
        }
        m_baudRate = parameters;
        // A pseudo-terminal has no line speed: the rate is only kept for reading back.
        const QString meaning = QStringLiteral("Set baud rate: %1").arg(*rate);
        output.answers.append(acknowledge(header, AckStatus::Done, meaning));
        return meaning;
    }
    default:
        return QStringLiteral("unknown module command");
    }
}

QString SimulatedModule::handleGatewayFrame(const Frame &frame, ModuleOutput &output)
{
    const QByteArray header = gatewayHeader(frame.code);
    switch (frame.code) {
    case gateway_code::StartScan: {
        const QString meaning = QStringLiteral("Start scanning and provisioning");
        if (m_scanning)
            return meaning + QStringLiteral(": a scan is under way, ignored");
        m_scanning = true;
        ++m_scanId;
        output.scan = ScheduledScan{m_settings.scanDelayMs, m_scanId};
        return meaning + QStringLiteral(": result in %1 ms, %2 device(s) waiting")
                             .arg(m_settings.scanDelayMs)
                             .arg(m_network.waitingDevices().size());
    }
    case gateway_code::ClearStorage: {
        const int forgotten = m_network.nodes().size();
        m_network.forgetAllNodes();
        const QString meaning = QStringLiteral("Clear gateway storage");
        output.answers.append(acknowledge(header, AckStatus::Done, meaning));
        return meaning + QStringLiteral(": %1 node(s) forgotten").arg(forgotten);
    }
    case gateway_code::SetNetworkKey:
    case gateway_code::SetApplicationKey: {
        const bool network = frame.code == gateway_code::SetNetworkKey;
        (network ? m_networkKey : m_applicationKey) = frame.parameters;
        const QString meaning =
            network ? QStringLiteral("Set network key") : QStringLiteral("Set application key");
        output.answers.append(acknowledge(header, AckStatus::Done, meaning));
        return QStringLiteral("%1: %2").arg(meaning, hexText(frame.parameters));
    }
    case gateway_code::ReadNetworkKey:
        output.answers.append(answer(m_networkKey, QStringLiteral("Network key")));
        return QStringLiteral("Read network key");
    case gateway_code::ReadApplicationKey:
        output.answers.append(answer(m_applicationKey, QStringLiteral("Application key")));
        return QStringLiteral("Read application key");
    default:
        return QStringLiteral("unknown gateway command");
    }
}

ModuleOutput SimulatedModule::finishScan(int scanId)
{
    ModuleOutput output;
    if (!m_scanning || scanId != m_scanId)
        return output;
    m_scanning = false;
    QByteArray bytes = gatewayHeader(gateway_code::StartScan);
    const std::optional<MeshNode> node = m_network.provisionNext();
    if (!node) {
        bytes.append(char(0x00));
        output.answers.append(Answer{0, bytes, QStringLiteral("Scan result: no device found")});
        return output;
    }
    bytes.append(char(0x01));
    appendBigEndian(bytes, node->deviceId);
    appendBigEndian(bytes, node->address);
    output.answers.append(
        Answer{0, bytes,
               QStringLiteral("Scan result: device %1 provisioned as %2")
                   .arg(addressText(node->deviceId), addressText(node->address))});
    return output;
}

QString SimulatedModule::handleMeshFrame(const Frame &frame, ModuleOutput &output)
{
    const QString destination = addressText(frame.destination);
    const QByteArray &parameters = frame.parameters;
    const QByteArray ackHeader = meshAckHeader(frame.opcode);
    const QVector<MeshNode *> reached = m_network.reachedBy(frame.destination);
    const AckStatus reachStatus = reached.isEmpty() ? AckStatus::NoNodeReached : AckStatus::Done;

    switch (frame.opcode) {
    case mesh_opcode::GenericOnOffSetUnacknowledged: {
        QString meaning = QStringLiteral("Generic OnOff Set Unacknowledged to %1").arg(destination);
        const quint8 value = byteAt(parameters, 0);
        if (value > 1)
            return meaning +
                   QStringLiteral(": OnOff %1 is not 00 or 01, ignored").arg(byteText(value));
        meaning += QStringLiteral(": ") + onOffText(value == 1);
        for (MeshNode *node : reached)
            setOnOff(*node, value == 1);
        output.answers.append(acknowledge(ackHeader, reachStatus, meaning));
        return meaning + reachText(reached.size());
    }
    case mesh_opcode::LightLightnessSetUnacknowledged: {
        // The frame carries the lightness low byte first, as on air.
        const quint16 lightness = littleEndianAt(parameters, 0);
        const QString meaning = QStringLiteral("Light Lightness Set Unacknowledged to %1: %2")
                                    .arg(destination, lightnessText(lightness));
        for (MeshNode *node : reached)
            setLightness(*node, lightness);
        output.answers.append(acknowledge(ackHeader, reachStatus, meaning));
        return meaning + reachText(reached.size());
    }
    case mesh_opcode::GenericOnOffGet:
    case mesh_opcode::LightLightnessGet: {
        const bool onOff = frame.opcode == mesh_opcode::GenericOnOffGet;
        const QString meaning = (onOff ? QStringLiteral("Generic OnOff Get to %1")
                                       : QStringLiteral("Light Lightness Get to %1"))
                                    .arg(destination);
        QVector<Answer> statuses;
        for (const MeshNode *node : reached) {
            if (onOff) {
                QByteArray bytes = nodeMessage(node->address, mesh_opcode::GenericOnOffStatus);
                bytes.append(char(node->on ? 1 : 0));
                statuses.append({0, bytes,
                                 QStringLiteral("Generic OnOff Status from %1: %2")
                                     .arg(addressText(node->address), onOffText(node->on))});
            } else {
                // The module writes the lightness high byte first, unlike the air interface.
                QByteArray bytes = nodeMessage(node->address, mesh_opcode::LightLightnessStatus);
                appendBigEndian(bytes, node->presentLightness());
                statuses.append({0, bytes,
                                 QStringLiteral("Light Lightness Status from %1: %2")
                                     .arg(addressText(node->address),
                                          lightnessText(node->presentLightness()))});
            }
        }
        // Only a unicast get that nobody answers is reported: an all-nodes or group query
        // collects every chunk as an answering node, so silence is the right answer there.
        if (statuses.isEmpty() && MeshNetwork::isUnicast(frame.destination))
            output.answers.append(acknowledge(ackHeader, AckStatus::NoNodeReached, meaning));
        appendSpread(statuses, output);
        return meaning + reachText(reached.size());
    }
    case mesh_opcode::ConfigNodeReset: {
        const QString meaning = QStringLiteral("Config Node Reset to %1").arg(destination);
        // Configuration messages reach one node only, through its device key.
        if (!MeshNetwork::isUnicast(frame.destination) || reached.isEmpty()) {
            output.answers.append(acknowledge(ackHeader, AckStatus::NoNodeReached, meaning));
            return meaning + reachText(0);
        }
        m_network.resetNode(frame.destination);
        output.answers.append(
            answer(nodeMessage(frame.destination, mesh_opcode::ConfigNodeResetStatus),
                   QStringLiteral("Config Node Reset Status from %1").arg(destination)));
        return meaning + QStringLiteral(" (node removed)");
    }
    case mesh_opcode::ConfigModelSubscriptionAdd:
    case mesh_opcode::ConfigModelSubscriptionDelete: {
        const bool add = frame.opcode == mesh_opcode::ConfigModelSubscriptionAdd;
        const QString meaning =
            QStringLiteral("Config Model Subscription %1 to %2: element %3, group %4, model %5")
                .arg(add ? QStringLiteral("Add") : QStringLiteral("Delete"), destination,
                     addressText(bigEndianAt(parameters, 0)),
                     addressText(bigEndianAt(parameters, 2)),
                     addressText(littleEndianAt(parameters, 4)));
        return handleSubscriptionChange(frame, meaning, output);
    }
    case mesh_opcode::ConfigSigModelSubscriptionGet: {
        const QString meaning =
            QStringLiteral("Config SIG Model Subscription Get to %1: element %2, model %3")
                .arg(destination, addressText(bigEndianAt(parameters, 0)),
                     addressText(littleEndianAt(parameters, 2)));
        return handleSubscriptionGet(frame, meaning, output);
    }
    default:
        return QStringLiteral("unknown mesh opcode");
    }
}

QString SimulatedModule::handleSubscriptionChange(const Frame &frame, const QString &meaning,
                                                  ModuleOutput &output)
{
    const QByteArray ackHeader = meshAckHeader(frame.opcode);
    const QVector<MeshNode *> reached = m_network.reachedBy(frame.destination);
    if (!MeshNetwork::isUnicast(frame.destination) || reached.isEmpty()) {
        output.answers.append(acknowledge(ackHeader, AckStatus::NoNodeReached, meaning));
        return meaning + reachText(0);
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
    else if (frame.opcode == mesh_opcode::ConfigModelSubscriptionAdd)
        status = m_network.subscribe(node, group);
    else
        status = m_network.unsubscribe(node, group);

    QByteArray bytes = nodeMessage(node.address, mesh_opcode::ConfigModelSubscriptionStatus);
    // Only the status: element, group and model are what the console has just sent, and a short
    // answer is never taken for a scan result or a brightness.
    bytes.append(char(status));
    const QString statusText = QLatin1String(subscriptionStatusText(status));
    output.answers.append(
        answer(bytes, QStringLiteral("Config Model Subscription Status from %1: %2")
                          .arg(addressText(node.address), statusText)));
    return QStringLiteral("%1 (%2)").arg(meaning, statusText);
}

QString SimulatedModule::handleSubscriptionGet(const Frame &frame, const QString &meaning,
                                               ModuleOutput &output)
{
    const QByteArray ackHeader = meshAckHeader(frame.opcode);
    const QVector<MeshNode *> reached = m_network.reachedBy(frame.destination);
    if (!MeshNetwork::isUnicast(frame.destination) || reached.isEmpty()) {
        output.answers.append(acknowledge(ackHeader, AckStatus::NoNodeReached, meaning));
        return meaning + reachText(0);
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

    QByteArray bytes = nodeMessage(node.address, mesh_opcode::ConfigSigModelSubscriptionList);
    // The status and the groups; element and model are what the console has just sent.
    bytes.append(char(status));
    QStringList groups;
    if (status == SubscriptionStatus::Success) {
        for (const quint16 group : node.groups) {
            appendBigEndian(bytes, group);
            groups.append(addressText(group));
        }
    }
    const QString statusText = QLatin1String(subscriptionStatusText(status));
    output.answers.append(answer(
        bytes,
        QStringLiteral("Config SIG Model Subscription List from %1: %2, groups: %3")
            .arg(addressText(node.address), statusText,
                 groups.isEmpty() ? QStringLiteral("none") : groups.join(QLatin1String(", ")))));
    return QStringLiteral("%1 (%2)").arg(meaning, statusText);
}

} // namespace sim
