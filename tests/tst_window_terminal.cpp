// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The serial terminal in the real window against a pseudo-terminal: port list, open and close,
// reopen, sending, receiving, counters, and the faults a device and a user can cause.

#include "hex.h"
#include "window_fixture.h"

#include "base/console_limits.h"
#include "commands/response_flags.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>

// Drives the real window through widgets found by object name while a pseudo-terminal plays the
// serial device, then compares the bytes at the far end with the view, the counters, the button
// caption and the port. Each test builds its own window, so widget states start afresh, but
// commands::response_flags is shared by the whole process and has to be reset between tests. The
// first open, received data and changes to the port list arrive through the event loop, so a test
// waits for the port, the list or a counter before it relies on them.
class WindowTerminalTest : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores signal arguments as QVariant, so the error type must be registered before
    // a spy can record errorOccurred.
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    // Qt Test calls init() before every test function and before every data row, so a reopen left
    // pending by one case cannot leak into the next.
    void init() { commands::reset_response_flags(); }

    void open_and_close_follow_the_button();
    void failed_open_by_button_is_reported();
    void failed_open_by_selection_is_silent();
    void selection_change_opens_the_chosen_port();
    void baud_rate_applies_only_at_the_next_open();
    void command_reopens_the_port_once();
    // Qt Test finds a test's rows by name: the slot with the suffix _data fills the table for the
    // slot without it, so the two must be renamed together.
    void send_writes_exact_bytes_data();
    void send_writes_exact_bytes();
    void invalid_hex_send_is_refused_data();
    void invalid_hex_send_is_refused();
    void empty_hex_send_writes_nothing();
    void send_counter_resets_above_limit();
    void timed_send_repeats_until_unticked();
    void timed_send_keeps_the_frame_gap_data();
    void timed_send_keeps_the_frame_gap();
    void view_says_which_port_opened();
    void clear_empties_view_and_counters();
    void receive_line_in_start_layout();
    void receive_text_layouts_run_together();
    void text_rendering_skips_zero_bytes();
    void no_frame_is_lost_to_the_reopen();
    void unplugged_device_closes_the_port_quietly();
    void one_failure_report_at_a_time();
    void port_list_follows_names_not_counts();
    void last_port_gone_closes_quietly();
    void data_arrives_behind_a_help_box();
};

void WindowTerminalTest::open_and_close_follow_the_button()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto *open = f.widget<QPushButton>("openButton");
    // The caption names what the next click will do, not the present state: an open port shows the
    // text for closing.
    QCOMPARE(open->text(), QStringLiteral(u"关闭串口"));

    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(!f.port->isOpen());
    QCOMPARE(open->text(), QStringLiteral(u"打开串口"));

    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(f.port->isOpen());
    QCOMPARE(open->text(), QStringLiteral(u"关闭串口"));
    // Checked after a close and a fresh open, so these are the settings that an open by the button
    // applies.
    QCOMPARE(f.port->baudRate(), 115200);
    QCOMPARE(f.port->dataBits(), QSerialPort::Data8);
    QCOMPARE(f.port->stopBits(), QSerialPort::OneStop);
    QCOMPARE(f.port->parity(), QSerialPort::NoParity);
    QCOMPARE(f.port->flowControl(), QSerialPort::NoFlowControl);
}

void WindowTerminalTest::failed_open_by_button_is_reported()
{
    WindowOnPty f;
    *f.ports = QStringList();
    // Must exist before the click that raises the box: the texts and titles compared below are
    // those it has collected by the time the click returns.
    MessageBoxCloser closer;
    auto *open = f.widget<QPushButton>("openButton");
    QTest::mouseClick(open, Qt::LeftButton); // empty port list: the empty name cannot be opened
    QCOMPARE(closer.texts.size(), 1);
    // The report's first line, then the reason.
    QCOMPARE(closer.texts.first().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral(u"串口打开失败"),
                          QStringLiteral(u"原因：没有可用的串口，请插入串口设备")}));
    QCOMPARE(closer.titles, QStringList{QStringLiteral(u"提示")});
    QVERIFY(!f.port->isOpen());
    QCOMPARE(open->text(), QStringLiteral(u"打开串口"));
}

// The same kind of failure as with the button, but reached because the refreshed list selects a
// path that does not exist. Nobody asked for this open, so no box may appear and the caption must
// still offer to open.
void WindowTerminalTest::failed_open_by_selection_is_silent()
{
    WindowOnPty f;
    *f.ports = QStringList{QStringLiteral("/dev/mesh-console-no-such-port")};
    MessageBoxCloser closer;
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 1; }, 3000));
    // A box that must not appear can only be ruled out after some time has passed, so events keep
    // running a little longer once the list has changed.
    QTest::qWait(100);
    QVERIFY(closer.texts.isEmpty());
    QVERIFY(!f.port->isOpen());
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"打开串口"));
}

void WindowTerminalTest::selection_change_opens_the_chosen_port()
{
    WindowOnPty f;
    PtyPair second;
    *f.ports = QStringList{f.pty.slave_path(), second.slave_path()};
    auto *box = f.widget<QComboBox>("serialBox");
    // Both conditions are needed: the list must have taken in the second path, and the first port
    // must already be open, so that the change below is a real switch.
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2 && f.port->isOpen(); }, 3000));
    // mid(5) cuts off "/dev/", because portName() gives the name without it: "/dev/pts/3" is
    // compared as "pts/3".
    QCOMPARE(f.port->portName(), f.pty.slave_path().mid(5));

    // The index change signal is delivered directly, so the switch has to be complete when this
    // call returns; the checks that follow do not wait.
    box->setCurrentIndex(1);
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), second.slave_path().mid(5));
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"关闭串口"));

    // A byte from the second device shows that the newly opened port is also being read, which its
    // name and the caption alone would not prove.
    QVERIFY(second.write(hex_bytes("5A")));
    auto *counter = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QVERIFY(
        QTest::qWaitFor([&] { return counter->text() == QStringLiteral(u"接收字节数：1"); }, 2000));
}

void WindowTerminalTest::baud_rate_applies_only_at_the_next_open()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QComboBox>("baudrateBox")->setCurrentText(QStringLiteral("9600"));
    QCOMPARE(f.port->baudRate(), 115200);

    // A command makes the window reopen the port by itself. The pending flag going back to 0 marks
    // the end of that reopen, and only then does the baud rate say anything about it.
    f.click("get_version");
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->baudRate(), 115200); // the reopen keeps what the port holds

    auto *open = f.widget<QPushButton>("openButton");
    // The first click closes and the second opens; it is this open by the user that takes 9600
    // from the box.
    QTest::mouseClick(open, Qt::LeftButton);
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->baudRate(), 9600);
}

void WindowTerminalTest::command_reopens_the_port_once()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto *open = f.widget<QPushButton>("openButton");
    // The port is closed by hand first, so that the command finds it closed and the caption offers
    // to open it.
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(!f.port->isOpen());

    // Created after the click above, so the user's own close is not counted and the expected
    // number is 0.
    QSignalSpy closes(f.port, &QSerialPort::aboutToClose);
    f.click("get_node_addr");
    // The click itself only raises the flag. The port opens later from the event loop, and the
    // flag is lowered as part of that.
    QCOMPARE(commands::response_flags.port_reopen_pending, 1);
    QVERIFY(QTest::qWaitFor([&] { return f.port->isOpen(); }, 1000));
    QCOMPARE(commands::response_flags.port_reopen_pending, 0);
    QCOMPARE(open->text(), QStringLiteral(u"打开串口")); // the reopen leaves the caption alone
    // Leaves time for further timer ticks after the reopen; if the request were not cleared, they
    // would close the port again and the spy would see it.
    QTest::qWait(250);
    QCOMPARE(closes.size(), 0); // opened once, not cycled on every tick

    QTest::mouseClick(open, Qt::LeftButton); // the caption said open: the click closes
    QVERIFY(!f.port->isOpen());
}

// The wire column holds the bytes expected at the device, the echo column what the view shows. The
// echo is the typed text in upper case with a blank behind it, not a rendering of the bytes, so
// missing blanks and line breaks stay as typed.
void WindowTerminalTest::send_writes_exact_bytes_data()
{
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("echo");

    QTest::newRow("hex lower case")
        << true << QStringLiteral("e8 ff 00 03 82 03 01") << hex_bytes("E8 FF 00 03 82 03 01")
        << QStringLiteral(u"发->：E8 FF 00 03 82 03 01 ");
    QTest::newRow("hex without blanks")
        << true << QStringLiteral("E9FF0BAABB") << hex_bytes("E9 FF 0B AA BB")
        << QStringLiteral(u"发->：E9FF0BAABB ");
    // A line break between pairs counts as a separator like a blank, so four bytes go out and the
    // echo runs over two lines.
    QTest::newRow("hex pasted over lines")
        << true << QStringLiteral("E8 FF\n00 03") << hex_bytes("E8 FF 00 03")
        << QStringLiteral(u"发->：E8 FF\n00 03 ");
    // Text goes out as Latin-1 with "\r\n" added: é becomes the single byte E9, € has no Latin-1
    // code and becomes '?', which makes 6 + 2 = 8 bytes. The escape \xE9 ends before the 'l' only
    // because 'l' is no hex digit.
    QTest::newRow("text latin-1") << false << QStringLiteral(u"héllo€")
                                  << QByteArray("h\xE9llo?\r\n")
                                  << QStringLiteral(u"发->：HÉLLO€ ");
}

void WindowTerminalTest::send_writes_exact_bytes()
{
    QFETCH(bool, hex);
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(QString, echo);

    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QCheckBox>("hexsend")->setChecked(hex);
    f.widget<QPlainTextEdit>("send")->setPlainText(text);
    f.click("senddata");

    // The whole result is compared, so surplus bytes arriving in the same read fail the test as
    // well as missing ones.
    QCOMPARE(f.pty.read_at_least(wire.size(), 2000), wire);
    const QString view = f.widget<QPlainTextEdit>("revdata")->toPlainText();
    // Without the multiline option, ^ matches only at the very start of the view, so nothing may
    // stand before the time stamp. The echo is escaped so that its characters are matched
    // literally.
    const QRegularExpression line(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ") +
                                  QRegularExpression::escape(echo) + QStringLiteral("\\n"));
    QVERIFY2(line.match(view).hasMatch(), qPrintable(view));
    // The counter follows the bytes on the wire, not the characters typed: the Latin-1 row has 6
    // characters and must show 8.
    QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("send_count_label"))->text(),
             QStringLiteral(u"发送字节数：") + QString::number(wire.size()));
}

// Each row breaks the pairing in its own way. "E 8" is the subtle one: it has an even number of
// digits, but the blank splits the pair, so joining digits across blanks would wrongly accept it.
void WindowTerminalTest::invalid_hex_send_is_refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("odd digit") << QStringLiteral("E8 F");
    QTest::newRow("not hex") << QStringLiteral("E8 GG");
    QTest::newRow("split pair") << QStringLiteral("E 8");
    QTest::newRow("punctuation") << QStringLiteral("E8,FF");
}

void WindowTerminalTest::invalid_hex_send_is_refused()
{
    QFETCH(QString, text);
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("send")->setPlainText(text);
    // Set up once the port is open, so that a close and reopen made for a refused send would show
    // here.
    QSignalSpy closes(f.port, &QSerialPort::aboutToClose);
    f.click("senddata");

    // The view is compared as a whole: the hint stands alone, without a time stamp and without an
    // echo of the refused text.
    QCOMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText(),
             QStringLiteral(u"提示：HEX发送内容有误，应为成对的十六进制数字，例如 AA 01 02\n"));
    QCOMPARE(closes.size(), 0); // the port is not touched
    // A refusal covers the entire input. With "E8 F" not even the valid first pair may reach the
    // device.
    QCOMPARE(f.pty.read_for(200), QByteArray());
    QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("send_count_label"))->text(),
             QStringLiteral(u"发送字节数：0"));
}

// Relies on the start state, an empty send box in hex mode. Empty input is not an error like an
// odd digit: the echo line still appears, but no bytes go out and the counter stays at 0.
void WindowTerminalTest::empty_hex_send_writes_nothing()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.click("senddata");
    QCOMPARE(f.pty.read_for(200), QByteArray());
    QVERIFY(
        f.widget<QPlainTextEdit>("revdata")->toPlainText().contains(QStringLiteral(u"发->： ")));
    QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("send_count_label"))->text(),
             QStringLiteral(u"发送字节数：0"));
}

void WindowTerminalTest::send_counter_resets_above_limit()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    // Text mode is needed for the added "\r\n" that brings each send to a round number of bytes.
    f.widget<QCheckBox>("hexsend")->setChecked(false);
    f.widget<QCheckBox>("showtime")->setChecked(false);
    auto *label = f.window->findChild<QLabel *>(QStringLiteral("send_count_label"));
    // Text mode adds "\r\n": 49998 characters make 50000 bytes a send.
    f.widget<QPlainTextEdit>("send")->setPlainText(QString(49998, QLatin1Char('x')));
    // Ten sends take the counter to 500000, which is still shown. Reading each block back in full
    // before the next click keeps the pseudo-terminal from filling up.
    for (int i = 1; i <= 10; ++i) {
        f.click("senddata");
        QCOMPARE(f.pty.read_at_least(50000, 5000).size(), 50000);
        QCOMPARE(label->text(), QStringLiteral(u"发送字节数：") + QString::number(i * 50000));
    }
    // The eleventh send would make 550000. All its bytes still reach the device, but the label
    // drops to 0 and not to 50000, so the send that passes the limit is not counted into the new
    // total.
    f.click("senddata");
    QCOMPARE(f.pty.read_at_least(50000, 5000).size(), 50000);
    QCOMPARE(label->text(), QStringLiteral(u"发送字节数：0"));
}

void WindowTerminalTest::timed_send_repeats_until_unticked()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("A5"));
    f.widget<QSpinBox>("spinBox")->setValue(50);
    auto *timed = f.widget<QCheckBox>("timesend");
    // Ticking the box is what starts the timer, so the interval has to be in the spin box before
    // this line.
    timed->setChecked(true);
    auto *timer = f.window->findChild<QTimer *>(QStringLiteral("send_timer"));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 50);
    f.widget<QSpinBox>("spinBox")->setValue(1000); // read only when timed send starts
    QCOMPARE(timer->interval(), 50);

    // One send makes one byte here, so four bytes mean that the timer has fired repeatedly.
    const QByteArray sent = f.pty.read_at_least(4, 3000);
    QVERIFY(sent.size() >= 4);
    QCOMPARE(sent, QByteArray(sent.size(), char(0xA5)));
    timed->setChecked(false);
    QVERIFY(!timer->isActive());
    // The first read takes away bytes that were already under way when the box was unticked; only
    // the silence after it shows that sending has stopped.
    f.pty.read_for(150);
    QCOMPARE(f.pty.read_for(300), QByteArray());
}

// The period is the larger of the spin box and the frame gap: 5 against 20 gives 20, 35 against 20
// gives 35. With both at 0 a floor of 10 ms remains. An invalid QVariant leaves the key unset,
// which gives the default gap of 20.
void WindowTerminalTest::timed_send_keeps_the_frame_gap_data()
{
    QTest::addColumn<int>("box_ms");
    QTest::addColumn<QVariant>("gap_setting"); // [port] frame_gap_ms; none when invalid
    QTest::addColumn<int>("period_ms");
    QTest::newRow("0: the frame gap") << 0 << QVariant() << 20;
    QTest::newRow("below the gap") << 5 << QVariant() << 20;
    QTest::newRow("above the gap") << 35 << QVariant() << 35;
    QTest::newRow("a longer gap") << 0 << QVariant(60) << 60;
    QTest::newRow("no gap: 100 a second") << 0 << QVariant(0) << 10;
}

void WindowTerminalTest::timed_send_keeps_the_frame_gap()
{
    QFETCH(int, box_ms);
    QFETCH(QVariant, gap_setting);
    QFETCH(int, period_ms);
    // Comes before the QSettings object, because that object settles its file location when it is
    // constructed.
    isolated_settings_folder();
    QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    if (gap_setting.isValid())
        settings.setValue(QStringLiteral("port/frame_gap_ms"), gap_setting);
    // Brings the value into storage before the window below is built, since the gap has to be in
    // place when the window comes up.
    settings.sync();
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("A5"));
    f.widget<QSpinBox>("spinBox")->setValue(box_ms);
    auto *timed = f.widget<QCheckBox>("timesend");
    timed->setChecked(true);
    auto *timer = f.window->findChild<QTimer *>(QStringLiteral("send_timer"));
    QCOMPARE(timer->interval(), period_ms);

    // Over a second no more frames than the period allows (an interval of 0 once sent 1 500).
    QElapsedTimer clock;
    clock.start();
    QByteArray sent = f.pty.read_for(1000);
    timed->setChecked(false);
    const qint64 elapsed_ms = clock.elapsed();
    // Adds frames still in flight after the untick, so that the count is complete.
    sent += f.pty.read_for(100);
    // Removed ahead of the count checks: a failing QVERIFY2 leaves the function at once, and the
    // key would stay for the next row.
    settings.remove(QStringLiteral("port/frame_gap_ms"));
    QVERIFY2(sent.size() >= 2, qPrintable(QString::number(sent.size())));
    // The division rounds down and the 2 allows for frames at either end of the measured time. For
    // a period of 35, 1000 ms allow 1000 / 35 + 2 = 30 frames.
    QVERIFY2(sent.size() <= elapsed_ms / period_ms + 2,
             qPrintable(QStringLiteral("%1 frames in %2 ms").arg(sent.size()).arg(elapsed_ms)));
    QCOMPARE(sent, QByteArray(sent.size(), char(0xA5)));
}

void WindowTerminalTest::view_says_which_port_opened()
{
    WindowOnPty f;
    auto *view = f.widget<QPlainTextEdit>("revdata");
    const QString opened = QStringLiteral(u"提示：串口 %1 已打开\n").arg(f.pty.slave_path());
    // Waits on the port directly: the tests that use wait_until_open() find the view without the
    // opening notice, and here that notice is the thing to compare.
    QVERIFY(QTest::qWaitFor([&] { return f.port->isOpen(); }, 3000));
    QCOMPARE(view->toPlainText(), opened);

    // The reopen after a command opens the port the view named: nothing more is said.
    f.click("get_version");
    QCOMPARE(f.pty.read_at_least(3, 2000), hex_bytes("AA0901"));
    // Three reopen intervals give the reopen asked for by the command time to happen, so the count
    // of 1 is taken after it and not before.
    QTest::qWait(3 * console::kReopenIntervalMs);
    QCOMPARE(view->toPlainText().count(opened), 1);

    // Closed by the user, opened again by a send: said again.
    f.click("openButton");
    QVERIFY(!f.port->isOpen());
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01"));
    // A send on a closed port opens it first. Since the user had closed it, the notice must now
    // stand in the view a second time.
    f.click("senddata");
    QVERIFY(f.port->isOpen());
    QCOMPARE(view->toPlainText().count(opened), 2);
}

void WindowTerminalTest::clear_empties_view_and_counters()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01 02"));
    f.click("senddata");
    // Data in both directions comes before the clear, so that the view and both counters have
    // something to lose.
    QVERIFY(f.pty.write(hex_bytes("10 20 30")));
    auto *received = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QVERIFY(QTest::qWaitFor([&] { return received->text() == QStringLiteral(u"接收字节数：3"); },
                            2000));

    f.click("clear_data");
    QCOMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText(), QString());
    QCOMPARE(received->text(), QStringLiteral(u"接收字节数：0"));
    QCOMPARE(f.window->findChild<QLabel *>(QStringLiteral("send_count_label"))->text(),
             QStringLiteral(u"发送字节数：0"));
    // Clearing covers what was logged, not what the user typed: the send box keeps its text.
    QCOMPARE(f.widget<QPlainTextEdit>("send")->toPlainText(), QStringLiteral("01 02"));
}

void WindowTerminalTest::receive_line_in_start_layout()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    QVERIFY(f.pty.write(hex_bytes("AA 01 02")));
    auto *received = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QVERIFY(QTest::qWaitFor([&] { return received->text() == QStringLiteral(u"接收字节数：3"); },
                            2000));
    const QString view = f.widget<QPlainTextEdit>("revdata")->toPlainText();
    // No layout box is touched, so this fixes the defaults: time stamp, hex and a line per
    // receive. Each byte has a blank behind it, the last one too, and ^ with $ allows nothing else
    // in the view.
    const QRegularExpression line(
        QStringLiteral(u"^\\[\\d\\d:\\d\\d:\\d\\d\\] 收<-：AA 01 02 \\n$"));
    QVERIFY2(line.match(view).hasMatch(), qPrintable(view));
}

void WindowTerminalTest::receive_text_layouts_run_together()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QCheckBox>("hexrev")->setChecked(false);
    // With the line layout off, the time stamp goes as well, although its own box is left alone;
    // the expected view is bare text.
    f.widget<QCheckBox>("line")->setChecked(false);
    auto *received = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QVERIFY(f.pty.write("ab"));
    // Waiting for the count of 2 separates the two receives. Written back to back, all four bytes
    // could arrive in a single read and the joining would not be tested.
    QVERIFY(QTest::qWaitFor([&] { return received->text() == QStringLiteral(u"接收字节数：2"); },
                            2000));
    QVERIFY(f.pty.write("cd"));
    QVERIFY(QTest::qWaitFor([&] { return received->text() == QStringLiteral(u"接收字节数：4"); },
                            2000));
    QCOMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText(), QStringLiteral("abcd"));
}

void WindowTerminalTest::text_rendering_skips_zero_bytes()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QCheckBox>("hexrev")->setChecked(false);
    f.widget<QCheckBox>("showtime")->setChecked(false);
    QVERIFY(f.pty.write(hex_bytes("41 00 42")));
    auto *received = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QVERIFY(QTest::qWaitFor([&] { return received->text() == QStringLiteral(u"接收字节数：3"); },
                            2000));
    // The zero byte is missing from the text but not from the counter, which reached 3 for 41 00
    // 42.
    QCOMPARE(f.widget<QPlainTextEdit>("revdata")->toPlainText(), QStringLiteral("AB\n"));
}

void WindowTerminalTest::no_frame_is_lost_to_the_reopen()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    // A command buffers its frame and asks for a reopen; run the reopen before the event loop
    // has had a chance to write the buffer out.
    f.click("get_ble_mac");
    // Emits the timer's signal directly, so the reopen runs inside this call while the frame may
    // still sit in the port's write buffer. Closing without first writing that buffer out would
    // lose the frame.
    QVERIFY(QMetaObject::invokeMethod(f.window->findChild<QTimer *>(QStringLiteral("reopen_timer")),
                                      "timeout"));
    // Makes sure that the reopen really ran; otherwise the frame would arrive whatever the reopen
    // does.
    QCOMPARE(commands::response_flags.port_reopen_pending, 0);
    QCOMPARE(f.pty.read_at_least(3, 2000), hex_bytes("AA 05 01"));

    // The same for a send right behind a command: the send's own reopen comes first.
    f.click("get_version");
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01"));
    f.click("senddata");
    // Order matters as well as completeness: the command's AA 09 01 must come out before the 01 of
    // the send.
    QCOMPARE(f.pty.read_at_least(4, 2000), hex_bytes("AA 09 01 01"));
}

void WindowTerminalTest::unplugged_device_closes_the_port_quietly()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    MessageBoxCloser closer;
    f.pty.hang_up();
    QVERIFY(QTest::qWaitFor([&] { return !f.port->isOpen(); }, 1000));
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"打开串口"));

    // The spies start after the port has closed, so they record only what a dead device still
    // causes. One late error is tolerated; a stream of errors or reads over the next second is
    // not.
    QSignalSpy errors(f.port, &QSerialPort::errorOccurred);
    QSignalSpy reads(f.port, &QSerialPort::readyRead);
    QTest::qWait(1000);
    QVERIFY2(errors.size() <= 1, qPrintable(QString::number(errors.size())));
    QCOMPARE(reads.size(), 0);
    QVERIFY(closer.texts.isEmpty());
}

void WindowTerminalTest::one_failure_report_at_a_time()
{
    WindowOnPty f;
    *f.ports = QStringList{QStringLiteral("/dev/mesh-console-no-such-port")};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 1; }, 3000));

    // Keep each report open for a while, as a user would, and watch how many stand at once.
    UserAtTheBoxes user(300);

    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01"));
    // The timer fires many times while one box stands for its 300 ms, and each send meets a port
    // that cannot be opened. Without a guard the reports would pile up.
    f.widget<QSpinBox>("spinBox")->setValue(10);
    f.widget<QCheckBox>("timesend")->setChecked(true);
    QTest::qWait(900);
    f.widget<QCheckBox>("timesend")->setChecked(false);
    // Longer than the 300 ms a box is kept, so one raised just before the untick is gone before
    // the counts are read.
    QTest::qWait(400);
    QCOMPARE(user.most_at_once, 1);
    // Boxes that stand 300 ms one after another fit at most three times into 900 ms; at least one
    // shows that the failure is reported at all.
    QVERIFY(user.shown >= 1 && user.shown <= 3);
}

// One name replaces another, so the list has one entry before and after. A refresh that compared
// only the number of entries would keep the old port.
void WindowTerminalTest::port_list_follows_names_not_counts()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    PtyPair replacement;
    *f.ports = QStringList{replacement.slave_path()};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->itemText(0) == replacement.slave_path(); }, 2000));
    QCOMPARE(box->count(), 1);
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), replacement.slave_path().mid(5));
}

void WindowTerminalTest::last_port_gone_closes_quietly()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    MessageBoxCloser closer;
    *f.ports = QStringList();
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 0; }, 2000));
    // Checked without another wait: the port has to be closed by the time the list is seen empty.
    // A click on the button with an empty list gives a report, but this close must not.
    QVERIFY(!f.port->isOpen());
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"打开串口"));
    QVERIFY(closer.texts.isEmpty());
}

void WindowTerminalTest::data_arrives_behind_a_help_box()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto *received = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QString shown_behind;
    // While the box is open (its own event loop runs), the far end sends; then the box closes.
    QTimer::singleShot(50, [&] {
        // Runs inside the event loop of the box that trigger() opens further down, and checks that
        // the box is really the active one before data is sent.
        QVERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        QVERIFY(f.pty.write(QByteArray::fromHex("0A0B")));
        QVERIFY(QTest::qWaitFor(
            [&] { return received->text() == QStringLiteral(u"接收字节数：2"); }, 2000));
        // Copied while the box is still open; text read after it closed could not show that the
        // view was updated behind it.
        shown_behind = f.widget<QPlainTextEdit>("revdata")->toPlainText();
        QApplication::activeModalWidget()->close();
    });
    // Returns only once the box has been closed from the timer's function, so the locals captured
    // there by reference are still alive when it runs.
    f.window->findChild<QAction *>(QStringLiteral("help"))->trigger();
    QVERIFY2(shown_behind.contains(QStringLiteral(u"收<-：0A 0B ")), qPrintable(shown_behind));
}

// Provides main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(WindowTerminalTest)
#include "tst_window_terminal.moc"
