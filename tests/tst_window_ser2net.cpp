// The window on a board shared by Debian's real ser2net, the simulated module behind it: the
// address typed into the port list and kept there, commands and answers with FF bytes, the line's
// baud rate, one connection kept across commands, and ser2net stopped and started again.

#include "ser2net_process.h"
#include "sim_process.h"
#include "window_fixture.h"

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

} // namespace

class WindowSer2netTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { reset_response_flags(); }
    void board_on_another_machine_data();
    void board_on_another_machine();
    void typed_text_that_is_no_address_data();
    void typed_text_that_is_no_address();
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
        auto *device = f.window->findChild<PortDevice *>();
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
        f.click("set_app_key");
        QVERIFY(sim.wait_for_log(QStringLiteral("<- E9 FF 0B ") + kFfKey));
        f.widget<QPlainTextEdit>("appkey")->setPlainText(QString());
        f.click("get_app_key");
        QTRY_COMPARE_WITH_TIMEOUT(response_flags.key_read_pending, 0, 5000);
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
        QTest::qWait(1200); // the connection is tried at each scan meanwhile, without a new line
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
    QVERIFY(!f.window->findChild<PortDevice *>()->is_network());
}

QTEST_MAIN(WindowSer2netTest)
#include "tst_window_ser2net.moc"
