// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The port as a user meets it: the adapter pulled and plugged back, a port that cannot be opened
// and why, a timed send to a dead port, and what happens behind the failure report.

#include "window_fixture.h"

#include "base/console_limits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString view_text(const WindowOnPty &f)
{
    return f.widget<QPlainTextEdit>("revdata")->toPlainText();
}

} // namespace

class WindowPortRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void init() { commands::reset_response_flags(); }

    void adapter_is_reopened_when_it_returns();
    void another_port_plugged_in_does_not_take_over();
    void port_chosen_by_hand_is_the_one_kept();
    void failure_report_says_why();
    void failure_report_of_a_busy_port();
    void timed_send_to_a_vanished_port_stops_without_a_report();
    void commands_to_a_vanished_port_write_nothing();
    void port_reopened_behind_the_report_keeps_what_was_sent();
};

void WindowPortRecoveryTest::adapter_is_reopened_when_it_returns()
{
    // Port names are links in a folder of the test's own, as /dev/serial/by-id names are.
    QTemporaryDir names;
    const QString adapter = names.filePath(QStringLiteral("ttyMESH-adapter"));
    auto device = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(device->slave_path(), adapter));
    PtyPair on_board;

    WindowOnPty f;
    *f.ports = QStringList{adapter};
    QVERIFY(
        QTest::qWaitFor([&] { return f.port->isOpen() && f.port->portName() == adapter; }, 3000));

    // Pulled: one line says so, and the list falls back to the port that is left.
    QFile::remove(adapter);
    device->hang_up();
    QVERIFY(QTest::qWaitFor([&] { return !f.port->isOpen(); }, 3000));
    const QString gone = QStringLiteral(u"提示：串口 %1 已断开").arg(adapter);
    QCOMPARE(view_text(f).count(gone), 1);
    *f.ports = QStringList{on_board.slave_path()};
    QVERIFY(QTest::qWaitFor([&] { return f.port->isOpen(); }, 3000));
    QCOMPARE(f.port->portName(), on_board.slave_path().mid(5));
    QCOMPARE(view_text(f).count(gone), 1);

    // Back, listed after the other port: the adapter is opened, not the first entry.
    device = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(device->slave_path(), adapter));
    *f.ports = QStringList{on_board.slave_path(), adapter};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2; }, 3000));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), adapter);
    QCOMPARE(box->currentText(), adapter);
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"关闭串口"));
    QCOMPARE(view_text(f).count(QStringLiteral(u"提示：串口 %1 已重新打开").arg(adapter)), 1);

    // And it works: a command reaches the device that came back.
    f.widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0002"));
    QTest::mouseClick(f.widget<QPushButton>("get_group_id"), Qt::LeftButton);
    QCOMPARE(device->read_at_least(10, 3000), QByteArray::fromHex("E8FF0002802900020010"));
}

void WindowPortRecoveryTest::another_port_plugged_in_does_not_take_over()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    PtyPair second;
    *f.ports = QStringList{second.slave_path(), f.pty.slave_path()};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2; }, 3000));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), f.pty.slave_path().mid(5));
    QCOMPARE(box->currentIndex(), 1);
    QVERIFY(!view_text(f).contains(QStringLiteral(u"已断开")));
}

void WindowPortRecoveryTest::port_chosen_by_hand_is_the_one_kept()
{
    WindowOnPty f;
    PtyPair second;
    *f.ports = QStringList{f.pty.slave_path(), second.slave_path()};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2 && f.port->isOpen(); }, 3000));
    box->setCurrentIndex(1);
    QCOMPARE(f.port->portName(), second.slave_path().mid(5));

    // A third port comes and goes: the list is rebuilt twice, and the choice stays.
    PtyPair third;
    *f.ports = QStringList{third.slave_path(), f.pty.slave_path(), second.slave_path()};
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 3; }, 3000));
    QCOMPARE(f.port->portName(), second.slave_path().mid(5));
    *f.ports = QStringList{f.pty.slave_path(), second.slave_path()};
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2; }, 3000));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), second.slave_path().mid(5));
}

void WindowPortRecoveryTest::failure_report_says_why()
{
    QTemporaryDir dir;
    const QString not_a_terminal = dir.filePath(QStringLiteral("plain-file"));
    {
        QFile file(not_a_terminal);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString missing = QStringLiteral("/dev/mesh-console-no-such-port");
    struct Case
    {
        QString port;
        QString reason;
    };
    const Case cases[] = {
        {missing, QStringLiteral(u"原因：没有这个设备（%1），可能已拔出").arg(missing)},
        // Neither missing nor locked: the system's own words.
        {not_a_terminal, QStringLiteral(u"原因：Inappropriate ioctl for device")},
    };
    for (const Case &c : cases) {
        WindowOnPty f;
        *f.ports = QStringList{c.port};
        auto *box = f.widget<QComboBox>("serialBox");
        QVERIFY(QTest::qWaitFor([&] { return box->count() == 1; }, 3000));
        MessageBoxCloser closer;
        QTest::mouseClick(f.widget<QPushButton>("openButton"), Qt::LeftButton);
        QCOMPARE(closer.texts.size(), 1);
        QCOMPARE(closer.texts.first().split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral(u"串口打开失败"), c.reason}));
    }
}

void WindowPortRecoveryTest::failure_report_of_a_busy_port()
{
    WindowOnPty f;
    // Another program holds the port before the console's first scan reaches it.
    QSerialPort other;
    other.setPortName(f.pty.slave_path());
    QVERIFY(other.open(QIODevice::ReadWrite));
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 1; }, 3000));
    QVERIFY(!f.port->isOpen());

    MessageBoxCloser closer;
    QTest::mouseClick(f.widget<QPushButton>("openButton"), Qt::LeftButton);
    QCOMPARE(closer.texts.size(), 1);
    QCOMPARE(closer.texts.first().split(QLatin1Char('\n')),
             (QStringList{QStringLiteral(u"串口打开失败"),
                          QStringLiteral(u"原因：%1 正被其他程序占用").arg(f.pty.slave_path())}));
}

void WindowPortRecoveryTest::timed_send_to_a_vanished_port_stops_without_a_report()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01"));
    f.widget<QSpinBox>("spinBox")->setValue(200);
    auto *timed_send = f.widget<QCheckBox>("timesend");
    timed_send->setChecked(true);
    QVERIFY(f.pty.read_at_least(1, 1000).startsWith('\x01'));

    // The adapter is pulled while the timed send runs; the user needs longer than a period to
    // read each report and press OK.
    UserAtTheBoxes user(300);
    f.pty.hang_up();
    *f.ports = QStringList();
    QTest::qWait(2000);
    // The port went by itself: no report, nothing echoed as sent after it went; the view says
    // once that it is gone and that nothing was sent.
    QCOMPARE(user.shown, 0);
    const QString view = f.widget<QPlainTextEdit>("revdata")->toPlainText();
    const QString gone = QStringLiteral(u"提示：串口 %1 已断开\n").arg(f.pty.slave_path());
    const QString refused =
        QStringLiteral(u"提示：串口 %1 已断开，未发送\n").arg(f.pty.slave_path());
    QCOMPARE(view.count(gone), 1);
    QCOMPARE(view.count(refused), 1);
    QVERIFY(!view.mid(view.indexOf(gone)).contains(QStringLiteral(u"发->：")));
    QVERIFY(!timed_send->isChecked());
    QVERIFY(!f.window->findChild<QTimer *>(QStringLiteral("send_timer"))->isActive());

    // Nothing traps the user: the window closes.
    f.window->show();
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
}

void WindowPortRecoveryTest::commands_to_a_vanished_port_write_nothing()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("01"));
    UserAtTheBoxes user(300);
    f.pty.hang_up();
    QVERIFY(QTest::qWaitFor([&] { return !f.port->isOpen(); }, 3000));
    const QString before = view_text(f);

    // A read, a set and a send: nothing echoed, awaited or reopened; one line says why.
    for (const char *button : {"get_rf_power", "set_rf_power", "senddata"})
        QTest::mouseClick(f.widget<QPushButton>(button), Qt::LeftButton);
    QCOMPARE(commands::response_flags, commands::ResponseFlags());
    QTest::qWait(console::kReadAnswerMs + 500);
    QVERIFY(!f.port->isOpen());
    QCOMPARE(user.shown, 0);
    QCOMPARE(view_text(f).mid(before.size()),
             QStringLiteral(u"提示：串口 %1 已断开，未发送\n").arg(f.pty.slave_path()));
    QCOMPARE(f.widget<QLabel>("send_count_label")->text(), QStringLiteral(u"发送字节数：0"));
}

void WindowPortRecoveryTest::port_reopened_behind_the_report_keeps_what_was_sent()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto *scan = f.window->findChild<QTimer *>(QStringLiteral("port_scan_timer"));
    auto *send_timer = f.window->findChild<QTimer *>(QStringLiteral("send_timer"));
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("A5 5A"));

    // The user closes the port, then the adapter is gone from the list.
    QTest::mouseClick(f.widget<QPushButton>("openButton"), Qt::LeftButton);
    *f.ports = QStringList();
    QVERIFY(QMetaObject::invokeMethod(scan, "timeout"));
    QVERIFY(!f.port->isOpen());

    // A command's reopen fails and brings up the report. Behind it the adapter is plugged back
    // (the list rebuild opens it) and a timed send writes its frame; then the user presses OK.
    bool behind_the_report = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *report = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!report || behind_the_report)
            return;
        behind_the_report = true;
        *f.ports = QStringList{f.pty.slave_path()};
        QMetaObject::invokeMethod(scan, "timeout");
        QMetaObject::invokeMethod(send_timer, "timeout");
        report->done(QMessageBox::Ok);
    });
    watcher.start(5);
    QTest::mouseClick(f.widget<QPushButton>("get_version"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return behind_the_report; }, 3000));

    // The frame reaches the device: the port the rebuild opened stays open after the report.
    QCOMPARE(f.pty.read_at_least(2, 2000), QByteArray("\xA5\x5A"));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"关闭串口"));
}

QTEST_MAIN(WindowPortRecoveryTest)
#include "tst_window_port_recovery.moc"
