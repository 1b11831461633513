// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli's widget-free parts: the script parser and its errors, command words and their checks,
// times, hex patterns and value matching, the command line, the port choice, and the TAP, JUnit
// and JSON reports (JUnit and JSON read back).

#include "command_frames.h"
#include "hex.h"

#include "base/console_limits.h"
#include "cli/cli_app.h"
#include "cli/cli_commands.h"
#include "cli/cli_help.h"
#include "cli/cli_options.h"
#include "cli/probe.h"
#include "cli/reports.h"
#include "cli/script.h"
#include "cli/step_runner.h"
#include "cli/suggest.h"
#include "cli/value_match.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <optional>

// The macro gives a type a meta type, so that a QVariant can hold it; QTest::addColumn and QFETCH
// need this for the columns of cli::Action and std::optional<int>. It specialises a Qt template
// and so has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(cli::StepKind)
Q_DECLARE_METATYPE(cli::Action)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Parses a script as a run would. confirmed stands for --yes and is off by default, so that a test
// gets the refusal of factory-reset and clear-storage unless it asks otherwise.
cli::ScriptParse parse(const QString &text, bool confirmed = false)
{
    cli::ScriptOptions options;
    options.confirmed = confirmed;
    return cli::parse_script(text, options);
}

// Plans the step's command with 0007 as the value of $node. A step that names its own node is
// unaffected: lightness 0003 still gives a frame to 0003. Use it only for steps that carry a
// command; a send step has its frame in bytes.
QByteArray frame_of(const cli::Step &step)
{
    return cli::plan_cli_command(step.command, QStringLiteral("0007")).frame;
}

// Builds an answer as if received: the bytes, a fixed description that the report tests look for,
// and a value. A null value leaves item.value unset, which is not the same as an empty text: it
// stands for an answer that carries no value.
cli::ReceivedItem answer(const char *hex, const char *value)
{
    cli::ReceivedItem item;
    item.bytes = hex_bytes(hex);
    item.is_frame = true;
    item.description = QStringLiteral("an answer");
    if (value)
        item.value = QString::fromUtf8(value);
    return item;
}

// Builds a step's result with what every report needs; sent bytes, answers, message and times are
// left for the test to fill in. The column is always 1, which the TAP test expects to read back.
cli::StepResult result_of(int number, int line, const QString &text, cli::StepStatus status)
{
    cli::StepResult result;
    result.number = number;
    result.line = line;
    result.column = 1;
    result.text = text;
    result.status = status;
    return result;
}

// The JUnit document as read back: suite attributes and, per test case, its name and the
// element under it (failure, error, system-out or nothing) with its message.
struct JUnitCase
{
    // The name attribute, which the report composes from step number, line and step text.
    QString name;
    // The name of the element under the test case, for example failure; empty when the case has no
    // child element.
    QString outcome;
    // The element's message attribute; empty when it has none, as for system-out.
    QString message;
    // The character data inside the element.
    QString text;
};
struct JUnitSuite
{
    // Attributes of the outer testsuites element, where the totals are checked.
    QXmlStreamAttributes suites;
    // Attributes of the testsuite element, where name, time and timestamp are checked. With
    // several suites in a document the last one would stay.
    QXmlStreamAttributes suite;
    QVector<JUnitCase> cases;
    // The XML reader's error text; empty when the whole document was well formed. A test has to
    // look at it first, since after an error the other fields hold only what came before it.
    QString error;
};

// Walks the document start element by start element, so nesting is not checked: an element that is
// none of the three known names is taken as the outcome of the latest test case. If a case had two
// children, the second would replace the first.
JUnitSuite read_junit(const QByteArray &xml)
{
    JUnitSuite read;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("testsuites")) {
            read.suites = reader.attributes();
        } else if (name == QLatin1String("testsuite")) {
            read.suite = reader.attributes();
        } else if (name == QLatin1String("testcase")) {
            read.cases.append(JUnitCase{
                reader.attributes().value(QStringLiteral("name")).toString(), {}, {}, {}});
        } else if (!read.cases.isEmpty()) {
            // The name and the message have to be taken before readElementText, which moves the
            // reader on to the end of the element. It also raises an error if the element has
            // child elements, so the outcome elements must hold text alone.
            JUnitCase &last = read.cases.last();
            last.outcome = name.toString();
            last.message = reader.attributes().value(QStringLiteral("message")).toString();
            last.text = reader.readElementText();
        }
    }
    // readNext ends the loop on malformed XML as it does at the end of the document, so only this
    // tells the two apart.
    if (reader.hasError())
        read.error = reader.errorString();
    return read;
}

// Every step of the script, the steps of each block's body and each round's included.
int steps_in(const std::vector<cli::Step> &steps)
{
    // A block counts as a step itself, and so does each round. A for loop over two values around
    // one wait is 1 for the loop plus 2 times (1 round + 1 wait), which makes 5. The step limit is
    // checked against this same sum.
    int count = 0;
    for (const cli::Step &step : steps)
        count += 1 + steps_in(step.body);
    return count;
}

// Blocks as written around the deepest step: a for loop once, not once more for its round.
int written_depth(const std::vector<cli::Step> &steps)
{
    int deepest = 0;
    for (const cli::Step &step : steps) {
        // A round adds nothing because its loop has already been counted, and neither does a step
        // with an empty body. One for loop around a wait gives 1 + 0 + 0 = 1. As an empty block
        // counts as 0 too, scripts measured with this need a step in their innermost block.
        const int own = step.kind == cli::StepKind::Round || step.body.empty() ? 0 : 1;
        deepest = std::max(deepest, own + written_depth(step.body));
    }
    return deepest;
}

// depth for loops one inside the other, each over values, around body.
QString nested_loops(int depth, const QString &values,
                     const QString &body = QStringLiteral("wait 0ms\n"))
{
    // Each loop opens on a line of its own with its own variable, v0, v1 and so on. The loop at
    // depth n therefore stands on line n, at column 1, and the tests rely on this when they name
    // the line of an error.
    QString text;
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("for v%1 in %2 {\n").arg(i).arg(values);
    text += body;
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("}\n");
    return text;
}

} // namespace

// Qt Test runs the private slots; a slot ending in _data fills the table for the test of the same
// name, which then runs once for each row and reads it with QFETCH. The class has no fields, so no
// test depends on another or on their order. Most tests hand text or bytes to a parser or report
// function and compare the returned value with results written out by hand, so a change of wording
// or frame layout shows up here.
class CliScriptTest : public QObject
{
    Q_OBJECT

private slots:
    // A test is paired with its table by name alone: renaming one of the two slots without the
    // other leaves the test with no data, and QFETCH then fails.
    void script_structure();
    void step_texts_and_within();
    void step_options_data();
    void step_options();
    void node_variable();
    void script_errors_data();
    void script_errors();
    void every_error_at_once_data();
    void every_error_at_once();
    void nearest_words_data();
    void nearest_words();
    void for_loops_laid_out();
    void loops_counted_before_they_are_laid_out_data();
    void loops_counted_before_they_are_laid_out();
    void nesting_counts_blocks_as_written_data();
    void nesting_counts_blocks_as_written();
    void errors_beyond_the_list_are_counted();
    void line_ends_and_blank_lines();
    void command_words_data();
    void command_words();
    void command_line_steps_data();
    void command_line_steps();
    void confirmation_from_frames_data();
    void confirmation_from_frames();
    void times_data();
    void times();
    void hex_patterns_data();
    void hex_patterns();
    void value_matching_data();
    void value_matching();
    void invocation_data();
    void invocation();
    void port_choice_data();
    void port_choice();
    void step_texts_with_keys_hidden_data();
    void step_texts_with_keys_hidden();
    void received_items_kept_data();
    void received_items_kept();
    void received_line_bounded();
    void tap_lines();
    void tap_footer_cases();
    void junit_reads_back();
    void json_reads_back();
    void help_covers_every_command();
    void profile_hides_keys_data();
    void profile_hides_keys();
};

// One script that uses most kinds of step, nested. It checks the tree that the parser builds and
// the position each step keeps, which later messages and reports refer to.
void CliScriptTest::script_structure()
{
    const cli::ScriptParse parsed = parse(QStringLiteral("# a test\n"
                                                         "rf-power set -4dbm\n"
                                                         "  expect done   # comment\n"
                                                         "repeat 3 {\n"
                                                         "    send AA0401 e9 ff ab\n"
                                                         "    repeat 0 {\n"
                                                         "    }\n"
                                                         "    wait 250ms\n"
                                                         "}\n"
                                                         "expect hex AA 04 ?? *\n"
                                                         "nodes\n"
                                                         "each node {\n"
                                                         "  lightness $node 10\n"
                                                         "}\n"
                                                         "while scan {\n"
                                                         "  subscribe $node C000\n"
                                                         "}\n"));
    QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->message : QString()));
    const std::vector<cli::Step> &steps = parsed.script.steps;
    // The steps outside any block: the command, two expects, the repeat, nodes, each and while.
    // Steps inside a block are held in its body and are not counted here, and closing braces are
    // no steps.
    QCOMPARE(int(steps.size()), 7);

    QCOMPARE(steps[0].kind, cli::StepKind::Command);
    QCOMPARE(steps[0].line, 2);
    QCOMPARE(steps[0].column, 1);
    // The last byte is the power's place in the list 8dbm, 4dbm, 0dbm, -4dbm, -10dbm, counted from
    // 0: -4dbm is 03.
    QCOMPARE(frame_of(steps[0]), hex_bytes("AA0303"));

    QCOMPARE(steps[1].kind, cli::StepKind::Expect);
    // Columns count from 1 and name the first character of the step's word, here after two blanks.
    QCOMPARE(steps[1].column, 3);
    QCOMPARE(steps[1].expectation.kind, cli::Expectation::Kind::Value);
    // The comment after the value is cut off together with the blanks in front of it.
    QCOMPARE(steps[1].expectation.text, QStringLiteral("done"));

    QCOMPARE(steps[2].kind, cli::StepKind::Repeat);
    QCOMPARE(steps[2].count, 3);
    // The step's text leaves out the opening brace.
    QCOMPARE(steps[2].text, QStringLiteral("repeat 3"));
    QCOMPARE(int(steps[2].body.size()), 3);
    QCOMPARE(steps[2].body[0].kind, cli::StepKind::Send);
    // The words of a send are joined: several pairs may stand in one word, and upper and lower
    // case may be mixed.
    QCOMPARE(steps[2].body[0].bytes, hex_bytes("AA0401E9FFAB"));
    QCOMPARE(steps[2].body[1].kind, cli::StepKind::Repeat);
    // A count of 0 and a block without steps are both accepted; the block stays in the tree with
    // an empty body.
    QCOMPARE(steps[2].body[1].count, 0);
    QVERIFY(steps[2].body[1].body.empty());
    QCOMPARE(steps[2].body[2].kind, cli::StepKind::Wait);
    QCOMPARE(steps[2].body[2].wait_ms, 250);
    QCOMPARE(steps[2].body[2].line, 8);

    QCOMPARE(steps[3].expectation.kind, cli::Expectation::Kind::Hex);
    // The wildcards become the marks kAnyByte and kAnyRun in the same list as the byte values, in
    // the order written.
    QCOMPARE(steps[3].expectation.pattern.elements,
             (QVector<int>{0xAA, 0x04, cli::kAnyByte, cli::kAnyRun}));

    QCOMPARE(steps[4].command.command, commands::Command::NodeList);
    QCOMPARE(steps[5].kind, cli::StepKind::EachNode);
    QCOMPARE(int(steps[5].body.size()), 1);
    // The parser can't know the node yet, so it marks the command and leaves the address to be put
    // in when the step is planned.
    QVERIFY(steps[5].body[0].command.node_from_variable);
    // frame_of supplies 0007 for $node; the trailing FFFF is level 10, the highest.
    QCOMPARE(frame_of(steps[5].body[0]), hex_bytes("E8FF0007824DFFFF"));

    QCOMPARE(steps[6].kind, cli::StepKind::While);
    QCOMPARE(steps[6].command.command, commands::Command::StartScan);
    // The node's address stands twice in a subscribe frame, before and after 801B, so the value of
    // $node has to be put in both places.
    QCOMPARE(frame_of(steps[6].body[0]), hex_bytes("E8FF0007801B0007C0000010"));
}

// Shows when within is read as a time limit and when it is an ordinary word, and what is kept in
// the step's text, which reports show to the user.
void CliScriptTest::step_texts_and_within()
{
    const cli::ScriptParse parsed =
        parse(QStringLiteral("lightness 0003 within 2s\n"
                             "\texpect \"no node reached\" within 150ms # x\n"
                             "send AA 04 01 within 0ms\n"
                             "expect within\n"
                             "expect \"within\" 5s\n"));
    QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->message : QString()));
    const std::vector<cli::Step> &steps = parsed.script.steps;
    // The text keeps the options as typed, while the command does without them: with no level
    // left, lightness asks for the level, which is the frame ending in 824B.
    QCOMPARE(steps[0].text, QStringLiteral("lightness 0003 within 2s"));
    QCOMPARE(steps[0].within_ms, std::optional<int>(2000));
    QCOMPARE(frame_of(steps[0]), hex_bytes("E8FF0003824B"));
    // A tab counts as one column, whatever width it is shown with.
    QCOMPARE(steps[1].column, 2);
    QCOMPARE(steps[1].expectation.text, QStringLiteral("no node reached"));
    QCOMPARE(steps[1].within_ms, std::optional<int>(150));
    // The text keeps its quotes but loses the tab in front and the comment behind.
    QCOMPARE(steps[1].text, QStringLiteral("expect \"no node reached\" within 150ms"));
    // A limit of 0 ms is a limit, different from having none; that is why within_ms is optional
    // and not a plain number. The limit's words are taken off before the hex is read, so they
    // never reach the bytes.
    QCOMPARE(steps[2].within_ms, std::optional<int>(0));
    QCOMPARE(steps[2].bytes, hex_bytes("AA0401"));
    // Too few words for a time limit: "within" is the value looked for.
    QCOMPARE(steps[3].expectation.text, QStringLiteral("within"));
    QVERIFY(!steps[3].within_ms);
    // A quoted "within" is a value, not the keyword.
    QCOMPARE(steps[4].expectation.text, QStringLiteral("within 5s"));
    QVERIFY(!steps[4].within_ms);
}

// Options at the end of a step: the first row has none and is the base for the next three, whose
// frame must stay the same since options change only how the answer is awaited.
void CliScriptTest::step_options_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("requireAnswer");
    QTest::addColumn<std::optional<int>>("within");

    // The script line serves as the row's name too, so a failing row shows its input. Without a
    // fourth argument the step must have no time limit of its own.
    const auto row = [](const char *line, const char *frame, bool require,
                        std::optional<int> within = std::nullopt) {
        QTest::newRow(line) << QString::fromLatin1(line) << hex_bytes(frame) << require << within;
    };
    row("on 0003", "E8FF0003820301", false);
    row("on 0003 require-answer", "E8FF0003820301", true);
    // The two options may be given in either order, which this row and the next one check with the
    // same expected result.
    row("on 0003 require-answer within 500ms", "E8FF0003820301", true, 500);
    row("on 0003 within 500ms require-answer", "E8FF0003820301", true, 500);
    // all-off takes no address: the frame is the off frame sent to FFFF.
    row("all-off require-answer", "E8FFFFFF820300", true);
    row("rf-power set 4dbm require-answer", "AA0301", true);
    // Both options have to be taken off before the remaining words are read as hex pairs; 2s
    // becomes 2000 ms.
    row("send AA 03 01 require-answer within 2s", "AA0301", true, 2000);
}

// Checks three results of one line: the bytes to send, the options read off its end, and the text,
// which must be the line unchanged.
void CliScriptTest::step_options()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, frame);
    QFETCH(bool, requireAnswer);
    QFETCH(std::optional<int>, within);

    const cli::ScriptParse parsed = parse(line);
    QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->message : QString()));
    QCOMPARE(int(parsed.script.steps.size()), 1);
    const cli::Step &step = parsed.script.steps.front();
    // A send step holds its bytes ready, whereas the frame of a command has to be planned first.
    QCOMPARE(step.kind == cli::StepKind::Send ? step.bytes : frame_of(step), frame);
    QCOMPARE(step.require_answer, requireAnswer);
    QCOMPARE(step.within_ms, within);
    QCOMPARE(step.text, line);
}

void CliScriptTest::node_variable()
{
    // $node is known after a scan, also one nested in a block, and inside each node.
    QVERIFY(!parse(QStringLiteral("repeat 2 {\nscan\n}\non $node\n")).error);
    // The use of $node stands after the each block, whose body is empty: the name is still
    // accepted there.
    QVERIFY(!parse(QStringLiteral("nodes\neach node {\n}\noff $node\n")).error);
    // The scan stands below the use and does not help: what counts is the order in the script.
    const cli::ScriptParse before = parse(QStringLiteral("on $node\nscan\n"));
    QVERIFY(before.error);
    QCOMPARE(before.error->line, 1);
    QCOMPARE(before.error->column, 4);
    // Only node positions take it.
    const cli::ScriptParse group = parse(QStringLiteral("scan\ngroup-on $node\n"));
    QVERIFY(group.error);
    // The column is that of $node, the tenth character. The message is the ordinary one about the
    // form of a group address, since to this argument $node is just a wrong word.
    QCOMPARE(group.error->column, 10);
    QVERIFY(group.error->message.contains(QStringLiteral("group address")));
}

// Each row has one script and the first error expected for it. An error about a word stands at
// that word, and one about something missing stands at the step's first word or at the last word
// present. Lines and columns count from 1; the message is matched in part, so that its wording can
// grow.
void CliScriptTest::script_errors_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message"); // a part of it

    const auto row = [](const char *tag, const char *script, int line, int column,
                        const char *message) {
        QTest::newRow(tag) << QString::fromUtf8(script) << line << column
                           << QString::fromUtf8(message);
    };
    row("unknown step", "rf-power\n  frobnicate 3\n", 2, 3, "unknown step \"frobnicate\"");
    // The G is no hex digit. The column is that of the argument, not of the bad character in it.
    row("node address", "on 00G3", 1, 4, "the node address must be 4 hex digits, for example 0003");
    // One blank inside an address is accepted, as in 00 0a in command_words_data, but not two. For
    // a quoted word the column is that of the quote.
    row("node address with two blanks", "on \"00  03\"", 1, 4, "node address");
    row("group address", "subscribe 0003 C0", 1, 16,
        "the group address must be 4 hex digits, for example C000");
    // All words after set belong to the key, so its error stands at the first of them.
    row("key too short", "net-key set 3F 91", 1, 13, "the key must be 32 hex digits");
    // Sixteen pairs and one digit more, 33 in all: the key must not be cut to the 32 digits that
    // would fit.
    row("key with a stray digit",
        "app-key set \"3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B 1\"", 1, 13, "key");
    // 10 is the highest level, so 11 is the nearest number that has to be refused.
    row("level", "lightness 0003 11", 1, 16, "the level must be a whole number from 0 to 10");
    row("level not a number", "group-lightness C000 x", 1, 22, "level");
    row("power", "rf-power set 5dbm", 1, 14, "the power must be one of 8dbm");
    // There is no word to point at, so the error stands at the step itself and the message shows
    // the usage.
    row("missing argument", "subscribe 0003", 1, 1,
        "missing arguments; usage: subscribe NODE GROUP");
    // The error names the first word too many, here the 8. The tab is column 1, which puts the 8
    // at column 19.
    row("extra argument", "  rf-power\n\tlightness 0003 7 8", 2, 19, "too many arguments");
    row("argument to a read", "version 2", 1, 9, "too many arguments");
    row("time unit missing", "wait 10", 1, 6, "a time is a whole number with ms or s");
    // One hour is 3600 s, so this is one second too long. The fault is in the time, not in the
    // word within.
    row("time too long", "expect 4dbm within 3601s", 1, 20, "at most 1 hour");
    row("time unit unknown", "nodes within 2min", 1, 14, "ms or s");
    row("wait without a time", "wait", 1, 1, "time");
    // The error stands where the block was opened, not at the end of the script where the closing
    // brace was missed: that is the line the user has to look at.
    row("block not closed", "rf-power\nrepeat 3 {\non 0003\n", 2, 1, "not closed");
    row("inner block not closed", "repeat 3 {\n  repeat 2 {\n}\n", 1, 1, "not closed");
    row("stray brace", "on 0003\n}\n", 2, 1, "} closes no block");
    row("brace with words", "repeat 2 {\n} x\n", 2, 3, "} stands alone");
    row("repeat count", "repeat x {", 1, 8, "repeat takes a count");
    // One more than a million, refused with the same message as a count that is no number.
    row("repeat too often", "repeat 1000001 {\n}", 1, 8, "repeat takes a count");
    // The missing brace belongs after the last word, so the error points at that word.
    row("repeat without brace", "repeat 3", 1, 8, "end the line with {");
    row("brace after a command", "on 0003 {", 1, 9,
        "only repeat, while, each and for open a block");
    row("quote not closed", "expect \"4dbm", 1, 8, "the quote is not closed");
    // The opening quote is the tenth character, in the middle of a word; quotes do not join onto
    // text as they do in a shell.
    row("quote inside a word", "expect 4d\"bm\"", 1, 10, "a quote may only start a word");
    row("text after a quote", "expect \"4dbm\"x", 1, 14, "a blank must follow");
    // Each word has to hold whole pairs: the digits are not joined across blanks, where 4 01 would
    // be read as 40 and a stray 1.
    row("send, odd digits", "send AA 4 01", 1, 9, "send takes hex digit pairs");
    row("send, not hex", "send AA 04 0x01", 1, 12, "hex digit pairs");
    row("send, nothing", "send", 1, 1, "send needs hex bytes");
    // The time limit is taken off first, and then no hex is left. The same order gives the error
    // for expect hex within 1s below.
    row("send within only", "send within 2s", 1, 1, "send needs hex bytes");
    row("expect, nothing", "expect", 1, 1, "expect needs a value");
    row("expect hex, nothing", "expect hex within 1s", 1, 1, "expect hex needs a pattern");
    row("expect hex, bad pair", "expect hex AA 0G", 1, 15, "a hex pattern is pairs");
    row("expect hex, single wildcard", "expect hex AA ?", 1, 15, "a hex pattern");
    row("expect blank value", "expect \" \"", 1, 8, "the value is empty");
    row("each without nodes", "each node {\n}\n", 1, 1, "a nodes step must come before it");
    row("each without node", "nodes\neach lamp {\n}", 2, 6, "each takes node");
    row("while other command", "while on 0003 {\n}", 1, 7, "while takes scan");
    // The brace is taken off as the block's opening, which leaves no word to point at, so the
    // error falls back to the step.
    row("while alone", "while {\n}", 1, 1, "while takes scan");
    row("$node before a scan", "on $node", 1, 4, "$node has no value here");
    row("factory reset without --yes", "rf-power\nfactory-reset\n", 2, 1, "add --yes");
    row("storage clear without --yes", "clear-storage", 1, 1, "add --yes");
    // Raw bytes are held to the same rule as the named command: send must not be a way to reset
    // the module without --yes.
    row("factory reset frame without --yes", "send AA 0A 01", 1, 1, "add --yes");
    // The first frame, AA 04 01, is harmless and the second clears the storage, so every frame in
    // the bytes has to be looked at, not just the one at the start.
    row("storage clear frame among others", "send AA 04 01 E9 FF 02", 1, 1, "add --yes");
    // help is a word of the command line, as in the invocation tests, but no step of a script.
    row("script step word on its own", "help", 1, 1, "unknown step");
    row("require-answer with expect", "on 0003\nexpect done require-answer", 2, 1,
        "require-answer goes with a command or send");
    // One require-answer is taken off the end as the option. The other is left behind as an
    // argument, which is why the error stands at column 9.
    row("require-answer twice", "on 0003 require-answer require-answer", 1, 9,
        "too many arguments");
    // Quotes turn a keyword into plain text, here an argument too many; within behaves the same
    // way.
    row("require-answer quoted is an argument", "on 0003 \"require-answer\"", 1, 9,
        "too many arguments");
    row("require-answer alone", "require-answer", 1, 1, "unknown step");
    // Line and column still fit after a closed block.
    row("error after a good block", "repeat 2 {\n on 0003\n}\noff 0003 0004\n", 4, 10,
        "too many arguments");
    QString deep;
    for (int i = 0; i <= cli::kMaxBlockDepth; ++i)
        deep += QStringLiteral("repeat 1 {\n");
    QTest::newRow("blocks too deep")
        << deep << cli::kMaxBlockDepth + 1 << 1 << QStringLiteral("nest");
}

// Checks the first error only; every_error_at_once checks the whole list.
void CliScriptTest::script_errors()
{
    QFETCH(QString, script);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, message);

    const cli::ScriptParse parsed = parse(script);
    QVERIFY(parsed.error);
    QCOMPARE(parsed.error->line, line);
    QCOMPARE(parsed.error->column, column);
    QVERIFY2(parsed.error->message.contains(message), qPrintable(parsed.error->message));
    // One error leaves no steps at all, even when good lines stand before it: a script with a
    // mistake must not run halfway.
    QVERIFY(parsed.script.steps.empty());
}

// Scripts with several mistakes and the full list of errors for each. What matters as much as the
// errors listed is what is not: no further errors that merely follow from an earlier one.
void CliScriptTest::every_error_at_once_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("errors"); // "line:column: message", the message in part

    // The script goes first and the errors follow in the order of their lines, which is the order
    // the parser has to report them in.
    const auto row = [](const char *tag, const char *script, const QStringList &errors) {
        QTest::newRow(tag) << QString::fromUtf8(script) << errors;
    };
    // Each of the first three lines is reported on its own with a suggestion; the correct fourth
    // line adds nothing.
    row("misspelt step, command and unit",
        "lightnes 0003\nrf-power set 4dmb\nwait 2sec\nrf-power\n",
        {QStringLiteral("1:1: unknown step \"lightnes\"; did you mean lightness?"),
         QStringLiteral("2:14: the power must be one of 8dbm, 4dbm, 0dbm, -4dbm, -10dbm; did you "
                        "mean 4dbm?"),
         QStringLiteral("3:6: a time is a whole number with ms or s, for example 500ms or 2s (at "
                        "most 1 hour); did you mean 2s?")});
    row("misspelt keywords", "repaet 2 {\n}\nnodes\neach nodes {\n}\nwhile scna {\n}\n",
        {QStringLiteral("1:1: unknown step \"repaet\"; did you mean repeat?"),
         QStringLiteral("4:6: each takes node: each node {; did you mean node?"),
         QStringLiteral("6:7: while takes scan: while scan {; did you mean scan?")});
    // With no known word near enough, the message points to the list of steps instead of guessing.
    row("a word too far from any", "frobnicate\n",
        {QStringLiteral("1:1: unknown step \"frobnicate\"; mesh-cli help script lists the steps")});
    // These are mistakes with a time limit that could be taken for plain arguments. In the first
    // line the 2 is at column 23, and the error says how to write the time instead of complaining
    // about too many arguments.
    row("time limits written wrong",
        "lightness 0003 within 2 s\nexpect 0dbm within 2 s\nnodes withn 2s\nwait 500 ms\n"
        "expect 4dbm within\n",
        {QStringLiteral("1:23: a time is written without a blank before its unit: 2s"),
         QStringLiteral("2:20: a time is written without a blank before its unit: 2s"),
         QStringLiteral("3:7: unknown word \"withn\"; did you mean within?"),
         QStringLiteral("4:6: a time is written without a blank before its unit: 500ms"),
         QStringLiteral("5:13: within takes one time and ends the step")});
    // The loop runs through 9, 10, 11 and 12. Both 11 and 12 are out of range, but the line is
    // wrong only once for the user: the error names 11, the first value that fails.
    row("an error in a loop, once, with the value that has it",
        "for level in 9..12 {\n  lightness 0003 $level\n}\n",
        {QStringLiteral("2:18: the level must be a whole number from 0 to 10 ($level = 11)")});
    // The wrong count does not stop the block from opening, so its body is still checked and its
    // closing brace still fits.
    row("errors inside and after a block whose first line is wrong",
        "repeat x {\n  on 00G3\n}\noff 0003 0004\n",
        {QStringLiteral("1:8: repeat takes a count"),
         QStringLiteral("2:6: the node address must be 4 hex digits"),
         QStringLiteral("4:10: too many arguments")});
    // The loop's name is wrong but understood, so $level in the body is not reported as unknown.
    // $x on the last line is unknown, as no loop defines it.
    row("loop written wrong", "for $level in 0..3 {\n  lightness 0003 $level\n}\non $x\n",
        {QStringLiteral("1:5: the name goes without $: for level in"),
         QStringLiteral("4:4: $x has no value here")});
    // Three separate loops. 0..10000 includes both ends and so has 10001 values, one over the
    // limit. For the third loop, with no values at all, the error stands at in, its last word.
    row("loop values", "for level on 0 1 {\n}\nfor level in 0..10000 {\n}\nfor level in {\n}\n",
        {QStringLiteral("1:11: for takes a name and its values"),
         QStringLiteral("3:14: a for loop takes at most 10000 values"),
         QStringLiteral("5:11: for takes a name and its values")});
    // The value's text is not the line's: the error stands at the word, within the line.
    row("a name without a value in a word with one",
        "for a in 0123456789 {\n  expect \"$a $b\"\n}\n",
        {QStringLiteral("2:10: $b has no value here")});
    row("a loop not closed", "rf-power\nfor node in 0002 {\n  on $node\n",
        {QStringLiteral("2:1: this block is not closed with }")});
    // An open quote ends with its line. If it ran on, it would swallow the second line and hide
    // the mistake there.
    row("a quote not closed and a bad line after it", "expect \"4dbm\nversion 2\n",
        {QStringLiteral("1:8: the quote is not closed"),
         QStringLiteral("2:9: too many arguments")});
}

// Compares the whole list of errors in order, and checks that the single error is its first entry.
void CliScriptTest::every_error_at_once()
{
    QFETCH(QString, script);
    QFETCH(QStringList, errors);
    const cli::ScriptParse parsed = parse(script);
    QVERIFY(parsed.script.steps.empty());
    QStringList found;
    for (const cli::ScriptError &error : parsed.errors)
        found.append(
            QStringLiteral("%1:%2: %3").arg(error.line).arg(error.column).arg(error.message));
    // The exact number is compared before the loop, both to catch errors that only follow from
    // another and to keep the access by index within the list.
    QCOMPARE(found.size(), errors.size());
    // Position and the start of the message must fit, so a row can leave out the end of a long
    // message. On failure the full list is shown.
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(found.at(i).startsWith(errors.at(i)), qPrintable(found.join(QLatin1Char('\n'))));
    // error exists for callers that show just one mistake; it must always agree with the front of
    // errors.
    QVERIFY(parsed.error);
    QCOMPARE(parsed.error->line, parsed.errors.front().line);
    QCOMPARE(parsed.error->message, parsed.errors.front().message);
}

// How near a misspelt word must be to earn a suggestion. A wrong suggestion would mislead, so a
// tie or a great distance must give none.
void CliScriptTest::nearest_words_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QString>("nearest"); // empty: no suggestion

    // A small list chosen for its conflicts: on and off are close to each other, and
    // group-lightness contains lightness.
    const QStringList steps{QStringLiteral("lightness"), QStringLiteral("group-lightness"),
                            QStringLiteral("on"),        QStringLiteral("off"),
                            QStringLiteral("nodes"),     QStringLiteral("node-address")};
    QTest::newRow("a letter missing")
        << QStringLiteral("lightnes") << steps << QStringLiteral("lightness");
    QTest::newRow("two letters swapped")
        << QStringLiteral("ligthness") << steps << QStringLiteral("lightness");
    // The suggestion has the spelling of the known word, not the case that was typed.
    QTest::newRow("case does not count")
        << QStringLiteral("NODSE") << steps << QStringLiteral("nodes");
    // A swap and a missing letter: still close enough in a word of this length.
    QTest::newRow("two edits in a long word")
        << QStringLiteral("group-lihgtnes") << steps << QStringLiteral("group-lightness");
    QTest::newRow("two edits in a short word is too far")
        << QStringLiteral("oon") << steps << QStringLiteral("on");
    // One changed letter makes it on and one added letter makes it off, so neither may be
    // preferred.
    QTest::newRow("equally near to two") << QStringLiteral("of") << steps << QString();
    QTest::newRow("too far") << QStringLiteral("blink") << steps << QString();
    // The word is known, so it must not be answered with itself or with on, which is close to it.
    QTest::newRow("a known word needs none") << QStringLiteral("off") << steps << QString();
}

void CliScriptTest::nearest_words()
{
    QFETCH(QString, word);
    QFETCH(QStringList, known);
    QFETCH(QString, nearest);
    // No suggestion is turned into an empty text, which is how the table writes it.
    QCOMPARE(cli::nearest_word(word, known).value_or(QString()), nearest);
}

// Loops are laid out while parsing: a For step holds one Round for each value, and each round
// holds its own copy of the body with the values put in. This follows two nested loops down to the
// frames and then a loop inside each node, where the node is left open until the run.
void CliScriptTest::for_loops_laid_out()
{
    // Two loops nested, and one inside each node; the outer loop's last step is expect_line.
    const auto loops_script = [](const QString &expect_line) {
        return parse(QStringLiteral("for node in 0002 \"0003\" {\n"
                                    "  for level in 1..0 {\n"
                                    "    lightness $node $level\n"
                                    "  }\n") +
                     expect_line +
                     QStringLiteral("\n}\n"
                                    "nodes\n"
                                    "each node {\n"
                                    "  for level in 3 {\n"
                                    "    lightness $node $level within 1s\n"
                                    "  }\n"
                                    "}\n"));
    };
    // The first use of the script has a name that only begins with a loop's variable.
    const cli::ScriptParse parsed = loops_script(QStringLiteral("  expect $level_x"));
    QVERIFY(parsed.error);
    // $level_x is no loop's variable: $level is not put into it.
    QCOMPARE(parsed.error->line, 5);
    QVERIFY2(parsed.error->message.startsWith(QStringLiteral("$level_x has no value here")),
             qPrintable(parsed.error->message));

    // The same script with a correct last line, now accepted.
    const cli::ScriptParse loops = loops_script(QStringLiteral("  expect $node"));
    QVERIFY2(!loops.error, qPrintable(loops.error ? loops.error->message : QString()));
    const std::vector<cli::Step> &steps = loops.script.steps;
    // The outer for, nodes and each; the loops' rounds are inside the first and the last of them.
    QCOMPARE(int(steps.size()), 3);
    const cli::Step &outer = steps[0];
    QCOMPARE(outer.kind, cli::StepKind::For);
    QCOMPARE(outer.variable, QStringLiteral("node"));
    // One for each value. The quoted 0003 is a value like the unquoted 0002, without its quotes.
    QCOMPARE(outer.count, 2);
    // The body of a For holds rounds, not the steps as written; these are one level further down.
    QCOMPARE(int(outer.body.size()), 2);
    QStringList frames;
    QStringList texts;
    for (const cli::Step &round : outer.body) {
        QCOMPARE(round.kind, cli::StepKind::Round);
        // In a round, count is the number of all rounds and round is its own number, counted from
        // 1, so that a report can say second of two.
        QCOMPARE(round.count, 2);
        // The two steps written in the outer loop: the inner loop and the expect after it.
        QCOMPARE(int(round.body.size()), 2);
        const cli::Step &inner = round.body[0];
        QCOMPARE(inner.kind, cli::StepKind::For);
        QCOMPARE(inner.count, 2);
        // at() throws when a body is empty, so a wrong layout ends the test instead of reading
        // past the end.
        for (const cli::Step &inner_round : inner.body) {
            frames.append(QString::fromLatin1(frame_of(inner_round.body.at(0)).toHex()));
            texts.append(inner_round.body.at(0).text);
        }
        // $node in an expect is replaced by the round's value just as in a command.
        QCOMPARE(round.body[1].expectation.text, round.value);
    }
    QCOMPARE(outer.body[0].value, QStringLiteral("0002"));
    QCOMPARE(outer.body[1].round, 2);
    // Values counted down, the node of each round, in order.
    QCOMPARE(frames,
             (QStringList{QStringLiteral("e8ff0002824db919"), QStringLiteral("e8ff0002824d0000"),
                          QStringLiteral("e8ff0003824db919"), QStringLiteral("e8ff0003824d0000")}));
    // A step keeps the line as written and adds the values of the loops around it, the outermost
    // first, so that the report tells the rounds apart. B919 in the frames above is level 1 and
    // 0000 is level 0.
    QCOMPARE(texts.first(), QStringLiteral("lightness $node $level ($node = 0002) ($level = 1)"));
    // Inside each node, $node stays the round's node, known when the step runs.
    const cli::Step &each_loop = steps[2].body.at(0).body.at(0).body.at(0);
    // The path goes through each, the loop and its only round to the command. The level is already
    // in place, while the node is still marked as open.
    QVERIFY(each_loop.command.node_from_variable);
    // A time limit written in the loop is copied into the rounds along with the step.
    QCOMPARE(each_loop.within_ms, std::optional<int>(1000));
    // Planned with 0009, the command takes that node together with the loop's level 3, which is
    // E54C in the frame.
    QCOMPARE(cli::plan_cli_command(each_loop.command, QStringLiteral("0009")).frame,
             hex_bytes("E8FF0009824DE54C"));
}

// The number of steps has to be worked out before the rounds are built: loops multiply, and a
// short script can ask for millions of steps. The rows cover scripts far over the limit, exactly
// at it and one over it.
void CliScriptTest::loops_counted_before_they_are_laid_out_data()
{
    QTest::addColumn<QString>("script");
    // The expected number as steps_in counts it, with blocks and rounds included.
    QTest::addColumn<int>("steps");      // laid out, when accepted
    QTest::addColumn<int>("error_line"); // of the loop refused for its steps, or 0

    // The review's script: 20 nested loops of two values around one wait took a minute to be
    // refused, laid out value by value before the step limit applied.
    QTest::newRow("20 nested loops of 2 values")
        << nested_loops(20, QStringLiteral("1..2")) << 0 << 1;
    // 4 to the power of 12 is more than 16 million waits, from a script of 25 lines.
    QTest::newRow("12 nested loops of 4 values")
        << nested_loops(12, QStringLiteral("1..4")) << 0 << 1;
    // 1 + 1 + 2 * (1 + 99 998): the most steps a script may hold; one more wait is one too many.
    const QString loop =
        nested_loops(1, QStringLiteral("1..2"), QStringLiteral("wait 0ms\n").repeated(99998));
    // The sum comes to 200 000, equal to kMaxScriptSteps, and is accepted: the limit itself is
    // allowed. If the constant changes, the 99 998 above has to change with it.
    QTest::newRow("the most steps")
        << QStringLiteral("wait 0ms\n") + loop << cli::kMaxScriptSteps << 0;
    QTest::newRow("one step too many") << QStringLiteral("wait 0ms\nwait 0ms\n") + loop << 0 << 3;
    // An inner range set by the outer value: 1 + the sum over a of 2 + 2a.
    const QString dependent = QStringLiteral("for a in 1..%1 {\n  for b in 1..$a {\n    wait 0ms\n"
                                             "  }\n}\n");
    // For a = 400 the inner loop has 400 rounds, but for a = 1 just one. The sum is 1 + 800 + 160
    // 400 = 161 201, so the count has to follow the outer value and may not assume the largest
    // range throughout, which would be over the limit.
    QTest::newRow("ranges from the loop around")
        << dependent.arg(400) << 1 + 400 * 2 + 400 * 401 << 0;
    // With 450 values the sum is 1 + 900 + 202 950 = 203 851, just over the limit.
    QTest::newRow("ranges from the loop around, too many") << dependent.arg(450) << 0 << 1;
    // Each of the three rounds holds the round itself, the repeat and the on, so 1 + 9 = 10. A
    // repeat is counted once whatever its count, since it is run again and not laid out.
    QTest::newRow("a block in a loop")
        << nested_loops(1, QStringLiteral("1..3"), QStringLiteral("repeat 2 {\n  on 0003\n}\n"))
        << 1 + 3 * 3 << 0;
}

// An accepted script must hold exactly the steps worked out by hand; a refused one must have a
// single error at its outermost loop.
void CliScriptTest::loops_counted_before_they_are_laid_out()
{
    QFETCH(QString, script);
    QFETCH(int, steps);
    QFETCH(int, error_line);
    const cli::ScriptParse parsed = parse(script);
    // Lines count from 1, so 0 is free to mean that the script is accepted.
    if (error_line == 0) {
        QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->message : QString()));
        QCOMPARE(steps_in(parsed.script.steps), steps);
        return;
    }
    QVERIFY(parsed.error);
    // One error, although the inner loops are too large as well: only the outermost is named.
    QCOMPARE(int(parsed.errors.size()), 1);
    QCOMPARE(parsed.error->line, error_line);
    // The whole loop is at fault and not one of its values, so the error stands at the word for.
    QCOMPARE(parsed.error->column, 1);
    QVERIFY2(parsed.error->message.startsWith(
                 QStringLiteral("the for loops make more than %1 steps").arg(cli::kMaxScriptSteps)),
             qPrintable(parsed.error->message));
}

// The depth limit counts the blocks a user wrote. Laid out, each for loop takes two levels of the
// tree, itself and its round, and counting those would allow only half as many loops. The limit is
// 32, as the row of 16 loops around 16 repeats shows.
void CliScriptTest::nesting_counts_blocks_as_written_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("depth"); // of the script accepted, or 0
    QTest::addColumn<int>("error_line");

    // With one value for each loop the number of steps stays small, so only the depth can decide.
    QTest::newRow("32 for loops") << nested_loops(cli::kMaxBlockDepth, QStringLiteral("1"))
                                  << cli::kMaxBlockDepth << 0;
    QTest::newRow("33 for loops") << nested_loops(cli::kMaxBlockDepth + 1, QStringLiteral("1")) << 0
                                  << cli::kMaxBlockDepth + 1;
    // These loops would make 2 to the power of 33 rounds, over the step limit too. The depth has
    // to be reported, and as the only error.
    QTest::newRow("33 for loops of 2 values")
        << nested_loops(cli::kMaxBlockDepth + 1, QStringLiteral("1..2")) << 0
        << cli::kMaxBlockDepth + 1;
    // Both kinds of block add up to the same limit: 16 + 16 = 32. The wait in the middle makes the
    // innermost repeat count in written_depth.
    QTest::newRow("16 for loops around 16 repeats")
        << nested_loops(16, QStringLiteral("1"),
                        QStringLiteral("repeat 2 {\n").repeated(16) + QStringLiteral("wait 0ms\n") +
                            QStringLiteral("}\n").repeated(16))
        << cli::kMaxBlockDepth << 0;
    QTest::newRow("17 repeats inside 16 for loops")
        << nested_loops(16, QStringLiteral("1"),
                        QStringLiteral("repeat 2 {\n").repeated(17) +
                            QStringLiteral("}\n").repeated(17))
        << 0 << 33;
    // expect takes { as its value: no block, inside a loop as outside.
    QTest::newRow("expect { inside a loop")
        << QStringLiteral("for v in 1..2 {\n  expect {\n}\nexpect {\n") << 1 << 0;
}

// Measures the depth of accepted scripts with written_depth; refused ones must have one error,
// with the exact message.
void CliScriptTest::nesting_counts_blocks_as_written()
{
    QFETCH(QString, script);
    QFETCH(int, depth);
    QFETCH(int, error_line);
    const cli::ScriptParse parsed = parse(script);
    if (error_line == 0) {
        QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->message : QString()));
        QCOMPARE(written_depth(parsed.script.steps), depth);
        return;
    }
    QVERIFY(parsed.error);
    // The closing braces that belong to the refused block must not be reported as closing nothing.
    QCOMPARE(int(parsed.errors.size()), 1);
    QCOMPARE(parsed.error->line, error_line);
    QCOMPARE(parsed.error->message,
             QStringLiteral("blocks nest at most %1 deep").arg(cli::kMaxBlockDepth));
}

// The list of errors is bounded so that a file that is no script at all does not flood the output;
// what goes over is counted, so that a message can still give the full number.
void CliScriptTest::errors_beyond_the_list_are_counted()
{
    const cli::ScriptParse nonsense = parse(QStringLiteral("frobnicate\n").repeated(150));
    // One error for each line, so the list fills with the first lines and the rest of the 150 goes
    // into errors_left_out.
    QCOMPARE(int(nonsense.errors.size()), console::kMaxScriptErrors);
    QCOMPARE(nonsense.errors_left_out, 150 - console::kMaxScriptErrors);
    // The first errors are kept and not the last: the last one listed stands on the line with the
    // same number as the limit.
    QCOMPARE(nonsense.errors.back().line, console::kMaxScriptErrors);
    QVERIFY(nonsense.script.steps.empty());

    // Past the step limit the lines are not checked, but a block still ends at its }: the limit
    // is the one error.
    const cli::ScriptParse long_block = parse(
        QStringLiteral("repeat 2 {\n") + QStringLiteral("mac\n").repeated(cli::kMaxScriptSteps) +
        QStringLiteral("}\nrepeat 1 {\n  mac\n}\n"));
    // The repeat counts as a step, so kMaxScriptSteps lines inside it go one over the limit. The
    // block after it is closed correctly and must add no error.
    QCOMPARE(int(long_block.errors.size()), 1);
    QVERIFY2(long_block.error->message.contains(QStringLiteral("more than")),
             qPrintable(long_block.error->message));
}

// A script saved with Windows line ends reads the same as any other, and its last line needs no
// line end.
void CliScriptTest::line_ends_and_blank_lines()
{
    const cli::ScriptParse parsed =
        parse(QStringLiteral("\r\n   \r\n# only a comment\r\nrf-power\r\n"
                             "\t\r\nexpect 8dbm"));
    QVERIFY(!parsed.error);
    // Blank lines, a line with just a tab and the comment make no steps.
    QCOMPARE(int(parsed.script.steps.size()), 2);
    QCOMPARE(parsed.script.steps[0].line, 4);
    // The carriage return is no part of the text; left in, it would show up in reports and spoil
    // the last argument.
    QCOMPARE(parsed.script.steps[0].text, QStringLiteral("rf-power"));
    QCOMPARE(parsed.script.steps[1].line, 6);
    QCOMPARE(parsed.script.steps[1].expectation.text, QStringLiteral("8dbm"));
    // An empty script is correct and simply has nothing to do.
    QVERIFY(parse(QString()).script.steps.empty());
    QVERIFY(!parse(QString()).error);
    // With --yes the two commands that need it are steps like any other.
    QVERIFY(!parse(QStringLiteral("factory-reset\nclear-storage\nsend AA 0A 01"), true).error);
}

// Commands as they come from a shell, already split into words, with the frame each must give.
void CliScriptTest::command_words_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QByteArray>("frame");

    // The words as the shell passes them; frames written out independently of the catalogue.
    const QString key = QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
    // The same sixteen bytes for all three ways of writing the key, so the rows differ only in how
    // the words are split.
    const QByteArray key_bytes = hex_bytes("3F910C7A5ED248B61D836EF529C4075B");
    const auto row = [](const char *tag, const QStringList &words, const QByteArray &frame) {
        QTest::newRow(tag) << words << frame;
    };
    // Case does not count in a power. -10dbm is the last of the five powers, counted from 0: 04.
    row("power in upper case",
        {QStringLiteral("rf-power"), QStringLiteral("set"), QStringLiteral("-10DBM")},
        hex_bytes("AA0304"));
    // A key in quotes reaches the program as one word with blanks in it.
    row("key as one word", {QStringLiteral("net-key"), QStringLiteral("set"), key},
        hex_bytes("E9FF09") + key_bytes);
    // Without quotes the shell splits the key, so all words after set have to be joined again.
    row("key as sixteen words",
        QStringList{QStringLiteral("app-key"), QStringLiteral("set")} + key.split(QLatin1Char(' ')),
        hex_bytes("E9FF0B") + key_bytes);
    row("key without blanks",
        {QStringLiteral("app-key"), QStringLiteral("set"), QString(key).remove(QLatin1Char(' '))},
        hex_bytes("E9FF0B") + key_bytes);
    // One blank between the two bytes is allowed, and the digits may be lower case: 00 0a is node
    // 000A.
    row("address with a blank", {QStringLiteral("on"), QStringLiteral("00 0a")},
        hex_bytes("E8FF000A820301"));
    row("lower case group", {QStringLiteral("group-off"), QStringLiteral("c0ff")},
        hex_bytes("E8FFC0FF820300"));
    // Level 0 is a level to set, with 824D and 0000. It must not be taken for a missing level,
    // which would ask for the current one with 824B.
    row("level 0", {QStringLiteral("lightness"), QStringLiteral("0003"), QStringLiteral("0")},
        hex_bytes("E8FF0003824D0000"));
    // A leading zero is accepted and the number stays decimal: 07 is level 7, which is 3DB3 in the
    // frame.
    row("level 07",
        {QStringLiteral("group-lightness"), QStringLiteral("C001"), QStringLiteral("07")},
        hex_bytes("E8FFC001824D3DB3"));
}

// Parses with an empty context, so neither --yes nor a value for $node is given.
void CliScriptTest::command_words()
{
    QFETCH(QStringList, words);
    QFETCH(QByteArray, frame);
    const cli::CommandParse parsed = cli::parse_command(words, cli::CommandContext{});
    // Without a command, problem says why, and it becomes the message of the failed test.
    QVERIFY2(parsed.command, qPrintable(parsed.problem));
    QCOMPARE(cli::plan_cli_command(*parsed.command).frame, frame);
    // The words are joined with single blanks as they were given; nothing is put into a standard
    // form.
    QCOMPARE(parsed.command->text, words.join(QLatin1Char(' ')));
}

// A step given straight on the command line. Commands and send are allowed there, while steps that
// only make sense among others are refused by name.
void CliScriptTest::command_line_steps_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("problem"); // empty: a step
    // Counted from 0, with the command's own word as 0, since on a command line there is no column
    // to point at.
    QTest::addColumn<int>("word");        // the word the problem is in

    const auto row = [](const char *tag, const QStringList &words, const char *problem,
                        int word = 0) {
        QTest::newRow(tag) << words << QString::fromUtf8(problem) << word;
    };
    row("command", {QStringLiteral("lightness"), QStringLiteral("0003")}, "");
    row("send", {QStringLiteral("send"), QStringLiteral("AA"), QStringLiteral("04 01")}, "");
    // AA is correct and G4 is not, so the third word, number 2, is at fault.
    row("send, not hex", {QStringLiteral("send"), QStringLiteral("AA"), QStringLiteral("G4")},
        "hex digit pairs", 2);
    // These words are known, so the message says that they belong in a script instead of calling
    // them unknown.
    row("expect", {QStringLiteral("expect"), QStringLiteral("4dbm")}, "is a script step");
    row("wait", {QStringLiteral("wait"), QStringLiteral("1s")}, "is a script step");
    row("repeat", {QStringLiteral("repeat"), QStringLiteral("2"), QStringLiteral("{")},
        "is a script step");
    row("unknown", {QStringLiteral("blink"), QStringLiteral("0003")}, "unknown step");
    // The shell has taken the quotes off: "within" is an argument like any other.
    row("within is no keyword here",
        {QStringLiteral("rf-power"), QStringLiteral("within"), QStringLiteral("2s")},
        "too many arguments", 1);
    // No scan comes before a single step, so $node can't have a value.
    row("$node has no value", {QStringLiteral("on"), QStringLiteral("$node")}, "$node", 1);
    row("field", {QStringLiteral("off"), QStringLiteral("003")}, "node address", 1);
    // The rule about --yes applies to the command line as it does to a script; the error stands at
    // the command's own word.
    row("factory reset", {QStringLiteral("factory-reset")}, "add --yes");
}

// The result has the same form as that of a script, with line and column used differently: the
// line is 0 and the column is the number of the word.
void CliScriptTest::command_line_steps()
{
    QFETCH(QStringList, words);
    QFETCH(QString, problem);
    QFETCH(int, word);
    const cli::ScriptParse parsed = cli::parse_command_line_step(words, cli::ScriptOptions{});
    if (problem.isEmpty()) {
        QVERIFY2(!parsed.error, qPrintable(parsed.error ? parsed.error->message : QString()));
        QCOMPARE(int(parsed.script.steps.size()), 1);
        QCOMPARE(parsed.script.steps[0].text, words.join(QLatin1Char(' ')));
        // 0 says that the step comes from no script; the JSON report leaves out step and line on
        // this account.
        QCOMPARE(parsed.script.steps[0].line, 0);
        return;
    }
    QVERIFY(parsed.error);
    QVERIFY2(parsed.error->message.contains(problem), qPrintable(parsed.error->message));
    QCOMPARE(parsed.error->column, word);
}

// Decides from the bytes alone whether sending them needs --yes. Here it is tested directly;
// script_errors checks that the parser asks it for a send step.
void CliScriptTest::confirmation_from_frames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("needs");
    QTest::newRow("factory reset") << hex_bytes("AA0A01") << true;
    // Another parameter makes no difference: the first two bytes are enough to ask for
    // confirmation.
    QTest::newRow("factory reset, other parameter") << hex_bytes("AA0A02") << true;
    QTest::newRow("storage clear") << hex_bytes("E9FF02") << true;
    // Bytes that begin no frame are skipped and the search goes on behind them, as the storage
    // clear is still in there.
    QTest::newRow("behind garbage") << hex_bytes("1234E9FF02") << true;
    QTest::newRow("power read") << hex_bytes("AA0401") << false;
    QTest::newRow("restart") << hex_bytes("AA0601") << false;
    // Without its parameter byte this is no complete frame, so it needs no confirmation.
    QTest::newRow("incomplete factory reset") << hex_bytes("AA0A") << false;
    // Only the last byte differs from the storage clear, E9 FF 02.
    QTest::newRow("scan") << hex_bytes("E9FF00") << false;
}

void CliScriptTest::confirmation_from_frames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, needs);
    QCOMPARE(commands::needs_confirmation(bytes), needs);
}

// A time is a whole number with ms or s directly behind it, from 0 up to one hour. This one
// function decides it, and an empty result stands for every other text.
void CliScriptTest::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("ms");
    const std::optional<int> none;
    QTest::newRow("ms") << QStringLiteral("500ms") << std::optional<int>(500);
    QTest::newRow("zero") << QStringLiteral("0ms") << std::optional<int>(0);
    QTest::newRow("s") << QStringLiteral("2s") << std::optional<int>(2000);
    // 3600 times 1000 is 3 600 000 ms, the highest time allowed; the limit holds for the result,
    // whichever unit was used.
    QTest::newRow("one hour") << QStringLiteral("3600s") << std::optional<int>(3600000);
    QTest::newRow("one hour in ms") << QStringLiteral("3600000ms") << std::optional<int>(3600000);
    QTest::newRow("over an hour") << QStringLiteral("3600001ms") << none;
    // In milliseconds this is nearly 10 000 million, more than a 32-bit int can hold. It has to be
    // refused and must not wrap round to a small time.
    QTest::newRow("huge") << QStringLiteral("9999999s") << none;
    QTest::newRow("no unit") << QStringLiteral("500") << none;
    QTest::newRow("blank inside") << QStringLiteral("500 ms") << none;
    // Units are matched with their case, unlike the power values.
    QTest::newRow("upper case unit") << QStringLiteral("2S") << none;
    QTest::newRow("fraction") << QStringLiteral("1.5s") << none;
    QTest::newRow("negative") << QStringLiteral("-1s") << none;
    // There is no unit for minutes, and the m must not be taken for the beginning of ms.
    QTest::newRow("minutes") << QStringLiteral("1m") << none;
    // Qt counts this character as a digit, so a check with QChar::isDigit would let it through;
    // only 0 to 9 are meant.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral(u"\u0665s") << none;
    QTest::newRow("empty") << QString() << none;
}

void CliScriptTest::times()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, ms);
    QCOMPARE(console::parse_time(text), ms);
}

// A pattern has to fit all the bytes from the first to the last; a part that is left open needs *
// to say so.
void CliScriptTest::hex_patterns_data()
{
    QTest::addColumn<QString>("pattern"); // words separated by blanks
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("matches");

    const auto row = [](const char *tag, const char *pattern, const char *bytes, bool matches) {
        QTest::newRow(tag) << QString::fromLatin1(pattern) << hex_bytes(bytes) << matches;
    };
    row("exact", "AA 04 00", "AA0400", true);
    row("exact, lower case, one word", "aa0400", "AA0400", true);
    row("other byte", "AA 04 00", "AA0401", false);
    // The bytes go on after the pattern has ended, so they do not match: without * a pattern is no
    // prefix.
    row("shorter", "AA 04", "AA0400", false);
    row("longer", "AA 04 00 00", "AA0400", false);
    row("any byte", "AA 04 ??", "AA0403", true);
    row("any byte needs a byte", "AA 04 ??", "AA04", false);
    row("any run at the end", "AA *", "AA0400", true);
    // * also stands for no bytes at all.
    row("any run may be empty", "AA 04 00 *", "AA0400", true);
    // The run takes 00 03 82 03 and leaves the last byte for the 01.
    row("any run in the middle", "E8 FF * 01", "E8FF00038203 01", true);
    // The same pattern, but the bytes end in 00, and a run can't make up for a wrong last byte.
    row("any run, wrong end", "E8 FF * 01", "E8FF0003820300", false);
    // The first run takes E8 FF 00 03 and the second 03, so that 82 and the final 01 both find
    // their place.
    row("two runs", "* 82 * 01", "E8FF0003820301", true);
    row("runs and any bytes", "?? * 4E ?? ??", "0003824E8011", true);
    // A pattern of * alone accepts even an empty item.
    row("only a run", "*", "", true);
    row("pairs and wildcards in one word", "AA04??", "AA0402", true);
}

// Checks the matching twice, directly and as an expect step uses it.
void CliScriptTest::hex_patterns()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, matches);
    const cli::HexPatternParse parsed = cli::parse_hex_pattern(pattern.split(QLatin1Char(' ')));
    // All rows hold valid patterns; the invalid ones are in script_errors_data.
    QVERIFY(parsed.pattern);
    QCOMPARE(cli::hex_pattern_matches(*parsed.pattern, bytes), matches);
    // The same through an expectation: a pattern matches frames and unknown bytes, never the
    // node list's summary.
    cli::Expectation expectation;
    expectation.kind = cli::Expectation::Kind::Hex;
    expectation.pattern = *parsed.pattern;
    cli::ReceivedItem item;
    item.bytes = bytes;
    QCOMPARE(cli::expectation_met(expectation, item), matches);
    // A summary is made up from other answers and is nothing that was received, so no hex pattern
    // may accept it, not even *.
    item.is_summary = true;
    QVERIFY(!cli::expectation_met(expectation, item));
}

// A value is compared as a whole, without regard to case and blanks. This lets a user write a
// power, an address or a key as it is usually shown.
void CliScriptTest::value_matching_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("value"); // the answer's; empty: it has none
    QTest::addColumn<bool>("met");

    const auto row = [](const char *tag, const char *expected, const char *value, bool met) {
        QTest::newRow(tag) << QString::fromUtf8(expected) << QString::fromUtf8(value) << met;
    };
    row("same", "4dbm", "4dbm", true);
    row("case and blanks", "4 dBm", "4dbm", true);
    // The sign counts, otherwise an expect for -4dbm would be met by 4dbm.
    row("negative power", "-4dbm", "4dbm", false);
    row("level", "7", "7", true);
    // The whole value must be equal: 1 is the beginning of 10, but a different level.
    row("level is not a prefix", "1", "10", false);
    row("address with a blank", "00 05", "0005", true);
    // The forms of a number are not converted; the value is text, and 0x is a part of it.
    row("address is not 0x", "0x0005", "0005", false);
    row("words", "No Node  Reached", "no node reached", true);
    // A list with one node more is another list, so an expect names all the nodes.
    row("list", "0002 0003", "0002 0003 0004", false);
    // The two differ both in case and in blanks, and still are the same key.
    row("key", "7d2e41c809b35af6128ed4673ba0c519",
        "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19", true);
    // An answer without a value meets no expectation of one.
    row("no value", "done", "", false);
}

// Builds one expectation and one answer for each row; the bytes of the answer are of no interest
// here.
void CliScriptTest::value_matching()
{
    QFETCH(QString, expected);
    QFETCH(QString, value);
    QFETCH(bool, met);
    cli::Expectation expectation;
    expectation.text = expected;
    // The pointer is valid only to the end of this expression, because the bytes made by toUtf8
    // are gone after it. answer copies them into a QString in time; storing the pointer in a
    // variable first would leave it dangling.
    cli::ReceivedItem item =
        answer("AA0400", value.isEmpty() ? nullptr : value.toUtf8().constData());
    QCOMPARE(cli::expectation_met(expectation, item), met);
}

// Sorts the command line into options, an action and its words. Nothing is run: the rows need no
// port and no file, and the file names in them need not exist.
void CliScriptTest::invocation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // a part of it; empty: none
    QTest::addColumn<cli::Action>("action");
    QTest::addColumn<QStringList>("words");

    // The action counts only for rows without an error; the default just fills the column for the
    // others.
    const auto row = [](const char *tag, const QStringList &arguments, const char *error,
                        cli::Action action = cli::Action::Help, const QStringList &words = {}) {
        QTest::newRow(tag) << arguments << QString::fromUtf8(error) << action << words;
    };
    const QString port = QStringLiteral("--port");
    const QString pts = QStringLiteral("/dev/pts/7");
    row("command", {port, pts, QStringLiteral("lightness"), QStringLiteral("0003")}, "",
        cli::Action::Command, {QStringLiteral("lightness"), QStringLiteral("0003")});
    // Options may stand behind the command, in both forms, with = or as a separate word. They are
    // taken out, and rf-power alone is left.
    row("options after the command",
        {QStringLiteral("rf-power"), QStringLiteral("--port=/dev/pts/7"), QStringLiteral("--json")},
        "", cli::Action::Command, {QStringLiteral("rf-power")});
    // One dash followed by a digit is an argument. Without this rule negative powers could be
    // given only after --.
    row("negative power is no option",
        {QStringLiteral("rf-power"), QStringLiteral("set"), QStringLiteral("-4dbm")}, "",
        cli::Action::Command,
        {QStringLiteral("rf-power"), QStringLiteral("set"), QStringLiteral("-4dbm")});
    // Behind -- nothing is read as an option, so --json stays a word of the command.
    row("words after --", {QStringLiteral("--"), QStringLiteral("send"), QStringLiteral("--json")},
        "", cli::Action::Command, {QStringLiteral("send"), QStringLiteral("--json")});
    row("run",
        {QStringLiteral("run"), QStringLiteral("t.mesh"), QStringLiteral("--junit"),
         QStringLiteral("t.xml"), QStringLiteral("--keep-going")},
        "", cli::Action::Run);
    // The word decode is the action and is not among the words, whereas a command keeps its own
    // name as the first word.
    row("decode",
        {QStringLiteral("decode"), QStringLiteral("--from-module"), QStringLiteral("AA"),
         QStringLiteral("04")},
        "", cli::Action::Decode, {QStringLiteral("AA"), QStringLiteral("04")});
    row("ports", {QStringLiteral("ports"), QStringLiteral("--json")}, "", cli::Action::Ports);
    row("help", {QStringLiteral("help"), QStringLiteral("scan")}, "", cli::Action::Help);
    // A request for help wins over the command, so nothing is sent.
    row("--help with a command", {QStringLiteral("scan"), QStringLiteral("-h")}, "",
        cli::Action::Help);
    row("version", {QStringLiteral("--version")}, "", cli::Action::Version);
    row("nothing", {}, "no command given");
    row("unknown option", {QStringLiteral("--colour"), QStringLiteral("scan")},
        "unknown option --colour");
    row("value missing", {QStringLiteral("scan"), port}, "--port needs a value");
    row("value to a flag", {QStringLiteral("--json=yes"), QStringLiteral("scan")},
        "--json takes no value");
    // --help and --version are switches like any other, not a way around the check.
    row("value to --help", {QStringLiteral("--help=scan")}, "--help takes no value");
    row("value to --version", {QStringLiteral("--version=1")}, "--version takes no value");
    // The rate has to be a number above 0: the next row refuses 0 with the same message.
    row("baud not a number",
        {QStringLiteral("--baud"), QStringLiteral("fast"), QStringLiteral("scan")},
        "--baud takes a rate");
    row("baud zero", {QStringLiteral("--baud=0"), QStringLiteral("scan")}, "--baud takes a rate");
    row("timeout without unit",
        {QStringLiteral("--timeout"), QStringLiteral("5"), QStringLiteral("scan")},
        "--timeout takes a time");
    // A report for a script makes no sense for one command. An option that would have no effect is
    // refused, so that a user does not wait for a file that is never written.
    row("junit with a command",
        {QStringLiteral("--junit"), QStringLiteral("x.xml"), QStringLiteral("scan")},
        "--junit does not apply to scan");
    row("keep-going with a command", {QStringLiteral("--keep-going"), QStringLiteral("nodes")},
        "--keep-going does not apply to nodes");
    // decode works on given bytes and opens no port.
    row("port with decode", {port, pts, QStringLiteral("decode"), QStringLiteral("AA")},
        "--port does not apply to decode");
    // --key says which key the bytes read back contain, so it fits only the direction from the
    // module.
    row("key with to-module",
        {QStringLiteral("decode"), QStringLiteral("--to-module"), QStringLiteral("--key"),
         QStringLiteral("network"), QStringLiteral("AA")},
        "does not go with --to-module");
    row("key kind",
        {QStringLiteral("decode"), QStringLiteral("--key=device"), QStringLiteral("AA")},
        "--key takes network or application");
    // No words is correct here, unlike for run, since the hex can come from a pipe.
    row("decode without hex reads standard input", {QStringLiteral("decode")}, "",
        cli::Action::Decode);
    row("decode of a log with hex",
        {QStringLiteral("decode"), QStringLiteral("--log"), QStringLiteral("s.log"),
         QStringLiteral("AA")},
        "decode --log reads the file's bytes: it takes no hex");
    row("monitor", {QStringLiteral("monitor"), port, pts, QStringLiteral("--json")}, "",
        cli::Action::Monitor);
    row("monitor with words", {QStringLiteral("monitor"), QStringLiteral("all")},
        "monitor takes no arguments");
    row("junit with monitor", {QStringLiteral("monitor"), QStringLiteral("--junit=x.xml")},
        "--junit does not apply to monitor");
    row("run without file", {QStringLiteral("run")}, "run takes one script file");
    row("run two files", {QStringLiteral("run"), QStringLiteral("a"), QStringLiteral("b")},
        "run takes one script file");
    row("ports with words", {QStringLiteral("ports"), QStringLiteral("all")},
        "ports takes no arguments");
    // --version asks about the program. The word version is a command of its own, as the --out row
    // further down shows.
    row("version with a command", {QStringLiteral("--version"), QStringLiteral("scan")},
        "--version takes no command");
    row("settle and require-answer",
        {QStringLiteral("--settle"), QStringLiteral("200ms"), QStringLiteral("--require-answer"),
         QStringLiteral("on"), QStringLiteral("0003")},
        "", cli::Action::Command, {QStringLiteral("on"), QStringLiteral("0003")});
    row("settle without unit",
        {QStringLiteral("--settle=200"), QStringLiteral("on"), QStringLiteral("0003")},
        "--settle takes a time");
    row("probe",
        {QStringLiteral("probe"), QStringLiteral("--out"), QStringLiteral("m.json"),
         QStringLiteral("--show-keys"), port, pts},
        "", cli::Action::Probe);
    // The profile has no other way out than a file, so the option is required.
    row("probe without a file", {QStringLiteral("probe")}, "probe needs --out FILE");
    row("probe with words",
        {QStringLiteral("probe"), QStringLiteral("--out=m.json"), QStringLiteral("all")},
        "probe takes no arguments");
    row("out with a command", {QStringLiteral("--out=m.json"), QStringLiteral("version")},
        "--out does not apply to version");
    row("settle with probe",
        {QStringLiteral("--settle=1s"), QStringLiteral("probe"), QStringLiteral("--out=m.json")},
        "--settle does not apply to probe");
}

// Rows with an error check the message and end there; the others check the action and, where it
// has words, those too.
void CliScriptTest::invocation()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(cli::Action, action);
    QFETCH(QStringList, words);
    const cli::InvocationParse parsed = cli::parse_invocation(arguments);
    if (!error.isEmpty()) {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        return;
    }
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.invocation.action, action);
    // Words are compared only for the two actions that pass them on. The row for run, for example,
    // does not list its script file.
    if (action == cli::Action::Command || action == cli::Action::Decode)
        QCOMPARE(parsed.invocation.words, words);
}

// Which port is used when several or none are there. An adapter is chosen without being asked for
// only when it is the only one.
void CliScriptTest::port_choice_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QStringList>("ports"); // names; "+" in front: a USB vendor is known
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error"); // a part of it

    const auto row = [](const char *tag, const char *requested, const QStringList &ports,
                        const char *path, const char *error) {
        QTest::newRow(tag) << QString::fromUtf8(requested) << ports << QString::fromUtf8(path)
                           << QString::fromUtf8(error);
    };
    // A port that is named is used as it is, although it is not in the list: a pseudo terminal
    // such as this one is not reported as a serial port.
    row("named", "/dev/pts/4", {QStringLiteral("+ttyUSB0")}, "/dev/pts/4", "");
    // The built-in ttyS0 is passed over because no USB vendor is known for it.
    row("the one adapter", "", {QStringLiteral("ttyS0"), QStringLiteral("+ttyUSB1")},
        "/dev/ttyUSB1", "");
    // No vendor is known here, but the name ttyACM is that of a USB device on Linux, and that is
    // enough.
    row("the one adapter by name", "", {QStringLiteral("ttyACM0"), QStringLiteral("ttyS1")},
        "/dev/ttyACM0", "");
    // A lone built-in port is not taken instead. The message lists what is there, so that the user
    // can name one with --port.
    row("none", "", {QStringLiteral("ttyS0"), QStringLiteral("ttyS1")}, "",
        "no USB serial adapter found (ports present: /dev/ttyS0, /dev/ttyS1)");
    row("no port at all", "", {}, "", "no USB serial adapter and no other serial port");
    // One adapter is known by its vendor and one by its name, and both count, so the choice is
    // left to the user.
    row("several", "",
        {QStringLiteral("+ttyUSB0"), QStringLiteral("ttyS0"), QStringLiteral("ttyACM0")}, "",
        "several USB serial adapters: /dev/ttyUSB0, /dev/ttyACM0");
}

// Builds the list of ports from the short names of the table, so no real hardware is looked at.
void CliScriptTest::port_choice()
{
    QFETCH(QString, requested);
    QFETCH(QStringList, ports);
    QFETCH(QString, path);
    QFETCH(QString, error);
    QVector<serial::SerialPortFacts> facts;
    // The name is taken as a copy because the + in front of it is removed below.
    for (QString name : ports) {
        serial::SerialPortFacts port;
        if (name.startsWith(QLatin1Char('+'))) {
            name.remove(0, 1);
            // The vendor ID makes the port a USB adapter; ports without + have none set.
            port.vendor_id = 0x0403;
        }
        port.port_name = name;
        port.system_location = QStringLiteral("/dev/") + name;
        facts.append(port);
    }
    const cli::PortChoice choice = cli::choose_port(requested, facts);
    // When there is an error the path has to be empty, so that a caller can't open a port by
    // mistake.
    QCOMPARE(choice.path, path);
    if (error.isEmpty())
        QVERIFY(choice.error.isEmpty());
    else
        QVERIFY2(choice.error.contains(error), qPrintable(choice.error));
}

// Step texts as reports show them when keys stay hidden: a key is replaced by a mark that says
// which key it was, and everything around it stays readable.
void CliScriptTest::step_texts_with_keys_hidden_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("shown");
    const QString key = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    // All sixteen words are replaced by one mark, so not even the number of words is left.
    QTest::newRow("net-key set, sixteen words")
        << QStringLiteral("net-key set ") + key
        << QStringLiteral("net-key set <network key hidden>");
    // The quotes go together with the key, and the time limit behind it stays.
    QTest::newRow("app-key set, one quoted word, within")
        << QStringLiteral("app-key set \"00112233445566778899AABBCCDDEEFF\" within 2s")
        << QStringLiteral("app-key set <application key hidden> within 2s");
    // In a send step the key is found by its frame and not by a command word, so the text is built
    // again from the frames, in pairs with blanks. The first frame and the time limit remain.
    QTest::newRow("send, the key set and another frame")
        << QStringLiteral("send AA0401 E9FF09") + QString(key).remove(QLatin1Char(' ')) +
               QStringLiteral(" within 500ms")
        << QStringLiteral("send AA 04 01 E9 FF 09 <network key hidden> within 500ms");
    // The key comes only with the answer; the step itself holds nothing to hide.
    QTest::newRow("a key read sends no key")
        << QStringLiteral("net-key within 1s") << QStringLiteral("net-key within 1s");
    QTest::newRow("no key") << QStringLiteral("send AA 04 01") << QStringLiteral("send AA 04 01");
}

// The key's place is taken from the parsed frames, so the test parses what the step sends before
// it asks for the text.
void CliScriptTest::step_texts_with_keys_hidden()
{
    QFETCH(QString, step);
    QFETCH(QString, shown);
    const cli::ScriptParse parsed = parse(step);
    QVERIFY(!parsed.error);
    const cli::Step &first = parsed.script.steps.at(0);
    // A send step has its bytes at hand; for a command they are planned.
    const QByteArray bytes = first.kind == cli::StepKind::Send ? first.bytes : frame_of(first);
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, bytes);
    QCOMPARE(cli::text_with_keys_hidden(first.text, first, items), shown);
    // Shown keys leave the hex as it is.
    QCOMPARE(cli::items_hex(items, protocol::KeyVisibility::Shown), hex_text(bytes));
}

// What a step keeps of the received items is bounded in two ways, by number and by bytes. The
// oldest go first, and what goes is counted. The expected numbers follow from the limits, so they
// move with the constants.
void CliScriptTest::received_items_kept_data()
{
    QTest::addColumn<QVector<int>>("sizes"); // of the items received, oldest first
    QTest::addColumn<int>("kept");           // the newest this many are kept
    QTest::addColumn<int>("left_out_items");
    QTest::addColumn<qint64>("left_out_bytes");

    const int most = console::kStepReceivedMaxBytes;
    QTest::newRow("a few") << QVector<int>{3, 6, 16} << 3 << 0 << qint64(0);
    // Ten items too many, of 6 bytes each: the ten oldest go, and 60 bytes are counted.
    QTest::newRow("more than the count keeps")
        << QVector<int>(console::kStepReceivedMaxItems + 10, 6) << console::kStepReceivedMaxItems
        << 10 << qint64(60);
    // From the newest backwards, one half and 100 bytes fit, but the next half does not. Two items
    // are left out, and their two halves make up the full limit.
    QTest::newRow("more bytes than are kept")
        << QVector<int>{most / 2, most / 2, 100, most / 2} << 2 << 2 << qint64(most);
    // The limit itself may be reached; only more than that pushes an item out.
    QTest::newRow("exactly the bytes kept")
        << QVector<int>{most / 2, most / 2} << 2 << 0 << qint64(0);
    // A single further byte is over the limit, and items are dropped whole, so the large one goes
    // completely.
    QTest::newRow("one item of all the bytes kept, then a small one")
        << QVector<int>{most, 1} << 1 << 1 << qint64(most);
    // Longer than the step keeps: its end alone, the rest counted.
    QTest::newRow("one run too long") << QVector<int>{5 * most} << 1 << 0 << qint64(4 * most);
    // The run is cut to the limit and fills it, so both small items are left out with their 30
    // bytes, to which the 2 * most bytes cut off are added. A shortened item is kept, so it is not
    // among the items left out.
    QTest::newRow("small ones, then a run too long")
        << QVector<int>{10, 20, 3 * most} << 1 << 2 << qint64(30 + 2 * most);
}

// Feeds items through the same two stages as a step would: first each one is cut to the size that
// may be kept, then it is added with the number of bytes cut off.
void CliScriptTest::received_items_kept()
{
    QFETCH(QVector<int>, sizes);
    QFETCH(int, kept);
    QFETCH(int, left_out_items);
    QFETCH(qint64, left_out_bytes);
    cli::KeptItems items;
    qint64 total = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        protocol::ParsedItem parsed;
        // Each item is filled with its own number, by which it can be recognised further down.
        parsed.unknown_bytes = QByteArray(sizes.at(i), char(i));
        parsed.reason = QStringLiteral("not the start of a frame");
        const protocol::ParsedItem bounded = cli::within_kept_size(parsed);
        // The second argument is what the item lost in the cut above. Without it those bytes would
        // be neither kept nor counted, and the sum below would not fit.
        items.append(cli::received_item(bounded), sizes.at(i) - bounded.unknown_bytes.size());
        total += sizes.at(i);
    }
    QCOMPARE(items.size(), kept);
    QCOMPARE(items.left_out().items, left_out_items);
    QCOMPARE(items.left_out().bytes, left_out_bytes);
    // The newest, in order, and every byte either kept or counted.
    qint64 kept_bytes = 0;
    for (int i = 0; i < items.size(); ++i) {
        const QByteArray &bytes = items.at(i).bytes;
        // The first byte is the item's number: with 4 items received and 2 kept, numbers 2 and 3
        // must be left, in that order.
        QCOMPARE(bytes.at(0), char(sizes.size() - kept + i));
        QVERIFY(bytes.size() <= console::kStepReceivedMaxBytes);
        kept_bytes += bytes.size();
    }
    QVERIFY(kept_bytes <= console::kStepReceivedMaxBytes);
    // No byte may vanish unnoticed, whichever limit was at work.
    QCOMPARE(kept_bytes + items.left_out().bytes, total);
    // A shortened item says so itself, since its bytes alone do not show that their beginning is
    // missing.
    if (sizes.last() > console::kStepReceivedMaxBytes) {
        const QString description = items.at(kept - 1).description;
        QVERIFY2(description.endsWith(QStringLiteral(" (the last %1 of %2 bytes)")
                                          .arg(console::kStepReceivedMaxBytes)
                                          .arg(sizes.last())),
                 qPrintable(description.right(60)));
    }
    // An item taken out by an expect leaves the rest as it was and is not left out.
    if (items.size() > 1) {
        // A copy, to compare with after the removal.
        const cli::ReceivedLeftOut before = items.left_out();
        items.remove(items.size() - 1);
        QCOMPARE(items.size(), kept - 1);
        QCOMPARE(items.left_out().items, before.items);
        QCOMPARE(items.left_out().bytes, before.bytes);
    }
}

// The line with all received items for the reports, held to a given length. The newest items are
// the ones that explain a failure, so they are kept, and the line begins with how much is missing.
void CliScriptTest::received_line_bounded()
{
    cli::StepResult result;
    // 40 items and 4000 bytes that were already dropped while the step ran.
    result.received_left_out = cli::ReceivedLeftOut{40, 4000};
    // With the one added below there are 101 items of 3 bytes each.
    for (int i = 0; i < 100; ++i)
        result.received.append(answer("AA0300", nullptr));
    result.received.append(answer("AA0400", "8dbm"));
    // What fits, newest last, after what it leaves out: the 40 left out before, and the items that
    // did not fit.
    const QString line = cli::received_line(result, 200);
    QVERIFY2(line.size() <= 200, qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("; AA 03 00 | an answer; AA 04 00 | an answer")),
             qPrintable(line));
    static const QRegularExpression left_out(
        QStringLiteral("\\Aleft out before these: ([0-9]+) items, ([0-9]+) bytes; "));
    const QRegularExpressionMatch match = left_out.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    // How many fit depends on the length of the first part, so it is counted in the line and not
    // written down here.
    const int shown = line.count(QStringLiteral("| an answer"));
    // If 7 items are shown, for example, it must say 40 + 101 - 7 = 134 items and 4000 + 3 * 94 =
    // 4282 bytes.
    QCOMPARE(match.captured(1).toInt(), 40 + 101 - shown);
    QCOMPARE(match.captured(2).toInt(), 4000 + 3 * (101 - shown));
    // All that fits is all there is: no word of what was left out.
    result.received_left_out = cli::ReceivedLeftOut{};
    result.received.resize(2);
    QCOMPARE(received_line(result, 200),
             QStringLiteral("AA 03 00 | an answer; AA 03 00 | an answer"));
    // One item longer than the line: its end.
    result.received = {answer("AA0400", "8dbm")};
    // The description alone is longer than the whole line may be, so leaving out items does not
    // help and the item itself is cut at its front.
    result.received.first().description = QString(500, QLatin1Char('x')) + QStringLiteral(" (end)");
    const QString cut = received_line(result, 100);
    QVERIFY2(cut.size() <= 100 && cut.startsWith(QStringLiteral("...")) &&
                 cut.endsWith(QStringLiteral("x (end)")),
             qPrintable(cut));
}

// The TAP text for one step, compared as a whole, because other programs read it and blanks and
// order matter in its YAML part.
void CliScriptTest::tap_lines()
{
    cli::StepResult passed =
        result_of(3, 5, QStringLiteral("lightness 0003"), cli::StepStatus::Passed);
    passed.value = QStringLiteral("7");
    // A passed step takes one line, with the value behind the arrow.
    QCOMPARE(cli::tap_step(passed), QStringLiteral("ok 3 - line 5: lightness 0003 => 7\n"));

    // A # would start a TAP directive; a line break would end the line.
    cli::StepResult odd =
        result_of(4, 6, QStringLiteral("expect \"a#b\\c\nd\""), cli::StepStatus::Passed);
    // # and the backslash are escaped with a backslash, and the line break becomes a question
    // mark.
    QCOMPARE(cli::tap_step(odd), QStringLiteral("ok 4 - line 6: expect \"a\\#b\\\\c?d\"\n"));

    cli::StepResult failed =
        result_of(7, 9, QStringLiteral("expect 4dbm"), cli::StepStatus::Failed);
    // A failed step is followed by a YAML block between --- and ..., indented by two blanks as TAP
    // 13 requires.
    failed.message = QStringLiteral("expected 4dbm within 3000 ms");
    failed.received.append(answer("AA0400", "8dbm"));
    // The time is written with two decimals: 3000.4567 becomes 3000.46.
    failed.elapsed_ms = 3000.4567;
    const QString text = cli::tap_step(failed);
    QCOMPARE(text, QStringLiteral("not ok 7 - line 9: expect 4dbm\n"
                                  "  ---\n"
                                  "  message: 'expected 4dbm within 3000 ms'\n"
                                  "  severity: fail\n"
                                  "  at:\n"
                                  "    line: 9\n"
                                  "    column: 1\n"
                                  "  received:\n"
                                  "    - 'AA 04 00 | an answer'\n"
                                  "  elapsed_ms: 3000.46\n"
                                  "  ...\n"));

    // A lost port is severity error, whereas an expectation that was not met is severity fail.
    cli::StepResult lost = result_of(1, 2, QStringLiteral("rf-power"), cli::StepStatus::PortError);
    // The apostrophe ends a YAML text in single quotes, so it has to be doubled inside one.
    lost.message = QStringLiteral("the port pts/3 is gone (it's gone)");
    lost.sent = hex_bytes("AA0401");
    lost.sent_hex = QStringLiteral("AA 04 01");
    const QString lost_text = tap_step(lost);
    QVERIFY(lost_text.startsWith(QStringLiteral("not ok 1 - line 2: rf-power\n")));
    QVERIFY(
        lost_text.contains(QStringLiteral("  message: 'the port pts/3 is gone (it''s gone)'\n")));
    QVERIFY(lost_text.contains(QStringLiteral("  severity: error\n")));
    QVERIFY(lost_text.contains(QStringLiteral("  sent: 'AA 04 01'\n")));
    // With nothing received the key stays, with an empty list, so that a reader can tell this from
    // a missing entry.
    QVERIFY(lost_text.contains(QStringLiteral("  received: []\n")));
}

// The plan stands at the end of the output because the number of steps that run is known only
// then; TAP allows either place.
void CliScriptTest::tap_footer_cases()
{
    QCOMPARE(cli::tap_header(), QStringLiteral("TAP version 13\n"));
    QCOMPARE(cli::tap_footer(12, false, QString()), QStringLiteral("1..12\n"));
    // A run that was cut short still needs a plan for the steps that did run, here three; the line
    // above it, a comment to TAP, tells the reason.
    QCOMPARE(
        cli::tap_footer(3, true, QString()),
        QStringLiteral("# stopped at the first failure; --keep-going runs every step\n1..3\n"));
    // Bail out takes the place of the plan: the run was given up, and a plan would make it look
    // complete.
    QCOMPARE(cli::tap_footer(3, false, QStringLiteral("the port x is gone")),
             QStringLiteral("Bail out! the port x is gone\n"));
}

// Writes three steps, one passed, one failed and one with a lost port, and reads the document back
// with an XML parser. This proves it well formed and checks content without depending on
// indentation or the order of attributes.
void CliScriptTest::junit_reads_back()
{
    cli::JUnitRun run;
    // The & in both names has to be escaped in an attribute.
    run.suite_name = QStringLiteral("examples/lamp & test.mesh");
    run.class_name = QStringLiteral("lamp & test");
    run.started = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 5));
    run.seconds = 1.23456;
    cli::StepResult first = result_of(1, 2, QStringLiteral("rf-power"), cli::StepStatus::Passed);
    first.sent = hex_bytes("AA0401");
    first.sent_hex = QStringLiteral("AA 04 01");
    first.received.append(answer("AA0400", "8dbm"));
    first.elapsed_ms = 12.5;
    // The control character is written as a hex escape, which goes on for as long as hex digits
    // follow. A quote or a blank has to come next, as here and in the message below.
    cli::StepResult second =
        result_of(2, 3, QStringLiteral("expect \"<4dbm>\x01\""), cli::StepStatus::Failed);
    second.message = QStringLiteral("expected <4dbm>\x01 within 3000 ms");
    second.received.append(answer("AA0400", "8dbm"));
    cli::StepResult third = result_of(3, 4, QStringLiteral("on 0003"), cli::StepStatus::PortError);
    third.message = QStringLiteral("the port /dev/pts/9 is gone (Input/output error)");
    run.results = {first, second, third};

    const JUnitSuite read = read_junit(cli::junit_xml(run));
    // Has to be checked first: after a parse error the comparisons below would fail for misleading
    // reasons.
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.suites.value(QStringLiteral("tests")).toString(), QStringLiteral("3"));
    // The failed expectation counts as a failure and the lost port as an error; neither is counted
    // in both.
    QCOMPARE(read.suites.value(QStringLiteral("failures")).toString(), QStringLiteral("1"));
    QCOMPARE(read.suites.value(QStringLiteral("errors")).toString(), QStringLiteral("1"));
    QCOMPARE(read.suite.value(QStringLiteral("name")).toString(),
             QStringLiteral("examples/lamp & test.mesh"));
    // Seconds with three decimals: 1.23456 is rounded to 1.235.
    QCOMPARE(read.suite.value(QStringLiteral("time")).toString(), QStringLiteral("1.235"));
    QCOMPARE(read.suite.value(QStringLiteral("timestamp")).toString(),
             QStringLiteral("2026-03-01T12:00:05"));
    QCOMPARE(read.cases.size(), 3);
    QCOMPARE(read.cases[0].name, QStringLiteral("step 1, line 2: rf-power"));
    // A passed step has no failure to report, so its exchange with the module goes to system-out.
    QCOMPARE(read.cases[0].outcome, QStringLiteral("system-out"));
    QCOMPARE(read.cases[0].text, QStringLiteral("sent: AA 04 01\nreceived: AA 04 00 | an answer"));
    QCOMPARE(read.cases[1].outcome, QStringLiteral("failure"));
    // Markup is escaped, and the control character XML cannot carry is replaced.
    QCOMPARE(read.cases[1].name, QStringLiteral("step 2, line 3: expect \"<4dbm>?\""));
    QCOMPARE(read.cases[1].message, QStringLiteral("expected <4dbm>? within 3000 ms"));
    QCOMPARE(read.cases[2].outcome, QStringLiteral("error"));
    QCOMPARE(read.cases[2].message, third.message);
}

// One JSON object for one step, read back with Qt's parser. The step is a node list, which has
// several answers and a summary made up from them.
void CliScriptTest::json_reads_back()
{
    cli::StepResult result = result_of(4, 7, QStringLiteral("nodes"), cli::StepStatus::Passed);
    result.sent = hex_bytes("E8FFFFFF824B");
    result.sent_hex = QStringLiteral("E8 FF FF FF 82 4B");
    // The summary holds the two addresses as its value and has no bytes of its own.
    cli::ReceivedItem summary =
        cli::node_list_item({QStringLiteral("0002"), QStringLiteral("0003")});
    // answers begins with the summary, while received holds only what really came in. The two
    // lists are told apart by the checks below.
    result.answers = {summary, answer("0002824E0000", "0"), answer("0003824EFFFF", "10")};
    result.received = {answer("0002824E0000", "0"), answer("0003824EFFFF", "10")};
    result.value = *summary.value;
    result.elapsed_ms = 4000.12345;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(cli::json_step(result), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject object = document.object();
    QCOMPARE(object.value(QStringLiteral("step")).toInt(), 4);
    QCOMPARE(object.value(QStringLiteral("line")).toInt(), 7);
    QCOMPARE(object.value(QStringLiteral("command")).toString(), QStringLiteral("nodes"));
    QCOMPARE(object.value(QStringLiteral("sent")).toString(), QStringLiteral("E8 FF FF FF 82 4B"));
    // The bytes of both answers in a row; the summary adds nothing, as it has none.
    QCOMPARE(object.value(QStringLiteral("answer")).toString(),
             QStringLiteral("00 02 82 4E 00 00 00 03 82 4E FF FF"));
    // The descriptions of all answers, this time with the summary first.
    QCOMPARE(object.value(QStringLiteral("decoded")).toString(),
             QStringLiteral("Node list: 0x0002, 0x0003; an answer; an answer"));
    QCOMPARE(object.value(QStringLiteral("value")).toString(), QStringLiteral("0002 0003"));
    // Milliseconds with three decimals: 4000.12345 becomes 4000.123.
    QCOMPARE(object.value(QStringLiteral("elapsed_ms")).toDouble(), 4000.123);
    QCOMPARE(object.value(QStringLiteral("result")).toString(), QStringLiteral("passed"));
    // A passed step has no message, and the member is left out instead of being written empty.
    QVERIFY(!object.contains(QStringLiteral("message")));
    QCOMPARE(object.value(QStringLiteral("received")).toArray().size(), 2);
    // A program reads the output line by line, so one step must never spread over two lines.
    QVERIFY(!json_step(result).contains('\n'));

    // A command given on the command line has no step number or line.
    result.line = 0;
    const QJsonObject one_shot = QJsonDocument::fromJson(json_step(result)).object();
    QVERIFY(!one_shot.contains(QStringLiteral("step")));
    QVERIFY(!one_shot.contains(QStringLiteral("line")));
}

// Goes through the command catalogue and asks for help on each entry, so a new command can't be
// added without usage, frame and example in the help.
void CliScriptTest::help_covers_every_command()
{
    const QString overview = cli::overview_help();
    QVERIFY(overview.contains(QStringLiteral("Exit codes:")));
    // The exit codes are a promise to scripts that call the program, so numbers and meanings are
    // looked for together.
    for (const char *code : {"  0  passed", "  1  a step failed", "  2  usage", "  3  port error",
                             "  4  a report cannot be written"})
        QVERIFY2(overview.contains(QLatin1String(code)), code);
    // A set, so that two catalogue entries for the same command would leave it smaller than the
    // catalogue.
    QSet<int> commands;
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        commands.insert(int(entry.command));
        QVERIFY2(overview.contains(command_usage(entry)), qPrintable(command_usage(entry)));
        const std::optional<QString> help = cli::command_help(entry.name);
        QVERIFY(help);
        QVERIFY(help->contains(QStringLiteral("mesh-cli ") + command_usage(entry)));
        QVERIFY(help->contains(QStringLiteral("Sends:   ")));
        // The sets are marked in the list, and their help says what a missing answer means.
        const bool set = answer_kind(entry) == protocol::AnswerKind::OptionalAcknowledgement;
        // Compared in both directions: a set without the star fails, and so does a read with one.
        // The usage is padded to 30 characters as in the list, so that a short usage is not found
        // inside a longer one.
        QCOMPARE(
            overview.contains(QStringLiteral("\n * ") + command_usage(entry).leftJustified(30)),
            set);
        if (set)
            QVERIFY(help->contains(QStringLiteral("\"sent, no answer\"")));
        // The example runs as shown: a command that needs --yes has it.
        QCOMPARE(help->contains(QStringLiteral("Example: mesh-cli --yes ") + entry.name),
                 !entry.confirmation_words.isEmpty());
    }
    // One command for each of the window's buttons.
    QCOMPARE(commands.size(), command_frames().size());
    // Together with the line above, this shows that each catalogue entry has a command of its own.
    QCOMPARE(commands::command_catalogue().size(), command_frames().size());
    // Both example frames are shown: the one that asks for the level and, below, the one that sets
    // level 7, which ends in 3D B3.
    QVERIFY(cli::command_help(QStringLiteral("lightness"))
                ->contains(QStringLiteral("E8 FF 00 03 82 4B")));
    QVERIFY(cli::command_help(QStringLiteral("lightness"))
                ->contains(QStringLiteral("E8 FF 00 03 82 4D 3D B3")));
    // An unknown name gives no help text, not an empty one, so the caller can tell the user.
    QVERIFY(!cli::command_help(QStringLiteral("blink")));
    // Actions and script steps that are no module commands have topics of their own.
    for (const char *topic : {"run", "script", "send", "decode", "monitor", "ports", "probe"})
        QVERIFY(cli::topic_help(QLatin1String(topic)));
}

namespace {

// The key used in the table below. The table writes it out a second time; the two have to stay the
// same, because the test looks for this one in the received bytes.
QByteArray key_hex()
{
    return QByteArrayLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
}

} // namespace

void CliScriptTest::profile_hides_keys_data()
{
    // One exchange: the words, the frame sent and the pieces that came back, as recorded; then
    // as the profile file writes them.
    QTest::addColumn<QString>("command");
    // Hex text, turned into bytes in the test; the expected frame further right has blanks between
    // its pairs.
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("showKeys");
    QTest::addColumn<QString>("writtenCommand");
    QTest::addColumn<QString>("writtenSent");
    QTest::addColumn<QStringList>("writtenPieces");
    QTest::addColumn<QString>("hidden"); // empty: no such member

    const QString key = QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
    const QString zeros = QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // The zeros are as long as the key, so a profile with a hidden key still has every byte in its
    // place.
    QTest::newRow("key read in one piece")
        << QStringLiteral("net-key") << QByteArray("E9FFAA") << QStringList{key} << false
        << QStringLiteral("net-key") << QStringLiteral("E9 FF AA") << QStringList{zeros}
        << QStringLiteral("network key");
    // A byte takes three characters with its blank, so the cuts at 8, 9 and 24 give pieces of 3, 5
    // and 8 bytes, 16 in all. The zeros are cut in the same places: how the answer was split on
    // arrival is part of what is recorded.
    QTest::newRow("key read in three pieces, boundaries kept")
        << QStringLiteral("app-key") << QByteArray("E9FFAB")
        << QStringList{key.left(8), key.mid(9, 14), key.mid(24)} << false
        << QStringLiteral("app-key") << QStringLiteral("E9 FF AB")
        << QStringList{zeros.left(8), zeros.mid(9, 14), zeros.mid(24)}
        << QStringLiteral("application key");
    // Another frame follows in the same piece. Only the sixteen bytes of the key may become zeros.
    QTest::newRow("bytes after the key stay")
        << QStringLiteral("net-key") << QByteArray("E9FFAA")
        << QStringList{key + QStringLiteral(" AA 04 00")} << false << QStringLiteral("net-key")
        << QStringLiteral("E9 FF AA") << QStringList{zeros + QStringLiteral(" AA 04 00")}
        << QStringLiteral("network key");
    // When a key is set it appears twice, in the words and in the frame, and both must be zeroed.
    // The answer holds no key and stays.
    QTest::newRow("key set: the frame and the words")
        << QStringLiteral("net-key set ") + key << QByteArray("E9FF09 ") + key.toLatin1()
        << QStringList{QStringLiteral("E9 FF 09 00")} << false
        << QStringLiteral("net-key set ") + zeros << QStringLiteral("E9 FF 09 ") + zeros
        << QStringList{QStringLiteral("E9 FF 09 00")} << QStringLiteral("network key");
    // Two bytes came before the key, so it covers the rest of the first piece and all of the
    // second. Zeroing from the start of the answer would wipe the stray bytes and leave the last
    // two of the key readable.
    QTest::newRow("stray bytes before the key stay, the key is zeroed where it was")
        << QStringLiteral("net-key") << QByteArray("E9FFAA")
        << QStringList{QStringLiteral("C5 C0 ") + key.left(5), key.mid(6)} << false
        << QStringLiteral("net-key") << QStringLiteral("E9 FF AA")
        << QStringList{QStringLiteral("C5 C0 ") + zeros.left(5), zeros.mid(6)}
        << QStringLiteral("network key");
    // With keys shown nothing is changed, and there is no member saying that something is hidden.
    QTest::newRow("keys shown") << QStringLiteral("net-key") << QByteArray("E9FFAA")
                                << QStringList{key} << true << QStringLiteral("net-key")
                                << QStringLiteral("E9 FF AA") << QStringList{key} << QString();
    QTest::newRow("no key, nothing hidden")
        << QStringLiteral("rf-power") << QByteArray("AA0401")
        << QStringList{QStringLiteral("AA 04")} << false << QStringLiteral("rf-power")
        << QStringLiteral("AA 04 01") << QStringList{QStringLiteral("AA 04")} << QString();
}

// Puts one exchange together as a probe would record it, writes the profile and reads the JSON
// back.
void CliScriptTest::profile_hides_keys()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, pieces);
    QFETCH(bool, showKeys);
    QFETCH(QString, writtenCommand);
    QFETCH(QString, writtenSent);
    QFETCH(QStringList, writtenPieces);
    QFETCH(QString, hidden);

    cli::ProbeExchange exchange;
    exchange.command = command;
    exchange.sent = hex_bytes(sent);
    // The pieces get times one millisecond apart, beginning at 1.5; the first is checked at the
    // end.
    for (int i = 0; i < pieces.size(); ++i)
        exchange.pieces.append(cli::ProbePiece{1.5 + i, hex_bytes(pieces.at(i).toLatin1())});
    // Where the parser finds the key in what came back: after any stray bytes.
    if (sent.startsWith("E9FFA")) {
        // All pieces are joined first, as the key may be spread over several of them; key_at
        // counts from the first byte of the whole answer.
        const QByteArray all = hex_bytes(pieces.join(QLatin1Char(' ')).toLatin1());
        exchange.key_at = int(all.indexOf(hex_bytes(key_hex())));
    }
    // The probe marks the exchanges of the key reads and sets.
    if (!hidden.isEmpty() || showKeys) {
        // The third byte of the frame tells the key: AB reads and 0B sets the application key; the
        // other key rows, with AA and 09, are for the network key.
        const quint8 code = quint8(exchange.sent.at(2));
        exchange.key = code == 0xAB || code == 0x0B ? protocol::KeyKind::Application
                                                    : protocol::KeyKind::Network;
    }
    cli::ModuleProfile profile;
    // In UTC, so that the text ends in Z and does not depend on the time zone of the machine that
    // runs the test.
    profile.recorded = QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);
    profile.port = QStringLiteral("/dev/ttyUSB0");
    profile.baud_rate = 115200;
    profile.exchanges = {exchange};

    QJsonParseError error;
    const QJsonObject root =
        QJsonDocument::fromJson(cli::profile_json(profile, showKeys), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value(QStringLiteral("format")).toString(),
             QStringLiteral("mesh-module-profile"));
    // A program that reads profiles goes by format and version, so neither should change
    // unnoticed.
    QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(root.value(QStringLiteral("recorded")).toString(),
             QStringLiteral("2026-12-17T10:00:00Z"));
    const QJsonObject written = root.value(QStringLiteral("exchanges")).toArray().at(0).toObject();
    QCOMPARE(written.value(QStringLiteral("command")).toString(), writtenCommand);
    QCOMPARE(written.value(QStringLiteral("sent")).toString(), writtenSent);
    QStringList written_pieces;
    for (const QJsonValue &piece : written.value(QStringLiteral("pieces")).toArray())
        written_pieces.append(piece.toObject().value(QStringLiteral("bytes")).toString());
    QCOMPARE(written_pieces, writtenPieces);
    // A missing member reads as an empty text too, so the next line checks separately that it is
    // really absent.
    QCOMPARE(written.value(QStringLiteral("hidden")).toString(), hidden);
    QCOMPARE(written.contains(QStringLiteral("hidden")), !hidden.isEmpty());
    QCOMPARE(written.value(QStringLiteral("pieces"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("at_ms"))
                 .toDouble(),
             1.5);
}

// Makes a main without an application object, so tests in this class can't use windows or an event
// loop. The include after it is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_APPLESS_MAIN(CliScriptTest)
#include "tst_cli_script.moc"
