// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The window on a board shared by Debian's real ser2net, the simulated module behind it: the
// address typed into the port list and kept there, commands and answers with FF bytes, the line's
// baud rate, one connection kept across commands, ser2net stopped and started again, and its
// port busy (the board's device held through its other accepter) at the open and while the window
// reconnects.

#include "ser2net_process.h"
#include "sim_process.h"
#include "window_fixture.h"

#include "app/session_logger.h"
#include "base/console_limits.h"
#include "serial/port_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QtTest>

Q_DECLARE_METATYPE(Ser2netAccepter)

namespace {

const QString kFfKey = QStringLiteral("FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");

QString view_text(const WindowFixture &f)
{
    return f.widget<QPlainTextEdit>("revdata")->toPlainText();
}

const QString kBusy = QStringLiteral(u"端口正忙（ser2net：Port's device already in use）");

// The README's lab setup: one board behind a raw and a telnet(rfc2217) accepter.
QVector<Ser2netPort> two_accepters(const QString &device_path)
{
    return {{Ser2netAccepter::RawTcp, device_path, true, QString()},
            {Ser2netAccepter::Rfc2217, device_path, true, QString()}};
}

// Connects to 127.0.0.1:port and keeps the connection if ser2net takes it (it refuses while the
// device is still held through its other accepter).
bool take_port(QTcpSocket *socket, quint16 port)
{
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket->waitForConnected(3000))
        return false;
    // ser2net's refusal comes at once, and the close with it; its telnet options come in any case.
    const bool closed = socket->waitForDisconnected(100);
    if (!closed && !socket->readAll().contains("in use"))
        return true;
    socket->abort();
    return false;
}

int received_events(const WindowFixture &f)
{
    const session::SessionRecord &record = f.window->findChild<SessionLogger *>()->record();
    int received = 0;
    for (int i = 0; i < record.size(); ++i)
        received += record.at(i).direction == session::EventDirection::Received ? 1 : 0;
    return received;
}

} // namespace

class WindowSer2netTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { commands::reset_response_flags(); }
    void board_on_another_machine_data();
    void board_on_another_machine();
    void typed_text_that_is_no_address_data();
    void typed_text_that_is_no_address();
    void busy_port_at_the_open();
    void busy_port_while_reconnecting();
};

void WindowSer2netTest::board_on_another_machine_data()
{
    QTest::addColumn<Ser2netAccepter>("accepter");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<int>("line_baud");
    QTest::addColumn<int>("typed_line_baud"); // after 57600 is typed into the baud box
    // Raw TCP carries no settings: the line keeps ser2net's own (115200n81 in its configuration).
    QTest::newRow("raw tcp") << Ser2netAccepter::RawTcp << QStringLiteral("9600") << 115200
                             << 115200;
    QTest::newRow("rfc2217") << Ser2netAccepter::Rfc2217 << QStringLiteral("9600") << 9600 << 57600;
}

void WindowSer2netTest::board_on_another_machine()
{
    QFETCH(Ser2netAccepter, accepter);
    QFETCH(QString, baud);
    QFETCH(int, line_baud);
    QFETCH(int, typed_line_baud);
    SimProcess sim({QStringLiteral("--answer-delay"), QStringLiteral("0")});
    QVERIFY(!sim.device_path().isEmpty());
    Ser2netProcess ser2net(sim.device_path(), accepter);
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    const QString address = ser2net.address();
    isolated_settings_folder();
    QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"))
        .remove(QStringLiteral("port/network"));

    {
        WindowFixture f;
        auto *device = f.window->findChild<serial::PortDevice *>();
        auto *box = f.widget<QComboBox>("serialBox");
        QVERIFY(device && box->lineEdit());
        f.widget<QComboBox>("baudrateBox")->setCurrentText(baud);
        QTest::keyClicks(box->lineEdit(), address);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return device->is_open(); }, 5000));
        QCOMPARE(box->currentText(), address);
        QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"关闭串口"));
        QVERIFY(QTest::qWaitFor([&] { return terminal_baud_rate(sim.device_path()) == line_baud; },
                                5000));

        // A key of FF bytes set and read back, over the one connection the window opened.
        const quint16 connection = f.window->findChild<QTcpSocket *>()->localPort();

        // A rate typed with Enter goes to the server at once, over the same connection.
        auto *baud_box = f.widget<QComboBox>("baudrateBox");
        baud_box->lineEdit()->selectAll();
        QTest::keyClicks(baud_box->lineEdit(), QStringLiteral("57600"));
        QTest::keyClick(baud_box->lineEdit(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor(
            [&] { return terminal_baud_rate(sim.device_path()) == typed_line_baud; }, 5000));
        QTest::qWait(200); // raw TCP: nothing is to change meanwhile either
        QCOMPARE(terminal_baud_rate(sim.device_path()), typed_line_baud);
        QCOMPARE(device->baud_rate(), 57600);
        f.widget<QPlainTextEdit>("appkey")->setPlainText(kFfKey);
        QuestionAnswerer yes(QMessageBox::Yes);
        f.click("set_app_key");
        QVERIFY(sim.wait_for_log(QStringLiteral("<- E9 FF 0B ") + kFfKey));
        f.widget<QPlainTextEdit>("appkey")->setPlainText(QString());
        f.click("get_app_key");
        QTRY_COMPARE_WITH_TIMEOUT(commands::response_flags.key_read_pending, 0, 5000);
        QCOMPARE(f.widget<QPlainTextEdit>("appkey")->toPlainText(), kFfKey + QLatin1Char(' '));
        // Raw hex with FF from the send box.
        f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("E9 FF 09 ") + kFfKey);
        f.click("senddata");
        QVERIFY(sim.wait_for_log(QStringLiteral("<- E9 FF 09 ") + kFfKey));
        QTest::qWait(300); // two reopen ticks: a reopen would come within them
        QVERIFY(device->is_open());
        QCOMPARE(f.window->findChild<QTcpSocket *>()->localPort(), connection);

        // ser2net goes away: one line says so; it comes back: the window connects again.
        ser2net.stop();
        QVERIFY(QTest::qWaitFor([&] { return !device->is_open(); }, 5000));
        const QString gone = QStringLiteral(u"提示：串口 %1 已断开").arg(address);
        QVERIFY(QTest::qWaitFor([&] { return view_text(f).contains(gone); }, 3000));
        QTest::qWait(1200); // tried again meanwhile, on the back-off's schedule, without a new line
        QCOMPARE(view_text(f).count(gone), 1);
        QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
        const QString back = QStringLiteral(u"提示：串口 %1 已重新打开").arg(address);
        QVERIFY(QTest::qWaitFor([&] { return view_text(f).contains(back); }, 5000));
        QVERIFY(device->is_open());
        QCOMPARE(view_text(f).count(gone), 1);
        f.click("get_version");
        QVERIFY(sim.wait_for_log(QStringLiteral("<- AA 09 01")));
    }

    // The address stays in the list from one start to the next, like an adapter.
    WindowFixture again;
    auto *box = again.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->findText(address) >= 0; }, 3000));
}

void WindowSer2netTest::typed_text_that_is_no_address_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no port") << QStringLiteral("tcp://lab-a");
    QTest::newRow("port out of range") << QStringLiteral("rfc2217://lab-a:70000");
    QTest::newRow("ipv6 without brackets") << QStringLiteral("tcp://fd00::17:7001");
}

void WindowSer2netTest::typed_text_that_is_no_address()
{
    QFETCH(QString, text);
    isolated_settings_folder();
    QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"))
        .remove(QStringLiteral("port/network"));
    PtyPair adapter;
    WindowFixture f;
    *f.ports = QStringList{adapter.slave_path()};
    QVERIFY(f.open_now());
    auto *box = f.widget<QComboBox>("serialBox");
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    // Said in the view; nothing added, remembered or connected, the adapter left open.
    const QString hint =
        QStringLiteral(u"提示：网络端口写作 tcp://主机:端口 或 rfc2217://主机:端口");
    QVERIFY(QTest::qWaitFor([&] { return view_text(f).contains(hint); }, 3000));
    QCOMPARE(view_text(f).count(hint), 1);
    QCOMPARE(box->count(), 1);
    QVERIFY(QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"))
                .value(QStringLiteral("port/network"))
                .toStringList()
                .isEmpty());
    QVERIFY(f.port->isOpen());
    QVERIFY(!f.window->findChild<serial::PortDevice *>()->is_network());
}

void WindowSer2netTest::busy_port_at_the_open()
{
    SimProcess sim({QStringLiteral("--answer-delay"), QStringLiteral("0")});
    QVERIFY(!sim.device_path().isEmpty());
    Ser2netProcess ser2net(two_accepters(sim.device_path()));
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    QTcpSocket holder;
    QVERIFY(take_port(&holder, ser2net.port(1)));
    const QString address = ser2net.address(0);
    isolated_settings_folder();
    QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"))
        .remove(QStringLiteral("port/network"));

    // Named at start: the note says why it stays closed.
    WindowFixture f({address});
    auto *device = f.window->findChild<serial::PortDevice *>();
    QMetaObject::invokeMethod(f.window->findChild<QTimer *>(QStringLiteral("port_scan_timer")),
                              "timeout");
    const QString note = QStringLiteral(u"提示：串口打开失败，无法连接 %1：%2").arg(address, kBusy);
    QVERIFY2(QTest::qWaitFor([&] { return view_text(f).contains(note); }, 5000),
             qPrintable(view_text(f)));
    QVERIFY(!device->is_open());

    // Opened by the button: the failure report's reason line says it.
    MessageBoxCloser boxes;
    f.click("openButton");
    QVERIFY(QTest::qWaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    const QString report = QStringLiteral(u"串口打开失败\n无法连接 %1：%2").arg(address, kBusy);
    QCOMPARE(boxes.texts.first(), report);
    // ser2net's sentence is a reason, never received bytes.
    QCOMPARE(view_text(f).count(QStringLiteral("already in use")), 1);
    QVERIFY(!view_text(f).contains(QStringLiteral("50 6F 72 74")));
    QCOMPARE(received_events(f), 0);

    // The device free again: the button opens it.
    holder.abort();
    QVERIFY(QTest::qWaitFor(
        [&] {
            f.click("openButton");
            return device->is_open();
        },
        5000));
    // Clicked before ser2net had let the device go, the button met the busy port again.
    for (const QString &text : boxes.texts)
        QCOMPARE(text, report);
}

void WindowSer2netTest::busy_port_while_reconnecting()
{
    SimProcess sim({QStringLiteral("--answer-delay"), QStringLiteral("0")});
    QVERIFY(!sim.device_path().isEmpty());
    Ser2netProcess ser2net(two_accepters(sim.device_path()));
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    const QString address = ser2net.address(0);
    isolated_settings_folder();
    QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"))
        .remove(QStringLiteral("port/network"));
    WindowFixture f;
    auto *device = f.window->findChild<serial::PortDevice *>();
    auto *box = f.widget<QComboBox>("serialBox");
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> tries;
    connect(device, &serial::PortDevice::reconnecting, device,
            [&] { tries.append(clock.elapsed()); });
    QTest::keyClicks(box->lineEdit(), address);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return device->is_open(); }, 5000));

    // Another session takes the board (kickolduser) and keeps its device through the telnet
    // accepter: every try of the window's is refused.
    QTcpSocket kicker;
    kicker.connectToHost(QStringLiteral("127.0.0.1"), ser2net.port(0));
    QVERIFY(kicker.waitForConnected(3000));
    QVERIFY(QTest::qWaitFor([&] { return !device->is_open(); }, 3000));
    const qint64 lost_at = clock.elapsed();
    kicker.abort();
    QTcpSocket holder;
    QVERIFY(QTest::qWaitFor([&] { return take_port(&holder, ser2net.port(1)); }, 400));
    QVERIFY(QTest::qWaitFor([&] { return tries.size() == 3; }, 8000));
    QTest::qWait(300); // the third try's refusal

    const QString gone = QStringLiteral(u"提示：串口 %1 已断开").arg(address);
    const QString busy = QStringLiteral(u"提示：无法连接 %1：%2").arg(address, kBusy);
    const QString back = QStringLiteral(u"提示：串口 %1 已重新打开").arg(address);
    QCOMPARE(view_text(f).count(gone), 1);
    QCOMPARE(view_text(f).count(busy), 1);
    QCOMPARE(view_text(f).count(back), 0);
    QVERIFY(!device->is_open());

    // Free again: the next try takes it.
    holder.abort();
    QVERIFY(QTest::qWaitFor([&] { return view_text(f).contains(back); }, 10000));
    QVERIFY(device->is_open());
    QCOMPARE(tries.size(), 4);
    // Each try waited twice as long as the one before it.
    qint64 previous = lost_at;
    int wait = console::kReconnectFirstDelayMs;
    for (const qint64 at : tries) {
        QVERIFY2(at - previous >= wait - 50,
                 qPrintable(QStringLiteral("a try %1 ms after the one before").arg(at - previous)));
        previous = at;
        wait *= 2;
    }
    // One line for the loss, one for the refusal, one for the return; the sentence never shown
    // or recorded as received bytes.
    QCOMPARE(view_text(f).count(gone), 1);
    QCOMPARE(view_text(f).count(busy), 1);
    QCOMPARE(view_text(f).count(back), 1);
    QCOMPARE(view_text(f).count(QStringLiteral("already in use")), 1);
    QVERIFY(!view_text(f).contains(QStringLiteral("50 6F 72 74")));
    QCOMPARE(received_events(f), 0);
    f.click("get_version");
    QVERIFY(sim.wait_for_log(QStringLiteral("<- AA 09 01")));
}

QTEST_MAIN(WindowSer2netTest)
#include "tst_window_ser2net.moc"
