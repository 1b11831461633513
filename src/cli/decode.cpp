// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/decode.h"

#include "base/text_input.h"
#include "cli/reports.h"
#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "serial/hex_codec.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

namespace cli {

namespace {

// An empty list passes, since std::all_of is true when there is nothing to test.
bool all_frames(const QVector<protocol::ParsedItem> &items)
{
    return std::all_of(items.cbegin(), items.cend(),
                       [](const protocol::ParsedItem &item) { return item.is_frame; });
}

// These texts are only compared in decode_readings, to tell whether two readings mean the same;
// printed text comes from show_item, which applies the key visibility.
QStringList descriptions(const QVector<protocol::ParsedItem> &items)
{
    QStringList texts;
    for (const protocol::ParsedItem &item : items)
        texts.append(protocol::describe(item));
    return texts;
}

// Where the lines come from and how each is told apart in the output.
struct DecodeLine
{
    QString time; // a session log line's time, shown before the arrow
    QByteArray bytes;
    // When this and key are both unset, decode_readings tries both directions.
    std::optional<protocol::Direction> direction;
    std::optional<protocol::KeyKind> key;
    // Hidden is set only for log lines whose key bytes were replaced by text; hex input keeps
    // Shown.
    protocol::KeyVisibility keys = protocol::KeyVisibility::Shown;
};

// One Decoder serves a whole run: each show() prints a line's items and folds its result into
// m_only_frames, which the caller turns into the exit code after the last line. It holds
// references, so the invocation and the output must outlive it.
class Decoder
{
public:
    Decoder(const Invocation &decode_invocation, const CliOutput &decode_output)
        : m_invocation(decode_invocation)
        , m_output(decode_output)
    {}

    void show(const DecodeLine &line);
    bool only_frames() const { return m_only_frames; }

private:
    void show_item(const DecodeLine &line, protocol::Direction direction,
                   const protocol::ParsedItem &item);

    const Invocation &m_invocation;
    const CliOutput &m_output;
    bool m_only_frames = true;
};

// One line can print more than one reading: bytes that parse as frames in both directions with
// different meanings come out once with each arrow.
void Decoder::show(const DecodeLine &line)
{
    for (const DecodeReading &reading : decode_readings(line.bytes, line.direction, line.key)) {
        // The flag never returns to true, so one item that is not a frame decides the result of
        // the run. Printing goes on regardless.
        m_only_frames = m_only_frames && all_frames(reading.items);
        for (const protocol::ParsedItem &item : reading.items)
            show_item(line, reading.direction, item);
    }
}

void Decoder::show_item(const DecodeLine &line, protocol::Direction direction,
                        const protocol::ParsedItem &item)
{
    const bool to_module = direction == protocol::Direction::ToModule;
    // The hex and the description take the same visibility, so a key hidden in one is not shown by
    // the other.
    const QString hex = protocol::item_hex(item, line.keys);
    const QString described = protocol::describe(item, line.keys);
    if (!m_invocation.json) {
        const QString time = line.time.isEmpty() ? QString() : line.time + QLatin1Char(' ');
        // All four values go into one arg() call, so a percent sign inside the description is not
        // taken for a later placeholder.
        m_output.out(QStringLiteral("%1%2 %3 | %4\n")
                         .arg(time, to_module ? QStringLiteral("->") : QStringLiteral("<-"), hex,
                              printable(described)));
        return;
    }
    QJsonObject object;
    if (!line.time.isEmpty())
        object.insert(QStringLiteral("time"), line.time);
    object.insert(QStringLiteral("direction"),
                  to_module ? QStringLiteral("to module") : QStringLiteral("from module"));
    object.insert(QStringLiteral("hex"), hex);
    object.insert(QStringLiteral("decoded"), described);
    // With a hidden key the bytes hold zeros in the key's place, so a value read from them would
    // be false; the field is left out.
    if (item.is_frame && line.keys == protocol::KeyVisibility::Shown) {
        if (const std::optional<QString> value = protocol::answer_value(item.frame))
            object.insert(QStringLiteral("value"), *value);
    }
    // Compact form has no line breaks of its own, so the output is one JSON object per line.
    m_output.out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
                 QLatin1Char('\n'));
}

// An empty path means standard input. On failure only error is set, and bytes stays as it was.
bool read_all(const QString &path, QByteArray &bytes, QString &error)
{
    QFile file;
    // The comma expression names the file before opening it. QFile does not close stdin when it
    // goes out of scope, but it does close a file it opened by name.
    const bool opened = path.isEmpty() ? file.open(stdin, QIODevice::ReadOnly)
                                       : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error =
            QStringLiteral("cannot read %1: %2")
                .arg(path.isEmpty() ? QStringLiteral("standard input") : path, file.errorString());
        return false;
    }
    bytes = file.readAll();
    return true;
}

// Prints name:line:column: message and hands back the usage code, so callers can return the call
// directly.
int not_text(const CliOutput &output, const QString &name, const console::TextProblem &problem)
{
    output.err(QStringLiteral("mesh-cli: %1:%2:%3: %4\n")
                   .arg(printable(name))
                   .arg(problem.line)
                   .arg(problem.column)
                   .arg(problem.message));
    return kExitUsage;
}

// The lines of what was read, decoded with its whole length (a NUL byte does not end it); false
// when it is not text.
bool text_lines(const QByteArray &bytes, QStringList &lines, console::TextProblem &problem)
{
    QString text;
    if (!console::decode_text(bytes, text, problem))
        return false;
    // Text that ends in a line break gives a last empty line: "AA\n" becomes "AA" and "". Both
    // callers skip blank lines, and index + 1 stays the true line number.
    lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // Without this, a log line from a CRLF file would not end in a closing bracket and would
        // be taken as foreign.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return true;
}

// where is a prefix that brings its own separator, such as "standard input:3: ", or is empty for
// words from the command line.
int hex_problem(const CliOutput &output, const QString &where)
{
    output.err(QStringLiteral("mesh-cli: %1decode takes hex digit pairs, for example decode AA "
                              "04 00\nTry 'mesh-cli --help'.\n")
                   .arg(where));
    return kExitUsage;
}

// Hex from the command line, or one group per line from standard input (blank lines and # notes
// skipped); every line is checked before any is decoded.
int decode_hex(const Invocation &invocation, const CliOutput &output)
{
    const bool from_input =
        invocation.words.isEmpty() || invocation.words == QStringList{QStringLiteral("-")};
    QStringList groups;
    if (!from_input) {
        // The words form a single group, so AA 04 00 given as three arguments is decoded as one
        // run of bytes.
        const QString text = invocation.words.join(QLatin1Char(' '));
        if (text.trimmed().isEmpty() || !serial::is_valid_hex_send_text(text))
            return hex_problem(output, QString());
        groups.append(text);
    } else {
        QByteArray input;
        QString error;
        if (!read_all(QString(), input, error)) {
            output.err(QStringLiteral("mesh-cli: %1\n").arg(error));
            return kExitUsage;
        }
        QStringList lines;
        console::TextProblem problem;
        if (!text_lines(input, lines, problem))
            return not_text(output, QStringLiteral("standard input"), problem);
        for (int i = 0; i < lines.size(); ++i) {
            // Keeps what stands before the first #: "AA 04 00 # note" gives "AA 04 00 ", and a
            // line that starts with # gives an empty text, skipped below.
            const QString text = lines.at(i).section(QLatin1Char('#'), 0, 0);
            if (text.trimmed().isEmpty())
                continue;
            if (!serial::is_valid_hex_send_text(text))
                return hex_problem(output, QStringLiteral("standard input:%1: ").arg(i + 1));
            groups.append(text);
        }
        // Input of only blanks and notes is a usage error; otherwise the Decoder's initial true
        // would report success with nothing decoded.
        if (groups.isEmpty())
            return hex_problem(output, QStringLiteral("standard input: no hex; "));
    }
    Decoder decoder(invocation, output);
    for (const QString &group : groups) {
        DecodeLine line;
        line.bytes = serial::hex_send_bytes(group);
        // A key kind implies an answer from the module, so it overrides the chosen direction.
        line.direction =
            invocation.decode_key ? protocol::Direction::FromModule : invocation.decode_direction;
        line.key = invocation.decode_key;
        decoder.show(line);
    }
    return decoder.only_frames() ? kExitPassed : kExitFailed;
}

// Unlike decode_hex, this goes on past a line it cannot read: the line is reported, the rest is
// still decoded, and the exit code becomes kExitFailed. Only unreadable or non-text input stops it
// before decoding.
int decode_log(const Invocation &invocation, const CliOutput &output)
{
    QByteArray bytes;
    QString error;
    const QString path = invocation.decode_log_path;
    // The dash is turned into the empty path that read_all takes as standard input, while path
    // keeps it for the messages.
    if (!read_all(path == QLatin1String("-") ? QString() : path, bytes, error)) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(error)));
        return kExitUsage;
    }
    QVector<SessionLogEntry> entries;
    console::TextProblem problem;
    if (!read_session_log(bytes, entries, problem))
        return not_text(output, path, problem);
    Decoder decoder(invocation, output);
    bool every_line_read = true;
    for (const SessionLogEntry &entry : entries) {
        switch (entry.kind) {
        case SessionLogLine::Note:
            continue;
        case SessionLogLine::Foreign:
            output.err(QStringLiteral("mesh-cli: %1:%2: not a line of a session log\n")
                           .arg(printable(path))
                           .arg(entry.line));
            every_line_read = false;
            continue;
        case SessionLogLine::Bytes:
            // This break leaves only the switch and goes on to decoding; the continue in the other
            // cases moves to the next entry.
            break;
        }
        const SessionLogBytes &read = entry.bytes;
        DecodeLine line;
        line.time = read.time;
        line.bytes = read.bytes;
        line.direction = read.direction;
        line.key = read.key;
        line.keys =
            read.key_hidden ? protocol::KeyVisibility::Hidden : protocol::KeyVisibility::Shown;
        decoder.show(line);
    }
    return decoder.only_frames() && every_line_read ? kExitPassed : kExitFailed;
}

} // namespace

// With a direction or key given there is exactly one reading. Otherwise the bytes are parsed both
// ways: two readings come back only if both consist of frames and their descriptions differ, the
// answer alone if only it consists of frames, and the command in every other case, including when
// neither does.
QVector<DecodeReading> decode_readings(const QByteArray &bytes,
                                       std::optional<protocol::Direction> direction,
                                       std::optional<protocol::KeyKind> key)
{
    if (direction || key) {
        // The key is tested first, so direction is dereferenced only when there is no key, and
        // then the enclosing condition guarantees it is set.
        const protocol::Direction chosen = key ? protocol::Direction::FromModule : *direction;
        return {DecodeReading{chosen, protocol::parse_frames(chosen, bytes, key)}};
    }
    const DecodeReading command{protocol::Direction::ToModule,
                                protocol::parse_frames(protocol::Direction::ToModule, bytes)};
    const DecodeReading answer{protocol::Direction::FromModule,
                               protocol::parse_frames(protocol::Direction::FromModule, bytes)};
    const bool command_frames = all_frames(command.items);
    const bool answer_frames = all_frames(answer.items);
    if (command_frames && answer_frames &&
        descriptions(command.items) != descriptions(answer.items))
        return {command, answer};
    if (!command_frames && answer_frames)
        return {answer};
    return {command};
}

// Fills read completely only when it returns Bytes. The key fields may already be set when a line
// turns out Foreign, and nothing is reset here, so pass a fresh object and ignore it for other
// results.
SessionLogLine read_session_log_line(const QString &line, SessionLogBytes &read)
{
    // "2026-12-16 18:15:05.878 → Transmit power read [AA 04 01]"
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9]{4}-[0-9]{2}-[0-9]{2} ([0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}) (\\x{2192}|"
        "\\x{2190}|\\x{00B7}) ?(.*)\\z"));
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch())
        return SessionLogLine::Foreign;
    const QString arrow = match.captured(2);
    // A note is accepted before the brackets are looked at, so it needs no hex.
    if (arrow == QStringLiteral("\u00B7"))
        return SessionLogLine::Note;
    const QString rest = match.captured(3);
    // The last opening bracket is taken, so brackets in the description do no harm. In the sample
    // line it is at index 20 of 30 characters, and mid(21, 8) gives "AA 04 01".
    const int open = rest.lastIndexOf(QLatin1Char('['));
    if (open < 0 || !rest.endsWith(QLatin1Char(']')))
        return SessionLogLine::Foreign;
    QString hex = rest.mid(open + 1, rest.size() - open - 2);
    // Sixteen " 00" groups make 48 characters; dropping the leading space leaves sixteen pairs
    // parted by single spaces, which the hex check can accept in place of the hidden text.
    const QString zero_key = QStringLiteral(" 00").repeated(16).mid(1);
    for (const protocol::KeyKind kind :
         {protocol::KeyKind::Network, protocol::KeyKind::Application}) {
        const QString hidden = protocol::hidden_key_text(kind);
        if (!hex.contains(hidden))
            continue;
        read.key_hidden = true;
        // A bare key answer is the key alone: read as one, not as unknown zero bytes.
        if (hex.trimmed() == hidden)
            read.key = kind;
        // The replacement must follow the bare-key test above, which needs the hidden text still
        // in place.
        hex.replace(hidden, zero_key);
    }
    if (hex.trimmed().isEmpty() || !serial::is_valid_hex_send_text(hex))
        return SessionLogLine::Foreign;
    read.time = match.captured(1);
    // The dot has already returned as a note, so an arrow that is not the right one must be the
    // left one.
    read.direction = arrow == QStringLiteral("\u2192") ? protocol::Direction::ToModule
                                                       : protocol::Direction::FromModule;
    read.bytes = serial::hex_send_bytes(hex);
    return SessionLogLine::Bytes;
}

// Returns false only when the log is not text; a line of the wrong form becomes a Foreign entry
// for the caller to judge.
bool read_session_log(const QByteArray &log, QVector<SessionLogEntry> &entries,
                      console::TextProblem &problem)
{
    entries.clear();
    QStringList lines;
    if (!text_lines(log, lines, problem))
        return false;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        // A new entry for each line keeps a hidden-key flag or key kind from carrying over to the
        // next.
        SessionLogEntry entry;
        // Blank lines get no entry but are still counted, so messages point at the right line of
        // the log.
        entry.line = i + 1;
        entry.kind = read_session_log_line(lines.at(i), entry.bytes);
        entries.append(entry);
    }
    return true;
}

// A log path takes precedence: when it is set, the hex words are not looked at.
int run_decode(const Invocation &invocation, const CliOutput &output)
{
    if (!invocation.decode_log_path.isEmpty())
        return decode_log(invocation, output);
    return decode_hex(invocation, output);
}

} // namespace cli
