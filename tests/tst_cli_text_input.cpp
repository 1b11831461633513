// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli reading text from outside, as a real process against the simulated module: scripts,
// decode's standard input and session logs, lines given to the shell without a terminal, and
// arguments. Each is read with its whole length: a NUL byte or invalid UTF-8 is an error at its
// line and column with exit 2 and nothing sent, where a reader that stopped at the NUL once ran
// half a script and passed; a byte order mark is honoured (UTF-16 read as such); a script of no
// steps is refused.

#include "cli_process.h"
#include "hex.h"
#include "sim_process.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

template <int size> QByteArray raw(const char (&text)[size])
{
    return QByteArray(text, size - 1);
}

QString write_bytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// mesh-cli with arguments given as bytes, through sh: QProcess passes text only.
CliRun run_cli_with_bytes(const QList<QByteArray> &arguments)
{
    QByteArray command = "exec \"$0\"";
    QStringList shell_arguments{QStringLiteral("-c"), QString(), QStringLiteral(MESH_CLI_PATH)};
    for (int i = 0; i < arguments.size(); ++i) {
        command += " \"$(printf '";
        for (const char byte : arguments.at(i))
            command += "\\" + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
        command += "')\"";
    }
    shell_arguments[1] = QString::fromLatin1(command);
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), shell_arguments);
    if (!process.waitForStarted(kRunTimeoutMs))
        return {};
    process.closeWriteChannel();
    return finish(process);
}

// Sends a mark the module answers and gives the frames it received before it, or "no mark" when
// the mark did not arrive: what a run sent, once the module has logged all of it.
QStringList frames_before_mark(SimProcess &sim)
{
    const QString mark = QStringLiteral("AA 08 01");
    const CliRun run =
        run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("send"), mark});
    if (run.exit_code != 0 || !sim.wait_for_log(QStringLiteral("-> AA 08 11 52 00")))
        return {QStringLiteral("no mark")};
    QStringList frames = sim.received_frames();
    if (frames.isEmpty() || frames.takeLast() != mark)
        return {QStringLiteral("no mark")};
    return frames;
}

const QByteArray kSessionLogLine =
    QStringLiteral("2026-12-16 18:15:05.878 \u2192 Transmit power read [AA 04 01]\n").toUtf8();

} // namespace

class CliTextInputTest : public QObject
{
    Q_OBJECT

private slots:
    void script_that_is_not_text_runs_nothing_data();
    void script_that_is_not_text_runs_nothing();
    void script_with_a_byte_order_mark_runs_data();
    void script_with_a_byte_order_mark_runs();
    void decode_input_that_is_not_text_data();
    void decode_input_that_is_not_text();
    void decode_log_with_a_byte_order_mark();
    void argument_that_is_not_text_data();
    void argument_that_is_not_text();
    void shell_line_that_is_not_text_runs_nothing_data();
    void shell_line_that_is_not_text_runs_nothing();
};

void CliTextInputTest::script_that_is_not_text_runs_nothing_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("from_input"); // run - with the script on standard input
    QTest::addColumn<QString>("error");   // after the path

    // The review's script: the failing expect and the invalid line after the NUL were never read,
    // and the run passed with 1..2.
    const QByteArray cut_short = raw("rf-power\nexpect 8dbm\n# n\x00\nexpect 4dbm\nbogus step\n");
    QTest::newRow("a NUL byte in a comment")
        << cut_short << false << QStringLiteral(":3:4: a NUL byte");
    QTest::newRow("a NUL byte on standard input")
        << cut_short << true << QStringLiteral(":3:4: a NUL byte");
    QTest::newRow("UTF-16 BE without a mark")
        << utf16(QStringLiteral("rf-power\nexpect 4dbm\n"), false, false) << false
        << QStringLiteral(":1:1: a NUL byte (text saved as UTF-16 needs its byte order mark)");
    QTest::newRow("UTF-16 LE without a mark")
        << utf16(QStringLiteral("rf-power\nexpect 4dbm\n"), true, false) << false
        << QStringLiteral(":1:2: a NUL byte (text saved as UTF-16 needs its byte order mark)");
    QTest::newRow("invalid UTF-8") << raw("rf-power\nexpect \xE9t\xE9\n") << false
                                   << QStringLiteral(":2:8: invalid UTF-8 (bytes 0xE9 0x74)");
    QTest::newRow("no steps") << QByteArray() << false
                              << QStringLiteral(": the script has no steps");
    QTest::newRow("only comments and blank lines")
        << raw("# lamp test\r\n\r\n   \n# to be written\n") << true
        << QStringLiteral(": the script has no steps");
}

void CliTextInputTest::script_that_is_not_text_runs_nothing()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, from_input);
    QFETCH(QString, error);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    const QString path =
        from_input ? QStringLiteral("-") : write_bytes(dir, QStringLiteral("test.mesh"), script);
    const CliRun run =
        run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("run"), path},
                from_input ? script : QByteArray(""));
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.err, path + error + QLatin1Char('\n'));
    QCOMPARE(run.out, QString());
    QCOMPARE(frames_before_mark(sim), QStringList());
}

void CliTextInputTest::script_with_a_byte_order_mark_runs_data()
{
    QTest::addColumn<QByteArray>("script");

    const QString text = QStringLiteral("rf-power\r\nexpect 8dbm # \u00e9t\u00e9\n");
    QTest::newRow("UTF-8") << "\xEF\xBB\xBF" + text.toUtf8();
    QTest::newRow("UTF-16 LE") << utf16(text, true, true);
    QTest::newRow("UTF-16 BE") << utf16(text, false, true);
}

void CliTextInputTest::script_with_a_byte_order_mark_runs()
{
    QFETCH(QByteArray, script);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    const CliRun run = run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("run"),
                                write_bytes(dir, QStringLiteral("test.mesh"), script)});
    QVERIFY2(run.exit_code == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QStringLiteral("ok 1 - line 1: rf-power => 8dbm\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("ok 2 - line 2: expect 8dbm => 8dbm\n")),
             qPrintable(run.out));
    QVERIFY2(run.out.endsWith(QStringLiteral("1..2\n")), qPrintable(run.out));
    QCOMPARE(frames_before_mark(sim), QStringList{QStringLiteral("AA 04 01")});
}

void CliTextInputTest::decode_input_that_is_not_text_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("err");

    const QStringList decode{QStringLiteral("decode")};
    const QStringList log{QStringLiteral("decode"), QStringLiteral("--log"), QStringLiteral("-")};
    QTest::newRow("hex lines, a NUL byte")
        << decode << raw("AA 04 01\nE8 FF 00 03 82 03 01\x00 E8 FF 00 03 82 03 00\n")
        << QStringLiteral("mesh-cli: standard input:2:21: a NUL byte\n");
    QTest::newRow("hex lines, invalid UTF-8")
        << decode << raw("AA 04 01\xA0\n")
        << QStringLiteral("mesh-cli: standard input:1:9: invalid UTF-8 (byte 0xA0)\n");
    // Every line after the NUL was dropped, and the log passed as read.
    QTest::newRow("session log, a NUL byte")
        << log << kSessionLogLine + raw("\x00\n") + kSessionLogLine
        << QStringLiteral("mesh-cli: -:2:1: a NUL byte\n");
    QTest::newRow("session log, invalid UTF-8")
        << log << kSessionLogLine + raw("2026-12-16 18:15:05.878 \xE2\x86 x\n")
        << QStringLiteral("mesh-cli: -:2:25: invalid UTF-8 (bytes 0xE2 0x86 0x20)\n");
}

void CliTextInputTest::decode_input_that_is_not_text()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, err);
    const CliRun run = run_cli(arguments, input);
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.err, err);
    // Every line is checked before any is decoded.
    QCOMPARE(run.out, QString());
}

void CliTextInputTest::decode_log_with_a_byte_order_mark()
{
    QTemporaryDir dir;
    const QString log = QString::fromUtf8(kSessionLogLine + kSessionLogLine);
    const QString path = write_bytes(dir, QStringLiteral("session.log"), utf16(log, true, true));
    const CliRun run = run_cli({QStringLiteral("decode"), QStringLiteral("--log"), path});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out,
             QStringLiteral("18:15:05.878 -> AA 04 01 | Transmit power read\n").repeated(2));
}

void CliTextInputTest::argument_that_is_not_text_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("err");

    QTest::newRow("a frame to decode")
        << QList<QByteArray>{"decode", "AA\xFF"
                                       "04"}
        << QStringLiteral("mesh-cli: argument 2, column 3: invalid UTF-8 (byte 0xFF)\n");
    QTest::newRow("a Latin-1 word")
        << QList<QByteArray>{"decode", "--to-module", "AA 04 01\xA0"}
        << QStringLiteral("mesh-cli: argument 3, column 9: invalid UTF-8 (byte 0xA0)\n");
    // The place is named, not the text: it may be a key.
    QTest::newRow("a key")
        << QList<QByteArray>{"--port", "/dev/null", "net-key", "set",
                             "00112233445566778899AABBCCDDEE\xC3"}
        << QStringLiteral("mesh-cli: argument 5, column 31: the text ends inside a character\n");
}

void CliTextInputTest::argument_that_is_not_text()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, err);
    const CliRun run = run_cli_with_bytes(arguments);
    QCOMPARE(run.exit_code, 2);
    QCOMPARE(run.err, err + QStringLiteral("Try 'mesh-cli --help'.\n"));
    QCOMPARE(run.out, QString());
}

void CliTextInputTest::shell_line_that_is_not_text_runs_nothing_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("frames"); // what the module received

    QTest::newRow("a NUL byte") << raw("wait 1ms\nrf-power\x00 set -10dbm\nwait 2ms\n") << 1
                                << QStringLiteral("ok wait 1ms\nok wait 2ms\n")
                                << QStringLiteral("mesh-cli: line 2: column 9: a NUL byte\n")
                                << QStringList();
    QTest::newRow("invalid UTF-8 in a block")
        << raw("repeat 2 {\n  on 0003\n  expect \xFF\n}\nwait 2ms\n") << 1
        << QStringLiteral("ok wait 2ms\n")
        << QStringLiteral("mesh-cli: line 3: column 10: invalid UTF-8 (byte 0xFF)\n"
                          "mesh-cli: line 4: the block is not run: its line 3 is not text\n")
        << QStringList();
    QTest::newRow("UTF-16 with its mark")
        << utf16(QStringLiteral("wait 1ms\r\nrf-power\n"), true, true) << 0
        << QStringLiteral("ok wait 1ms\nok rf-power => 8dbm\n") << QString()
        << QStringList{QStringLiteral("AA 04 01")};
}

void CliTextInputTest::shell_line_that_is_not_text_runs_nothing()
{
    QFETCH(QByteArray, input);
    QFETCH(int, exit_code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, frames);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    const CliRun run =
        run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("shell")}, input);
    QCOMPARE(run.exit_code, exit_code);
    QStringList shown;
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The module's answers are printed as they arrive; the steps' lines are what counts.
        if (!line.contains(QStringLiteral(" <- ")))
            shown.append(line);
    }
    QCOMPARE(shown.join(QLatin1Char('\n')) + QLatin1Char('\n'), out);
    QCOMPARE(run.err, err);
    QCOMPARE(frames_before_mark(sim), frames);
}

QTEST_MAIN(CliTextInputTest)
#include "tst_cli_text_input.moc"
