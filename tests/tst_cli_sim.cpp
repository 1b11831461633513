// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The real mesh-cli executable against the real simulated module on a pseudo-terminal: every
// command's frame as the module receives it and its decoded answer, also in each of the
// simulator's untidy modes; scripts that pass, fail, time out or do not parse; a missing port, a
// port that vanishes mid-run, garbage from the far end, and a far end played by hand that
// acknowledges nothing, answers in pieces or late; the probe and the profile it writes.

#include "cli_process.h"
#include "command_frames.h"
#include "hex.h"
#include "pty_pair.h"
#include "sim_process.h"

#include "base/console_limits.h"
#include "cli/cli_commands.h"
#include "protocol/frames.h"
#include "serial/port_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>

namespace {

// The answers the module wrote, in order, as hex text.
QStringList written_answers(SimProcess &sim)
{
    // The log marks what the module writes with "->" and what it receives with "<-", so this picks
    // out answers alone. The class takes digits and blanks greedily and then gives back the last
    // blank to match " |", so "-> AA 04 00 | ..." yields "AA 04 00" without a trailing blank. The
    // expression is static because it never changes and need not be compiled on each call.
    static const QRegularExpression written(QStringLiteral("-> ([0-9A-F ]+) \\|"));
    QStringList answers;
    auto matches = written.globalMatch(sim.log());
    while (matches.hasNext())
        answers.append(matches.next().captured(1));
    // Answers come back in log order with duplicates kept, which lets a caller join them and
    // compare the result with what the tool reports.
    return answers;
}

// A frame no command sends (the baud rate read) and its answer: once the answer is in the module's
// log, everything the tool sent before it is there too, in order.
const QString kMarkFrame = QStringLiteral("AA 08 01");
// Must stay the answer to kMarkFrame exactly as the log writes it, upper case with blanks between
// the bytes: frames_before_mark waits for this text and answers_before_mark removes the entry
// equal to it.
const QString kMarkAnswer = QStringLiteral("AA 08 11 52 00");

// Sends the mark and gives the frames the module received before it, or nothing in the first
// element ("no mark") when the mark did not arrive.
QStringList frames_before_mark(SimProcess &sim)
{
    // A second run of the tool sends the mark, so the run under test must have ended first. Bytes
    // on the line keep their order, so whatever that run sent stands before the mark in the log,
    // and an empty list proves that it sent nothing.
    const CliRun run =
        run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("send"), kMarkFrame});
    // The result is a list with a text that is no frame, not an empty list: several tests expect
    // an empty list as proof that nothing was sent, and a lost mark must not pass for that.
    if (run.exit_code != 0 || !sim.wait_for_log(QStringLiteral("-> ") + kMarkAnswer))
        return {QStringLiteral("no mark")};
    QStringList frames = sim.received_frames();
    // takeLast removes the one mark at the end. The same frame sent earlier by the run itself
    // stays in the list, as with the probe, whose fifth frame is also AA 08 01.
    if (frames.isEmpty() || frames.takeLast() != kMarkFrame)
        return {QStringLiteral("no mark")};
    return frames;
}

// The answers the module wrote before the mark's.
QStringList answers_before_mark(SimProcess &sim)
{
    // Call it after frames_before_mark, which is what sends the mark. Without that call the last
    // answer is normally not the mark's, and the list comes back unshortened.
    QStringList answers = written_answers(sim);
    if (!answers.isEmpty() && answers.last() == kMarkAnswer)
        answers.removeLast();
    return answers;
}

// What the tests need from a JUnit file: the totals the writer put in the testsuite element, and
// the names and messages found in the elements below it. The two are gathered independently, so a
// test can compare the totals with the entries really present.
struct JUnitReport
{
    // The totals start at -1 so that a file without a testsuite element, or one that did not open,
    // cannot look like a report of zero tests or zero failures.
    int tests = -1;
    int failures = -1;
    int errors = -1;
    QStringList case_names;
    // Holds the messages of failure and error elements together, in document order. Which of the
    // two kinds a message came from shows in the failures and errors totals.
    QStringList failure_messages;
    // Empty when the file opened and parsed to its end; otherwise the reason from the file or from
    // the XML reader.
    QString error;
};

// Reads the XML as a stream and picks out elements by name wherever they stand, so the nesting is
// not checked. Were there several testsuite elements, the totals of the last would win.
JUnitReport read_j_unit(const QString &path)
{
    JUnitReport report;
    QFile file(path);
    // Returns with the totals still at -1, so a test that compares them fails even if it does not
    // look at the error text.
    if (!file.open(QIODevice::ReadOnly)) {
        report.error = file.errorString();
        return report;
    }
    QXmlStreamReader xml(&file);
    // atEnd is also true once the reader has met an error, so a truncated or malformed file ends
    // the loop instead of holding it.
    while (!xml.atEnd()) {
        // Attributes exist on start elements; every other token, such as text or an end tag, is
        // passed over.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("testsuite")) {
            // An attribute that is missing converts to 0, not -1: the -1 tells that the element
            // itself was absent.
            report.tests = attributes.value(QStringLiteral("tests")).toInt();
            report.failures = attributes.value(QStringLiteral("failures")).toInt();
            report.errors = attributes.value(QStringLiteral("errors")).toInt();
        } else if (xml.name() == QLatin1String("testcase")) {
            report.case_names.append(attributes.value(QStringLiteral("name")).toString());
        } else if (xml.name() == QLatin1String("failure") || xml.name() == QLatin1String("error")) {
            report.failure_messages.append(attributes.value(QStringLiteral("message")).toString());
        }
    }
    // Checked after the loop because what was read before the error stays in the report. A caller
    // that wants a well-formed file has to look at the error field as well as the totals.
    if (xml.hasError())
        report.error = xml.errorString();
    return report;
}

// Starts a script that reads the power, waits 20 s and reads it again, with its JUnit report in
// dir; gives the report's path.
QString start_long_script(QProcess &cli, SimProcess &sim, const QTemporaryDir &dir)
{
    const QString script = write_file(dir, QStringLiteral("long.mesh"),
                                      QStringLiteral("rf-power\nwait 20s\nrf-power\n"));
    const QString junit = dir.filePath(QStringLiteral("long.xml"));
    // start does not wait, so the tool may not have opened the port yet when this returns; callers
    // wait for a sign of step 1 before they act. The process, the simulator and the directory
    // belong to the caller and must outlive the run, as the directory with the script and the
    // report is deleted along with its object.
    cli.start(QStringLiteral(MESH_CLI_PATH),
              {QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
               QStringLiteral("--junit"), junit, script});
    return junit;
}

// Picks report lines by how they begin. The prefix "ok " does not pick up "not ok 3 - ...", since
// that line begins with "not", and the indented lines of a failure's details match neither prefix.
QStringList tap_lines(const QString &out, const QString &prefix)
{
    QStringList lines;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            lines.append(line);
    }
    return lines;
}

// The command's words without the options among them.
QString command_text(const QStringList &arguments)
{
    // Gives the text the tool should report as its command. "nodes --timeout 1500ms" becomes
    // "nodes", because --timeout takes its value along, and "--yes clear-storage" becomes
    // "clear-storage". A negative power survives, since "-10dbm" starts with one dash and not two.
    // Another option that takes a value would need the same treatment as --timeout if a row used
    // it.
    QStringList words;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--timeout"))
            ++i;
        else if (!arguments.at(i).startsWith(QLatin1String("--")))
            words.append(arguments.at(i));
    }
    return words.join(QLatin1Char(' '));
}

// Looks at the ports of the machine the test runs on, so the result differs from one machine to
// the next.
bool has_usb_adapter()
{
    return !serial::usb_adapters(serial::available_port_facts()).isEmpty();
}

} // namespace

// Qt Test calls each private slot as a test and takes the rows for it from the slot of the same
// name ending in _data. The class has no fields: every test starts the simulator or the
// pseudo-terminal it needs, so tests can run alone or in another order, and a module changed by
// one is not seen by the next.
class CliSimTest : public QObject
{
    Q_OBJECT

private slots:
    void every_command_data();
    void every_command();
    void same_frames_as_the_windows_buttons_data();
    void same_frames_as_the_windows_buttons();
    void value_on_standard_output();
    void verbose_shows_the_exchange();
    void node_list_window();
    void field_checks_send_nothing_data();
    void field_checks_send_nothing();
    void script_passes();
    void script_fails_on_a_wrong_value();
    void keep_going_runs_every_step();
    void expect_uses_each_answer_once();
    void while_scan_provisions_every_device();
    void script_times_out();
    void script_errors_send_nothing_data();
    void script_errors_send_nothing();
    void script_from_standard_input_as_json();
    void port_missing();
    void no_port_named_and_no_adapter();
    void port_vanishes_mid_script();
    void interrupted_run_completes_its_reports_data();
    void interrupted_run_completes_its_reports();
    void garbage_answers_data();
    void garbage_answers();
    void hand_driven_peer_data();
    void hand_driven_peer();
    void probe_records_every_exchange_data();
    void probe_records_every_exchange();
    void probe_of_a_silent_line();
    void probe_replayed_by_the_simulator();
    void decode_offline_data();
    void decode_offline();
    void help_and_version();
    void no_widget_libraries();
};

// Rows name the arguments after the port, the frame as hex without blanks, the value in the JSON
// object and the exit code. Commands that need --yes carry it in their row, because every_command
// does not add it.
void CliSimTest::every_command_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frame"); // as the module receives it
    QTest::addColumn<QString>("value");    // the decoded answer
    QTest::addColumn<int>("exitCode");

    // The same sixteen bytes twice, once spaced as a user types them and once joined for the
    // expected frame; a change to one has to be made in the other.
    const QString key = QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
    const QByteArray key_hex = "3F910C7A5ED248B61D836EF529C4075B";
    // The exit code defaults to 0. Rows with 1 are those where the frame goes out and an answer
    // comes back, but the answer reports a failure.
    const auto row = [](const char *tag, const QStringList &arguments, const QByteArray &frame,
                        const char *value, int exit_code = 0) {
        QTest::newRow(tag) << arguments << frame << QString::fromUtf8(value) << exit_code;
    };
    // Splits at every blank, so an argument that itself contains a blank cannot be written this
    // way; those rows build their list by hand.
    const auto words = [](const char *text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '));
    };

    // Each row against a module fresh from its start state: nodes 0002 to 0004, all off, no
    // subscriptions, two devices waiting.
    row("node-address", words("node-address"), "AA0102", "0001");
    row("mac", words("mac"), "AA0501", "C0:4D:45:53:48:01");
    row("rf-power", words("rf-power"), "AA0401", "8dbm");
    row("rf-power set 4dbm", words("rf-power set 4dbm"), "AA0301", "done");
    // The frame carries a code, not the dBm figure: 8dbm is 00, 4dbm is 01 and -10dbm is 04. The
    // argument also starts with a dash, so the row shows that the tool takes it as a value and not
    // as an option.
    row("rf-power set -10dbm", words("rf-power set -10dbm"), "AA0304", "done");
    row("version", words("version"), "AA0901", "1.2.0");
    row("factory-reset --yes", words("factory-reset --yes"), "AA0A01", "done");
    // The start state has nodes 0002 to 0004, so the device this scan provisions gets the next
    // address, 0005.
    row("scan", words("scan"), "E9FF00", "0005");
    // The option stands before the command here and after it in the factory-reset row: both orders
    // are accepted.
    row("clear-storage --yes", words("--yes clear-storage"), "E9FF02", "done");
    row("net-key", words("net-key"), "E9FFAA", "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
    row("net-key set", QStringList{QStringLiteral("net-key"), QStringLiteral("set"), key},
        "E9FF09" + key_hex, "done");
    row("app-key", words("app-key"), "E9FFAB", "A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9");
    // The key is one argument in the net-key row and sixteen arguments here; both spellings must
    // end in the same sixteen bytes after the two-byte prefix and the command byte.
    row("app-key set, sixteen words",
        QStringList{QStringLiteral("app-key"), QStringLiteral("set")} + key.split(QLatin1Char(' ')),
        "E9FF0B" + key_hex, "done");
    row("on", words("on 0003"), "E8FF0003820301", "done");
    row("off", words("off 0004"), "E8FF0004820300", "done");
    // "00 0a" is one argument. The blank is dropped and the letter read as hex, giving 000A in the
    // frame; no node has that address, so the module reports that none was reached.
    row("on, address with a blank, lower case", {QStringLiteral("on"), QStringLiteral("00 0a")},
        "E8FF000A820301", "no node reached", 1);
    row("all-on", words("all-on"), "E8FFFFFF820301", "done");
    row("all-off", words("all-off"), "E8FFFFFF820300", "done");
    row("lightness read", words("lightness 0003"), "E8FF0003824B", "0");
    row("lightness read, no such node", words("lightness 0009"), "E8FF0009824B", "no node reached",
        1);
    // The level goes out low byte first: level 7 is 0xB33D and is sent as 3D B3. A status brings
    // the same value high byte first, as B3 3D, so the two must not be compared byte for byte.
    row("lightness 7", words("lightness 0003 7"), "E8FF0003824D3DB3", "done");
    row("lightness 0", words("lightness 0002 0"), "E8FF0002824D0000", "done");
    row("lightness 10", words("lightness 0004 10"), "E8FF0004824DFFFF", "done");
    row("remove", words("remove 0003"), "E8FF00038049", "removed");
    // No node is subscribed to a group at the start: the module says so, and the command fails.
    row("group-on", words("group-on C000"), "E8FFC000820301", "no node reached", 1);
    row("group-off", words("group-off c001"), "E8FFC001820300", "no node reached", 1);
    row("group-lightness", words("group-lightness C000 5"), "E8FFC000824D1180", "no node reached",
        1);
    // After the opcode 80 1B come the element 0003, the group C000 and the model 0x1000. The first
    // two are sent high byte first, the model low byte first as 00 10.
    row("subscribe", words("subscribe 0003 C000"), "E8FF0003801B0003C0000010", "success");
    // 0005 has the right form, four hex digits, so the tool sends it. It is the module that
    // refuses an address outside the groups, and its status becomes the value and the exit code 1.
    row("subscribe, not a group", words("subscribe 0003 0005"), "E8FF0003801B000300050010",
        "invalid address", 1);
    row("unsubscribe", words("unsubscribe 0004 C000"), "E8FF0004801C0004C0000010", "success");
    row("subscriptions", words("subscriptions 0002"), "E8FF0002802900020010", "none");
    // The timeout shortens the collecting time, which is otherwise 4 s. The frame is a lightness
    // read to FFFF, and the list is made up from the statuses that come back.
    row("nodes", words("nodes --timeout 1500ms"), "E8FFFFFF824B", "0002 0003 0004");
    // Raw bytes are decoded like the command they equal: AA 04 01 is what rf-power sends, so the
    // value is the power and not a dump of the answer.
    row("send", words("send AA 04 01"), "AA0401", "8dbm");
    row("send, one word", words("send e8ff0003824b"), "E8FF0003824B", "0");
}

// Runs one command in JSON form and compares three views of it: the row, the simulator's log and
// the tool's own report. The frame in the log shows what really went over the line, so a tool that
// reported one frame and sent another would fail.
void CliSimTest::every_command()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frame);
    QFETCH(QString, value);
    QFETCH(int, exitCode);

    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    // --show-keys is there for the key rows, whose value is expected in the clear. It is passed
    // with every command, so each has to accept it.
    const CliRun run =
        run_cli(QStringList{QStringLiteral("--port"), sim.device_path(), QStringLiteral("--json"),
                            QStringLiteral("--show-keys")} +
                arguments);
    // Checked first, since a usage error or an unopened port would otherwise show up as a less
    // telling mismatch in the frames below.
    QCOMPARE(run.exit_code, exitCode);

    // The module received exactly the frame, and the tool reports what it sent.
    QCOMPARE(frames_before_mark(sim), QStringList{hex_text(hex_bytes(frame))});
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // The row's hex goes through hex_bytes and hex_text to get the blanks the log and the report
    // use: "AA0102" becomes "AA 01 02".
    QCOMPARE(object.value(QStringLiteral("sent")).toString(), hex_text(hex_bytes(frame)));
    QCOMPARE(object.value(QStringLiteral("command")).toString(), command_text(arguments));

    // The answer is what the module wrote, decoded.
    QCOMPARE(object.value(QStringLiteral("answer")).toString(),
             answers_before_mark(sim).join(QLatin1Char(' ')));
    // Several answers are joined with blanks in the comparison above, which matters for nodes,
    // where each node sends its own status. It relies on the mark having been sent by
    // frames_before_mark earlier in this function.
    QCOMPARE(object.value(QStringLiteral("value")).toString(), value);
    QVERIFY(!object.value(QStringLiteral("decoded")).toString().isEmpty());
    // These rows know two outcomes. A third, "sent", is reported when a set gets no
    // acknowledgement, which this simulator setup does not produce for them.
    QCOMPARE(object.value(QStringLiteral("result")).toString(),
             exitCode == 0 ? QStringLiteral("passed") : QStringLiteral("failed"));
    QVERIFY(object.value(QStringLiteral("elapsed_ms")).toDouble() > 0);
    // One line per object lets a reader split the output at line ends without parsing it first.
    QCOMPARE(run.out.count(QLatin1Char('\n')), 1); // one object, one line
}

// The rows are made from the command catalogue, not written out, so a command added there is
// tested here without further work. It then needs its entry in the shared table of command frames,
// from which the expected frame and the field values are taken.
void CliSimTest::same_frames_as_the_windows_buttons_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frame");

    // Each command with the values the window's fields hold in the shared table of its buttons,
    // against the frame that table expects from the button.
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        const CommandFrame &button = command_frame(entry.command);
        const commands::CommandInputs &in = button.inputs;
        // The command line is rebuilt in the order the tool expects: name, subword if there is
        // one, then the arguments in catalogue order.
        QStringList words{entry.name};
        if (!entry.subword.isEmpty())
            words.append(entry.subword);
        for (const commands::ArgumentKind kind : entry.arguments) {
            // There is no default case: a new kind of argument would add no word here and needs
            // its own case.
            switch (kind) {
            case commands::ArgumentKind::Node:
                words.append(in.node_address);
                break;
            case commands::ArgumentKind::Group:
                words.append(in.group_address);
                break;
            case commands::ArgumentKind::Level:
                // The window has separate level fields for a node and for a group, so the command
                // decides which one supplies the number.
                words.append(QString::number(entry.command == commands::Command::GroupSetLightness
                                                 ? in.group_level
                                                 : in.node_level));
                break;
            case commands::ArgumentKind::Power:
                words.append(in.rf_power);
                break;
            case commands::ArgumentKind::Key:
                // The application key is used for SetAppKey, the network key for any other command
                // that takes a key. The key text is split at its blanks, so the tool gets the
                // bytes as separate words.
                words += (entry.command == commands::Command::SetAppKey ? in.app_key : in.net_key)
                             .split(QLatin1Char(' '));
                break;
            }
        }
        // The frame in this table is already bytes, unlike the hex text in every_command_data,
        // which is why the test applies hex_text to it directly. The row is named after the
        // button, so a failure points to the control in the window.
        QTest::newRow(button.object_name) << words << button.frame;
    }
}

// Checks that command line and window produce the same bytes for the same input. Decoding and
// values are left to every_command.
void CliSimTest::same_frames_as_the_windows_buttons()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frame);

    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    // --yes is given to all commands because the catalogue includes ones that refuse to run
    // without it, and the timeout keeps the node list from taking its full window.
    const CliRun run = run_cli(QStringList{QStringLiteral("--port"), sim.device_path(),
                                           QStringLiteral("--yes"), QStringLiteral("--json"),
                                           QStringLiteral("--timeout"), QStringLiteral("1500ms")} +
                               arguments);
    // Either exit code will do, as a frame to a node or group that is not there is still sent and
    // ends in 1. Codes 2 and 3 mean that the command was refused or the port failed, and then a
    // frame comparison would tell nothing.
    QVERIFY2(run.exit_code == 0 || run.exit_code == 1, qPrintable(run.err));
    QCOMPARE(frames_before_mark(sim), QStringList{hex_text(frame)});
}

// All runs share one simulator, so each read sees what the set before it left in the module. The
// order of the runs therefore matters: -4dbm and level 9 are read back from the module, not
// repeated from the tool's memory, since every run is a new process.
void CliSimTest::value_on_standard_output()
{
    SimProcess sim(sim_arguments());
    const QStringList port{QStringLiteral("--port"), sim.device_path()};

    CliRun run = run_cli(port + QStringList{QStringLiteral("rf-power"), QStringLiteral("set"),
                                            QStringLiteral("-4dbm")});
    // Standard error must be empty on success, so that a caller can treat anything there as a
    // problem.
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("done\n"));
    QCOMPARE(run.err, QString());

    run = run_cli(port + QStringList{QStringLiteral("rf-power")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("-4dbm\n"));

    run = run_cli(port + QStringList{QStringLiteral("lightness"), QStringLiteral("0002"),
                                     QStringLiteral("9")});
    QCOMPARE(run.out, QStringLiteral("done\n"));
    run = run_cli(port + QStringList{QStringLiteral("lightness"), QStringLiteral("0002")});
    // The level survives the way to a 16-bit lightness and back: 9 goes in and 9 is decoded from
    // the status, not a neighbouring level.
    QCOMPARE(run.out, QStringLiteral("9\n"));

    // A failure: the value still on standard output, the reason on standard error in one line.
    run = run_cli(port + QStringList{QStringLiteral("off"), QStringLiteral("0042")});
    // The module did answer, so this is 1, a failed command, and not 2 or 3, which stand for a
    // refused command line and a port that could not be used.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out, QStringLiteral("no node reached\n"));
    QCOMPARE(run.err, QStringLiteral("mesh-cli: off 0042: the module answered: No node reached: "
                                     "Generic OnOff Set Unacknowledged\n"));

    // Bytes that are no frame the module answers are only sent.
    run = run_cli(port + QStringList{QStringLiteral("send"), QStringLiteral("AA06")});
    QCOMPARE(run.exit_code, 0);
    // Nothing at all is printed here, unlike "sent, no answer" for a power set that is ignored:
    // for these bytes the tool has no acknowledgement to miss.
    QCOMPARE(run.out, QString());
    // Waits instead of looking once, because the tool does not wait for an answer to such bytes
    // and can be gone before the simulator has logged them.
    QVERIFY(sim.wait_for_log(QStringLiteral("<- AA 06 | ignored")));
}

// The exchange goes to standard error and the value to standard output, so -v can be added to a
// command whose output is captured without changing what is captured.
void CliSimTest::verbose_shows_the_exchange()
{
    SimProcess sim(sim_arguments());
    const CliRun run = run_cli({QStringLiteral("-v"), QStringLiteral("--port"), sim.device_path(),
                                QStringLiteral("net-key")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19\n"));
    // The key read is printed, as asked; the exchange hides it, as the window's session log does.
    QCOMPARE(run.err, QStringLiteral("-> E9 FF AA | Network key read\n"
                                     "<- <network key hidden> | Network key answer: <network key "
                                     "hidden>\n"));
}

// The tool cannot know how many nodes will answer, so the list is complete when the time is over,
// not after some number of statuses. The first half checks that the time is not cut short, the
// second that an empty list counts as a failure.
void CliSimTest::node_list_window()
{
    // Without --timeout the node list is collected for the window's 4 s, whatever comes.
    SimProcess sim(sim_arguments({QStringLiteral("--nodes"), QStringLiteral("2")}));
    // Two nodes answer at once, long before the window ends, so a tool that stopped at the last
    // status would be caught by the elapsed time below.
    CliRun run = run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("--json"),
                          QStringLiteral("nodes")});
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(object.value(QStringLiteral("value")).toString(), QStringLiteral("0002 0003"));
    QVERIFY(object.value(QStringLiteral("elapsed_ms")).toDouble() >= console::kNodeListWindowMs);
    // The first 32 characters cover the addresses and the start of the first status, "Node list:
    // 0x0002, 0x0003; Light". What follows depends on how each status is worded and is left out.
    QCOMPARE(object.value(QStringLiteral("decoded")).toString().left(32),
             QStringLiteral("Node list: 0x0002, 0x0003; Light"));

    // Nobody answers: a failure, after the window.
    SimProcess empty(sim_arguments({QStringLiteral("--nodes"), QStringLiteral("0")}));
    run = run_cli({QStringLiteral("--port"), empty.device_path(), QStringLiteral("--timeout"),
                   QStringLiteral("300ms"), QStringLiteral("nodes")});
    // The answer is empty, not missing: "none" still goes to standard output as the value, while
    // the exit code and the message tell that nobody answered.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.out, QStringLiteral("none\n"));
    QCOMPARE(run.err, QStringLiteral("mesh-cli: nodes: no node answered within 300 ms\n"));
}

// Each row is a command line that must be refused before the port is used. Long messages are given
// whole, others as the part that matters, since the test looks for the text anywhere in standard
// error.
void CliSimTest::field_checks_send_nothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Arguments are split at blanks, so "net-key set 3F 91 0C" arrives as five words.
    const auto row = [](const char *tag, const char *arguments, const char *message) {
        QTest::newRow(tag) << QString::fromLatin1(arguments).split(QLatin1Char(' '))
                           << QString::fromUtf8(message);
    };
    row("node address", "on 00G3",
        "mesh-cli: on 00G3: the node address must be 4 hex digits, for example 0003\n");
    row("node address too long", "remove 00003",
        "mesh-cli: remove 00003: the node address must be 4 hex digits, for example 0003\n");
    row("group address", "subscribe 0003 C00",
        "mesh-cli: subscribe 0003 C00: the group address must be 4 hex digits, for example C000\n");
    // The key bytes typed are hidden however few: they are the start of a key.
    row("key", "net-key set 3F 91 0C",
        "mesh-cli: net-key set <network key hidden>: the key must be 32 hex digits\n");
    row("level", "lightness 0003 11",
        "mesh-cli: lightness 0003 11: the level must be a whole number from 0 to 10\n");
    // The power is one of a fixed list, so the message names the choices instead of a range.
    row("power", "rf-power set 3dbm", "the power must be one of 8dbm, 4dbm, 0dbm, -4dbm, -10dbm");
    row("factory reset without --yes", "factory-reset", "add --yes to do it");
    row("storage clear without --yes", "clear-storage", "add --yes to do it");
    // AA 0A 01 is the frame factory-reset sends. Typing the bytes by hand must not get round the
    // confirmation, so send compares its bytes with the commands that need --yes.
    row("factory reset frame without --yes", "send AA 0A 01", "add --yes to send them");
    // A single digit is refused and not padded: "4" could be meant as 04 or be half of a mistyped
    // pair.
    row("send, not strict hex", "send AA 4 01", "send takes hex digit pairs");
    row("send, 0x", "send 0xAA", "send takes hex digit pairs");
    row("unknown command", "blink 0003", "unknown step \"blink\"");
    row("missing argument", "lightness",
        "missing arguments; usage: lightness NODE | lightness NODE LEVEL");
    row("script step", "expect 8dbm", "expect is a script step");
    row("option of another action", "--junit x.xml rf-power", "--junit does not apply to rf-power");
}

// The port given is real and ready, so the refusal can have no other cause than the arguments, and
// the mark afterwards can be delivered.
void CliSimTest::field_checks_send_nothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    SimProcess sim(sim_arguments());
    const QStringList port{QStringLiteral("--port"), sim.device_path()};
    const CliRun refused = run_cli(port + arguments);
    QCOMPARE(refused.exit_code, 2);
    // Standard output stays empty so that a caller reading a value never takes an error text for
    // one.
    QCOMPARE(refused.out, QString());
    QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
    QVERIFY(refused.err.endsWith(QStringLiteral("Try 'mesh-cli --help'.\n")));

    // The empty list counts only because the mark itself arrived; had it not, the list would hold
    // "no mark".
    QCOMPARE(frames_before_mark(sim), QStringList());
}

void CliSimTest::script_passes()
{
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("pass.mesh"),
                                      QStringLiteral("# everything goes well\n"
                                                     "rf-power set 0dbm\n"
                                                     "rf-power\n"
                                                     "expect 0 dBm\n"
                                                     "repeat 2 {\n"
                                                     "    lightness 0003 6\n"
                                                     "    lightness 0003   # read back\n"
                                                     "    expect 6 within 1s\n"
                                                     "}\n"
                                                     "send AA 09 01\n"
                                                     "expect hex AA 09 * 00\n"
                                                     "wait 20ms\n"
                                                     "subscribe 0004 C000\n"
                                                     "group-on C000\n"
                                                     "scan\n"
                                                     "subscribe $node C000\n"
                                                     "nodes within 1500ms\n"
                                                     "expect \"0002 0003 0004 0005\"\n"
                                                     "each node {\n"
                                                     "    off $node\n"
                                                     "}\n"));
    const QString junit = dir.filePath(QStringLiteral("pass.xml"));
    const CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
                                QStringLiteral("--junit"), junit, script});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.err, QString());
    QVERIFY(run.out.startsWith(QStringLiteral("TAP version 13\n")));
    QCOMPARE(tap_lines(run.out, QStringLiteral("not ok")), QStringList());
    const QStringList ok = tap_lines(run.out, QStringLiteral("ok "));
    // The count is of steps run, not of script lines: three before the loop, 2 x 3 inside repeat,
    // nine from send to the quoted expect, and four times off, which makes 22. The lines "repeat 2
    // {" and "each node {" are not steps themselves.
    QCOMPARE(ok.size(), 22);
    QCOMPARE(ok.at(0), QStringLiteral("ok 1 - line 2: rf-power set 0dbm => done"));
    // The step is shown as written, "0 dBm", and the value as the tool prints it, "0dbm": expect
    // disregards the blank and the case.
    QCOMPARE(ok.at(2), QStringLiteral("ok 3 - line 4: expect 0 dBm => 0dbm"));
    QCOMPARE(ok.at(6), QStringLiteral("ok 7 - line 6 [2/2]: lightness 0003 6 => done"));
    QCOMPARE(ok.at(10), QStringLiteral("ok 11 - line 11: expect hex AA 09 * 00 => 1.2.0"));
    QCOMPARE(ok.at(14), QStringLiteral("ok 15 - line 15: scan => 0005"));
    QCOMPARE(ok.at(15),
             QStringLiteral("ok 16 - line 16: subscribe $node C000 ($node = 0005) => success"));
    QCOMPARE(
        ok.at(17),
        QStringLiteral("ok 18 - line 18: expect \"0002 0003 0004 0005\" => 0002 0003 0004 0005"));
    QCOMPARE(ok.at(21), QStringLiteral("ok 22 - line 20 [4/4]: off $node ($node = 0005) => done"));
    // The plan line stands at the end because the number of steps depends on what the module
    // answers, here on how many nodes there are.
    QVERIFY(run.out.endsWith(QStringLiteral("1..22\n")));

    // The frames of the loops, in order, with the node the scan provisioned.
    const QStringList frames = frames_before_mark(sim);
    // expect and wait send nothing. That leaves two power frames, 2 x 2 lightness frames, the raw
    // send, subscribe, group-on, scan, the second subscribe, nodes and four times off: 16.
    QCOMPARE(frames.size(), 16);
    // The eleventh frame is the subscribe after the scan. It carries 0005 twice, as node and as
    // element, so $node was replaced in both places.
    QCOMPARE(frames.at(10), QStringLiteral("E8 FF 00 05 80 1B 00 05 C0 00 00 10"));
    QCOMPARE(frames.mid(12), (QStringList{QStringLiteral("E8 FF 00 02 82 03 00"),
                                          QStringLiteral("E8 FF 00 03 82 03 00"),
                                          QStringLiteral("E8 FF 00 04 82 03 00"),
                                          QStringLiteral("E8 FF 00 05 82 03 00")}));

    const JUnitReport report = read_j_unit(junit);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    // Steps that are no commands, such as expect and wait, are test cases as well, so the total
    // equals the TAP count.
    QCOMPARE(report.tests, 22);
    QCOMPARE(report.failures, 0);
    QCOMPARE(report.errors, 0);
    QCOMPARE(report.case_names.size(), 22);
    QCOMPARE(report.case_names.at(3), QStringLiteral("step 4, line 6 [1/2]: lightness 0003 6"));
}

// Level 7 is set and read back, and then 8 is expected. The expect waits its 200 ms in case an 8
// still comes, then reports the value it did get. Without --keep-going the fourth line must not
// run.
void CliSimTest::script_fails_on_a_wrong_value()
{
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("wrong.mesh"),
                                      QStringLiteral("lightness 0003 7\n"
                                                     "lightness 0003\n"
                                                     "expect 8 within 200ms\n"
                                                     "rf-power\n"));
    const QString junit = dir.filePath(QStringLiteral("wrong.xml"));
    const CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
                                QStringLiteral("--junit"), junit, script});
    QCOMPARE(run.exit_code, 1);
    // The report is cut before the elapsed time, which differs from run to run. Everything ahead
    // of it is compared exactly, including the indentation, on which the YAML block depends.
    QCOMPARE(run.out.left(run.out.indexOf(QStringLiteral("  elapsed_ms"))),
             QStringLiteral("TAP version 13\n"
                            "ok 1 - line 1: lightness 0003 7 => done\n"
                            "ok 2 - line 2: lightness 0003 => 7\n"
                            "not ok 3 - line 3: expect 8 within 200ms => 7\n"
                            "  ---\n"
                            "  message: 'expected 8, got 7 within 200 ms'\n"
                            "  severity: fail\n"
                            "  at:\n"
                            "    line: 3\n"
                            "    column: 1\n"
                            "  received:\n"
                            "    - '00 03 82 4E B3 3D | Light Lightness Status from 0x0003: "
                            "0xB33D'\n"));
    // The plan says 3 although the script has four steps: it counts those that ran. The comment
    // line before it tells the reader why the rest is missing.
    QVERIFY(run.out.endsWith(QStringLiteral(
        "  ...\n# stopped at the first failure; --keep-going runs every step\n1..3\n")));
    // The run stopped: the power was never read.
    QCOMPARE(frames_before_mark(sim), (QStringList{QStringLiteral("E8 FF 00 03 82 4D 3D B3"),
                                                   QStringLiteral("E8 FF 00 03 82 4B")}));

    const JUnitReport report = read_j_unit(junit);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    // The step that was not reached is left out of the JUnit total too, so both reports agree.
    QCOMPARE(report.tests, 3);
    QCOMPARE(report.failures, 1);
    QCOMPARE(report.failure_messages,
             QStringList{QStringLiteral("expected 8, got 7 within 200 ms")});
}

// Steps 1 and 3 fail for different reasons, a failure reported by the module and a value that does
// not match, and the steps after each of them still run. One failed step is enough for exit code
// 1, even though the last step passes.
void CliSimTest::keep_going_runs_every_step()
{
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("on.mesh"),
                                      QStringLiteral("on 0009\n"
                                                     "lightness 0002\n"
                                                     "expect 3 within 100ms\n"
                                                     "version\n"));
    const CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--keep-going"),
                                QStringLiteral("--port"), sim.device_path(), script});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(tap_lines(run.out, QStringLiteral("not ok")),
             (QStringList{QStringLiteral("not ok 1 - line 1: on 0009 => no node reached"),
                          QStringLiteral("not ok 3 - line 3: expect 3 within 100ms => 0")}));
    QCOMPARE(tap_lines(run.out, QStringLiteral("ok ")),
             (QStringList{QStringLiteral("ok 2 - line 2: lightness 0002 => 0"),
                          QStringLiteral("ok 4 - line 4: version => 1.2.0")}));
    QVERIFY(run.out.contains(QStringLiteral("  message: 'the module answered: No node reached: "
                                            "Generic OnOff Set Unacknowledged'\n")));
    // With --keep-going the plan covers the whole script, and the remark about stopping must not
    // appear.
    QVERIFY(run.out.endsWith(QStringLiteral("\n1..4\n")));
    QVERIFY(!run.out.contains(QStringLiteral("stopped")));
}

void CliSimTest::expect_uses_each_answer_once()
{
    // Three nodes, all off: three statuses of level 0 and the list; a fourth 0 never comes.
    SimProcess sim(sim_arguments());
    const CliRun run = run_cli(
        {QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(), QStringLiteral("-")},
        "nodes within 1500ms\n"
        "expect 0002 0003 0004\n"
        "expect 0\nexpect hex 00 03 82 4E 00 00\nexpect 0\n"
        "expect 0 within 100ms\n");
    QCOMPARE(run.exit_code, 1);
    // The nodes step and four expects pass; the sixth step is the one that fails.
    QCOMPARE(tap_lines(run.out, QStringLiteral("ok ")).size(), 5);
    // There is no "=> value" at the end of this line, since no unused answer was left to show.
    QCOMPARE(tap_lines(run.out, QStringLiteral("not ok")),
             QStringList{QStringLiteral("not ok 6 - line 6: expect 0 within 100ms")});
}

// The scan in the loop head is a step of its own in every round, so three devices give four scans
// and three times on, seven passed steps. Each round sets $node to the address just assigned,
// 0005, 0006 and then 0007.
void CliSimTest::while_scan_provisions_every_device()
{
    SimProcess sim(sim_arguments({QStringLiteral("--waiting"), QStringLiteral("3")}));
    const CliRun run = run_cli(
        {QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(), QStringLiteral("-")},
        "while scan {\n  on $node\n}\nscan\n");
    // The last scan outside the loop finds no device: a failed step.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(tap_lines(run.out, QStringLiteral("ok ")),
             (QStringList{QStringLiteral("ok 1 - line 1: while scan => 0005"),
                          QStringLiteral("ok 2 - line 2 [1]: on $node ($node = 0005) => done"),
                          QStringLiteral("ok 3 - line 1: while scan => 0006"),
                          QStringLiteral("ok 4 - line 2 [2]: on $node ($node = 0006) => done"),
                          QStringLiteral("ok 5 - line 1: while scan => 0007"),
                          QStringLiteral("ok 6 - line 2 [3]: on $node ($node = 0007) => done"),
                          QStringLiteral("ok 7 - line 1: while scan => none")}));
    QCOMPARE(tap_lines(run.out, QStringLiteral("not ok")),
             QStringList{QStringLiteral("not ok 8 - line 4: scan => none")});
    QVERIFY(run.out.contains(
        QStringLiteral("  message: 'the module answered: Scan result: no device found'\n")));
}

void CliSimTest::script_times_out()
{
    // The module ignores a power code above 04: a step that requires an acknowledgement waits in
    // vain.
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    // The bytes go through send because rf-power set accepts its five named powers and could not
    // produce code 07.
    const QString script =
        write_file(dir, QStringLiteral("slow.mesh"),
                   QStringLiteral("send AA 03 07 require-answer within 250ms\n"));
    const QString junit = dir.filePath(QStringLiteral("slow.xml"));
    CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
                          QStringLiteral("--junit"), junit, script});
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.out.contains(
        QStringLiteral("not ok 1 - line 1: send AA 03 07 require-answer within 250ms\n")));
    QVERIFY(run.out.contains(QStringLiteral("  message: 'no answer within 250 ms'\n")));
    // The report shows the frame that went out and an empty list of answers, which tells a silent
    // module from one that answered something else.
    QVERIFY(run.out.contains(QStringLiteral("  sent: 'AA 03 07'\n  received: []\n")));
    // The JUnit file must carry the same message as the TAP report.
    QCOMPARE(read_j_unit(junit).failure_messages,
             QStringList{QStringLiteral("no answer within 250 ms")});

    // --timeout is the default of every wait; a one-shot command reports it in one line.
    run = run_cli({QStringLiteral("--timeout"), QStringLiteral("150ms"), QStringLiteral("--port"),
                   sim.device_path(), QStringLiteral("--require-answer"), QStringLiteral("send"),
                   QStringLiteral("AA 03 07")});
    QCOMPARE(run.exit_code, 1);
    // No value exists here, so nothing goes to standard output, not even a placeholder.
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, QStringLiteral("mesh-cli: send AA 03 07: no answer within 150 ms\n"));

    // Without that requirement a set that gets no acknowledgement is sent, and passes.
    run = run_cli({QStringLiteral("--settle"), QStringLiteral("100ms"), QStringLiteral("--port"),
                   sim.device_path(), QStringLiteral("send"), QStringLiteral("AA 03 07")});
    // The same bytes to the same silent module now pass. The tool waits the settle time for an
    // acknowledgement and then reports that there was none, which is what users need whose modules
    // do not acknowledge sets.
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("sent, no answer\n"));
    QCOMPARE(run.err, QString());
}

// In each row the first line is a valid rf-power and the error comes later. If the tool ran lines
// as it read them, that first frame would reach the module before the error was found.
void CliSimTest::script_errors_send_nothing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error"); // after "FILE:"

    // The position is line and column, both counted from 1.
    QTest::newRow("unknown step") << QStringLiteral("rf-power\nblink 0003\n")
                                  << QStringLiteral("2:1: unknown step \"blink\"; mesh-cli help "
                                                    "script lists the steps\n");
    // Column 4 is where the bad argument starts in "on 00G3", not where the line starts: the
    // position points at the word to correct.
    QTest::newRow("field in the last line")
        << QStringLiteral("rf-power\nversion\non 00G3\n")
        << QStringLiteral("3:4: the node address must be 4 hex digits, for example 0003\n");
    QTest::newRow("block not closed") << QStringLiteral("rf-power\nrepeat 2 {\n  version\n")
                                      << QStringLiteral("2:1: this block is not closed with }\n");
    QTest::newRow("factory reset without --yes")
        << QStringLiteral("rf-power\nfactory-reset\n")
        << QStringLiteral("2:1: factory-reset restores the module's factory settings: add --yes "
                          "to do it\n");
}

// A script with an error has to leave no trace: no frame, no output and no report file, so that an
// old or empty report is not taken for a result.
void CliSimTest::script_errors_send_nothing()
{
    QFETCH(QString, script);
    QFETCH(QString, error);

    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    const QString path = write_file(dir, QStringLiteral("bad.mesh"), script);
    const QString junit = dir.filePath(QStringLiteral("bad.xml"));
    const CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
                                QStringLiteral("--junit"), junit, path});
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    // The text is compared whole and starts with the path, then line and column, the form editors
    // and build tools recognise as a place in a file.
    QCOMPARE(run.err, path + QLatin1Char(':') + error);
    QVERIFY(!QFile::exists(junit));
    QCOMPARE(frames_before_mark(sim), QStringList());
}

void CliSimTest::script_from_standard_input_as_json()
{
    SimProcess sim(sim_arguments());
    // The script text starts with the three bytes of a UTF-8 byte order mark, which the tool must
    // skip, or the first step would be unknown. In the literal, a hex escape takes in every hex
    // digit that follows; \xBF ends here because m is none. A script starting with a letter from a
    // to f would need the literal split after the mark.
    const CliRun run =
        run_cli({QStringLiteral("run"), QStringLiteral("--json"), QStringLiteral("--port"),
                 sim.device_path(), QStringLiteral("-")},
                "\xEF\xBB\xBFmac\nexpect c0:4d:45:53:48:01\n"); // a byte order mark first
    QCOMPARE(run.exit_code, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each step gives one object on one line, the expect included, with no TAP heading and no plan
    // around them.
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    QCOMPARE(first.value(QStringLiteral("step")).toInt(), 1);
    // The byte order mark does not count as a line or move the numbering.
    QCOMPARE(first.value(QStringLiteral("line")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("sent")).toString(), QStringLiteral("AA 05 01"));
    QCOMPARE(first.value(QStringLiteral("answer")).toString(),
             QStringLiteral("AA 05 C0 4D 45 53 48 01"));
    const QJsonObject second = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    QCOMPARE(second.value(QStringLiteral("command")).toString(),
             QStringLiteral("expect c0:4d:45:53:48:01"));
    QCOMPARE(second.value(QStringLiteral("result")).toString(), QStringLiteral("passed"));
    // The command keeps the lower case of the script, the value has the module's spelling in upper
    // case: expect compares without regard to case, and the report shows what came in, not what
    // was asked for.
    QCOMPARE(second.value(QStringLiteral("value")).toString(), QStringLiteral("C0:4D:45:53:48:01"));
}

// Covers the order of the checks: arguments first, then the port, then the report files. Exit code
// 3 stands for the port, so a caller can tell a missing device from a wrong command (2) or a
// failed one (1).
void CliSimTest::port_missing()
{
    const CliRun run = run_cli(
        {QStringLiteral("--port"), QStringLiteral("/dev/no-such-tty"), QStringLiteral("rf-power")});
    QCOMPARE(run.exit_code, 3);
    QCOMPARE(run.out, QString());
    // The rest of the line is the reason given by the system, which varies, so the beginning is
    // compared and the number of lines counted.
    QVERIFY2(run.err.startsWith(QStringLiteral("mesh-cli: cannot open /dev/no-such-tty: ")),
             qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);

    // A script that never ran leaves no report behind.
    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("t.mesh"), QStringLiteral("version\n"));
    const QString junit = dir.filePath(QStringLiteral("t.xml"));
    // The script is valid, so the port is the one thing that stops the run. The report must not be
    // created until there is something to write in it.
    const CliRun script_run =
        run_cli({QStringLiteral("run"), QStringLiteral("--port"),
                 QStringLiteral("/dev/no-such-tty"), QStringLiteral("--junit"), junit, script});
    QCOMPARE(script_run.exit_code, 3);
    QVERIFY(!QFile::exists(junit));

    // Checked before the port: a bad field is reported as such even without a port.
    QCOMPARE(run_cli({QStringLiteral("--port"), QStringLiteral("/dev/no-such-tty"),
                      QStringLiteral("on"), QStringLiteral("G")})
                 .exit_code,
             2);
}

void CliSimTest::no_port_named_and_no_adapter()
{
    // The test needs a machine without an adapter. With one attached, the tool would choose it by
    // itself and send the command to whatever device is there.
    if (has_usb_adapter())
        QSKIP("a USB serial adapter is attached: without --port it would be used");
    const CliRun run = run_cli({QStringLiteral("version")});
    QCOMPARE(run.exit_code, 3);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.startsWith(QStringLiteral("mesh-cli: no USB serial adapter")),
             qPrintable(run.err));
    // The message has to name the option that solves the problem.
    QVERIFY(run.err.contains(QStringLiteral("--port")));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

// Step 1 is answered, then the simulator is killed while the tool waits in step 2. The tool must
// notice the loss during a wait, when it is neither sending nor expecting anything, and still
// complete both reports.
void CliSimTest::port_vanishes_mid_script()
{
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    QProcess cli;
    const QString junit = start_long_script(cli, sim, dir);
    // Without this wait the simulator could be killed before the tool has opened the port or has
    // its first answer, and the run would end in another way than the one tested.
    QVERIFY(sim.wait_for_log(QStringLiteral("-> AA 04 00")));
    sim.kill();
    // The limit is below the 20 s of the wait step, so a tool that noticed the loss after the wait
    // was over would be too late.
    const CliRun run = finish(cli, 10000);
    QCOMPARE(run.exit_code, 3);
    QVERIFY(run.out.contains(QStringLiteral("ok 1 - line 1: rf-power => 8dbm\n")));
    QVERIFY(run.out.contains(QStringLiteral("not ok 2 - line 2: wait 20s\n")));
    // "Bail out!" is how TAP marks a run that was broken off. The system's reason stands in
    // brackets at the end and is not compared.
    QVERIFY2(run.out.endsWith(QStringLiteral(")\n")) &&
                 run.out.contains(QStringLiteral("\nBail out! the port ")),
             qPrintable(run.out));
    QVERIFY2(run.err.startsWith(QStringLiteral("mesh-cli: the port ")) &&
                 run.err.contains(QStringLiteral(" is gone (")),
             qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    const JUnitReport report = read_j_unit(junit);
    // Two cases, not three: the wait that was under way is recorded, the step after it was never
    // started. It counts as an error and not as a failure, because no expectation was wrong.
    QCOMPARE(report.tests, 2);
    QCOMPARE(report.errors, 1);
}

// The signals are converted to int since that is the type of the column, and QFETCH needs the same
// type.
void CliSimTest::interrupted_run_completes_its_reports_data()
{
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Ctrl-C") << int(SIGINT) << QStringLiteral("interrupted by SIGINT");
    QTest::newRow("a CI server's time limit")
        << int(SIGTERM) << QStringLiteral("interrupted by SIGTERM");
}

// Sends the signal at two moments, in the wait step of a script and while a one-shot command waits
// for an answer. Both must end by the same signal with their messages written. The last comparison
// uses the log of both runs, so it proves that neither sent anything further.
void CliSimTest::interrupted_run_completes_its_reports()
{
    QFETCH(int, signal_number);
    QFETCH(QString, reason);
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    // A report from an earlier run stays as it was until the new one is complete.
    const QString previous = QStringLiteral("<testsuites/>\n");
    // The name must be the one start_long_script passes to --junit, so that the new run is aimed
    // at the file already there.
    write_file(dir, QStringLiteral("long.xml"), previous);
    QProcess cli;
    const QString junit = start_long_script(cli, sim, dir);
    // Reading the output here takes it out of the process object, so it is collected and put back
    // in front of the rest later; otherwise the first lines would be missing from the comparison.
    QByteArray out;
    // Waits for the report line of step 1 and not for the simulator's log: the line proves that
    // the tool has processed the answer and moved on to the wait.
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += cli.readAllStandardOutput();
            return out.contains("ok 1 - ");
        },
        kRunTimeoutMs));
    // The run is in progress at this point, with one step done. Finding the old text shows that
    // the new report is not written into the file step by step, so a reader never meets half a
    // report.
    QFile earlier(junit);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(earlier.readAll()), previous);
    earlier.close();
    ::kill(pid_t(cli.processId()), signal_number);
    CliRun run = finish(cli, 10000);
    run.out.prepend(QString::fromUtf8(out));
    // Ended by the signal itself, so that a calling shell script stops too.
    QCOMPARE(run.exit_code, -1);
    // finish gives -1 as exit code when a signal ended the process, and the number of the signal
    // separately. A tool that caught the signal and then left with an ordinary code would fail
    // here.
    QCOMPARE(run.signal, signal_number);
    QVERIFY(run.out.contains(QStringLiteral("ok 1 - line 1: rf-power => 8dbm\n")));
    QVERIFY2(run.out.contains(QStringLiteral("not ok 2 - line 2: wait 20s\n  ---\n  message: '") +
                              reason + QStringLiteral("'\n  severity: error\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.endsWith(QStringLiteral("\nBail out! ") + reason + QLatin1Char('\n')),
             qPrintable(run.out));
    QCOMPARE(run.err, QStringLiteral("mesh-cli: ") + reason + QLatin1Char('\n'));
    // By now the old report must have been replaced by a complete one, even though the run was cut
    // short.
    const JUnitReport report = read_j_unit(junit);
    QCOMPARE(report.error, QString());
    QCOMPARE(report.tests, 2);
    // The interrupted step is an error, with severity "error" in TAP as well. A failure would say
    // that the module gave a wrong answer.
    QCOMPARE(report.failures, 0);
    QCOMPARE(report.errors, 1);
    QCOMPARE(report.failure_messages, QStringList{reason});

    // A one-shot command waiting for its answer (the module ignores a power code above 04).
    cli.start(QStringLiteral(MESH_CLI_PATH),
              {QStringLiteral("--timeout"), QStringLiteral("20s"),
               QStringLiteral("--require-answer"), QStringLiteral("--port"), sim.device_path(),
               QStringLiteral("send"), QStringLiteral("AA 03 07")});
    // The frame in the log shows that the tool has sent its command and is waiting; an earlier
    // signal could hit it before it has opened the port.
    QVERIFY(sim.wait_for_log(QStringLiteral("<- AA 03 07")));
    ::kill(pid_t(cli.processId()), signal_number);
    // Again well below the tool's own 20 s timeout, so the end can be put down to the signal.
    run = finish(cli, 10000);
    QCOMPARE(run.exit_code, -1);
    QCOMPARE(run.signal, signal_number);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, QStringLiteral("mesh-cli: send AA 03 07: ") + reason + QLatin1Char('\n'));

    // Nothing was sent after the signal.
    QCOMPARE(frames_before_mark(sim),
             (QStringList{QStringLiteral("AA 04 01"), QStringLiteral("AA 03 07")}));
}

// Each row gives one request, the bytes written back in a single piece, and the exact output. The
// 400 ms in the messages come from the --timeout that garbage_answers passes, so the two have to
// be changed together.
void CliSimTest::garbage_answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frame");  // what the tool must send
    QTest::addColumn<QByteArray>("answer"); // what the far end writes back
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QStringList power{QStringLiteral("rf-power")};
    QTest::newRow("garbage only")
        << power << QByteArray("AA0401") << QByteArray("414243") << 1 << QString()
        << QStringLiteral("mesh-cli: rf-power: no answer within 400 ms; received: 41 42 43 | "
                          "Unknown bytes: 41 42 43 (incomplete frame)\n");
    // Three stray bytes stand before the answer. The tool skips 13 37 FF and finds AA 04 01, code
    // 01, which is 4dbm; noise ahead of a good answer does not make the command fail.
    QTest::newRow("garbage, then the answer")
        << power << QByteArray("AA0401") << QByteArray("1337FFAA0401") << 0
        << QStringLiteral("4dbm\n") << QString();
    // The header matches the request, so this is its answer and the message says that the value is
    // invalid. Waiting on until the timeout and reporting "no answer" would hide what the module
    // really said.
    QTest::newRow("a power code out of range")
        << power << QByteArray("AA0401") << QByteArray("AA0409") << 1 << QString()
        << QStringLiteral("mesh-cli: rf-power: the answer carries no valid value: AA 04 09 | "
                          "Transmit power answer: unknown code 0x09\n");
    // A well-formed frame that answers something else does not end the wait. It is listed after
    // the timeout, so the user sees what came instead.
    QTest::newRow("another command's answer")
        << power << QByteArray("AA0401") << QByteArray("AA0300") << 1 << QString()
        << QStringLiteral("mesh-cli: rf-power: no answer within 400 ms; received: AA 03 00 | Done: "
                          "Transmit power set\n");
    // Bytes from the far end are printed as hex and never as characters; sent raw to a terminal,
    // sequences like these would be carried out by it. The ten bytes were written at once and are
    // reported as two items, separated by a semicolon.
    QTest::newRow("terminal escapes stay hex")
        << QStringList{QStringLiteral("lightness"), QStringLiteral("0003")}
        << QByteArray("E8FF0003824B") << QByteArray("1B5B324A1B5D303B0700") << 1 << QString()
        << QStringLiteral(
               "mesh-cli: lightness 0003: no answer within 400 ms; received: 1B 5B 32 "
               "4A 1B 5D 30 | Unknown bytes: 1B 5B 32 4A 1B 5D 30 (unknown node "
               "message 32 4A); 3B 07 00 | Unknown bytes: 3B 07 00 (incomplete frame)\n");
    // The status is valid but comes from 0004, and 0003 was asked. Taking it would report another
    // lamp's brightness under the wrong address.
    QTest::newRow("another node's status")
        << QStringList{QStringLiteral("lightness"), QStringLiteral("0003")}
        << QByteArray("E8FF0003824B") << QByteArray("0004824E8011") << 1 << QString()
        << QStringLiteral("mesh-cli: lightness 0003: no answer within 400 ms; received: 00 04 82 "
                          "4E 80 11 | Light Lightness Status from 0x0004: 0x8011\n");
    // A key answer is sixteen bytes with no header, so its length is the one thing that can be
    // checked. Eight bytes are reported as incomplete and not returned as a key.
    QTest::newRow("key answer cut short")
        << QStringList{QStringLiteral("app-key")} << QByteArray("E9FFAB")
        << QByteArray("A6135FE82C9740DB") << 1 << QString()
        << QStringLiteral("mesh-cli: app-key: no answer within 400 ms; received: A6 13 5F E8 2C 97 "
                          "40 DB | Unknown bytes: A6 13 5F E8 2C 97 40 DB (incomplete frame)\n");
}

void CliSimTest::garbage_answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // The test itself holds the module's end of the line here, since the simulator would not give
    // such answers.
    PtyPair pty;
    QVERIFY(pty.is_open());
    QProcess cli;
    cli.start(QStringLiteral(MESH_CLI_PATH),
              QStringList{QStringLiteral("--port"), pty.slave_path(), QStringLiteral("--timeout"),
                          QStringLiteral("400ms")} +
                  arguments);
    const QByteArray expected = hex_bytes(frame);
    // Waiting for the request has two purposes: it checks the frame, and it makes sure that the
    // bytes below arrive as a reply and not before the tool has asked.
    QCOMPARE(pty.read_at_least(expected.size(), 10000), expected);
    QVERIFY(pty.write(hex_bytes(answer)));
    const CliRun run = finish(cli);
    QCOMPARE(run.exit_code, exitCode);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
}

void CliSimTest::hand_driven_peer_data()
{
    // The far end played by hand, as a module that does not behave like the simulator: it
    // acknowledges nothing, cuts answers into pieces, lets other nodes talk in between, answers
    // late. Peer actions: "before HEX" (written before the tool starts), "read HEX" (waits for
    // the bytes), "write HEX", "pause MS", "shown TEXT"
    // (waits until the tool has printed TEXT) and "statuses N" (Light Lightness Statuses of nodes
    // 0001 to N, all in one write).
    QTest::addColumn<QStringList>("arguments"); // after --port
    // A null array means that standard input is left alone. Rows with a script also need "run -"
    // among their arguments, which the list named run below provides.
    QTest::addColumn<QByteArray>("script");     // on standard input, for run -
    QTest::addColumn<QStringList>("peer");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // parts of standard output
    QTest::addColumn<QString>("err");     // a part of standard error

    const auto words = [](const char *text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '));
    };
    // Turns the literals into a list with one entry per text, each an action of the far end or a
    // part of the expected output. Entries may contain blanks, so words cannot be used for them.
    const auto lines = [](std::initializer_list<const char *> texts) {
        QStringList list;
        for (const char *text : texts)
            list.append(QString::fromUtf8(text));
        return list;
    };
    const QStringList run{QStringLiteral("run"), QStringLiteral("-")};

    // The settle time is set to 100 ms to keep the row short. A set without an acknowledgement
    // passes with exit code 0.
    QTest::newRow("no acknowledgement at all")
        << words("--settle 100ms on 0003") << QByteArray() << lines({"read E8FF0003820301"}) << 0
        << lines({"sent, no answer\n"}) << QString();
    // JSON tells this case apart by its own result, "sent", so a reader need not compare the text
    // of the value.
    QTest::newRow("no acknowledgement, as JSON")
        << words("--settle 100ms --json all-off") << QByteArray() << lines({"read E8FFFFFF820300"})
        << 0 << lines({"\"result\":\"sent\"", "\"value\":\"sent, no answer\""}) << QString();
    // With the option, the same silence is a failure once the timeout is over. The empty list of
    // parts makes the test demand empty standard output.
    QTest::newRow("no acknowledgement when one is required")
        << words("--require-answer --timeout 300ms lightness 0003 7") << QByteArray()
        << lines({"read E8FF0003824D3DB3"}) << 1 << QStringList()
        << QStringLiteral("mesh-cli: lightness 0003 7: no answer within 300 ms\n");
    // In an acknowledgement E8 FF 82 03 the last byte decides: 01 as here means that no node was
    // reached, while the rows that write 00 expect "done".
    QTest::newRow("a failure acknowledgement")
        << words("on 0003") << QByteArray() << lines({"read E8FF0003820301", "write E8FF820301"})
        << 1 << lines({"no node reached\n"})
        << QStringLiteral("the module answered: No node reached");
    // A status of another node and loose bytes arrive within the settle time. Neither acknowledges
    // the set, so neither may turn the result into a success report or a failure.
    QTest::newRow("other nodes and stray bytes while a set settles")
        << words("--settle 150ms off 0003") << QByteArray()
        << lines({"read E8FF0003820300", "write 0004824E8011", "pause 5", "write 41420D0A"}) << 0
        << lines({"sent, no answer\n"}) << QString();
    // A key comes back as bare bytes, so nothing marks its beginning. If the eight bytes that lay
    // in the line before the start were kept, they would be taken as the first half of the key;
    // the tool has to drop them before it sends its request.
    QTest::newRow("bytes from before the run are no part of a key")
        << words("net-key") << QByteArray()
        << lines(
               {"before C5C0C30004820400", "read E9FFAA", "write 7D2E41C809B35AF6128ED4673BA0C519"})
        << 0 << lines({"7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19\n"}) << QString();
    // No piece is a message by itself. Put together they are 00 03 82 4E B3 3D, lightness 0xB33D,
    // which is level 7.
    QTest::newRow("a brightness in three pieces 5 ms apart")
        << words("lightness 0003") << QByteArray()
        << lines({"read E8FF0003824B", "write 0003", "pause 5", "write 824E", "pause 5",
                  "write B33D"})
        << 0 << lines({"7\n"}) << QString();
    // The first two pieces already look like a complete list with the group C000 alone. The tool
    // has to give the line a moment before it takes the list as finished, or C001 would be lost.
    QTest::newRow("a subscription list in three pieces 5 ms apart")
        << words("subscriptions 0003") << QByteArray()
        << lines({"read E8FF0003802900030010", "write 0003802A", "pause 5", "write 00C000",
                  "pause 5", "write C001"})
        << 0 << lines({"C000 C001\n"}) << QString();
    // The first status must be passed over without ending the wait, so that the one from 0003
    // still counts. 0xB33D is level 7.
    QTest::newRow("another node's status before the one asked")
        << words("lightness 0003") << QByteArray()
        << lines({"read E8FF0003824B", "write 0004824E8011", "pause 5", "write 0003824EB33D"}) << 0
        << lines({"7\n"}) << QString();
    // The acknowledgement names no node and would fit both steps. It arrives while step 2 settles
    // but is put down to step 1, which was still owed one, so step 2 is not failed by it. -v is
    // needed because the assignment is visible only in the exchange on standard error.
    QTest::newRow("a late acknowledgement during the next step of the same command")
        << QStringList{QStringLiteral("-v"), QStringLiteral("--settle"), QStringLiteral("100ms")} +
               run
        << QByteArray("on 0003\non 0003\n")
        << lines({"read E8FF0003820301", "read E8FF0003820301", "write E8FF820301"}) << 0
        << lines({"ok 1 - line 1: on 0003 => sent, no answer\n",
                  "ok 2 - line 2: on 0003 => sent, no answer\n"})
        << QStringLiteral("<- E8 FF 82 03 01 | No node reached: Generic OnOff Set "
                          "Unacknowledged (late answer to step 1)\n");
    // The "shown" action holds the acknowledgement back until step 1 has been reported as
    // unanswered. It then arrives during the expect, which may use it, because no other command
    // has been sent in between.
    QTest::newRow("a late acknowledgement meets expect")
        << QStringList{QStringLiteral("--settle"), QStringLiteral("100ms")} + run
        << QByteArray("on 0003\nexpect done within 5s\n")
        << lines({"read E8FF0003820301", "shown ok 1 - ", "write E8FF820300"}) << 0
        << lines({"ok 1 - line 1: on 0003 => sent, no answer\n",
                  "ok 2 - line 2: expect done within 5s => done\n"})
        << QString();
    // The same late acknowledgement, but with a second set sent before it. It can no longer be
    // said which command it belongs to in the script's terms, so the expect does not get it and
    // fails after its 300 ms.
    QTest::newRow("a late acknowledgement is not for expect after the next command")
        << QStringList{QStringLiteral("--settle"), QStringLiteral("100ms")} + run
        << QByteArray("on 0003\noff 0004\nexpect done within 300ms\n")
        << lines(
               {"read E8FF0003820301", "read E8FF0004820300", "shown ok 2 - ", "write E8FF820300"})
        << 1
        << lines({"ok 2 - line 2: off 0004 => sent, no answer\n",
                  "not ok 3 - line 3: expect done within 300ms\n"})
        << QString();
    // While steps only wait, the newest items stay there for expect, the oldest are dropped.
    QTest::newRow("expect sees the newest items")
        << QStringList{QStringLiteral("--keep-going")} + run
        << QByteArray("rf-power\nwait 300ms\nexpect hex 01 2C 82 4E 00 00 within 10ms\n"
                      "expect hex 00 01 82 4E 00 00 within 10ms\n")
        << lines({"read AA0401", "write AA0400", "statuses 300"}) << 1
        << lines({"ok 3 - line 3: expect hex 01 2C 82 4E 00 00 within 10ms",
                  "not ok 4 - line 4: expect hex 00 01 82 4E 00 00 within 10ms"})
        << QString();
}

// Plays the far end action by action while the tool runs, then checks its result. Actions run
// strictly in order: a "read" holds up the following "write" until the tool has sent its frame,
// which fixes the order of request and answer without depending on timing.
void CliSimTest::hand_driven_peer()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, peer);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);

    PtyPair pty;
    QVERIFY(pty.is_open());
    // A separate pass before the tool starts, for bytes that must already be in the line when it
    // opens the port. The 7 is the length of "before " with its blank; the main loop then skips
    // these actions.
    for (const QString &action : peer) {
        if (action.startsWith(QLatin1String("before ")))
            QVERIFY(pty.write(hex_bytes(action.mid(7).toLatin1())));
    }
    QProcess cli;
    cli.start(QStringLiteral(MESH_CLI_PATH),
              QStringList{QStringLiteral("--port"), pty.slave_path()} + arguments);
    // The process has to be running before its standard input is written and closed.
    QVERIFY(cli.waitForStarted(kRunTimeoutMs));
    // Tests for null and not for empty, so that a row could also give an empty script. Closing the
    // channel marks the end of the script; the tool parses the whole of it before the first step
    // and would otherwise go on waiting for more.
    if (!script.isNull()) {
        cli.write(script);
        cli.closeWriteChannel();
    }
    // Collects what the "shown" actions read from the process, across all of them, as output once
    // read is not delivered again.
    QByteArray shown;
    for (const QString &action : peer) {
        const QString verb = action.section(QLatin1Char(' '), 0, 0);
        // Everything after the first blank, further blanks included: "shown ok 1 - " gives "ok 1 -
        // " with its final blank.
        const QString operand = action.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("before")) {
            continue;
        } else if (verb == QLatin1String("shown")) {
            // Looks through all output so far, so text that appeared during an earlier action is
            // found at once.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    shown += cli.readAllStandardOutput();
                    return shown.contains(operand.toUtf8());
                },
                kRunTimeoutMs));
        } else if (verb == QLatin1String("read")) {
            const QByteArray expected = hex_bytes(operand.toLatin1());
            // More bytes than expected also fail the comparison, so a tool that sent two frames at
            // once, or one frame twice, would be noticed here.
            QCOMPARE(pty.read_at_least(expected.size(), 10000), expected);
        } else if (verb == QLatin1String("write")) {
            QVERIFY(pty.write(hex_bytes(operand.toLatin1())));
        } else if (verb == QLatin1String("pause")) {
            // qWait keeps the event loop running, so the output of the process is still received
            // during a pause.
            QTest::qWait(operand.toInt());
        } else {
            QByteArray statuses;
            // Each status is six bytes: address, opcode 82 4E and a level of zero. For "statuses
            // 300" the first is 00 01 82 4E 00 00 and the last 01 2C 82 4E 00 00, as 300 is
            // 0x012C; these are the two that the script of that row looks for.
            for (int node = 1; node <= operand.toInt(); ++node)
                statuses += protocol::node_message(quint16(node),
                                                   protocol::mesh_opcode::kLightLightnessStatus,
                                                   QByteArray(2, '\0'));
            // One write for all of them, so that they reach the tool as a burst that fills its
            // store of items while a step is waiting.
            QVERIFY(pty.write(statuses));
        }
    }
    CliRun run = finish(cli);
    // Puts the part already read back in front, which restores the full output in its original
    // order.
    run.out.prepend(QString::fromUtf8(shown));
    QVERIFY2(run.exit_code == exitCode, qPrintable(run.out + run.err));
    for (const QString &part : out)
        QVERIFY2(run.out.contains(part), qPrintable(run.out));
    // With no parts listed the loop above checks nothing, so an empty list is given its own
    // meaning: the tool must print nothing.
    if (out.isEmpty())
        QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

// The exchanges with the module are the same in both rows; what differs is whether the profile
// holds the keys or zeros.
void CliSimTest::probe_records_every_exchange_data()
{
    QTest::addColumn<bool>("showKeys");
    QTest::newRow("keys zeroed") << false;
    QTest::newRow("keys shown") << true;
}

// Compares the profile with the simulator's log: one exchange per frame, in the same order. It
// also checks that the module is left as it was, that other users cannot read the file, and that
// no key gets into it unless asked for.
void CliSimTest::probe_records_every_exchange()
{
    QFETCH(bool, showKeys);
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("module.json"));
    // A file already there, readable by all, is replaced whole.
    QFile old(path);
    // The old file is made readable by others on purpose. If the tool only overwrote the contents,
    // that permission would stay and the check on the new file would fail.
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(old.setPermissions(old.permissions() | QFileDevice::ReadOther));

    QStringList arguments{QStringLiteral("--port"),
                          sim.device_path(),
                          QStringLiteral("--timeout"),
                          QStringLiteral("1s"),
                          QStringLiteral("probe"),
                          QStringLiteral("--out"),
                          path};
    if (showKeys)
        arguments.append(QStringLiteral("--show-keys"));
    const CliRun run = run_cli(arguments);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));

    // The two keys the simulator starts with, spelled as the log and the profile write them.
    const QString net_key = QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
    const QString app_key = QStringLiteral("A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9");
    // As long as a key, so that a profile with hidden keys keeps the length of every frame.
    const QString zeros = QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // What the module received: the reads, then each set with the value just read.
    const QStringList frames{
        QStringLiteral("AA 01 02"),
        QStringLiteral("AA 05 01"),
        QStringLiteral("AA 04 01"),
        QStringLiteral("AA 09 01"),
        QStringLiteral("AA 08 01"),
        QStringLiteral("E9 FF AA"),
        QStringLiteral("E9 FF AB"),
        QStringLiteral("E8 FF FF FF 82 4B"),
        QStringLiteral("E8 FF 00 02 82 4B"),
        QStringLiteral("E8 FF 00 02 80 29 00 02 00 10"),
        QStringLiteral("AA 03 00"),
        QStringLiteral("E9 FF 09 ") + net_key,
        QStringLiteral("E9 FF 0B ") + app_key,
        QStringLiteral("E8 FF 00 02 82 4D 00 00"),
        QStringLiteral("AA 07 11 52 00"),
    };
    // Ten reads come first and five sets after them, because a set can be sent without changing
    // anything only once its value is known: the power answer AA 04 00 leads to AA 03 00, and the
    // keys read at positions 5 and 6 are written back at 11 and 12.
    QCOMPARE(frames_before_mark(sim), frames);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // No access of any kind for the group or for others, whatever the old file allowed: the
    // profile can contain keys.
    QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
    QVERIFY(file.permissions() & QFileDevice::ReadOwner);
    QJsonParseError error;
    const QJsonObject profile = QJsonDocument::fromJson(file.readAll(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(profile.value(QStringLiteral("format")).toString(),
             QStringLiteral("mesh-module-profile"));
    QCOMPARE(profile.value(QStringLiteral("version")).toInt(), 1);
    QCOMPARE(profile.value(QStringLiteral("port")).toString(), sim.device_path());
    QCOMPARE(profile.value(QStringLiteral("baud_rate")).toInt(), 115200);
    // The exact time cannot be known, so it is enough that the text parses as an ISO date.
    QVERIFY(QDateTime::fromString(profile.value(QStringLiteral("recorded")).toString(), Qt::ISODate)
                .isValid());

    const QJsonArray exchanges = profile.value(QStringLiteral("exchanges")).toArray();
    // Equal lengths let the loop use one index for the frame and its exchange. The positions
    // tested by number in the loop follow the order of the frames list and must be adjusted when
    // that list changes.
    QCOMPARE(exchanges.size(), frames.size());
    QStringList hidden;
    for (int i = 0; i < exchanges.size(); ++i) {
        const QJsonObject exchange = exchanges.at(i).toObject();
        const QString where = QStringLiteral("exchange %1").arg(i);
        QString sent = frames.at(i);
        // 11 and 12 are the key sets. The first nine characters, "E9 FF 09 " or "E9 FF 0B ", stay,
        // and zeros take the place of the key.
        if (!showKeys && i >= 11 && i <= 12)
            sent = sent.left(9) + zeros;
        QCOMPARE(exchange.value(QStringLiteral("sent")).toString(), sent);
        QVERIFY2(!exchange.value(QStringLiteral("command")).toString().isEmpty(),
                 qPrintable(where));
        // The simulator answers every one of them; the times count from the write.
        const QJsonArray pieces = exchange.value(QStringLiteral("pieces")).toArray();
        // Pieces are the parts in which an answer came in. How many there are depends on timing,
        // so their number is not fixed; it must not be zero.
        QVERIFY2(!pieces.isEmpty(), qPrintable(where));
        QString bytes;
        for (const QJsonValue &piece : pieces) {
            QVERIFY2(piece.toObject().value(QStringLiteral("at_ms")).toDouble() >= 0,
                     qPrintable(where));
            // The pieces are joined in order, each followed by a blank; trimmed removes the last
            // one before a comparison.
            bytes += piece.toObject().value(QStringLiteral("bytes")).toString() + QLatin1Char(' ');
        }
        if (i == 5)
            QCOMPARE(bytes.trimmed(), showKeys ? net_key : zeros);
        if (i == 6)
            QCOMPARE(bytes.trimmed(), showKeys ? app_key : zeros);
        if (i == 2)
            QCOMPARE(bytes.trimmed(), QStringLiteral("AA 04 00"));
        // The field is present only where something was replaced, and names the key, so a reader
        // can tell hidden bytes from a key that really is zero.
        if (exchange.contains(QStringLiteral("hidden")))
            hidden.append(exchange.value(QStringLiteral("hidden")).toString());
        // No key in the clear anywhere when they are hidden, the words included.
        if (!showKeys) {
            // Searches the whole exchange as text, so a key would also be found in a field that
            // the checks above do not look at, such as the command.
            const QString text =
                QString::fromUtf8(QJsonDocument(exchange).toJson(QJsonDocument::Compact));
            QVERIFY2(!text.contains(net_key) && !text.contains(app_key), qPrintable(text));
        }
    }
    // Each key is hidden twice, in the answer to its read and in the set that writes it back,
    // reads first.
    QCOMPARE(hidden,
             showKeys
                 ? QStringList()
                 : (QStringList{QStringLiteral("network key"), QStringLiteral("application key"),
                                QStringLiteral("network key"), QStringLiteral("application key")}));

    // The table: a heading and one line per exchange, no key in it.
    const QStringList table = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(table.size(), frames.size() + 1);
    // Row 0 is the heading, so row 12 is the exchange at position 11. The table prints KEY in
    // place of the bytes, even when --show-keys is given.
    QVERIFY2(table.at(12).startsWith(QStringLiteral("net-key set KEY ")), qPrintable(run.out));
    QVERIFY(table.at(1).endsWith(QStringLiteral(" yes")));
    QVERIFY(!run.out.contains(net_key));
}

// Records one simulator and replays it with another. The recorded one is set up to differ from the
// defaults, so that the answers show whether the profile is in use.
void CliSimTest::probe_replayed_by_the_simulator()
{
    // A module that acknowledges nothing and cuts its answers, recorded; the simulator started
    // with that profile then answers as the module did, where its own defaults would differ.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quiet.json"));
    {
        // This simulator lives in its own block: it ends before the replaying one is started, and
        // the profile is all that is carried over. The fixed seed is there to make the splitting
        // repeatable.
        SimProcess module(sim_arguments({QStringLiteral("--acks"), QStringLiteral("none"),
                                         QStringLiteral("--split-answers"),
                                         QStringLiteral("--seed"), QStringLiteral("3")}));
        const CliRun probe =
            run_cli({QStringLiteral("--port"), module.device_path(), QStringLiteral("--timeout"),
                     QStringLiteral("1s"), QStringLiteral("probe"), QStringLiteral("--out"), path});
        QVERIFY2(probe.exit_code == 0, qPrintable(probe.err));
    }
    SimProcess replay(sim_arguments({QStringLiteral("--profile"), path}));
    QVERIFY(!replay.device_path().isEmpty());
    // A short settle time, as three of the runs below wait it out in full.
    const QStringList port{QStringLiteral("--port"), replay.device_path(),
                           QStringLiteral("--settle"), QStringLiteral("200ms")};
    // The set recorded without an acknowledgement gets none; as the module acknowledged none of
    // its sets, the sets not recorded get none either, as from --acks none.
    CliRun run = run_cli(port + QStringList{QStringLiteral("rf-power"), QStringLiteral("set"),
                                            QStringLiteral("8dbm")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("sent, no answer\n"));
    // The probe wrote back the power it had read, 8dbm, so that set is in the profile and 4dbm is
    // not. Both must be met with silence, one because it was recorded so, the other by the rule
    // derived from the recorded sets.
    run = run_cli(port + QStringList{QStringLiteral("rf-power"), QStringLiteral("set"),
                                     QStringLiteral("4dbm")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("sent, no answer\n"));
    run = run_cli(port + QStringList{QStringLiteral("on"), QStringLiteral("0003")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("sent, no answer\n"));
    // Reads recorded in pieces come in pieces and are read whole; a hidden key comes back as the
    // simulator's own.
    run = run_cli(port + QStringList{QStringLiteral("mac")});
    // The address is the same one the simulator has by default, so this value alone does not prove
    // a replay; the log line at the end of the test does.
    QCOMPARE(run.out, QStringLiteral("C0:4D:45:53:48:01\n"));
    run = run_cli(port + QStringList{QStringLiteral("net-key")});
    QCOMPARE(run.out, QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19\n"));
    run = run_cli(port + QStringList{QStringLiteral("subscriptions"), QStringLiteral("0002")});
    QCOMPARE(run.out, QStringLiteral("none\n"));
    QVERIFY(replay.wait_for_log(QStringLiteral("answered as recorded (mac)")));
}

// The far end is a pseudo-terminal on which the test never writes. The short timeout keeps the run
// brief, since each of the eight reads has to wait for an answer that does not come.
void CliSimTest::probe_of_a_silent_line()
{
    // Nothing answers (the wrong port, the wrong speed): the reads are recorded without pieces,
    // no set is sent, and the probe says so.
    PtyPair pty;
    QVERIFY(pty.is_open());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("silent.json"));
    const CliRun run =
        run_cli({QStringLiteral("--port"), pty.slave_path(), QStringLiteral("--timeout"),
                 QStringLiteral("100ms"), QStringLiteral("probe"), QStringLiteral("--out"), path});
    // The profile is written all the same and is read below: the silence is itself a record of
    // what was tried.
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.err, QStringLiteral("mesh-cli: probe: nothing came back from %1; check the port "
                                     "and --baud\n")
                          .arg(pty.slave_path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray exchanges = QJsonDocument::fromJson(file.readAll())
                                     .object()
                                     .value(QStringLiteral("exchanges"))
                                     .toArray();
    QStringList sent;
    for (const QJsonValue &exchange : exchanges) {
        sent.append(exchange.toObject().value(QStringLiteral("sent")).toString());
        QCOMPARE(exchange.toObject().value(QStringLiteral("pieces")).toArray().size(), 0);
    }
    // Eight frames and not the fifteen of a full probe. The two reads that address one node need
    // an address from the node list, and the five sets need values read before, so none of these
    // is sent.
    QCOMPARE(sent, (QStringList{QStringLiteral("AA 01 02"), QStringLiteral("AA 05 01"),
                                QStringLiteral("AA 04 01"), QStringLiteral("AA 09 01"),
                                QStringLiteral("AA 08 01"), QStringLiteral("E9 FF AA"),
                                QStringLiteral("E9 FF AB"), QStringLiteral("E8 FF FF FF 82 4B")}));
    // The table is printed for a silent line too, down to its last row, the node list.
    QVERIFY(run.out.contains(QStringLiteral("\nnodes ")));
}

// Decoding needs no port. Each row gives the arguments, the exit code and the whole output, in
// which "->" stands for the direction to the module and "<-" for the answer.
void CliSimTest::decode_offline_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    const auto row = [](const char *tag, const char *arguments, int exit_code, const char *out) {
        QTest::newRow(tag) << QString::fromLatin1(arguments).split(QLatin1Char(' ')) << exit_code
                           << QString::fromUtf8(out);
    };
    row("command", "decode E8 FF 00 03 82 03 01", 0,
        "-> E8 FF 00 03 82 03 01 | Generic OnOff Set Unacknowledged to 0x0003: on\n");
    // Two frames in one word without a separator: the decoder finds where the first ends and
    // starts a new line for the second.
    row("two commands in one word", "decode AA0401E9FFAB", 0,
        "-> AA 04 01 | Transmit power read\n-> E9 FF AB | Application key read\n");
    // No direction is given. The bytes form no command, so they are read as an answer and marked
    // "<-".
    row("answers recognised", "decode 00 03 82 4E B3 3D", 0,
        "<- 00 03 82 4E B3 3D | Light Lightness Status from 0x0003: 0xB33D\n");
    // AA 04 01 means two things: sent to the module it reads the power, sent by it the power is 4
    // dBm. Without the option it is taken as the command, as in the row with two commands.
    row("answer by option", "decode --from-module AA 04 01", 0,
        "<- AA 04 01 | Transmit power answer: 4 dBm\n");
    // Sixteen bare bytes could be either key, or anything else, so the option has to say which.
    // The key is shown in full here, since the user typed it in.
    row("key answer", "decode --key network 7D2E41C809B35AF6128ED4673BA0C519", 0,
        "<- 7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19 | Network key answer: 7D 2E 41 C8 09 "
        "B3 5A F6 12 8E D4 67 3B A0 C5 19\n");
    // The byte that starts no frame gets a line of its own and decoding goes on after it. The exit
    // code is 1 because something could not be read, although the frame behind it was.
    row("garbage", "decode --to-module 12 AA 04 01", 1,
        "-> 12 | Unknown bytes: 12 (not the start of a frame)\n-> AA 04 01 | Transmit power "
        "read\n");
    // Input that is not in hex pairs is a usage error, 2, and nothing is decoded, not even the
    // valid first word.
    row("not hex", "decode AA 4", 2, "");
}

void CliSimTest::decode_offline()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    // No simulator and no --port: the command has to work on a machine without a module.
    const CliRun run = run_cli(arguments);
    QCOMPARE(run.exit_code, exitCode);
    QCOMPARE(run.out, out);
}

// The texts compared are ones that users and scripts rely on: the meaning of exit code 2, the form
// of a command, and an example frame that has to agree with the subscribe row in
// every_command_data.
void CliSimTest::help_and_version()
{
    CliRun run = run_cli({QStringLiteral("--help")});
    QCOMPARE(run.exit_code, 0);
    QVERIFY(
        run.out.contains(QStringLiteral("  2  usage, field or script error: nothing was sent\n")));
    QVERIFY(run.out.contains(QStringLiteral("  subscribe NODE GROUP ")));

    run = run_cli({QStringLiteral("help"), QStringLiteral("subscribe")});
    QCOMPARE(run.exit_code, 0);
    QVERIFY(run.out.contains(QStringLiteral(
        "    Sends:   E8 FF 00 03 80 1B 00 03 C0 00 00 10 (Config Model "
        "Subscription Add to 0x0003: element 0x0003, group 0xC000, model 0x1000)\n")));
    // Two ways to ask for the same page; comparing the outputs with each other spares this test a
    // copy of the text.
    QCOMPARE(run_cli({QStringLiteral("scan"), QStringLiteral("--help")}).out,
             run_cli({QStringLiteral("help"), QStringLiteral("scan")}).out);

    run = run_cli({QStringLiteral("help"), QStringLiteral("blink")});
    // Help for an unknown command is an error and not the general help page, so a mistyped name is
    // noticed.
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());

    run = run_cli({QStringLiteral("--version")});
    QCOMPARE(run.exit_code, 0);
    // The version is a macro set by the build, so this line need not be touched when the version
    // changes.
    QCOMPARE(run.out, QStringLiteral("mesh-cli %1\n").arg(QStringLiteral(MESH_CONSOLE_VERSION)));

    run = run_cli({});
    // Calling the tool without arguments is a usage error, with a pointer to the help on standard
    // error.
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.err, QStringLiteral("mesh-cli: no command given\nTry 'mesh-cli --help'.\n"));
}

// The tool should start on machines without a desktop, so neither it nor a library it uses may
// depend on the GUI parts of Qt. ldd lists indirect dependencies as well, so one that comes in
// through another library is found too.
void CliSimTest::no_widget_libraries()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(MESH_CLI_PATH)});
    // ldd is a tool of the system and not part of the build, so its absence skips the test and
    // does not fail it.
    if (!ldd.waitForStarted(5000))
        QSKIP("ldd is not available");
    QVERIFY(ldd.waitForFinished(kRunTimeoutMs));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // The libraries of the Qt built with: libQt5Core, or libQt6Core.
    const auto qt_library = [](const char *module) {
        // Builds the start of the file name, for example libQt5Core with major version 5. The
        // ending is left open, as it contains the full version.
        return QStringLiteral("libQt%1%2").arg(QT_VERSION_MAJOR).arg(QLatin1String(module));
    };
    // The two libraries that must be there prove that the output is a real list. Without them, an
    // empty output would satisfy the two checks that follow.
    QVERIFY2(libraries.contains(qt_library("Core")), qPrintable(libraries));
    QVERIFY2(libraries.contains(qt_library("SerialPort")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(qt_library("Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(qt_library("Widgets")), qPrintable(libraries));
}

// The guiless main creates a QCoreApplication, so the test runs without a display and still has
// the event loop that QProcess and the waiting functions need. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliSimTest)
#include "tst_cli_sim.moc"
