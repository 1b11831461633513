// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/reports.h"

#include "cli/cli_commands.h"
#include "commands/key_hiding.h"
#include "protocol/describe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// The words the JSON "result" field carries. The switch lists the statuses without a default, and
// the empty string after it is only for a value outside them.
QString status_name(StepStatus status)
{
    switch (status) {
    case StepStatus::Passed:
        return QStringLiteral("passed");
    case StepStatus::Failed:
        return QStringLiteral("failed");
    case StepStatus::PortError:
        return QStringLiteral("port error");
    case StepStatus::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

// The run could not judge the step (port lost, interrupted), as against a step that failed.
bool is_error(StepStatus status)
{
    return status == StepStatus::PortError || status == StepStatus::Interrupted;
}

// The type attribute of a failure or error element. write_junit_case asks for it only when a step
// did not pass, so Passed shares "step" merely to complete the switch.
QString junit_type(StepStatus status)
{
    switch (status) {
    case StepStatus::Passed:
    case StepStatus::Failed:
        return QStringLiteral("step");
    case StepStatus::PortError:
        return QStringLiteral("port");
    case StepStatus::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

// TAP reads # in a description as the start of a directive.
QString tap_escaped(const QString &text)
{
    QString escaped = printable(text);
    // Backslashes are doubled before # gets its own: "a#b" becomes "a\#b". In the other order the
    // backslash just added would be doubled too, and the # would no longer be escaped.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('#'), QLatin1String("\\#"));
    return escaped;
}

// A single-quoted YAML scalar, in which the quote is the only character to escape, by doubling it:
// it's becomes 'it''s'. Backslashes stay literal. printable has already turned line breaks into
// '?', so the scalar keeps to one line.
QString yaml_quoted(const QString &text)
{
    QString quoted = printable(text);
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString answer_hex(const StepResult &result)
{
    QStringList parts;
    for (const ReceivedItem &item : result.answers) {
        // A summary adds no hex here, but answer_description still gives its description, so the
        // two texts can cover different numbers of items.
        if (!item.is_summary)
            parts.append(report_hex(item));
    }
    return parts.join(QLatin1Char(' '));
}

QString answer_description(const StepResult &result)
{
    QStringList parts;
    for (const ReceivedItem &item : result.answers)
        parts.append(item.description);
    return parts.join(QLatin1String("; "));
}

// Keeps three decimals of a millisecond: 12.34567 becomes 12345.67, rounds to 12346 and comes back
// as 12.346.
double rounded_ms(double ms)
{
    return std::round(ms * 1000.0) / 1000.0;
}

// Fixed notation with three decimals, so 1.5 gives "1.500" and a tiny time gives "0.000" rather
// than an exponent.
QString seconds_text(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

// What a test case tells a CI server besides pass or fail: the exchange, line by line. Written
// a line at a time: a long wait beside a talkative module gathers many lines.
void write_exchange(QXmlStreamWriter &xml, const StepResult &result)
{
    // Empty until the first line is written, then a line break put before each later one, so the
    // text neither starts nor ends with a blank line.
    QString separator;
    if (!result.sent_hex.isEmpty()) {
        xml.writeCharacters(QStringLiteral("sent: ") + result.sent_hex);
        separator = QStringLiteral("\n");
    }
    if (!result.received_left_out.is_empty()) {
        xml.writeCharacters(separator + QStringLiteral("received: ") +
                            left_out_text(result.received_left_out));
        separator = QStringLiteral("\n");
    }
    for (const ReceivedItem &item : result.received) {
        xml.writeCharacters(separator + QStringLiteral("received: ") + printable(item_line(item)));
        separator = QStringLiteral("\n");
    }
}

} // namespace

QString left_out_text(const ReceivedLeftOut &left_out)
{
    // Bytes can be counted without an item; then the text names the bytes alone instead of saying
    // "0 items".
    if (left_out.items == 0)
        return QStringLiteral("left out before these: %1 bytes").arg(left_out.bytes);
    return QStringLiteral("left out before these: %1 items, %2 bytes")
        .arg(left_out.items)
        .arg(left_out.bytes);
}

// Walks back from the newest item and prepends each line that fits, so the result reads oldest to
// newest. With max_chars 200, 64 are set aside and 136 remain; a line of 50 characters takes 52
// with its separator and leaves 84 for the next older one.
QString received_line(const StepResult &result, int max_chars)
{
    // A copy, because the items that find no room below are added to what the step itself had left
    // out.
    ReceivedLeftOut left_out = result.received_left_out;
    QStringList lines;
    // Room for what was left out, said first: two numbers and their words.
    constexpr int kLeftOutChars = 64;
    int used = kLeftOutChars;
    int first_shown = result.received.size();
    while (first_shown > 0) {
        const QString line = printable(item_line(result.received.at(first_shown - 1)));
        const int room = max_chars - used;
        if (line.size() + 2 > room) {
            // The item that does not fit whole is shown as much of its end as fits (its reason is
            // there), the newest always.
            constexpr int kLeastPart = 40;
            // The newest item is cut to fit however little room there is; an older one is cut only
            // when at least 40 characters remain, as a shorter scrap would say little.
            if (lines.isEmpty() || room >= kLeastPart) {
                // The 5 is three dots and the two characters of "; ": with room 84, 79 characters
                // of the line are kept. When max_chars is below 69 the difference is negative, and
                // qMax makes it zero so that right() never gets a negative length.
                lines.prepend(QStringLiteral("...") + line.right(qMax(0, room - 5)));
                // An item shown in part counts as shown, so it is not among those added to the
                // left-out count.
                --first_shown;
            }
            // Older items are not tried even if they are short, so what is shown is an unbroken
            // run up to the newest item.
            break;
        }
        lines.prepend(line);
        used += line.size() + 2;
        --first_shown;
    }
    // first_shown is now the index of the oldest item shown. With 10 items received and 3 shown it
    // is 7, and items 0 to 6 are added to the count.
    for (int i = 0; i < first_shown; ++i) {
        ++left_out.items;
        left_out.bytes += result.received.at(i).bytes.size();
    }
    if (!left_out.is_empty())
        lines.prepend(left_out_text(left_out));
    return lines.join(QLatin1String("; "));
}

// Replaces one code unit by one '?', so the length never changes. Tabs and line breaks are
// replaced as well, which keeps every text passed through here on a single line.
QString printable(const QString &text)
{
    QString clean = text;
    for (int i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        const ushort u = c.unicode();
        // Valid pairs must be stepped over before the test below, which would otherwise replace
        // both halves. A surrogate without its partner falls through and becomes '?', as XML does
        // not allow it.
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()) {
            ++i; // a pair is one character, which XML and terminals take
            continue;
        }
        if (u < 0x20 || u == 0x7F || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            clean[i] = QLatin1Char('?');
    }
    return clean;
}

QString step_title(const StepResult &result)
{
    // Zero or less means that no script line stands behind the result, so there is no place to
    // name.
    if (result.line <= 0)
        return result.text;
    // The round and the text go into one arg() call, which fills both places at once. In separate
    // calls, a %3 inside the round would be taken for the place of the text.
    if (!result.round.isEmpty())
        return QStringLiteral("line %1 [%2]: %3").arg(result.line).arg(result.round, result.text);
    return QStringLiteral("line %1: %2").arg(result.line).arg(result.text);
}

QString tap_header()
{
    return QStringLiteral("TAP version 13\n");
}

// One result line, and for a step that did not pass an indented YAML block between --- and ...,
// which TAP 13 ties to the line before it. The texts that come from the script or the module are
// escaped or quoted, so they cannot break out of their line.
QString tap_step(const StepResult &result)
{
    const bool passed = result.status == StepStatus::Passed;
    QString line = QStringLiteral("%1 %2 - %3")
                       .arg(passed ? QStringLiteral("ok") : QStringLiteral("not ok"))
                       .arg(result.number)
                       .arg(tap_escaped(step_title(result)));
    if (!result.value.isEmpty())
        line += QStringLiteral(" => ") + tap_escaped(result.value);
    line += QLatin1Char('\n');
    if (passed)
        return line;
    line += QStringLiteral("  ---\n");
    line += QStringLiteral("  message: %1\n").arg(yaml_quoted(result.message));
    line += QStringLiteral("  severity: %1\n")
                .arg(is_error(result.status) ? QStringLiteral("error") : QStringLiteral("fail"));
    // A verdict that no script line made (a measurement's threshold) has no place to name.
    if (result.line > 0)
        line += QStringLiteral("  at:\n    line: %1\n    column: %2\n")
                    .arg(result.line)
                    .arg(result.column);
    if (!result.sent_hex.isEmpty())
        line += QStringLiteral("  sent: %1\n").arg(yaml_quoted(result.sent_hex));
    // An empty list is written out, since a YAML key with nothing after it would read as null.
    if (result.received.isEmpty()) {
        line += QStringLiteral("  received: []\n");
    } else {
        line += QStringLiteral("  received:\n");
        for (const ReceivedItem &item : result.received)
            line += QStringLiteral("    - %1\n").arg(yaml_quoted(item_line(item)));
    }
    if (!result.received_left_out.is_empty()) {
        line += QStringLiteral("  received_left_out: {items: %1, bytes: %2}\n")
                    .arg(result.received_left_out.items)
                    .arg(result.received_left_out.bytes);
    }
    line += QStringLiteral("  elapsed_ms: %1\n").arg(rounded_ms(result.elapsed_ms));
    line += QStringLiteral("  ...\n");
    return line;
}

// A bail-out replaces the plan and the note about stopping early. Otherwise the plan counts the
// steps that ran, not those in the script: after a stop at step 3 it is "1..3", so a TAP reader
// does not report the rest as missing.
QString tap_footer(int steps_run, bool stopped_early, const QString &bail_out_reason)
{
    if (!bail_out_reason.isEmpty())
        return QStringLiteral("Bail out! %1\n").arg(printable(bail_out_reason));
    QString footer;
    if (stopped_early)
        footer += QStringLiteral("# stopped at the first failure; --keep-going runs every step\n");
    footer += QStringLiteral("1..%1\n").arg(steps_run);
    return footer;
}

// Failures and errors never overlap: a passed, a failed and a port error result give tests 3,
// failures 1, errors 1.
void count_result(JUnitCounts &counts, const StepResult &result)
{
    ++counts.tests;
    counts.failures += result.status == StepStatus::Failed ? 1 : 0;
    counts.errors += is_error(result.status) ? 1 : 0;
}

// Leaves testsuites and testsuite open on purpose: the cases go after these bytes, and junit_tail
// closes both. The counts stand in the start tags, so they must be final before this is called.
QByteArray junit_head(const JUnitRun &run, const JUnitCounts &counts)
{
    const QString tests = QString::number(counts.tests);
    const QString time = seconds_text(run.seconds);
    QByteArray xml_bytes;
    QXmlStreamWriter xml(&xml_bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("mesh-cli"));
    xml.writeAttribute(QStringLiteral("tests"), tests);
    xml.writeAttribute(QStringLiteral("failures"), QString::number(counts.failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(counts.errors));
    xml.writeAttribute(QStringLiteral("time"), time);

    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), printable(run.suite_name));
    xml.writeAttribute(QStringLiteral("tests"), tests);
    xml.writeAttribute(QStringLiteral("failures"), QString::number(counts.failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(counts.errors));
    xml.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), time);
    xml.writeAttribute(QStringLiteral("timestamp"), run.started.toString(Qt::ISODate));
    // Closes the start tag, which the writer leaves open until something follows.
    xml.writeCharacters(QString());
    return xml_bytes;
}

// Without case_name the result is a script step and its exchange is written; with one,
// result.value is written in its place. The element is complete when this returns, so cases can
// follow one another on the same writer.
void write_junit_case(QXmlStreamWriter &xml, const StepResult &result, const QString &class_name,
                      const QString &case_name)
{
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("classname"), printable(class_name));
    // Steps inside loops share their line; the step number keeps the names apart.
    xml.writeAttribute(
        QStringLiteral("name"),
        printable(case_name.isEmpty()
                      ? QStringLiteral("step %1, %2").arg(result.number).arg(step_title(result))
                      : case_name));
    xml.writeAttribute(QStringLiteral("time"), seconds_text(result.elapsed_ms / 1000.0));
    if (result.status != StepStatus::Passed) {
        const bool error = is_error(result.status);
        // The choice rests on is_error, as in count_result, so the elements agree with the counts
        // in the head.
        xml.writeStartElement(error ? QStringLiteral("error") : QStringLiteral("failure"));
        xml.writeAttribute(QStringLiteral("message"), printable(result.message));
        xml.writeAttribute(QStringLiteral("type"), junit_type(result.status));
        if (case_name.isEmpty())
            write_exchange(xml, result);
        else
            xml.writeCharacters(printable(result.value));
        xml.writeEndElement();
    } else if (!case_name.isEmpty()) {
        // A named case that passed has this element even when its value is empty, whereas a step
        // with nothing sent and nothing received has none.
        xml.writeTextElement(QStringLiteral("system-out"), printable(result.value));
    } else if (!result.sent_hex.isEmpty() || !result.received.isEmpty()) {
        xml.writeStartElement(QStringLiteral("system-out"));
        write_exchange(xml, result);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// Written as plain text because the writer that opened the two elements ended with junit_head. It
// must come once, after the last case.
QByteArray junit_tail()
{
    return QByteArrayLiteral("  </testsuite>\n</testsuites>\n");
}

// The cases go into a buffer of their own first, since the head that precedes them needs the
// counts gathered in the same loop.
QByteArray junit_xml(const JUnitRun &run)
{
    JUnitCounts counts;
    QByteArray cases;
    QXmlStreamWriter xml(&cases);
    xml.setAutoFormatting(true);
    for (const StepResult &result : run.results) {
        count_result(counts, result);
        write_junit_case(xml, result, run.class_name);
    }
    return junit_head(run, counts) + cases + QByteArrayLiteral("\n") + junit_tail();
}

QString items_hex(const QVector<protocol::ParsedItem> &items, protocol::KeyVisibility keys)
{
    QStringList parts;
    for (const protocol::ParsedItem &item : items)
        parts.append(protocol::item_hex(item, keys));
    return parts.join(QLatin1Char(' '));
}

QString text_with_keys_hidden(const QString &text, const Step &step,
                              const QVector<protocol::ParsedItem> &items)
{
    // The first frame with a key decides. is_frame is tested before the frame is looked at, as an
    // item need not be one.
    const auto key_item =
        std::find_if(items.cbegin(), items.cend(), [](const protocol::ParsedItem &item) {
            return item.is_frame && protocol::carries_key(item.frame);
        });
    if (key_item == items.cend())
        return step.kind == StepKind::Send ? text : commands::hide_keys_in_text(text);
    // The time limit as written, which the key never is part of.
    QString within;
    // The last occurrence is taken, and everything from there to the end of the text is kept:
    // "net-key set ... within 2s" gives " within 2s".
    if (step.within_ms) {
        const int at = text.lastIndexOf(QLatin1String(" within "));
        if (at >= 0)
            within = text.mid(at);
    }
    // Built anew from the parsed items instead of edited in the text, because a send may write its
    // bytes as pairs or run together, and the key has no fixed form to search for.
    if (step.kind == StepKind::Send)
        return QStringLiteral("send ") + items_hex(items, protocol::KeyVisibility::Hidden) + within;
    // A command: its name words, then the key, which is all of the words after them.
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        // Matched by the command's value, not by the words typed, so the text is rebuilt from the
        // catalogue's own spelling.
        if (entry.command != step.command.command)
            continue;
        QStringList words{entry.name};
        if (!entry.subword.isEmpty())
            words.append(entry.subword);
        words.append(protocol::hidden_key_text(key_item->frame.key));
        return words.join(QLatin1Char(' ')) + within;
    }
    // With no catalogue entry for the command only the placeholder is returned; falling back to
    // the text would show the key.
    return protocol::hidden_key_text(key_item->frame.key);
}

QByteArray json_step(const StepResult &result)
{
    return QJsonDocument(json_step_object(result)).toJson(QJsonDocument::Compact);
}

// Texts go in without printable, since the JSON writer escapes control characters itself. The
// received list is present even when empty, while round, message and received_left_out appear only
// when they hold something.
QJsonObject json_step_object(const StepResult &result)
{
    QJsonObject object;
    if (result.line > 0) {
        object.insert(QStringLiteral("step"), result.number);
        object.insert(QStringLiteral("line"), result.line);
        if (!result.round.isEmpty())
            object.insert(QStringLiteral("round"), result.round);
    }
    object.insert(QStringLiteral("command"), result.text);
    object.insert(QStringLiteral("sent"), result.sent_hex);
    object.insert(QStringLiteral("answer"), answer_hex(result));
    object.insert(QStringLiteral("decoded"), answer_description(result));
    object.insert(QStringLiteral("value"), result.value);
    object.insert(QStringLiteral("elapsed_ms"), rounded_ms(result.elapsed_ms));
    // sent_unanswered goes before the status, so such a step reads "sent" whatever status_name
    // would give.
    object.insert(QStringLiteral("result"),
                  result.sent_unanswered ? QStringLiteral("sent") : status_name(result.status));
    if (!result.message.isEmpty())
        object.insert(QStringLiteral("message"), result.message);
    QJsonArray received;
    for (const ReceivedItem &item : result.received) {
        QJsonObject entry;
        entry.insert(QStringLiteral("hex"), report_hex(item));
        entry.insert(QStringLiteral("decoded"), item.description);
        received.append(entry);
    }
    object.insert(QStringLiteral("received"), received);
    if (!result.received_left_out.is_empty()) {
        QJsonObject left_out;
        left_out.insert(QStringLiteral("items"), result.received_left_out.items);
        // JSON numbers are doubles in most readers; whole numbers are exact up to 2^53, far above
        // any byte count expected here.
        left_out.insert(QStringLiteral("bytes"), double(result.received_left_out.bytes));
        object.insert(QStringLiteral("received_left_out"), left_out);
    }
    return object;
}

} // namespace cli
