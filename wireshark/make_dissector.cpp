// Writes the meshuart dissector: the Lua template with its tables filled in from the protocol
// library and the command catalogue, so that Wireshark names codes and values with the words of
// the log and mesh-cli decode.
//   make_dissector TEMPLATE OUTPUT

#include "commands/command_catalogue.h"
#include "protocol/capture_file.h"
#include "protocol/describe.h"
#include "protocol/protocol_codes.h"
#include "protocol/values.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

using namespace protocol;

QString lua_string(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString hex_key(int value, int digits)
{
    return QStringLiteral("[0x%1]")
        .arg(value, digits, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

// Only the codes that have a name of their own: the rest read as the default form.
QString name_table(const QString &table, int first, int last, int digits,
                   const std::function<QString(int)> &name, const QString &default_prefix)
{
    QStringList lines;
    for (int value = first; value <= last; ++value) {
        const QString text = name(value);
        if (!text.startsWith(default_prefix))
            lines.append(
                QStringLiteral("    %1 = %2,").arg(hex_key(value, digits), lua_string(text)));
    }
    return QStringLiteral("local %1 = {\n%2\n}\n").arg(table, lines.join(QLatin1Char('\n')));
}

// What describe() writes around an acknowledgement's command name, for status bytes 0 and 1:
// "Done: " in "Done: Transmit power set".
QString acknowledgement_words()
{
    QStringList lines;
    for (const quint8 status : {quint8(AckStatus::Done), quint8(AckStatus::NoNodeReached)}) {
        Frame answer;
        answer.direction = Direction::FromModule;
        answer.family = FrameFamily::Module;
        answer.code = module_code::kSetRfPower;
        answer.parameters = QByteArray(1, char(status));
        const QString name = module_command_name(answer.code);
        QString text = describe(answer);
        text.chop(name.size());
        lines.append(QStringLiteral("    [%1] = %2,").arg(status).arg(lua_string(text)));
    }
    return QStringLiteral("local acknowledgement_words = {\n%1\n}\n")
        .arg(lines.join(QLatin1Char('\n')));
}

QString value_words()
{
    QStringList lines;
    lines.append(QStringLiteral("local power_words = {"));
    for (int code = 0; code <= 0xFF; ++code) {
        if (const std::optional<QString> words = format_power(quint8(code), PowerStyle::Words))
            lines.append(QStringLiteral("    [%1] = %2,").arg(code).arg(lua_string(*words)));
    }
    lines.append(QStringLiteral("}"));
    lines.append(QStringLiteral("local on_off_words = { [0] = %1, [1] = %2 }")
                     .arg(lua_string(format_on_off(false)), lua_string(format_on_off(true))));
    lines.append(QStringLiteral("local subscription_status_words = {"));
    const QString unnamed = subscription_status_text(0xFF).section(QLatin1Char(' '), 0, 0);
    for (int status = 0; status <= 0xFF; ++status) {
        const QString text = subscription_status_text(quint8(status));
        if (!text.startsWith(unnamed + QLatin1Char(' ')))
            lines.append(QStringLiteral("    [%1] = %2,").arg(status).arg(lua_string(text)));
    }
    lines.append(QStringLiteral("}"));
    lines.append(QStringLiteral("local hidden_key_words = { [0] = %1, [1] = %2 }")
                     .arg(lua_string(hidden_key_text(KeyKind::Network)),
                          lua_string(hidden_key_text(KeyKind::Application))));
    lines.append(QStringLiteral("local all_nodes_text = %1")
                     .arg(lua_string(format_address(kAllNodesAddress, AddressStyle::Prefixed))));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString constants()
{
    QStringList lines;
    const auto add = [&](const char *name, int value) {
        lines.append(QStringLiteral("local %1 = 0x%2").arg(QLatin1String(name)).arg(value, 0, 16));
    };
    add("kLinkType", kCaptureLinkType);
    add("kModuleFrameStart", kModuleFrameStart);
    add("kGatewayFrameStart", kGatewayFrameStart);
    add("kMeshFrameStart", kMeshFrameStart);
    add("kAllNodesAddress", kAllNodesAddress);
    add("kKeyHidden", kCaptureKeyHidden);
    add("kKindFrame", int(CaptureKind::Frame));
    add("kKindUnknown", int(CaptureKind::Unknown));
    add("kKindNetworkKey", int(CaptureKind::NetworkKeyAnswer));
    add("kKindApplicationKey", int(CaptureKind::ApplicationKeyAnswer));
    add("kReadNodeAddress", module_code::kReadNodeAddress);
    add("kPassThrough", module_code::kPassThrough);
    add("kSetRfPower", module_code::kSetRfPower);
    add("kReadRfPower", module_code::kReadRfPower);
    add("kReadMac", module_code::kReadMac);
    add("kSetBaudRate", module_code::kSetBaudRate);
    add("kReadBaudRate", module_code::kReadBaudRate);
    add("kReadVersion", module_code::kReadVersion);
    add("kModuleReadParameter", kModuleReadParameter);
    add("kNodeAddressReadParameter", kNodeAddressReadParameter);
    add("kStartScan", gateway_code::kStartScan);
    add("kSetNetworkKey", gateway_code::kSetNetworkKey);
    add("kSetApplicationKey", gateway_code::kSetApplicationKey);
    add("kOnOffSet", mesh_opcode::kGenericOnOffSetUnacknowledged);
    add("kOnOffStatus", mesh_opcode::kGenericOnOffStatus);
    add("kLightnessSet", mesh_opcode::kLightLightnessSetUnacknowledged);
    add("kLightnessStatus", mesh_opcode::kLightLightnessStatus);
    add("kSubscriptionAdd", mesh_opcode::kConfigModelSubscriptionAdd);
    add("kSubscriptionDelete", mesh_opcode::kConfigModelSubscriptionDelete);
    add("kSubscriptionStatus", mesh_opcode::kConfigModelSubscriptionStatus);
    add("kSubscriptionGet", mesh_opcode::kConfigSigModelSubscriptionGet);
    add("kSubscriptionList", mesh_opcode::kConfigSigModelSubscriptionList);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString family_key(FrameFamily family, int code)
{
    switch (family) {
    case FrameFamily::Module:
        return QStringLiteral("\"module:%1\"").arg(code);
    case FrameFamily::Gateway:
        return QStringLiteral("\"gateway:%1\"").arg(code);
    default:
        return QStringLiteral("\"mesh:%1\"").arg(code);
    }
}

// mesh-cli's words for each command, by family and code (opcode); the first command of a code,
// as the catalogue itself finds it.
QString command_words()
{
    QStringList lines;
    QStringList keys;
    for (const CommandEntry &entry : command_catalogue()) {
        const QString key = family_key(entry.frame.family, entry.frame.code);
        if (keys.contains(key))
            continue;
        keys.append(key);
        QString words = entry.name;
        if (!entry.subword.isEmpty())
            words += QLatin1Char(' ') + entry.subword;
        lines.append(QStringLiteral("    [%1] = %2,").arg(key, lua_string(words)));
    }
    return QStringLiteral("local command_words = {\n%1\n}\n").arg(lines.join(QLatin1Char('\n')));
}

QString tables()
{
    QString out;
    out += constants();
    out += name_table(
        QStringLiteral("module_names"), 0, 0xFF, 2,
        [](int code) { return module_command_name(quint8(code)); },
        module_command_name(0xFF).left(module_command_name(0xFF).size() - 4));
    out += name_table(
        QStringLiteral("gateway_names"), 0, 0xFF, 2,
        [](int code) { return gateway_command_name(quint8(code)); },
        gateway_command_name(0xFF).left(gateway_command_name(0xFF).size() - 4));
    out += name_table(
        QStringLiteral("mesh_names"), 0x8000, 0xBFFF, 4,
        [](int opcode) { return mesh_message_name(quint16(opcode)); },
        mesh_message_name(0xBFFF).left(mesh_message_name(0xBFFF).size() - 6));
    out += acknowledgement_words();
    out += value_words();
    out += command_words();
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: make_dissector TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile source(arguments.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_dissector: cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    QString text = QString::fromUtf8(source.readAll());
    text.replace(QLatin1String("--@GENERATED_TABLES@"), tables());
    QSaveFile output(arguments.at(2));
    if (!output.open(QIODevice::WriteOnly) || output.write(text.toUtf8()) < 0 || !output.commit()) {
        std::fprintf(stderr, "make_dissector: cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return 0;
}
