// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli shell as a user meets it: on a terminal of its own (a pseudo-terminal that is its
// controlling terminal), typed at key by key, with the module behind a serial line: the simulator,
// or a plain pty pair whose module side the test plays.

#include "cli_process.h"
#include "command_frames.h"
#include "pty_pair.h"
#include "sim_process.h"
#include "terminal_process.h"

#include "cli/cli_options.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <termios.h>

namespace {

// The trailing space is part of the prompt and of each comparison with it. The prompt is 6
// characters long, so the first typed character stands in column 6, counting from 0.
const QString kPrompt = QStringLiteral("mesh> ");

// The shell on port, its history under state_dir.
std::unique_ptr<TerminalProcess> start_shell(const QString &port, const QString &state_dir)
{
    // Both state variables point into state_dir, so the history a test sees is just what earlier
    // shells on the same directory left there, and the user's own is not touched. The caller owns
    // the shell and must keep the port and the directory alive longer than it: declared before the
    // shell, they are destroyed after it.
    return std::make_unique<TerminalProcess>(
        QStringLiteral(MESH_CLI_PATH),
        QStringList{QStringLiteral("--port"), port, QStringLiteral("--timeout"),
                    QStringLiteral("2s"), QStringLiteral("shell")},
        QStringList{QStringLiteral("TERM=xterm"), QStringLiteral("XDG_STATE_HOME=") + state_dir,
                    QStringLiteral("HOME=") + state_dir});
}

// Waits until the line with the cursor equals the given text exactly, trailing space included.
// Passing the bare prompt therefore means that the shell is ready and nothing has been typed yet,
// which is how the tests learn that a step is over.
bool shows_line(TerminalProcess &shell, const QString &line)
{
    return shell.wait_until(
        [&](const TerminalScreen &screen) { return screen.current_line() == line; });
}

// Waits until some line contains the text; a part of a line is enough. A line already there
// satisfies it at once, so a test that waits for a new event needs a text that has not been shown
// before.
bool shows_earlier_line(TerminalProcess &shell, const QString &text)
{
    return shell.wait_until(
        [&](const TerminalScreen &) { return shell.has_line_containing(text); });
}

// A step has begun: the terminal is back in line mode, where Ctrl-C is a signal.
bool running_step(TerminalProcess &shell)
{
    // Call this between typing a long step and typing Ctrl-C. Without the wait the key could
    // arrive while the shell still reads keys itself, and it would then act on the typed line
    // instead of interrupting the step.
    return shell.wait_until([&](const TerminalScreen &) { return shell.is_line_mode(); });
}

// The whole screen goes into the failure message, because a wait that runs out says only that its
// condition never held, not what the shell showed instead.
QString screen_of(const TerminalProcess &shell)
{
    return QStringLiteral("screen:\n") + shell.screen().text();
}

} // namespace

// There is no init or cleanup slot: each test builds its own module, state directory and shell as
// locals, so no test depends on another or on their order. Qt Test runs a slot once for each row
// of the slot with the same name plus _data, and the column names there must match the QFETCH
// names and types.
class CliShellTest : public QObject
{
    Q_OBJECT

private slots:
    void completes_data();
    void completes();
    void completes_addresses_seen_data();
    void completes_addresses_seen();
    void shows_decoded_answer_data();
    void shows_decoded_answer();
    void frame_while_typing_keeps_the_line();
    void block_lines_follow_their_opening();
    void history_survives_restart();
    void ctrl_c_stops_step_and_clears_line();
    void lost_port_ends_with_exit_3_data();
    void lost_port_ends_with_exit_3();
    void lost_port_without_a_terminal_data();
    void lost_port_without_a_terminal();
    void plain_input_runs_as_script_data();
    void plain_input_runs_as_script();
    void typed_keys_stay_hidden_in_errors_data();
    void typed_keys_stay_hidden_in_errors();
};

// The keys are raw bytes ending in Tab. The expected line leaves out the prompt; it ends in a
// space when the word was completed in full, and equals the typed text when nothing could be
// added.
void CliShellTest::completes_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("line");
    // The line of choices shown; "beep" when the terminal beeps instead; empty for neither.
    QTest::addColumn<QString>("choices");

    QTest::newRow("a command") << QByteArray("rf\t") << QStringLiteral("rf-power ") << QString();
    QTest::newRow("a command's fixed word")
        << QByteArray("rf-power s\t") << QStringLiteral("rf-power set ") << QString();
    // The unit is completed along with the number: -1 becomes -10dbm and a space, so just one of
    // the offered powers begins with -1.
    QTest::newRow("a power") << QByteArray("rf-power set -1\t")
                             << QStringLiteral("rf-power set -10dbm ") << QString();
    QTest::newRow("a step") << QByteArray("rep\t") << QStringLiteral("repeat ") << QString();
    QTest::newRow("the shell's own word")
        << QByteArray("scr\t") << QStringLiteral("script ") << QString();
    QTest::newRow("a help topic") << QByteArray("help mon\t") << QStringLiteral("help monitor ")
                                  << QString();
    QTest::newRow("a step option after the arguments")
        << QByteArray("lightness 0003 7 w\t") << QStringLiteral("lightness 0003 7 within ")
        << QString();
    // The three choices differ right after "group-", so the line stays as typed and the choices
    // are listed on one line with two spaces between them.
    QTest::newRow("several choices") << QByteArray("group-\t") << QStringLiteral("group-")
                                     << QStringLiteral("group-lightness  group-off  group-on");
    // exit and expect share no more than the "ex" already typed, so Tab adds nothing and lists
    // both.
    QTest::newRow("the common start of the choices")
        << QByteArray("ex\t") << QStringLiteral("ex") << QStringLiteral("exit  expect");
    // Addresses are offered only once they have been seen in frames. This module has sent none, so
    // there is nothing to offer and the shell beeps.
    QTest::newRow("no node seen yet")
        << QByteArray("on \t") << QStringLiteral("on ") << QStringLiteral("beep");
    QTest::newRow("a word no command has")
        << QByteArray("rf-power set 5\t") << QStringLiteral("rf-power set 5")
        << QStringLiteral("beep");
}

// Types the keys at a fresh prompt and compares line, cursor, bell and choices. The module is a
// silent pty pair, so whatever the completion offers comes from the shell alone.
void CliShellTest::completes()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, line);
    QFETCH(QString, choices);
    PtyPair module;
    QTemporaryDir state;
    const std::unique_ptr<TerminalProcess> shell = start_shell(module.slave_path(), state.path());
    QVERIFY(shell->is_started());
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type(keys));
    // The choices column has three meanings: the word beep asks for the bell, another text is a
    // line that must appear on the screen, and an empty one means neither.
    const bool beep = choices == QLatin1String("beep");
    // All conditions must hold for the same screen, since the list of choices, the redrawn line
    // and the cursor may arrive in separate reads. The cursor must stand at the end of the line:
    // for "rf-power " that is column 6 + 9 = 15.
    QVERIFY2(shell->wait_until([&](const TerminalScreen &screen) {
        return screen.current_line() == kPrompt + line &&
               screen.cursor_column() == (kPrompt + line).size() && (!beep || screen.bells() > 0) &&
               (beep || choices.isEmpty() || screen.lines().contains(choices));
    }),
             qPrintable(screen_of(*shell)));
    // A completion writes nothing to the module, and only shows choices when there are several.
    QCOMPARE(module.read_for(50), QByteArray());
    // With a single line on the screen, nothing was printed above or below the prompt. Rows that
    // list choices are left out because the list takes a line of its own.
    if (choices.isEmpty() || beep)
        QCOMPARE(shell->screen().lines().size(), 1);
}

// Each row sends one frame and then completes an address found in it. The description is the
// decoded text that shows the shell has taken the frame in.
void CliShellTest::completes_addresses_seen_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QString>("line");

    // The first two bytes, 00 05, are the sender's address. Having seen it, the shell can complete
    // "on 00" to "on 0005 ".
    QTest::newRow("a node's status")
        << QByteArray::fromHex("0005820401") << QStringLiteral("Generic OnOff Status from 0x0005")
        << QByteArray("on 00\t") << QStringLiteral("on 0005 ");
    // The group is in the frame's last two bytes, C0 01. The typed c is lower case and the
    // completed address is upper case, so matching ignores case and the typed digits are replaced
    // as well.
    QTest::newRow("the groups of a subscription list")
        << QByteArray::fromHex("0006802A00C001")
        << QStringLiteral("Config SIG Model Subscription List from 0x0006")
        << QByteArray("group-on c\t") << QStringLiteral("group-on C001 ");
    // The address offered is the one the node was provisioned with, 0007 at the frame's end, and
    // not its device number 1234.
    QTest::newRow("a scan's new node")
        << QByteArray::fromHex("E9FF000112340007")
        << QStringLiteral("Scan result: device 0x1234 provisioned as 0x0007")
        << QByteArray("lightness 00\t") << QStringLiteral("lightness 0007 ");
    // The same frame as in the group row, used here for its sender: one subscription list yields
    // both a group and a node.
    QTest::newRow("a subscription list's node")
        << QByteArray::fromHex("0006802A00C001")
        << QStringLiteral("Config SIG Model Subscription List from 0x0006")
        << QByteArray("subscribe 0\t") << QStringLiteral("subscribe 0006 ");
}

void CliShellTest::completes_addresses_seen()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, description);
    QFETCH(QByteArray, keys);
    QFETCH(QString, line);
    PtyPair module;
    QTemporaryDir state;
    const std::unique_ptr<TerminalProcess> shell = start_shell(module.slave_path(), state.path());
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    QVERIFY(module.write(frame));
    // The Tab must wait for the decoded line. Typed sooner, it could be handled before the frame,
    // when no address is known, and the shell would only beep.
    QVERIFY2(shows_earlier_line(*shell, description), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type(keys));
    QVERIFY2(shows_line(*shell, kPrompt + line), qPrintable(screen_of(*shell)));
}

// The typed column may hold several lines separated by \n, run one after the other in the same
// session. The decoded text and the result pattern are looked for once all of them are done.
void CliShellTest::shows_decoded_answer_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QString>("result"); // a pattern for the result line

    QTest::newRow("a module read") << QStringLiteral("rf-power") << QStringLiteral("<- AA 04 0")
                                   << QStringLiteral("^ok rf-power => -?[0-9]+dbm$");
    QTest::newRow("a node read") << QStringLiteral("lightness 0002")
                                 << QStringLiteral("Light Lightness Status from 0x0002")
                                 << QStringLiteral("^ok lightness 0002 => [0-9]+$");
    // The first line succeeds and supplies the decoded frame; the second has nothing to match and
    // must fail after 100ms. The pattern leaves the reason after the colon open and only asks that
    // there is one.
    QTest::newRow("a step that fails") << QStringLiteral("rf-power\nexpect 12345 within 100ms")
                                       << QStringLiteral("Transmit power answer")
                                       << QStringLiteral("^not ok expect 12345 within 100ms: .+");
}

void CliShellTest::shows_decoded_answer()
{
    QFETCH(QString, typed);
    QFETCH(QString, decoded);
    QFETCH(QString, result);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir state;
    const std::unique_ptr<TerminalProcess> shell = start_shell(sim.device_path(), state.path());
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    // Enter on a terminal sends \r, not \n, so the lines are split here and each gets its own \r.
    for (const QString &line : typed.split(QLatin1Char('\n'))) {
        QVERIFY(shell->type(line.toUtf8() + '\r'));
        // Two waits in this order. The bare prompt is also on the screen before the keys are
        // echoed, so waiting for it alone could succeed before the step has begun. Seeing the
        // echoed line first makes the next bare prompt the one that follows the step.
        QVERIFY2(shows_earlier_line(*shell, kPrompt + line), qPrintable(screen_of(*shell)));
        QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    }
    // No wait is needed here: the prompt has come back, so the step's output is already on the
    // screen.
    QVERIFY2(shell->has_line_containing(decoded), qPrintable(screen_of(*shell)));
    const QRegularExpression pattern(result);
    QVERIFY(pattern.isValid());
    // The pattern is matched line by line, so its ^ and $ mean the ends of one screen line, and
    // the result line has to be complete rather than a part of a longer one.
    bool found = false;
    for (const QString &line : shell->screen().lines())
        found = found || pattern.match(line).hasMatch();
    QVERIFY2(found, qPrintable(screen_of(*shell)));
}

// A frame that comes while a line is being typed is printed above it; the prompt and the line
// are drawn again with the cursor where it was, so that typing goes on in the right place.
void CliShellTest::frame_while_typing_keeps_the_line()
{
    PtyPair module;
    QTemporaryDir state;
    const std::unique_ptr<TerminalProcess> shell = start_shell(module.slave_path(), state.path());
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    // "rf-powr" with the cursor before its r.
    QVERIFY(shell->type("rf-powr\x1b[D"));
    // The seven characters typed after the 6 of the prompt put the cursor in column 13; the left
    // arrow, ESC [ D, moves it back to 12, onto the r.
    QVERIFY2(shell->wait_until([](const TerminalScreen &screen) {
        return screen.current_line() == QStringLiteral("mesh> rf-powr") &&
               screen.cursor_column() == 12;
    }),
             qPrintable(screen_of(*shell)));
    QVERIFY(module.write(QByteArray::fromHex("0003820401")));
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("<- 00 03 82 04 01 | Generic OnOff Status "
                                                       "from 0x0003: on")),
             qPrintable(screen_of(*shell)));
    // The frame's line can appear before the prompt is drawn again, so this is a second wait. It
    // requires the frame directly above the prompt line, with the text and column 12 as before; a
    // leftover copy of the prompt between them would fail.
    QVERIFY2(shell->wait_until([](const TerminalScreen &screen) {
        const QStringList lines = screen.lines();
        return lines.size() >= 2 &&
               lines.at(lines.size() - 2).contains(QStringLiteral("Generic OnOff Status")) &&
               screen.current_line() == QStringLiteral("mesh> rf-powr") &&
               screen.cursor_column() == 12;
    }),
             qPrintable(screen_of(*shell)));

    // The e goes in at the cursor, before the r, which turns rf-powr into rf-power. Had the redraw
    // left the cursor at the end, the line would read rf-powre and no read would reach the module.
    QVERIFY(shell->type("e\r"));
    const CommandFrame &read = command_frame(commands::Command::GetRfPower);
    // The test plays the module: it first takes the whole request and only then answers, so the
    // answer cannot arrive before the step waits for it.
    QCOMPARE(module.read_at_least(read.frame.size(), 10000), read.frame);
    QVERIFY(module.write(QByteArray::fromHex("AA0400")));
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("ok rf-power => 8dbm")),
             qPrintable(screen_of(*shell)));
}

// A line that opens a block takes the block's lines at a prompt of their own; the block runs when
// its } comes, and Ctrl-C drops a block not yet closed.
void CliShellTest::block_lines_follow_their_opening()
{
    PtyPair module;
    QTemporaryDir state;
    const std::unique_ptr<TerminalProcess> shell = start_shell(module.slave_path(), state.path());
    const QString block_prompt = QStringLiteral("...> ");
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("repeat 2 {\r"));
    QVERIFY2(shows_line(*shell, block_prompt), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("wait 1ms\r"));
    // The bare block prompt is already showing when the keys are sent, so the echoed line is
    // awaited first; only then does the next bare prompt mean that the line was taken.
    QVERIFY2(shows_earlier_line(*shell, block_prompt + QStringLiteral("wait 1ms")),
             qPrintable(screen_of(*shell)));
    QVERIFY2(shows_line(*shell, block_prompt), qPrintable(screen_of(*shell)));
    // The line has been accepted into the block but must not have run, since the block is still
    // open.
    QVERIFY(!shell->has_line_containing(QStringLiteral("ok wait")));
    QVERIFY(shell->type("}\r"));
    // Waits for the last round. Rounds run in order, so the first one's line can then be checked
    // without another wait.
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("ok wait 1ms [2/2]")),
             qPrintable(screen_of(*shell)));
    QVERIFY2(shell->has_line_containing(QStringLiteral("ok wait 1ms [1/2]")),
             qPrintable(screen_of(*shell)));
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));

    QVERIFY(shell->type("repeat 3 {\r"));
    QVERIFY2(shows_line(*shell, block_prompt), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("\x03"));
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    // The dropped block's } would now be a line of its own, an error; a step runs at once.
    QVERIFY(shell->type("wait 3ms\r"));
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("ok wait 3ms")),
             qPrintable(screen_of(*shell)));
    QVERIFY(!shell->has_line_containing(QStringLiteral("[1/3]")));
}

void CliShellTest::history_survives_restart()
{
    PtyPair module;
    QTemporaryDir state;
    const QStringList typed{QStringLiteral("wait 1ms"), QStringLiteral("wait 2ms")};
    {
        // The inner scope ends the first shell completely before the second starts on the same
        // state directory, so what the second one recalls must come from the file.
        const std::unique_ptr<TerminalProcess> shell =
            start_shell(module.slave_path(), state.path());
        QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
        for (const QString &line : typed) {
            QVERIFY(shell->type(line.toUtf8() + '\r'));
            // The two waits have different lengths, so each ok line belongs to its own command and
            // the commands enter the history in a known order.
            QVERIFY2(shows_earlier_line(*shell, QStringLiteral("ok ") + line),
                     qPrintable(screen_of(*shell)));
        }
        QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
        // Ctrl-D on the empty line leaves.
        QVERIFY(shell->type("\x04"));
        QCOMPARE(shell->wait_for_exit(), cli::kExitPassed);
    }
    const QFileInfo history(state.filePath(QStringLiteral("mesh-cli/history")));
    QVERIFY2(history.exists(), qPrintable(history.filePath()));
    // Masks out the bits that must not be set: read and write for group and others, and execute
    // for the owner. With an empty result, other users can neither read nor write the typed lines.
    QCOMPARE(history.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOwner),
             QFile::Permissions());

    const std::unique_ptr<TerminalProcess> shell = start_shell(module.slave_path(), state.path());
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    // ESC [ A is the up arrow. The first press recalls the newest line, wait 2ms, and the second
    // the one before it, wait 1ms; Enter then runs the recalled line like a typed one.
    QVERIFY(shell->type("\x1b[A"));
    QVERIFY2(shows_line(*shell, kPrompt + typed.at(1)), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("\x1b[A"));
    QVERIFY2(shows_line(*shell, kPrompt + typed.at(0)), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("\r"));
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("ok ") + typed.at(0)),
             qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("quit\r"));
    QCOMPARE(shell->wait_for_exit(), cli::kExitPassed);
}

void CliShellTest::ctrl_c_stops_step_and_clears_line()
{
    PtyPair module;
    QTemporaryDir state;
    const std::unique_ptr<TerminalProcess> shell = start_shell(module.slave_path(), state.path());
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    // A minute is far longer than the test needs, so the step ends through the interrupt and not
    // by itself.
    QVERIFY(shell->type("wait 60s\r"));
    QVERIFY2(running_step(*shell), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("\x03"));
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("not ok wait 60s: interrupted by SIGINT")),
             qPrintable(screen_of(*shell)));
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));

    // At the prompt Ctrl-C drops the line typed, and the session goes on.
    QVERIFY(shell->type("rf-power"));
    QVERIFY2(shows_line(*shell, kPrompt + QStringLiteral("rf-power")),
             qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("\x03"));
    // The dropped line stays on the screen with ^C behind it, and a fresh prompt follows below.
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("mesh> rf-power^C")),
             qPrintable(screen_of(*shell)));
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type("wait 1ms\r"));
    QVERIFY2(shows_earlier_line(*shell, QStringLiteral("ok wait 1ms")),
             qPrintable(screen_of(*shell)));
    // Nothing of the dropped line reached the module.
    QCOMPARE(module.read_for(50), QByteArray());
    // The interrupted step and the dropped line leave no mark on the exit code: leaving with exit
    // still counts as passed.
    QVERIFY(shell->type("exit\r"));
    QCOMPARE(shell->wait_for_exit(), cli::kExitPassed);
}

void CliShellTest::lost_port_ends_with_exit_3_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<bool>("step_running");

    // This row's keys have no Enter, so the port goes while a line is half typed. The other row
    // ends in \r and loses the port while the step runs.
    QTest::newRow("at the prompt") << QByteArray("rf-pow") << false;
    QTest::newRow("during a step") << QByteArray("wait 60s\r") << true;
}

void CliShellTest::lost_port_ends_with_exit_3()
{
    QFETCH(QByteArray, keys);
    QFETCH(bool, step_running);
    PtyPair module;
    QTemporaryDir state;
    const std::unique_ptr<TerminalProcess> shell = start_shell(module.slave_path(), state.path());
    QVERIFY2(shows_line(*shell, kPrompt), qPrintable(screen_of(*shell)));
    QVERIFY(shell->type(keys));
    // Each state has its own sign of being reached: line mode for a running step, the echoed text
    // for the prompt. Hanging up before that would test the wrong moment.
    if (step_running)
        QVERIFY2(running_step(*shell), qPrintable(screen_of(*shell)));
    else
        QVERIFY2(shows_line(*shell, kPrompt + QString::fromLatin1(keys)),
                 qPrintable(screen_of(*shell)));
    module.hang_up();
    QCOMPARE(shell->wait_for_exit(), cli::kExitPort);
    // The port by its whole name, as given, not QSerialPort's pts/N.
    QVERIFY2(shell->screen().text().contains(
                 QStringLiteral("mesh-cli: the port %1 is gone").arg(module.slave_path())),
             qPrintable(screen_of(*shell)));
}

void CliShellTest::lost_port_without_a_terminal_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown"); // on standard output once the line has begun
    QTest::addColumn<QString>("step");  // the step's report of the loss, or empty

    // A row fills either shown or step. Here the finished line's output tells the test that the
    // shell is waiting for more input; in the next row the step is still running and must itself
    // report the loss, with %1 standing for the port's path.
    QTest::newRow("between lines")
        << QByteArray("wait 1ms\n") << QStringLiteral("ok wait 1ms\n") << QString();
    QTest::newRow("during a step") << QByteArray("rf-power within 60s\n") << QString()
                                   << QStringLiteral("not ok rf-power within 60s: the port %1 is "
                                                     "gone");
}

// Lines from a pipe that stays open: the loss ends the shell at once, not when a next line comes,
// and is no line's error.
void CliShellTest::lost_port_without_a_terminal()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    QFETCH(QString, step);
    PtyPair module;
    QProcess shell;
    // QProcess gives the shell pipes, not a terminal. The write channel is never closed here, so
    // the shell sees no end of input and can only end because the port is lost.
    shell.start(QStringLiteral(MESH_CLI_PATH),
                {QStringLiteral("--port"), module.slave_path(), QStringLiteral("shell")});
    QVERIFY(shell.waitForStarted(kRunTimeoutMs));
    shell.write(line);
    QString out;
    if (shown.isEmpty()) {
        // The step has begun once its frame is on the line.
        QCOMPARE(module.read_at_least(3, kRunTimeoutMs), QByteArray("\xAA\x04\x01"));
    } else {
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // Each read empties QProcess's buffer, so the pieces are gathered in out.
                         // The text may arrive split over several reads, and the rest is added
                         // after the exit.
                         out += QString::fromUtf8(shell.readAllStandardOutput());
                         return out.contains(shown);
                     },
                     kRunTimeoutMs),
                 qPrintable(out));
    }
    module.hang_up();
    QVERIFY2(shell.waitForFinished(kRunTimeoutMs), "the shell did not notice the port go");
    out += QString::fromUtf8(shell.readAllStandardOutput());
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    QCOMPARE(shell.exitCode(), cli::kExitPort);
    if (!step.isEmpty())
        QVERIFY2(out.contains(step.arg(module.slave_path())), qPrintable(out));
    const QString gone = QStringLiteral("mesh-cli: the port %1 is gone (").arg(module.slave_path());
    QVERIFY2(err.startsWith(gone) && err.count(QLatin1Char('\n')) == 1, qPrintable(err));
}

// Each row is a whole standard input, run against the simulator. The patterns must match in the
// given order, but other lines may stand between them, such as decoded frames.
void CliShellTest::plain_input_runs_as_script_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("out_lines"); // patterns, in this order
    QTest::addColumn<QString>("err");           // a part of standard error, or empty for none
    QTest::addColumn<QString>("absent");        // what no line of standard output holds

    QTest::newRow("steps") << QStringLiteral("rf-power\nwait 1ms\n") << cli::kExitPassed
                           << QStringList{QStringLiteral("<- AA 04 0.* Transmit power answer"),
                                          QStringLiteral("^ok rf-power => -?[0-9]+dbm$"),
                                          QStringLiteral("^ok wait 1ms$")}
                           << QString() << QStringLiteral("not ok");
    // The last line has no newline at its end and must still run.
    QTest::newRow("a block over lines")
        << QStringLiteral("repeat 2 {\n  wait 1ms\n}\nwait 2ms") << cli::kExitPassed
        << QStringList{QStringLiteral("^ok wait 1ms \\[1/2\\]$"),
                       QStringLiteral("^ok wait 1ms \\[2/2\\]$"), QStringLiteral("^ok wait 2ms$")}
        << QString() << QStringLiteral("not ok");
    QTest::newRow("a line not understood")
        << QStringLiteral("wait 1ms\nbogus 1\nwait 2ms\n") << cli::kExitFailed
        << QStringList{QStringLiteral("^ok wait 1ms$"), QStringLiteral("^ok wait 2ms$")}
        << QStringLiteral("mesh-cli: line 2: column 1: unknown step \"bogus\"")
        << QStringLiteral("bogus");
    QTest::newRow("a step that fails")
        << QStringLiteral("expect 77 within 50ms\nwait 1ms\n") << cli::kExitFailed
        << QStringList{QStringLiteral("^not ok expect 77 within 50ms: "),
                       QStringLiteral("^ok wait 1ms$")}
        << QString() << QStringLiteral("not ok wait");
    // %1 is replaced by the path of the file the test writes. Steps from it are reported with
    // their line number in that file, while the step typed after it has no number.
    QTest::newRow("a script file")
        << QStringLiteral("script %1\nwait 2ms\n") << cli::kExitPassed
        << QStringList{QStringLiteral("^ok line 1: wait 1ms$"),
                       QStringLiteral("^ok line 2: rf-power => "), QStringLiteral("^ok wait 2ms$")}
        << QString() << QStringLiteral("not ok");
    // Standard input holds the lines still to come, not a script.
    QTest::newRow("a script from standard input")
        << QStringLiteral("script -\nwait 1ms\n") << cli::kExitFailed
        << QStringList{QStringLiteral("^ok wait 1ms$")}
        << QStringLiteral("mesh-cli: line 1: script takes a script file, not -")
        << QStringLiteral("not ok");
    // What a scan finds outlives its line: $node on the second line takes the address the first
    // line found, and the result shows the value used.
    QTest::newRow("$node from a scan on an earlier line")
        << QStringLiteral("scan\non $node\n") << cli::kExitPassed
        << QStringList{QStringLiteral("^ok scan => ([0-9A-F]{4})$"),
                       QStringLiteral("^ok on \\$node \\(\\$node = [0-9A-F]{4}\\) => ")}
        << QString() << QStringLiteral("not ok");
    // Without a scan the step fails before there is a value to show, so the "($node =" part must
    // be missing. The next line runs all the same.
    QTest::newRow("$node before any scan")
        << QStringLiteral("on $node\nwait 1ms\n") << cli::kExitFailed
        << QStringList{QStringLiteral("^not ok on \\$node: \\$node has no address yet"),
                       QStringLiteral("^ok wait 1ms$")}
        << QString() << QStringLiteral("($node =");
    QTest::newRow("quit ends the input")
        << QStringLiteral("wait 1ms\nquit\nwait 2ms\n") << cli::kExitPassed
        << QStringList{QStringLiteral("^ok wait 1ms$")} << QString() << QStringLiteral("wait 2ms");
}

void CliShellTest::plain_input_runs_as_script()
{
    QFETCH(QString, input);
    QFETCH(int, exit_code);
    QFETCH(QStringList, out_lines);
    QFETCH(QString, err);
    QFETCH(QString, absent);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    const QString script =
        write_file(dir, QStringLiteral("steps.txt"), QStringLiteral("wait 1ms\nrf-power\n"));
    const CliRun run =
        run_cli({QStringLiteral("--port"), sim.device_path(), QStringLiteral("shell")},
                input.replace(QStringLiteral("%1"), script).toUtf8());
    // Compared by hand rather than with QCOMPARE, so that a failure prints what the shell wrote
    // and not just two numbers.
    QVERIFY2(run.exit_code == exit_code, qPrintable(run.out + run.err));
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // The index only moves forward, and past each match, so one output line cannot serve two
    // patterns. For the block row, [1/2] must come first and [2/2] on a later line; in the wrong
    // order the search for [2/2] would run off the end and fail.
    int at = 0;
    for (const QString &expected : out_lines) {
        const QRegularExpression pattern(expected);
        while (at < lines.size() && !pattern.match(lines.at(at)).hasMatch())
            ++at;
        QVERIFY2(at < lines.size(), qPrintable(expected + QStringLiteral(" not in:\n") + run.out));
        ++at;
    }
    // Looks for plain text anywhere in the output, not for a pattern. An empty text is contained
    // in every string, so each row has to name something here.
    QVERIFY2(!run.out.contains(absent), qPrintable(run.out));
    if (err.isEmpty())
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    else
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

void CliShellTest::typed_keys_stay_hidden_in_errors_data()
{
    QTest::addColumn<QString>("input"); // FILE: a script whose first line is the key
    QTest::addColumn<bool>("show_keys");
    QTest::addColumn<QString>("err"); // standard error, KEY for the key and FILE for the script

    QTest::newRow("a line") << QStringLiteral("KEY\n") << false
                            << QStringLiteral("mesh-cli: line 1: column 1: unknown step <key "
                                              "hidden>; mesh-cli help script lists the steps\n");
    QTest::newRow("a script's line")
        << QStringLiteral("wait 1ms\nscript FILE\n") << false
        << QStringLiteral("mesh-cli: line 2: FILE:1:1: unknown step <key hidden>; mesh-cli help "
                          "script lists the steps\n");
    QTest::newRow("a help topic") << QStringLiteral("help KEY\n") << false
                                  << QStringLiteral("mesh-cli: line 1: no help on <key hidden>\n");
    // The same input as the first row, so that the option alone makes the difference: the key now
    // appears in quotes.
    QTest::newRow("shown with --show-keys")
        << QStringLiteral("KEY\n") << true
        << QStringLiteral("mesh-cli: line 1: column 1: unknown step \"KEY\"; mesh-cli help script "
                          "lists the steps\n");
}

// A key typed into the shell where no key belongs is echoed by its error as the command line's and
// a script's errors echo it: hidden, unless --show-keys.
void CliShellTest::typed_keys_stay_hidden_in_errors()
{
    QFETCH(QString, input);
    QFETCH(bool, show_keys);
    QFETCH(QString, err);
    // 32 hexadecimal digits, the length of a 128-bit key. Being alone on a line, it is read as the
    // name of a step and ends up in the error message.
    const QString key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    PtyPair module;
    QVERIFY(module.is_open());
    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("keys.mesh"), key + QLatin1Char('\n'));
    QStringList arguments{QStringLiteral("--port"), module.slave_path(), QStringLiteral("shell")};
    // The option belongs to mesh-cli as a whole, so it is put in front, ahead of the shell
    // command.
    if (show_keys)
        arguments.prepend(QStringLiteral("--show-keys"));
    // KEY is replaced before FILE, so the path put in for FILE is not searched for KEY afterwards.
    // The expected text below goes through the same two steps in the same order.
    const CliRun run = run_cli(
        arguments,
        input.replace(QStringLiteral("KEY"), key).replace(QStringLiteral("FILE"), script).toUtf8());
    QCOMPARE(run.exit_code, cli::kExitFailed);
    // The whole of standard error is compared, not a part of it, so the key cannot turn up in some
    // further message.
    QCOMPARE(run.err,
             err.replace(QStringLiteral("KEY"), key).replace(QStringLiteral("FILE"), script));
    // Holds for --show-keys as well: the option affects the error text, and standard output must
    // not contain the key in any row.
    QVERIFY2(!run.out.contains(key), qPrintable(run.out));
    QCOMPARE(module.read_for(50), QByteArray());
}

// Supplies main and runs the slots. The class with its Q_OBJECT is declared in this source file
// and not in a header, so the code moc generates for it has to be included here, after the class.
QTEST_MAIN(CliShellTest)
#include "tst_cli_shell.moc"
