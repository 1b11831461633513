// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Writes the meshuart dissector: the Lua template with its tables filled in from the protocol
// library and the command catalogue, so that Wireshark names codes and values with the words of
// the log and mesh-cli decode.
//   make_dissector TEMPLATE OUTPUT

#include "commands/command_catalogue.h"
#include "protocol/capture_file.h"
#include "protocol/describe.h"
#include "protocol/protocol_codes.h"
#include "protocol/protocol_table.h"
#include "protocol/values.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

using namespace protocol;

// Quotes text for Lua. Backslashes are doubled first; in the other order the backslash put before
// a quote would be doubled too, and the quote would end the Lua string early. For example, a"b
// becomes "a\"b".
QString lua_string(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Builds a table index padded to at least the given digits: 0xab with 2 digits gives [0xab],
// toUpper() makes it [0XAB], and the last replace restores the small x for [0xAB].
QString hex_key(int value, int digits)
{
    return QStringLiteral("[0x%1]")
        .arg(value, digits, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

// These strings end up in the form field of each row, where the Lua side reads them, so a changed
// word has to change in the template as well. Without a default label, compilers can warn when a
// new form is not handled.
QString form_name(AnswerForm form)
{
    switch (form) {
    case AnswerForm::ModuleAnswer:
        return QStringLiteral("module_answer");
    case AnswerForm::GatewayAnswer:
        return QStringLiteral("gateway_answer");
    case AnswerForm::BareKey:
        return QStringLiteral("bare_key");
    case AnswerForm::MeshAcknowledgement:
        return QStringLiteral("mesh_acknowledgement");
    case AnswerForm::NodeMessage:
        return QStringLiteral("node_message");
    }
    return {};
}

// One line of a rows table: what the template needs of a protocol row to describe its frames.
QString row_line(const ProtocolRow &row, int digits)
{
    // Name and form are always written. The fields below are added only where the row has them,
    // and an absent field reads as nil in Lua.
    QStringList fields{QStringLiteral("name = %1").arg(lua_string(QString::fromLatin1(row.name))),
                       QStringLiteral("form = %1").arg(lua_string(form_name(row.answer_form)))};
    if (row.parameters)
        fields.append(QStringLiteral("parameters = %1")
                          .arg(lua_string(QString::fromLatin1(row.parameters->name))));
    if (row.fixed_parameter)
        fields.append(QStringLiteral("fixed = %1").arg(*row.fixed_parameter));
    // 0 for the network key and 1 for the other kind, the same numbers that index key_answer_words
    // and hidden_key_words.
    if (row.key_role != KeyRole::None)
        fields.append(QStringLiteral("key = %1").arg(row.key == KeyKind::Network ? 0 : 1));
    if (row.answer_words)
        fields.append(QStringLiteral("answer_words = %1")
                          .arg(lua_string(QString::fromLatin1(row.answer_words))));
    if (row.answer_value)
        fields.append(QStringLiteral("answer = %1")
                          .arg(lua_string(QString::fromLatin1(row.answer_value->name))));
    // Both values go into one arg() call, which fills the places in a single pass; a "%1" inside a
    // row's words would be replaced if the calls were chained in this order.
    return QStringLiteral("    %1 = { %2 },")
        .arg(hex_key(row.code, digits), fields.join(QLatin1String(", ")));
}

// The protocol table, one Lua table per family: module and gateway codes, mesh opcodes.
QString row_tables()
{
    QStringList module_rows;
    QStringList gateway_rows;
    QStringList mesh_rows;
    for (const ProtocolRow &row : protocol_table()) {
        switch (row.family) {
        case FrameFamily::Module:
            module_rows.append(row_line(row, 2));
            break;
        case FrameFamily::Gateway:
            gateway_rows.append(row_line(row, 2));
            break;
        // Families other than module and gateway land here and get four-digit keys, as opcodes can
        // be wider than one byte.
        default:
            mesh_rows.append(row_line(row, 4));
            break;
        }
    }
    const auto table = [](const char *name, const QStringList &lines) {
        return QStringLiteral("local %1 = {\n%2\n}\n")
            .arg(QLatin1String(name), lines.join(QLatin1Char('\n')));
    };
    QStringList key_words;
    // The order of this list sets the indices written below: the network words become [0] and the
    // application words [1].
    for (const KeyKind key : {KeyKind::Network, KeyKind::Application})
        key_words.append(lua_string(QString::fromLatin1(key_read_row(key).answer_words)));
    return table("module_rows", module_rows) + table("gateway_rows", gateway_rows) +
           table("mesh_rows", mesh_rows) +
           QStringLiteral("local key_answer_words = { [0] = %1, [1] = %2 }\n")
               .arg(key_words.at(0), key_words.at(1));
}

// What describe() writes around an acknowledgement's command name, for status bytes 0 and 1:
// "Done: " in "Done: Transmit power set".
QString acknowledgement_words()
{
    QStringList lines;
    for (const quint8 status :
         {quint8(protocol::AckStatus::Done), quint8(protocol::AckStatus::NoNodeReached)}) {
        // An empty command name leaves just the words that surround it, so the Lua side can put
        // its own command name behind them.
        const QString text =
            acknowledgement_codec().describe(QString(), QByteArray(1, char(status)), {});
        lines.append(QStringLiteral("    [%1] = %2,").arg(status).arg(lua_string(text)));
    }
    return QStringLiteral("local acknowledgement_words = {\n%1\n}\n")
        .arg(lines.join(QLatin1Char('\n')));
}

// Asks the library's own formatters for each possible byte and writes down the answers, so the Lua
// tables cannot drift from the C++ wording as long as the dissector is generated again after a
// change.
QString value_words()
{
    QStringList lines;
    lines.append(QStringLiteral("local power_words = {"));
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would never
    // end. Codes without words give no value and are left out.
    for (int code = 0; code <= 0xFF; ++code) {
        if (const std::optional<QString> words = format_power(quint8(code), PowerStyle::Words))
            lines.append(QStringLiteral("    [%1] = %2,").arg(code).arg(lua_string(*words)));
    }
    lines.append(QStringLiteral("}"));
    lines.append(QStringLiteral("local on_off_words = { [0] = %1, [1] = %2 }")
                     .arg(lua_string(format_on_off(false)), lua_string(format_on_off(true))));
    lines.append(QStringLiteral("local subscription_status_words = {"));
    // Takes the first word of the text for 0xFF as the mark of a status without a name, and the
    // loop skips texts that begin with it. If that text were "Status 0xFF", then "Status 0x20"
    // would be skipped too. 0xFF must therefore stay unnamed in the library.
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
    lines.append(
        QStringLiteral("local all_nodes_text = %1")
            .arg(lua_string(format_address(protocol::kAllNodesAddress, AddressStyle::Prefixed))));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString constants()
{
    QStringList lines;
    // Writes each number in hex without padding, so 16 becomes 0x10. The names passed in become
    // Lua locals that the template refers to, so they must match it exactly.
    const auto add = [&](const char *name, int value) {
        lines.append(QStringLiteral("local %1 = 0x%2").arg(QLatin1String(name)).arg(value, 0, 16));
    };
    add("kLinkType", kCaptureLinkType);
    add("kModuleFrameStart", protocol::kModuleFrameStart);
    add("kGatewayFrameStart", protocol::kGatewayFrameStart);
    add("kMeshFrameStart", protocol::kMeshFrameStart);
    add("kAllNodesAddress", protocol::kAllNodesAddress);
    add("kKeyHidden", kCaptureKeyHidden);
    add("kKindFrame", int(CaptureKind::Frame));
    add("kKindUnknown", int(CaptureKind::Unknown));
    add("kKindNetworkKey", int(CaptureKind::NetworkKeyAnswer));
    add("kKindApplicationKey", int(CaptureKind::ApplicationKeyAnswer));
    add("kModuleReadParameter", protocol::kModuleReadParameter);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The family is part of the key because the same code may occur in several families: "module:5"
// and "gateway:5" stay apart. The code is in decimal and the quotes belong to the result, so the
// Lua side must build its lookup key in the same way.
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
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        const QString key = family_key(entry.frame.family, entry.frame.code);
        // Repeats are dropped here because a Lua table constructor that names a key twice does not
        // promise which entry stays.
        if (keys.contains(key))
            continue;
        keys.append(key);
        // A command with a subword is written as it is typed, name and subword with a blank
        // between them.
        QString words = entry.name;
        if (!entry.subword.isEmpty())
            words += QLatin1Char(' ') + entry.subword;
        lines.append(QStringLiteral("    [%1] = %2,").arg(key, lua_string(words)));
    }
    return QStringLiteral("local command_words = {\n%1\n}\n").arg(lines.join(QLatin1Char('\n')));
}

// The parts do not refer to one another, so their order is free. They are Lua locals, however, so
// template code that uses them must stand below the place where they are inserted.
QString tables()
{
    QString out;
    out += constants();
    out += row_tables();
    out += acknowledgement_words();
    out += value_words();
    out += command_words();
    return out;
}

// The template formats each value itself, by the name of the row's codec: every codec needs its
// formatter there.
QStringList formatters_missing(const QString &text)
{
    QStringList missing;
    for (const ProtocolRow &row : protocol_table()) {
        // Either pointer may be null for a row without such a value; the empty name then skips it.
        for (const ValueCodec *codec : {row.parameters, row.answer_value}) {
            const QString name = codec ? QString::fromLatin1(codec->name) : QString();
            // Looks for the name at the start of a line behind exactly four blanks. A formatter
            // indented or written differently in the template is reported as missing even if it
            // would work.
            if (!name.isEmpty() && !missing.contains(name) &&
                !text.contains(QStringLiteral("\n    %1 = function").arg(name)))
                missing.append(name);
        }
    }
    // These two codecs are checked apart from the rows, so their formatters are required whatever
    // the table holds.
    for (const ValueCodec *codec : {&acknowledgement_codec(), &fixed_parameter_codec()}) {
        const QString name = QString::fromLatin1(codec->name);
        if (!missing.contains(name) &&
            !text.contains(QStringLiteral("\n    %1 = function").arg(name)))
            missing.append(name);
    }
    return missing;
}

} // namespace

// Reads the template, checks it, fills it in and writes the result. Returns 2 for wrong usage and
// 1 when the template cannot be read, lacks a formatter or the output cannot be written, so a
// build step can stop on it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The list includes the program's own name, so 3 means two operands.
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
    // Checked on the raw template before the tables go in, so generated text cannot pass for a
    // formatter, and before the output is opened, so a failure leaves an existing output file as
    // it was.
    const QStringList missing = formatters_missing(text);
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "make_dissector: %s formats no value named %s\n",
                     qPrintable(arguments.at(1)), qPrintable(missing.join(QLatin1String(", "))));
        return 1;
    }
    text.replace(QLatin1String("--@GENERATED_TABLES@"), tables());
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a failed
    // write never leaves half a dissector under the output name.
    QSaveFile output(arguments.at(2));
    if (!output.open(QIODevice::WriteOnly) || output.write(text.toUtf8()) < 0 || !output.commit()) {
        std::fprintf(stderr, "make_dissector: cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    return 0;
}
