// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli's reports where they meet the world: keys hidden in every report unless asked for,
// reports that cannot be written (a full device, a missing directory, a pipe without reader), and a
// signal that comes before the first frame is written. The real executable against the simulated
// module, and the tool's own pieces in process against a pseudo-terminal.

#include "cli_process.h"
#include "pty_pair.h"
#include "sim_process.h"

#include "base/console_limits.h"
#include "cli/cli_app.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>

namespace {

// Set by net-key set and never read back: it may appear in no report.
const QString kSetKey = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
// Set by a key-set frame in a send step and read back by app-key: only the read's value shows it.
const QString kSentKey = QStringLiteral("F0 E1 D2 C3 B4 A5 96 87 78 69 5A 4B 3C 2D 1E 0F");

// mesh-cli with its standard output to the terminal's stand-in (a pipe read to the end), to a
// file or device, or into a pipe whose reader has gone before mesh-cli starts.
CliRun run_mesh_cli(const QStringList &arguments, const QString &output = QString())
{
    QProcess process;
    if (output == QLatin1String("closed pipe")) {
        // A named pipe opened for reading and writing, then for writing only, and its first
        // descriptor closed: no reader is left. The shell hands back mesh-cli's own status, 141
        // when SIGPIPE ended it.
        process.start(QStringLiteral("bash"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("set -e; pipe=$(mktemp -u); mkfifo \"$pipe\"; "
                                                 "exec 3<>\"$pipe\" 4>\"$pipe\"; exec 3<&-; "
                                                 "rm \"$pipe\"; set +e; \"$0\" \"$@\" >&4"),
                                  QStringLiteral(MESH_CLI_PATH)} +
                          arguments);
    } else {
        if (!output.isEmpty())
            process.setStandardOutputFile(output);
        process.start(QStringLiteral(MESH_CLI_PATH), arguments);
    }
    return finish(process);
}

// The test cases of a JUnit file that reads back whole, or -1.
int junit_cases(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QXmlStreamReader xml(&file);
    int cases = 0;
    bool suite_closed = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("testcase"))
            ++cases;
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("testsuites"))
            suite_closed = true;
    }
    return xml.hasError() || !suite_closed ? -1 : cases;
}

QStringList replaced(QStringList words, const QString &from, const QString &to)
{
    for (QString &word : words)
        word.replace(from, to);
    return words;
}

// Keys typed wrong, each written nowhere else: a pair short, a pair long, and one that an expect
// looks for.
const QString kShortKey = QStringLiteral("3A 71 9C 0E 52 D8 B4 66 1F A9 7C 23 E5 48 90");
const QString kLongKey = QStringLiteral("8D 14 F2 6B 39 C7 0A 5E E1 72 2F 9B 46 D3 A8 1C 65");
const QString kExpectedKey = QStringLiteral("47 B2 19 E8 6C 3D F5 80 2A 9E 71 C4 0B 5D 96 E3");

QString digits_of(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (!c.isSpace() && c != QLatin1Char('"'))
            digits.append(c.toUpper());
    }
    return digits;
}

// Whether eight bytes of the key in a row show in the text, in any grouping or case: less than
// half a key that cannot be shown any other way.
bool shows_key(const QString &text, const QString &key)
{
    const QString haystack = digits_of(text);
    const QString needle = digits_of(key);
    for (int at = 0; at + 16 <= needle.size(); at += 2) {
        if (haystack.contains(needle.mid(at, 16)))
            return true;
    }
    return false;
}

} // namespace

class CliReportsTest : public QObject
{
    Q_OBJECT

private slots:
    void keys_hidden_in_every_report_data();
    void keys_hidden_in_every_report();
    void keys_typed_wrong_hidden_in_every_report_data();
    void keys_typed_wrong_hidden_in_every_report();
    void keys_hidden_in_usage_errors_data();
    void keys_hidden_in_usage_errors();
    void flood_during_a_step_kept_bounded_data();
    void flood_during_a_step_kept_bounded();
    void report_that_cannot_be_written_data();
    void report_that_cannot_be_written();
    void signal_before_the_first_write_sends_nothing();
};

void CliReportsTest::keys_hidden_in_every_report_data()
{
    QTest::addColumn<QStringList>("arguments"); // DIR: a temporary directory, SCRIPT: the script
    QTest::addColumn<bool>("shown");
    // Where the key that was read back may show: its value, which the user asked for.
    QTest::addColumn<QString>("value_text");

    const QStringList script{QStringLiteral("run"), QStringLiteral("--keep-going"),
                             QStringLiteral("SCRIPT")};
    const QStringList verbose_junit{QStringLiteral("-v"), QStringLiteral("--junit"),
                                    QStringLiteral("DIR/keys.xml")};
    QTest::newRow("TAP, JUnit and -v") << verbose_junit + script << false << QStringLiteral(" => ");
    QTest::newRow("JSON lines") << QStringList{QStringLiteral("--json")} + script << false
                                << QStringLiteral("\"value\":\"");
    QTest::newRow("--show-keys") << QStringList{QStringLiteral("--show-keys")} + verbose_junit +
                                        script
                                 << true << QStringLiteral(" => ");
}

void CliReportsTest::keys_hidden_in_every_report()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    QFETCH(QString, value_text);
    SimProcess sim({QStringLiteral("--answer-delay"), QStringLiteral("0")});
    QTemporaryDir dir;
    // The last step fails, so that its report lists what arrived: the key answer among it.
    const QString script = write_file(dir, QStringLiteral("keys.mesh"),
                                      QStringLiteral("net-key set %1\n"
                                                     "send E9 FF 0B %2\n"
                                                     "app-key\n"
                                                     "expect 4dbm within 100ms\n")
                                          .arg(kSetKey, kSentKey));
    arguments = replaced(arguments, QStringLiteral("SCRIPT"), script);
    arguments = replaced(arguments, QStringLiteral("DIR"), dir.path());
    const CliRun run =
        run_mesh_cli(QStringList{QStringLiteral("--port"), sim.device_path()} + arguments);
    QCOMPARE(run.exit_code, 1);
    QVERIFY(sim.wait_for_log(QStringLiteral("<- E9 FF 0B ") + kSentKey));

    const QString junit = read_file(dir.filePath(QStringLiteral("keys.xml")));
    QString reports = run.out + run.err + junit;
    QVERIFY2(reports.contains(QStringLiteral("\"expect 4dbm\"")) ||
                 reports.contains(QStringLiteral("expect 4dbm")),
             qPrintable(reports));
    if (shown) {
        QVERIFY2(run.out.contains(QStringLiteral("net-key set ") + kSetKey), qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("E9 FF 0B ") + kSentKey), qPrintable(run.err));
        QVERIFY2(junit.contains(kSetKey) && junit.contains(kSentKey), qPrintable(junit));
        return;
    }
    QVERIFY2(reports.contains(QStringLiteral("net-key set <network key hidden>")),
             qPrintable(reports));
    QVERIFY2(reports.contains(QStringLiteral("E9 FF 0B <application key hidden>")),
             qPrintable(reports));
    QVERIFY2(!reports.contains(kSetKey), qPrintable(reports));
    reports.remove(value_text + kSentKey);
    QVERIFY2(!reports.contains(kSentKey), qPrintable(reports));

    // A key read as a command prints the key, which the user asked for, and hides it elsewhere.
    const CliRun read =
        run_mesh_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("-v"),
                      QStringLiteral("--json"), QStringLiteral("app-key")});
    QCOMPARE(read.exit_code, 0);
    QVERIFY2(read.out.contains(QStringLiteral("\"value\":\"") + kSentKey + QLatin1Char('"')),
             qPrintable(read.out));
    QVERIFY2(!QString(read.out + read.err)
                  .remove(QStringLiteral("\"value\":\"") + kSentKey)
                  .contains(kSentKey),
             qPrintable(read.out + read.err));
    const CliRun plain =
        run_mesh_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("app-key")});
    QCOMPARE(plain.out, kSentKey + QLatin1Char('\n'));
}

void CliReportsTest::keys_typed_wrong_hidden_in_every_report_data()
{
    QTest::addColumn<QStringList>("arguments"); // DIR: a temporary directory, SCRIPT: the script
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("texts"); // what the reports say where the keys were

    const QStringList script{QStringLiteral("run"), QStringLiteral("--keep-going"),
                             QStringLiteral("SCRIPT")};
    const QStringList verbose_junit{QStringLiteral("-v"), QStringLiteral("--junit"),
                                    QStringLiteral("DIR/keys.xml")};
    const QStringList script_texts{
        QStringLiteral("line 1: send E9 FF 09 <network key hidden>"),
        QStringLiteral("line 2: send E9 FF 0B <application key hidden>"),
        QStringLiteral("line 3: expect <key hidden> within 100ms"),
        QStringLiteral("expected <key hidden>, got "),
        QStringLiteral("-> E9 FF 09 <network key hidden> | Network key set: <network key hidden>"),
        QStringLiteral("-> E9 FF 0B <application key hidden> | Application key set: <application "
                       "key hidden>")};
    QTest::newRow("TAP, JUnit and -v") << verbose_junit + script << false << script_texts;
    QTest::newRow("JSON lines") << QStringList{QStringLiteral("--json")} + script << false
                                << QStringList{
                                       QStringLiteral("\"command\":\"send E9 FF 09 <network key "
                                                      "hidden>\""),
                                       QStringLiteral("\"sent\":\"E9 FF 0B <application key "
                                                      "hidden>\""),
                                       QStringLiteral("\"command\":\"expect <key hidden> within "
                                                      "100ms\""),
                                       QStringLiteral("\"message\":\"expected <key hidden>, got ")};
    QTest::newRow("a command, -v")
        << QStringList{QStringLiteral("-v"), QStringLiteral("send"), QStringLiteral("E9FF09"),
                       QString(kShortKey).remove(QLatin1Char(' '))}
        << false
        << QStringList{QStringLiteral(
               "-> E9 FF 09 <network key hidden> | Network key set: <network key hidden>")};
    QTest::newRow("a command, -v and JSON")
        << QStringList{QStringLiteral("-v"), QStringLiteral("--json"), QStringLiteral("send"),
                       QStringLiteral("E9"), QStringLiteral("FF"),     QStringLiteral("0B")} +
               kLongKey.split(QLatin1Char(' '))
        << false
        << QStringList{QStringLiteral("\"command\":\"send E9 FF 0B <application key hidden>\""),
                       QStringLiteral("-> E9 FF 0B <application key hidden> | Application key "
                                      "set: <application key hidden>")};
    QTest::newRow("--show-keys") << QStringList{QStringLiteral("--show-keys")} + verbose_junit +
                                        script
                                 << true << QStringList{};
}

void CliReportsTest::keys_typed_wrong_hidden_in_every_report()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    QFETCH(QStringList, texts);
    SimProcess sim({QStringLiteral("--answer-delay"), QStringLiteral("0")});
    QTemporaryDir dir;
    // Nothing answers the expect: it fails, and its report says what it looked for.
    const QString script =
        write_file(dir, QStringLiteral("keys.mesh"),
                   QStringLiteral("send E9 FF 09 %1\n"
                                  "send E9FF0B%2\n"
                                  "expect \"%3\" within 100ms\n")
                       .arg(kShortKey, QString(kLongKey).remove(QLatin1Char(' ')), kExpectedKey));
    arguments = replaced(arguments, QStringLiteral("SCRIPT"), script);
    arguments = replaced(arguments, QStringLiteral("DIR"), dir.path());
    const CliRun run =
        run_mesh_cli(QStringList{QStringLiteral("--port"), sim.device_path()} + arguments);
    QVERIFY2(run.exit_code == 0 || run.exit_code == 1, qPrintable(run.err));
    const QString reports = run.out + run.err + read_file(dir.filePath(QStringLiteral("keys.xml")));
    for (const QString &text : texts)
        QVERIFY2(reports.contains(text), qPrintable(text + QStringLiteral(" in:\n") + reports));
    // With --show-keys the script shows all three keys; else no run shows any of them.
    for (const QString &key : {kShortKey, kLongKey, kExpectedKey})
        QVERIFY2(shows_key(reports, key) == shown,
                 qPrintable(key + QStringLiteral(" in:\n") + reports));
}

void CliReportsTest::keys_hidden_in_usage_errors_data()
{
    QTest::addColumn<QStringList>("arguments"); // SCRIPT: a script that holds the key alone
    QTest::addColumn<QString>("error");         // the first line, KEY: the key as typed
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    const QString set = QStringLiteral("set");
    QTest::newRow("net-key set, a word too many")
        << QStringList{QStringLiteral("net-key"), set, key, QStringLiteral("extra")}
        << QStringLiteral("mesh-cli: net-key set <network key hidden> extra: the key must be 32 "
                          "hex digits");
    QTest::newRow("a misspelt command")
        << QStringList{QStringLiteral("net-keyy"), set, key}
        << QStringLiteral("mesh-cli: net-keyy set <key hidden>: unknown step \"net-keyy\"; did "
                          "you mean net-key?");
    QTest::newRow("a time that is none")
        << QStringList{QStringLiteral("app-key"), set, key, QStringLiteral("within"),
                       QStringLiteral("2x")}
        << QStringLiteral("mesh-cli: app-key set <application key hidden> within 2x: the key must "
                          "be 32 hex digits");
    QTest::newRow("a key a digit short")
        << QStringList{QStringLiteral("net-key"), set, key.left(31)}
        << QStringLiteral("mesh-cli: net-key set <network key hidden>: the key must be 32 hex "
                          "digits");
    QTest::newRow("a key a pair short, in pairs")
        << QStringList{QStringLiteral("app-key"), set} + QString(kShortKey).split(QLatin1Char(' '))
        << QStringLiteral("mesh-cli: app-key set <application key hidden>: the key must be 32 hex "
                          "digits");
    QTest::newRow("send, a key with an odd digit")
        << QStringList{QStringLiteral("send"), QStringLiteral("E9FF09"), key.left(31)}
        << QStringLiteral("mesh-cli: send E9FF09 <network key hidden>: send takes hex digit "
                          "pairs, for example AA 04 01 or AA0401");
    QTest::newRow("send, a key a digit long")
        << QStringList{QStringLiteral("send"), QStringLiteral("E9FF0B"), key + QStringLiteral("7")}
        << QStringLiteral("mesh-cli: send E9FF0B <application key hidden>: send takes hex digit "
                          "pairs, for example AA 04 01 or AA0401");
    QTest::newRow("a script line that is a key")
        << QStringList{QStringLiteral("run"), QStringLiteral("SCRIPT")}
        << QStringLiteral("SCRIPT:1:1: unknown step <key hidden>; mesh-cli help script lists the "
                          "steps");
    QTest::newRow("--show-keys after the error")
        << QStringList{QStringLiteral("net-key"), set, key, QStringLiteral("extra"),
                       QStringLiteral("--show-keys")}
        << QStringLiteral("mesh-cli: net-key set KEY extra: the key must be 32 hex digits");
    QTest::newRow("--show-keys, an option wrong after it")
        << QStringList{QStringLiteral("--show-keys"),
                       QStringLiteral("--timeout"),
                       QStringLiteral("5x"),
                       QStringLiteral("net-key"),
                       set,
                       key}
        << QStringLiteral("mesh-cli: --timeout takes a time with ms or s, for example 500ms or 5s");
}

void CliReportsTest::keys_hidden_in_usage_errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    const QString script =
        write_file(dir, QStringLiteral("key.mesh"), QStringLiteral("%1\n").arg(key));
    arguments = replaced(arguments, QStringLiteral("SCRIPT"), script);
    error.replace(QStringLiteral("SCRIPT"), script);
    error.replace(QStringLiteral("KEY"), key);
    // No port is opened: the command line is checked first.
    const CliRun run = run_mesh_cli(
        QStringList{QStringLiteral("--port"), dir.filePath(QStringLiteral("no-port"))} + arguments);
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.err.section(QLatin1Char('\n'), 0, 0), error);
    // Eight bytes of a key in a row show only where --show-keys asked for the line as typed.
    QCOMPARE(shows_key(run.err, key), error.contains(key));
    QVERIFY2(!shows_key(run.err, kShortKey), qPrintable(run.err));
    QCOMPARE(run.out, QString());
}

void CliReportsTest::flood_during_a_step_kept_bounded_data()
{
    QTest::addColumn<QStringList>("arguments"); // DIR: a temporary directory, SCRIPT: the script
    QTest::addColumn<bool>("answered");         // the module answers the read after the flood
    QTest::addColumn<int>("exit_code");

    QTest::newRow("a command's error line")
        << QStringList{QStringLiteral("--timeout"), QStringLiteral("3s"),
                       QStringLiteral("rf-power")}
        << false << 1;
    QTest::newRow("a command's JSON")
        << QStringList{QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("60s"),
                       QStringLiteral("rf-power")}
        << true << 0;
    QTest::newRow("TAP and JUnit")
        << QStringList{QStringLiteral("run"), QStringLiteral("--junit"),
                       QStringLiteral("DIR/flood.xml"), QStringLiteral("SCRIPT")}
        << true << 1;
}

// The bytes a list of report lines names: "11 22 33 | Unknown bytes: …" is three.
qint64 listed_bytes(const QStringList &hex_parts)
{
    qint64 bytes = 0;
    for (const QString &hex : hex_parts)
        bytes += (hex.size() + 1) / 3;
    return bytes;
}

void CliReportsTest::flood_during_a_step_kept_bounded()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, answered);
    QFETCH(int, exit_code);
    PtyPair module;
    QVERIFY(module.is_open());
    QTemporaryDir dir;
    // The expect fails at once: its report lists what arrived since the read, the flood with it.
    const QString script = write_file(dir, QStringLiteral("flood.mesh"),
                                      QStringLiteral("rf-power within 60s\n"
                                                     "expect 4dbm within 10ms\n"));
    arguments = replaced(arguments, QStringLiteral("SCRIPT"), script);
    arguments = replaced(arguments, QStringLiteral("DIR"), dir.path());
    QProcess cli;
    cli.start(QStringLiteral(MESH_CLI_PATH),
              QStringList{QStringLiteral("--port"), module.slave_path()} + arguments);
    QVERIFY(cli.waitForStarted());
    QCOMPARE(module.read_at_least(3, kRunTimeoutMs), QByteArray::fromHex("AA0401"));

    // 8 MB of bytes that answer nothing: first runs that start no frame with a set's
    // acknowledgement every 100 bytes (many small items), then runs alone, as long as the line
    // takes them (few large ones), in chunks of 64 KB.
    QByteArray mixed;
    while (mixed.size() < 64 * 1024)
        mixed += QByteArray(97, '\x11') + QByteArray::fromHex("AA0300");
    const QByteArray plain(64 * 1024, '\x11');
    constexpr qint64 kFloodBytes = 8 * 1024 * 1024;
    qint64 written = 0;
    while (written < kFloodBytes) {
        const QByteArray &chunk = written < kFloodBytes / 2 ? mixed : plain;
        const QByteArray piece = chunk.left(int(qMin<qint64>(chunk.size(), kFloodBytes - written)));
        // Without an answer, a slow build may reach its timeout before the flood is over.
        if (!module.write(piece)) {
            QVERIFY(!answered && cli.state() == QProcess::NotRunning);
            break;
        }
        written += piece.size();
    }
    if (answered)
        QVERIFY(module.write(QByteArray::fromHex("AA0400")));
    const CliRun run = finish(cli);
    QCOMPARE(run.exit_code, exit_code);
    const qint64 total = written + (answered ? 3 : 0);

    if (!answered) {
        // One line, within its bound, that says how much it leaves out.
        QVERIFY(run.err.endsWith(QLatin1Char('\n')));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(run.err.size() <= console::kFailureLineMaxChars + 1,
                 qPrintable(QString::number(run.err.size())));
        static const QRegularExpression left_out(QStringLiteral(
            "\\Amesh-cli: rf-power: no answer within 3000 ms; received: left out before these: "
            "([0-9]+) items, ([0-9]+) bytes; "));
        const QRegularExpressionMatch match = left_out.match(run.err);
        QVERIFY2(match.hasMatch(), qPrintable(run.err.left(300)));
        QVERIFY(match.captured(1).toLongLong() > 0);
        // Most of the flood, less what the step keeps and the line's buffer held unread (and no
        // more than was written: the piece whose write did not end may have gone in part).
        QVERIFY(match.captured(2).toLongLong() > total / 2);
        QVERIFY(match.captured(2).toLongLong() <= total + 64 * 1024);
        return;
    }

    // What the reports list and what they say was left out before it is all that arrived; what
    // they list is within the bounds.
    const auto problem = [&](const QStringList &hex, qint64 left_out_bytes, int left_out_items) {
        if (hex.size() > console::kStepReceivedMaxItems)
            return QStringLiteral("%1 items listed").arg(hex.size());
        if (listed_bytes(hex) > console::kStepReceivedMaxBytes)
            return QStringLiteral("%1 bytes listed").arg(listed_bytes(hex));
        if (left_out_items <= 0)
            return QStringLiteral("no item left out");
        if (listed_bytes(hex) + left_out_bytes != total) {
            return QStringLiteral("%1 bytes listed and %2 left out of %3")
                .arg(listed_bytes(hex))
                .arg(left_out_bytes)
                .arg(total);
        }
        return QString();
    };
    if (arguments.contains(QStringLiteral("--json"))) {
        const QJsonObject step = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(step.value(QStringLiteral("value")).toString(), QStringLiteral("8dbm"));
        QStringList hex;
        for (const QJsonValue &item : step.value(QStringLiteral("received")).toArray())
            hex.append(item.toObject().value(QStringLiteral("hex")).toString());
        const QJsonObject left_out = step.value(QStringLiteral("received_left_out")).toObject();
        const QString json_problem =
            problem(hex, qint64(left_out.value(QStringLiteral("bytes")).toDouble()),
                    left_out.value(QStringLiteral("items")).toInt());
        QVERIFY2(json_problem.isEmpty(), qPrintable(json_problem));
        QVERIFY(run.out.size() < 1024 * 1024);
        return;
    }
    // TAP: the failed expect lists what has arrived since the read.
    static const QRegularExpression item_line(QStringLiteral("^    - '([0-9A-F ]+) \\| "),
                                              QRegularExpression::MultilineOption);
    QStringList hex;
    for (auto matches = item_line.globalMatch(run.out); matches.hasNext();)
        hex.append(matches.next().captured(1));
    static const QRegularExpression tap_left_out(
        QStringLiteral("^  received_left_out: \\{items: ([0-9]+), bytes: ([0-9]+)\\}$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch tap_match = tap_left_out.match(run.out);
    QVERIFY2(tap_match.hasMatch(), qPrintable(run.out.right(300)));
    const QString tap_problem =
        problem(hex, tap_match.captured(2).toLongLong(), tap_match.captured(1).toInt());
    QVERIFY2(tap_problem.isEmpty(), qPrintable(tap_problem));
    QVERIFY(run.out.size() < 1024 * 1024);
    // JUnit: the read passed, its case lists what arrived during it, the answer last.
    const QString junit = read_file(dir.filePath(QStringLiteral("flood.xml")));
    QVERIFY(junit.size() < 2 * 1024 * 1024);
    const int read_case = junit.indexOf(QStringLiteral("line 1: rf-power"));
    const QString read_text =
        junit.mid(read_case, junit.indexOf(QStringLiteral("</testcase>"), read_case) - read_case);
    static const QRegularExpression junit_item(QStringLiteral("^received: ([0-9A-F ]+) \\| "),
                                               QRegularExpression::MultilineOption);
    hex.clear();
    for (auto matches = junit_item.globalMatch(read_text); matches.hasNext();)
        hex.append(matches.next().captured(1));
    QVERIFY(hex.last() == QStringLiteral("AA 04 00"));
    static const QRegularExpression junit_left_out(
        QStringLiteral("^received: left out before these: ([0-9]+) items, ([0-9]+) bytes$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch junit_match = junit_left_out.match(read_text);
    QVERIFY2(junit_match.hasMatch(), qPrintable(read_text.left(300)));
    const QString junit_problem =
        problem(hex, junit_match.captured(2).toLongLong(), junit_match.captured(1).toInt());
    QVERIFY2(junit_problem.isEmpty(), qPrintable(junit_problem));
}

void CliReportsTest::report_that_cannot_be_written_data()
{
    QTest::addColumn<QStringList>("arguments"); // PORT, DIR, PASSES, FAILS: filled in
    QTest::addColumn<QString>("output");        // standard output: empty, a file, "closed pipe"
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("error");   // standard error, all of it
    QTest::addColumn<int>("junit_cases"); // of DIR/run.xml; -1: none is written there

    const QString full = QStringLiteral("/dev/full");
    const QStringList port{QStringLiteral("--port"), QStringLiteral("PORT")};
    const QStringList run_junit{QStringLiteral("run"), QStringLiteral("--junit"),
                                QStringLiteral("DIR/run.xml")};
    const QString full_output =
        QStringLiteral("mesh-cli: cannot write standard output: No space left on device\n");

    QTest::newRow("JUnit to a full device")
        << port + QStringList{QStringLiteral("run"), QStringLiteral("--junit"), full,
                              QStringLiteral("PASSES")}
        << QString() << 4
        << QStringLiteral("mesh-cli: cannot write the JUnit report /dev/full: No space left on "
                          "device\n")
        << -1;
    QTest::newRow("JUnit into a missing directory")
        << port + QStringList{QStringLiteral("run"), QStringLiteral("--junit"),
                              QStringLiteral("DIR/missing/run.xml"), QStringLiteral("PASSES")}
        << QString() << 4
        << QStringLiteral("mesh-cli: cannot write the JUnit report DIR/missing/run.xml: No such "
                          "file or directory\n")
        << -1;
    QTest::newRow("standard output full, a command")
        << port + QStringList{QStringLiteral("rf-power")} << full << 4 << full_output << -1;
    QTest::newRow("standard output full, a failing script")
        << port + run_junit + QStringList{QStringLiteral("FAILS")} << full << 4 << full_output << 2;
    QTest::newRow("standard output a pipe without reader, a script")
        << port + run_junit + QStringList{QStringLiteral("PASSES")} << QStringLiteral("closed pipe")
        << 4 << QStringLiteral("mesh-cli: cannot write standard output: Broken pipe\n") << 3;
    QTest::newRow("standard output full, no port")
        << QStringList{QStringLiteral("--port"), QStringLiteral("DIR/no-such-port"),
                       QStringLiteral("rf-power")}
        << full << 3
        << QStringLiteral("mesh-cli: cannot open DIR/no-such-port: No such file or directory\n")
        << -1;
}

void CliReportsTest::report_that_cannot_be_written()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(int, exit_code);
    QFETCH(QString, error);
    QFETCH(int, junit_cases);
    SimProcess sim({QStringLiteral("--answer-delay"), QStringLiteral("0")});
    QTemporaryDir dir;
    const QString passes = write_file(dir, QStringLiteral("passes.mesh"),
                                      QStringLiteral("rf-power\nwait 100ms\nrf-power\n"));
    const QString fails = write_file(dir, QStringLiteral("fails.mesh"),
                                     QStringLiteral("rf-power\nexpect 4dbm within 50ms\n"));
    arguments = replaced(arguments, QStringLiteral("PORT"), sim.device_path());
    arguments = replaced(arguments, QStringLiteral("DIR"), dir.path());
    arguments = replaced(arguments, QStringLiteral("PASSES"), passes);
    arguments = replaced(arguments, QStringLiteral("FAILS"), fails);
    error.replace(QStringLiteral("DIR"), dir.path());

    const CliRun run = run_mesh_cli(arguments, output);
    QCOMPARE(run.signal, 0);
    QCOMPARE(run.exit_code, exit_code);
    QCOMPARE(run.err, error);
    const QString junit = dir.filePath(QStringLiteral("run.xml"));
    if (junit_cases >= 0)
        QCOMPARE(::junit_cases(junit), junit_cases);
    else
        QVERIFY(!QFile::exists(junit));
    // Nothing is left behind beside the report, a temporary file of its own included.
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.removeOne(QStringLiteral("passes.mesh"));
    left.removeOne(QStringLiteral("fails.mesh"));
    left.removeOne(QStringLiteral("run.xml"));
    QCOMPARE(left, QStringList());
}

void CliReportsTest::signal_before_the_first_write_sends_nothing()
{
    // The signal comes after the port has been opened and before the first step could write: the
    // first thing the event loop of the run does.
    PtyPair module;
    QVERIFY(module.is_open());
    QTemporaryDir dir;
    const QString script =
        write_file(dir, QStringLiteral("one.mesh"), QStringLiteral("rf-power\nrf-power\n"));
    const QString junit = dir.filePath(QStringLiteral("one.xml"));
    QString out;
    QString err;
    const cli::CliOutput output{[&](const QString &text) { out += text; },
                                [&](const QString &text) { err += text; },
                                [] { return QString(); }};
    QTimer::singleShot(0, [] { std::raise(SIGINT); });
    const int code = run_cli({QStringLiteral("--port"), module.slave_path(), QStringLiteral("run"),
                              QStringLiteral("--junit"), junit, script},
                             output);
    QCOMPARE(code, 128 + SIGINT);
    QCOMPARE(module.read_for(100), QByteArray());
    QVERIFY2(out.startsWith(QStringLiteral("TAP version 13\n"
                                           "not ok 1 - line 1: rf-power\n"
                                           "  ---\n"
                                           "  message: 'interrupted by SIGINT'\n"
                                           "  severity: error\n"
                                           "  at:\n"
                                           "    line: 1\n"
                                           "    column: 1\n"
                                           "  received: []\n")),
             qPrintable(out));
    QVERIFY2(out.endsWith(QStringLiteral("  ...\nBail out! interrupted by SIGINT\n")),
             qPrintable(out));
    QCOMPARE(err, QStringLiteral("mesh-cli: interrupted by SIGINT\n"));
    QCOMPARE(junit_cases(junit), 1);
}

QTEST_GUILESS_MAIN(CliReportsTest)
#include "tst_cli_reports.moc"
