// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli as used day to day, as a real process on real pseudo-terminals: the monitor, bytes left
// in the port by an earlier run, a port another program holds, for loops with their rounds in TAP
// and JUnit, decode from standard input and from a session log, what a failed expect got, a
// script check that reports every error at once, and unknown options wherever they stand.

#include "cli_process.h"
#include "hex.h"
#include "pty_pair.h"
#include "sim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// Starts mesh-cli monitor -v on the device and waits until it listens (it says so on standard
// error, after the bytes it discarded); gives what it wrote there.
QString start_monitor(QProcess &cli, const QStringList &arguments, const QString &device)
{
    cli.start(QStringLiteral(MESH_CLI_PATH),
              QStringList{QStringLiteral("monitor"), QStringLiteral("-v"), QStringLiteral("--port"),
                          device} +
                  arguments);
    // Each read empties the process's buffer and the text may come in pieces, so the pieces are
    // collected and the whole is searched. Callers write to the line only after this returns,
    // because bytes that arrive before the monitor listens may be discarded as old ones.
    QString err;
    const bool listening = cli.waitForStarted(kRunTimeoutMs) &&
                           QTest::qWaitFor(
                               [&] {
                                   err += QString::fromUtf8(cli.readAllStandardError());
                                   return err.contains(QStringLiteral("Ctrl-C ends"));
                               },
                               kRunTimeoutMs);
    // An empty string means that the monitor did not start or did not report in time; a listening
    // monitor has written at least its own line.
    return listening ? err : QString();
}

QStringList lines_of(const QString &text)
{
    // The newline that ends the last line would otherwise add an empty entry and upset comparisons
    // of line counts.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Gives the name of each testcase element in document order. A missing or malformed report comes
// back as a list with one entry that tells the trouble, so the caller's comparison fails and shows
// it.
QStringList junit_case_names(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("no report")};
    QStringList names;
    QXmlStreamReader xml(&file);
    // A parse error also makes atEnd() true, so a broken report ends the loop and is told apart by
    // hasError() afterwards.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("testcase"))
            names.append(xml.attributes().value(QStringLiteral("name")).toString());
    }
    return xml.hasError() ? QStringList{xml.errorString()} : names;
}

} // namespace

// The class keeps no state between tests: each makes its own pseudo-terminal, simulator process or
// temporary directory where it needs one, so the tests can run alone or in any order.
class CliEverydayTest : public QObject
{
    Q_OBJECT

private slots:
    void monitor_prints_every_frame_until_stopped_data();
    void monitor_prints_every_frame_until_stopped();
    void monitor_of_a_port_that_goes();
    void stale_bytes_are_discarded_data();
    void stale_bytes_are_discarded();
    void port_held_by_another_program_data();
    void port_held_by_another_program();
    void for_loops_with_rounds();
    void decode_from_standard_input_and_logs_data();
    void decode_from_standard_input_and_logs();
    void failed_expect_says_what_arrived_data();
    void failed_expect_says_what_arrived();
    void script_check_reports_every_error();
    void group_example_from_any_start_data();
    void group_example_from_any_start();
    void unknown_options_are_usage_errors_data();
    void unknown_options_are_usage_errors();
};

// Both signals have to end the monitor in the orderly way, with exit code 0; pairing each with
// another output form covers both forms in two runs.
void CliEverydayTest::monitor_prints_every_frame_until_stopped_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("signal_number");
    QTest::newRow("text, Ctrl-C") << false << int(SIGINT);
    QTest::newRow("JSON, SIGTERM") << true << int(SIGTERM);
}

void CliEverydayTest::monitor_prints_every_frame_until_stopped()
{
    QFETCH(bool, json);
    QFETCH(int, signal_number);
    PtyPair pty;
    QVERIFY(pty.is_open());
    // An answer of an earlier exchange, waiting before the monitor starts: not shown.
    QVERIFY(pty.write(hex_bytes("AA 04 01")));
    QProcess cli;
    const QString start_err = start_monitor(
        cli, json ? QStringList{QStringLiteral("--json")} : QStringList(), pty.slave_path());
    // Comparing the whole text also fixes the order: the discarded bytes are reported before the
    // line that says the monitor listens.
    QCOMPARE(start_err, QStringLiteral("discarded 3 bytes that were waiting in the port:\n"
                                       "<- AA 04 01 | Transmit power answer: 4 dBm (discarded)\n"
                                       "monitoring %1 at 115200 bit/s; Ctrl-C ends\n")
                            .arg(pty.slave_path()));
    QVERIFY(pty.write(hex_bytes("AA 04 00")));
    // An answer cut in two by the line is one frame; a frame that never completes is shown as
    // its bytes once the line has been quiet.
    QVERIFY(pty.write(hex_bytes("00 03 82")));
    // A pause of 10 ms must not split the frame, whereas the 200 ms that follow the second half
    // are quiet enough for the lone 12 to count as a piece of its own.
    QTest::qWait(10);
    QVERIFY(pty.write(hex_bytes("4E B3 3D")));
    QTest::qWait(200);
    QVERIFY(pty.write(hex_bytes("12")));
    // The stop comes once the last item is out: a byte of no frame is given up after the quiet
    // that ends its piece.
    QByteArray out;
    // Waiting for three newlines before the signal keeps the stop from racing the last item.
    // qWaitFor runs the event loop meanwhile, which lets QProcess take in the output.
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += cli.readAllStandardOutput();
            return out.count('\n') >= 3;
        },
        kRunTimeoutMs));
    ::kill(pid_t(cli.processId()), signal_number);
    // What the wait above has read is no longer in the process's buffer, so the lines are made up
    // of both parts: out first, then whatever finish() still collected.
    const CliRun run = finish(cli);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.err, QString());
    const QStringList lines = lines_of(QString::fromUtf8(out) + run.out);
    QCOMPARE(lines.size(), 3);
    const QStringList expected_hex{QStringLiteral("AA 04 00"), QStringLiteral("00 03 82 4E B3 3D"),
                                   QStringLiteral("12")};
    // In the second frame 00 03 is the sender's address, 82 4E the opcode of a Light Lightness
    // Status and B3 3D the level, shown as 0xB33D.
    const QStringList expected_decoded{QStringLiteral("Transmit power answer: 8 dBm"),
                                       QStringLiteral("Light Lightness Status from 0x0003: 0xB33D"),
                                       QStringLiteral("Unknown bytes: 12 (incomplete frame)")};
    static const QRegularExpression time_form(
        QStringLiteral("\\A\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\z"));
    // A text line starts with a time such as 18:15:05.878, which is 12 characters long; mid(12) is
    // therefore the rest from the blank before the arrow, and left(12) is the time alone, checked
    // for its form only.
    for (int i = 0; i < lines.size(); ++i) {
        if (!json) {
            QCOMPARE(lines.at(i).mid(12),
                     QStringLiteral(" <- %1 | %2").arg(expected_hex.at(i), expected_decoded.at(i)));
            QVERIFY2(time_form.match(lines.at(i).left(12)).hasMatch(), qPrintable(lines.at(i)));
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(lines.at(i).toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("hex")).toString(), expected_hex.at(i));
        QCOMPARE(object.value(QStringLiteral("decoded")).toString(), expected_decoded.at(i));
        // The JSON time carries a date, so it can be set against the clock; the minute of
        // tolerance leaves room for a slow machine.
        const QDateTime at = QDateTime::fromString(object.value(QStringLiteral("time")).toString(),
                                                   Qt::ISODateWithMs);
        QVERIFY2(at.isValid() && qAbs(at.secsTo(QDateTime::currentDateTime())) < 60,
                 qPrintable(lines.at(i)));
    }
    // The value field has the short form 8dbm, while the decoded text of the same frame says 8
    // dBm.
    if (json) {
        const QJsonObject first = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        QCOMPARE(first.value(QStringLiteral("value")).toString(), QStringLiteral("8dbm"));
    }
    // The monitor only listens.
    QCOMPARE(pty.read_for(50), QByteArray());
}

void CliEverydayTest::monitor_of_a_port_that_goes()
{
    PtyPair pty;
    QProcess cli;
    QVERIFY(!start_monitor(cli, {}, pty.slave_path()).isEmpty());
    QVERIFY(pty.write(hex_bytes("AA 04 00")));
    // Output for the first frame proves that the monitor was reading, so the hang-up hits a
    // running monitor and not one that is still opening the port.
    QVERIFY(QTest::qWaitFor([&] { return cli.bytesAvailable() > 0; }, kRunTimeoutMs));
    pty.hang_up();
    const CliRun run = finish(cli);
    // Losing the port gives the same exit code 3 as a port that cannot be opened because another
    // program holds it.
    QCOMPARE(run.exit_code, 3);
    QVERIFY2(run.err.contains(QStringLiteral("is gone")), qPrintable(run.err));
}

void CliEverydayTest::stale_bytes_are_discarded_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("discarded"); // on standard error; empty: nothing there

    // The key is 16 bytes long and is answered without any header. With the 3 old bytes still in
    // the port, a read of 16 would return those and the first 13 bytes of the key.
    const QByteArray key = hex_bytes("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
    // Before each run the port holds a 4 dBm answer that an earlier run never read.
    QTest::newRow("read") << QStringList{QStringLiteral("rf-power")} << hex_bytes("AA 04 01")
                          << hex_bytes("AA 04 00") << QStringLiteral("8dbm") << QString();
    QTest::newRow("read, -v") << QStringList{QStringLiteral("-v"), QStringLiteral("rf-power")}
                              << hex_bytes("AA 04 01") << hex_bytes("AA 04 00")
                              << QStringLiteral("8dbm")
                              << QStringLiteral(
                                     "discarded 3 bytes that were waiting in the port:\n"
                                     "<- AA 04 01 | Transmit power answer: 4 dBm (discarded)\n");
    // A bare key would have taken the old bytes for its first ones.
    QTest::newRow("key read") << QStringList{QStringLiteral("--show-keys"),
                                             QStringLiteral("net-key")}
                              << hex_bytes("E9 FF AA") << key
                              << QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19")
                              << QString();
}

void CliEverydayTest::stale_bytes_are_discarded()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, value);
    QFETCH(QString, discarded);
    PtyPair pty;
    // The old answer has to be in the port before mesh-cli starts; written later it could be taken
    // for the answer to the request.
    QVERIFY(pty.write(hex_bytes("AA 04 01")));
    QProcess cli;
    cli.start(QStringLiteral(MESH_CLI_PATH),
              QStringList{QStringLiteral("--port"), pty.slave_path()} + arguments);
    QVERIFY(cli.waitForStarted(kRunTimeoutMs));
    // The answer is sent only once the whole request has arrived. By then the old bytes have been
    // dealt with, so the new ones cannot be discarded along with them.
    QCOMPARE(pty.read_at_least(request.size(), kRunTimeoutMs), request);
    QVERIFY(pty.write(answer));
    const CliRun run = finish(cli);
    QCOMPARE(run.exit_code, 0);
    // In the rf-power rows the old bytes mean 4 dBm and the answer 8 dBm, so 8dbm here shows that
    // the right three bytes were used.
    QCOMPARE(run.out, value + QLatin1Char('\n'));
    // Without -v the discarding stays unmentioned. With -v the report has to come first, but
    // further lines may follow it, hence startsWith and not a full comparison.
    if (discarded.isEmpty())
        QVERIFY2(!run.err.contains(QStringLiteral("discarded")), qPrintable(run.err));
    else
        QVERIFY2(run.err.startsWith(discarded), qPrintable(run.err));
}

// A single command, a script and the monitor must each give the same error when the port is taken.
void CliEverydayTest::port_held_by_another_program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("command") << QStringList{QStringLiteral("rf-power")};
    QTest::newRow("script") << QStringList{QStringLiteral("run"), QStringLiteral("-")};
    QTest::newRow("monitor") << QStringList{QStringLiteral("monitor")};
}

void CliEverydayTest::port_held_by_another_program()
{
    QFETCH(QStringList, arguments);
    PtyPair pty;
    // This test is the other program: it holds the port as any Qt program does, with its lock.
    QSerialPort other;
    other.setPortName(pty.slave_path());
    QVERIFY(other.open(QIODevice::ReadWrite));
    // The input is there for "run -", which reads its script from standard input; the other rows
    // are given it too, which keeps the call the same for all.
    const CliRun run = run_cli(QStringList{QStringLiteral("--port"), pty.slave_path()} + arguments,
                               QByteArrayLiteral("rf-power\n"));
    QCOMPARE(run.exit_code, 3);
    QCOMPARE(run.out, QString());
    const QString start =
        QStringLiteral("mesh-cli: cannot open %1: in use by another program").arg(pty.slave_path());
    QVERIFY2(run.err.startsWith(start), qPrintable(run.err));
    // The user must be told that the port is busy, and not be sent looking for missing access
    // rights.
    QVERIFY2(!run.err.contains(QStringLiteral("permission")), qPrintable(run.err));
    // Builds the name of the lock file: for /dev/pts/5 mid(5) leaves pts/5, the slash becomes an
    // underscore, and the result is LCK..pts_5.
    const QString lock_name = QStringLiteral("LCK..") +
                              pty.slave_path().mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    const bool locked_where_looked = QFile::exists(QStringLiteral("/var/lock/") + lock_name) ||
                                     QFile::exists(QStringLiteral("/run/lock/") + lock_name);
    // The holder's pid is expected in the message only if the lock file lies in one of these two
    // directories. It is the pid of this test process, since the test itself has the port open.
    if (locked_where_looked) {
        QVERIFY2(run.err.contains(QStringLiteral("(pid %1, ").arg(::getpid())),
                 qPrintable(run.err));
    }
    // Nothing reached the line.
    QCOMPARE(pty.read_for(50), QByteArray());
}

void CliEverydayTest::for_loops_with_rounds()
{
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    // The nested loops show how rounds are labelled, and 2..0 shows that a range may count down.
    // The loop over nodes takes five steps a round and the repeat one, so 2 * 5 + 2 gives the
    // twelve steps expected below.
    const QString script = write_file(dir, QStringLiteral("loops.mesh"),
                                      QStringLiteral("for node in 0002 0003 {\n"
                                                     "    for level in 2..0 {\n"
                                                     "        lightness $node $level\n"
                                                     "    }\n"
                                                     "    lightness $node\n"
                                                     "    expect 0\n"
                                                     "}\n"
                                                     "repeat 2 {\n"
                                                     "    version\n"
                                                     "}\n"));
    const QString junit = dir.filePath(QStringLiteral("loops.xml"));
    const CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
                                QStringLiteral("--junit"), junit, script});
    QCOMPARE(run.exit_code, 0);
    // The brackets name the outer round before the inner one: [1/2, 3/3] is the first node's third
    // level. The variables a step uses follow in parentheses, so "expect 0", which uses none, has
    // only its round.
    const QStringList expected{
        QStringLiteral("line 3 [1/2, 1/3]: lightness $node $level ($node = 0002) ($level = 2)"),
        QStringLiteral("line 3 [1/2, 2/3]: lightness $node $level ($node = 0002) ($level = 1)"),
        QStringLiteral("line 3 [1/2, 3/3]: lightness $node $level ($node = 0002) ($level = 0)"),
        QStringLiteral("line 5 [1/2]: lightness $node ($node = 0002)"),
        QStringLiteral("line 6 [1/2]: expect 0"),
        QStringLiteral("line 3 [2/2, 1/3]: lightness $node $level ($node = 0003) ($level = 2)"),
        QStringLiteral("line 3 [2/2, 2/3]: lightness $node $level ($node = 0003) ($level = 1)"),
        QStringLiteral("line 3 [2/2, 3/3]: lightness $node $level ($node = 0003) ($level = 0)"),
        QStringLiteral("line 5 [2/2]: lightness $node ($node = 0003)"),
        QStringLiteral("line 6 [2/2]: expect 0"),
        QStringLiteral("line 9 [1/2]: version"),
        QStringLiteral("line 9 [2/2]: version")};
    QStringList tap;
    // The description is matched lazily, so a result after " => " falls into the third group and
    // is left out of the comparison. A line that starts with "not ok" does not match at all; a
    // failed step would therefore be missing from the list.
    static const QRegularExpression tap_form(QStringLiteral("\\Aok (\\d+) - (.*?)( => .*)?\\z"));
    for (const QString &line : lines_of(run.out)) {
        const QRegularExpressionMatch match = tap_form.match(line);
        if (match.hasMatch())
            tap.append(match.captured(2));
    }
    QCOMPARE(tap, expected);
    QStringList cases;
    for (int i = 0; i < expected.size(); ++i)
        cases.append(QStringLiteral("step %1, %2").arg(i + 1).arg(expected.at(i)));
    QCOMPARE(junit_case_names(junit), cases);
    // The values reached the module in their order: levels 2, 1, 0 for each node.
    QVERIFY(sim.wait_for_log(QStringLiteral("AA 09 01")));
    // AA 09 01 is the request of the version step, which runs after both nodes are done; once the
    // simulator has logged it, all frames checked here are in the log as well.
    const QStringList frames = sim.received_frames();
    // The first three frames set levels 2, 1 and 0 on node 0002 and the fourth, without a level,
    // reads it back. The expect step sends nothing, so index 4 is already the first frame for node
    // 0003.
    QCOMPARE(frames.mid(0, 4), (QStringList{QStringLiteral("E8 FF 00 02 82 4D 4F 33"),
                                            QStringLiteral("E8 FF 00 02 82 4D B9 19"),
                                            QStringLiteral("E8 FF 00 02 82 4D 00 00"),
                                            QStringLiteral("E8 FF 00 02 82 4B")}));
    QCOMPARE(frames.at(4), QStringLiteral("E8 FF 00 03 82 4D 4F 33"));
}

void CliEverydayTest::decode_from_standard_input_and_logs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("out");

    const QStringList decode{QStringLiteral("decode")};
    // AA 04 00 is valid in both directions but means different things, so without a given
    // direction both readings are printed, the one to the module first.
    QTest::newRow("both readings differ")
        << QStringList{QStringLiteral("decode"), QStringLiteral("AA"), QStringLiteral("04"),
                       QStringLiteral("00")}
        << QByteArray() << 0
        << QStringLiteral("-> AA 04 00 | Transmit power read, parameter 0x00\n"
                          "<- AA 04 00 | Transmit power answer: 8 dBm\n");
    QTest::newRow("a direction given, one reading")
        << QStringList{QStringLiteral("decode"), QStringLiteral("--from-module"),
                       QStringLiteral("AA0400")}
        << QByteArray() << 0 << QStringLiteral("<- AA 04 00 | Transmit power answer: 8 dBm\n");
    // Each line of input is a frame of its own. The note after #, the empty line and the carriage
    // return at the end leave no trace in the output.
    QTest::newRow("standard input, a line each")
        << decode << QByteArrayLiteral("E8 FF 00 03 82 03 01\n# a note\n\n00 03 82 4E B3 3D\r\n")
        << 0
        << QStringLiteral(
               "-> E8 FF 00 03 82 03 01 | Generic OnOff Set Unacknowledged to 0x0003: on\n"
               "<- 00 03 82 4E B3 3D | Light Lightness Status from 0x0003: 0xB33D\n");
    QTest::newRow("standard input by -")
        << QStringList{QStringLiteral("decode"), QStringLiteral("--to-module"), QStringLiteral("-")}
        << QByteArrayLiteral("AA0401\n") << 0
        << QStringLiteral("-> AA 04 01 | Transmit power read\n");
    // One bad line spoils the whole input: AA 04 01 is a good frame, yet nothing is printed for
    // it. Input without any bytes, as in the next row, is the same usage error.
    QTest::newRow("standard input, not hex")
        << decode << QByteArrayLiteral("AA 04 01\nAA 4\n") << 2 << QString();
    QTest::newRow("standard input, nothing") << decode << QByteArrayLiteral("\n") << 2 << QString();

    // The log marks its lines with a right arrow for bytes to the module, a left arrow for bytes
    // from it and a middle dot for notes. Two of its eight lines are notes, which leaves six
    // frames to decode. Hidden keys stand as placeholders among the bytes, even in place of a
    // whole answer.
    const QByteArray log =
        QStringLiteral(
            "2026-12-16 18:15:03.138 \u00B7 mesh-console 1.0.0: session log started, keys hidden\n"
            "2026-12-16 18:15:05.878 \u2192 Transmit power read [AA 04 01]\n"
            "2026-12-16 18:15:06.139 \u2190 Transmit power answer: 8 dBm [AA 04 00]\n"
            "2026-12-16 18:15:06.140 \u00B7 \u53D1\u5C04\u529F\u7387\u4E3A\uFF1A8dbm\n"
            "2026-12-16 18:15:06.621 \u2192 Network key set: <network key hidden> [E9 FF 09 "
            "<network "
            "key hidden>]\n"
            "2026-12-16 18:15:06.884 \u2190 Done: Network key set [E9 FF 09 00]\n"
            "2026-12-16 18:15:07.640 \u2190 Network key answer: <network key hidden> [<network key "
            "hidden>]\n"
            "2026-12-16 18:15:08.012 \u2190 Light Lightness Status from 0x0003: 0x8000 [00 03 82 "
            "4E "
            "80 00]\n")
            .toUtf8();
    // The time of day is kept and the date dropped. A placeholder is carried over where the key's
    // bytes would be, and the rest of the frame is still decoded around it.
    const QString decoded_log = QStringLiteral(
        "18:15:05.878 -> AA 04 01 | Transmit power read\n"
        "18:15:06.139 <- AA 04 00 | Transmit power answer: 8 dBm\n"
        "18:15:06.621 -> E9 FF 09 <network key hidden> | Network key set: <network key hidden>\n"
        "18:15:06.884 <- E9 FF 09 00 | Done: Network key set\n"
        "18:15:07.640 <- <network key hidden> | Network key answer: <network key hidden>\n"
        "18:15:08.012 <- 00 03 82 4E 80 00 | Light Lightness Status from 0x0003: 0x8000\n");
    const QStringList from_log{QStringLiteral("decode"), QStringLiteral("--log"),
                               QStringLiteral("-")};
    QTest::newRow("session log") << from_log << log << 0 << decoded_log;
    // A line that is not from a session log costs exit code 1, but the frames around it are still
    // printed in full, unlike a bad line of plain hex input, which suppresses the output.
    QTest::newRow("session log with a foreign line") << from_log << log + "tail -f says hello\n"
                                                     << 1 << decoded_log;
}

void CliEverydayTest::decode_from_standard_input_and_logs()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exit_code);
    QFETCH(QString, out);
    const CliRun run = run_cli(arguments, input);
    QCOMPARE(run.exit_code, exit_code);
    QCOMPARE(run.out, out);
    // Success must leave standard error silent, so that warnings do not slip in unnoticed; a
    // failure has to say something, whose wording is left open here.
    if (exit_code == 0)
        QCOMPARE(run.err, QString());
    else
        QVERIFY(!run.err.isEmpty());
}

void CliEverydayTest::failed_expect_says_what_arrived_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("value");

    QTest::newRow("another value")
        << QStringLiteral("lightness 0003 4\nlightness 0003\nexpect 5")
        << QStringLiteral("expected 5, got 4 within 300 ms") << QStringLiteral("4");
    // The rf-power step has brought a value too, but the message names only the latest, 1.2.0 from
    // version.
    QTest::newRow("the newest value")
        << QStringLiteral("rf-power\nversion\nexpect 4dbm")
        << QStringLiteral("expected 4dbm, got 1.2.0 within 300 ms") << QStringLiteral("1.2.0");
    // An expect written in hex is compared with frames, so what arrived is shown as bytes and not
    // as the decoded value 8dbm.
    QTest::newRow("another frame")
        << QStringLiteral("rf-power\nexpect hex AA 04 01")
        << QStringLiteral("expected AA 04 01, got AA 04 00 within 300 ms")
        << QStringLiteral("AA 04 00");
    // The wait step sends no request, so nothing has arrived; the message says so in words while
    // the value field is empty.
    QTest::newRow("nothing") << QStringLiteral("wait 1ms\nexpect done")
                             << QStringLiteral("expected done, got nothing within 300 ms")
                             << QString();
}

void CliEverydayTest::failed_expect_says_what_arrived()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(QString, value);
    SimProcess sim(sim_arguments());
    // The short timeout is what the messages repeat as "within 300 ms", and it keeps rows that are
    // bound to fail from taking long.
    const CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--json"),
                                QStringLiteral("--timeout"), QStringLiteral("300ms"),
                                QStringLiteral("--port"), sim.device_path(), QStringLiteral("-")},
                               script.toUtf8());
    QCOMPARE(run.exit_code, 1);
    // The failed expect is the last line of the output. With no output at all the index is -1, for
    // which value() gives an empty string; the checks below then fail on an empty object instead
    // of reading outside the list.
    const QJsonObject last =
        QJsonDocument::fromJson(lines_of(run.out).value(-1 + lines_of(run.out).size()).toUtf8())
            .object();
    QCOMPARE(last.value(QStringLiteral("result")).toString(), QStringLiteral("failed"));
    QCOMPARE(last.value(QStringLiteral("message")).toString(), message);
    QCOMPARE(last.value(QStringLiteral("value")).toString(), value);
}

void CliEverydayTest::script_check_reports_every_error()
{
    SimProcess sim(sim_arguments());
    QTemporaryDir dir;
    // Four of the lines hold a mistake and are mixed with good ones such as rf-power and version,
    // which must not be sent either.
    const QString script = write_file(dir, QStringLiteral("typos.mesh"),
                                      QStringLiteral("rf-power\n"
                                                     "lightnes 0003\n"
                                                     "nodes withn 2s\n"
                                                     "for level in 0..11 {\n"
                                                     "    lightness 0003 $level within 2 s\n"
                                                     "}\n"
                                                     "expect 0dbm within 2 s\n"
                                                     "version\n"));
    const CliRun run =
        run_cli({QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(), script});
    // A script that does not pass the check ends with 2, as a usage error does, while a step that
    // fails during a run gives 1.
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    QCOMPARE(
        lines_of(run.err),
        (QStringList{
            script + QStringLiteral(":2:1: unknown step \"lightnes\"; did you mean lightness?"),
            script + QStringLiteral(":3:7: unknown word \"withn\"; did you mean within?"),
            script + QStringLiteral(":5:34: a time is written without a blank before its unit: "
                                    "2s ($level = 0)"),
            script + QStringLiteral(":7:20: a time is written without a blank before its unit: "
                                    "2s")}));
    // Nothing was sent: the module received nothing before this mark.
    QCOMPARE(
        run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("version")}).exit_code,
        0);
    QVERIFY(sim.wait_for_log(QStringLiteral("AA 09 01")));
    // The version command just above is the mark. Had the script begun, its rf-power request AA 04
    // 01 would stand before the mark's frame in this list.
    QCOMPARE(sim.received_frames(), QStringList{QStringLiteral("AA 09 01")});
}

// Each row begins from another state of the module, and the example has to reach the same end from
// all of them except a network without nodes.
void CliEverydayTest::group_example_from_any_start_data()
{
    QTest::addColumn<QStringList>("module"); // the simulator's options: its start state
    QTest::addColumn<QStringList>("before"); // a command run first, if any
    QTest::addColumn<int>("runs");           // the example run this often, one after the other
    QTest::addColumn<int>("exit_code");      // of the last run
    QTest::addColumn<QString>("failure");    // the last run's first failed step, if any

    QTest::newRow("devices waiting") << QStringList() << QStringList() << 1 << 0 << QString();
    QTest::newRow("no device waiting")
        << QStringList{QStringLiteral("--waiting"), QStringLiteral("0")} << QStringList() << 1 << 0
        << QString();
    QTest::newRow("a module without acknowledgements")
        << QStringList{QStringLiteral("--acks"), QStringLiteral("none")} << QStringList() << 1 << 0
        << QString();
    // The second run finds the nodes as the first one left them, which shows that the example does
    // not depend on a fresh network.
    QTest::newRow("run again") << QStringList() << QStringList() << 2 << 0 << QString();
    QTest::newRow("a node in another group")
        << QStringList()
        << QStringList{QStringLiteral("subscribe"), QStringLiteral("0003"), QStringLiteral("C005")}
        << 1 << 0 << QString();
    // With neither nodes nor waiting devices there is nothing to put in a group, so the example
    // has to stop at its second step with exit code 1.
    QTest::newRow("an empty network")
        << QStringList{QStringLiteral("--nodes"), QStringLiteral("0"), QStringLiteral("--waiting"),
                       QStringLiteral("0")}
        << QStringList() << 1 << 1 << QStringLiteral("not ok 2 - line 18: nodes => none");
}

void CliEverydayTest::group_example_from_any_start()
{
    QFETCH(QStringList, module);
    QFETCH(QStringList, before);
    QFETCH(int, runs);
    QFETCH(int, exit_code);
    QFETCH(QString, failure);
    // The simulator is started once and serves the preparing command and all runs, so what one of
    // them changes is still there for the next.
    SimProcess sim(sim_arguments(module));
    const QStringList port{QStringLiteral("--port"), sim.device_path()};
    if (!before.isEmpty())
        QCOMPARE(run_cli(port + before).exit_code, 0);
    CliRun run;
    for (int i = 0; i < runs; ++i) {
        run = run_cli(port + QStringList{QStringLiteral("--timeout"), QStringLiteral("1s"),
                                         QStringLiteral("run"),
                                         QStringLiteral(EXAMPLES_DIR "/provision_group.mesh")});
        // Runs before the last must succeed; only the last is measured against the row's exit
        // code.
        if (i + 1 < runs)
            QCOMPARE(run.exit_code, 0);
    }
    QCOMPARE(run.exit_code, exit_code);
    QStringList failed;
    for (const QString &line : lines_of(run.out)) {
        if (line.startsWith(QLatin1String("not ok")))
            failed.append(line);
    }
    // The comparison takes in all failed steps, so the row that fails also shows that the first
    // failure ends the script: a second "not ok" line would break it.
    QCOMPARE(failed, failure.isEmpty() ? QStringList() : QStringList{failure});
    if (exit_code == 0) {
        // Every node ended in the group and dark.
        QVERIFY(run.out.contains(QStringLiteral(" - line 34: group-off C000 => ")));
    } else {
        QVERIFY2(run.out.contains(QStringLiteral("no node answered")), qPrintable(run.out));
    }
}

// The rows put the option in front of the action, behind it and among its words, for commands,
// scripts and the other actions, because each place could have its own way of reading words.
void CliEverydayTest::unknown_options_are_usage_errors_data()
{
    QTest::addColumn<QString>("arguments"); // PORT stands for a port that would be opened
    QTest::addColumn<QString>("message");   // the first line on standard error

    const QString p = QStringLiteral("mesh-cli: unknown option -p");
    QTest::newRow("before a command") << QStringLiteral("-p PORT rf-power") << p;
    QTest::newRow("after a command") << QStringLiteral("--port PORT rf-power -p") << p;
    QTest::newRow("among a command's words")
        << QStringLiteral("--port PORT lightness -p 0003 7") << p;
    // The words after send are bytes in hex; -p must be refused as an option and not reported as a
    // bad byte.
    QTest::newRow("after send") << QStringLiteral("--port PORT send -p AA 04 01") << p;
    QTest::newRow("before run") << QStringLiteral("-p PORT run SCRIPT") << p;
    QTest::newRow("after run") << QStringLiteral("run -p PORT SCRIPT") << p;
    QTest::newRow("after the script") << QStringLiteral("--port PORT run SCRIPT -p") << p;
    QTest::newRow("shell") << QStringLiteral("shell -p PORT") << p;
    QTest::newRow("monitor") << QStringLiteral("monitor -p PORT") << p;
    QTest::newRow("probe") << QStringLiteral("--port PORT probe --out profile.json -p") << p;
    QTest::newRow("measure") << QStringLiteral("measure -p PORT --nodes 0002") << p;
    QTest::newRow("decode") << QStringLiteral("decode -p AA 04 01") << p;
    QTest::newRow("ports") << QStringLiteral("ports -p") << p;
    QTest::newRow("help") << QStringLiteral("help -p") << p;
    // A single dash before a long name is taken as one misspelt option and not as a row of short
    // ones, so the hint can offer --port.
    QTest::newRow("a long option with one dash")
        << QStringLiteral("-port PORT rf-power")
        << QStringLiteral("mesh-cli: unknown option -port; did you mean --port?");
    QTest::newRow("a misspelt long option")
        << QStringLiteral("--port PORT rf-power --jsno")
        << QStringLiteral("mesh-cli: unknown option --jsno; did you mean --json?");
    // No known option is close enough to --colour, so the message ends without a suggestion.
    QTest::newRow("an unknown long option after run")
        << QStringLiteral("run --colour --port PORT SCRIPT")
        << QStringLiteral("mesh-cli: unknown option --colour");
}

// An unknown option is named as one wherever it stands, before the action or after it, and ends
// the run as a usage error before the port is opened.
void CliEverydayTest::unknown_options_are_usage_errors()
{
    QFETCH(QString, arguments);
    QFETCH(QString, message);
    PtyPair pty;
    QVERIFY(pty.is_open());
    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("s.mesh"), QStringLiteral("rf-power\n"));
    // The words are split before the names are filled in, so a path with a blank in it stays one
    // argument. The replacement heeds upper and lower case, which leaves "-port", "--port" and
    // "ports" as they are.
    QStringList words = arguments.split(QLatin1Char(' '));
    words.replaceInStrings(QStringLiteral("PORT"), pty.slave_path());
    words.replaceInStrings(QStringLiteral("SCRIPT"), script);
    // The input holds a command that would put bytes on the line if an action went on to read and
    // run it despite the bad option.
    const CliRun run = run_cli(words, QByteArrayLiteral("rf-power\n"));
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.out, QString());
    // Standard error is compared as a whole: one message for the option and the pointer to the
    // help, with no second error about the port or the script.
    QCOMPARE(run.err, message + QStringLiteral("\nTry 'mesh-cli --help'.\n"));
    QCOMPARE(pty.read_for(50), QByteArray());
}

// The guiless main creates only a QCoreApplication, so no display is needed, while the event loop
// that qWaitFor, QProcess and QSerialPort rely on is still there.
QTEST_GUILESS_MAIN(CliEverydayTest)
#include "tst_cli_everyday.moc"
