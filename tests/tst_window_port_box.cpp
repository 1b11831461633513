// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The port box and the baud box of the real window against pseudo-terminals: any baud rate typed
// or picked and applied to the open line, rates that are no rate, the start rate from --baud and
// the settings, device paths typed into the port box, the popup list's width and tooltips, and the
// network ports remembered between starts.

#include "ser2net_process.h"
#include "window_fixture.h"

#include "app/app_options.h"
#include "base/console_limits.h"
#include "serial/port_device.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

const QString kRateHint = QStringLiteral(u"提示：波特率应为 1 到 4000000 之间的整数，例如 115200");

QString view_text(const WindowFixture &f)
{
    return f.widget<QPlainTextEdit>("revdata")->toPlainText();
}

QSettings user_settings()
{
    return QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
}

// Types text into the box's field over what it holds and presses Enter, as a user does.
void type_and_enter(QComboBox *box, const QString &text)
{
    box->lineEdit()->selectAll();
    box->lineEdit()->del();
    QTest::keyClicks(box->lineEdit(), text);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

QStringList remembered_network_ports_setting()
{
    return user_settings().value(QStringLiteral("port/network")).toStringList();
}

// A local TCP port that refuses connections (nothing listens there).
quint16 refusing_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QStringList box_entries(const QComboBox *box)
{
    QStringList entries;
    for (int row = 0; row < box->count(); ++row)
        entries.append(box->itemText(row));
    return entries;
}

// Opens the box's list and clicks the row, as a user does.
bool pick(QComboBox *box, int row)
{
    box->showPopup();
    QAbstractItemView *view = box->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        return false;
    // A release right after the popup opened is taken for the click that opened it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint at = view->visualRect(box->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return QTest::qWaitFor([&] { return !view->window()->isVisible(); }, 2000);
}

} // namespace

class WindowPortBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolated_settings_folder(); }
    void init()
    {
        commands::reset_response_flags();
        user_settings().remove(QStringLiteral("port"));
    }

    void rate_applies_to_the_open_line_data();
    void rate_applies_to_the_open_line();
    void rate_that_is_no_rate_is_refused_data();
    void rate_that_is_no_rate_is_refused();
    void start_rate_from_option_and_setting_data();
    void start_rate_from_option_and_setting();
    void console_opens_at_the_start_rate_data();
    void console_opens_at_the_start_rate();
    void typed_device_path_is_opened_and_kept();
    void typed_port_that_cannot_be_opened_is_said_data();
    void typed_port_that_cannot_be_opened_is_said();
    void list_shows_whole_names();
    void remembered_network_ports_are_bounded();
    void pyserial_port_names_data();
    void pyserial_port_names();
};

void WindowPortBoxTest::rate_applies_to_the_open_line_data()
{
    QTest::addColumn<QString>("typed"); // empty: picked from the list
    QTest::addColumn<int>("picked_row");
    QTest::addColumn<int>("rate");

    QTest::newRow("typed, not listed") << QStringLiteral("57600") << -1 << 57600;
    QTest::newRow("typed, high") << QStringLiteral("921600") << -1 << 921600;
    QTest::newRow("typed, listed") << QStringLiteral("9600") << -1 << 9600;
    QTest::newRow("picked from the list") << QString() << 1 << 4800;
}

void WindowPortBoxTest::rate_applies_to_the_open_line()
{
    QFETCH(QString, typed);
    QFETCH(int, picked_row);
    QFETCH(int, rate);
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    QCOMPARE(terminal_baud_rate(f.pty.slave_path()), 115200);
    QSignalSpy closes(f.port, &QSerialPort::aboutToClose);
    auto *box = f.widget<QComboBox>("baudrateBox");
    if (typed.isEmpty())
        QVERIFY(pick(box, picked_row));
    else
        type_and_enter(box, typed);

    // Set on the open line, without a reopen.
    QTRY_COMPARE(terminal_baud_rate(f.pty.slave_path()), rate);
    QCOMPARE(f.port->baudRate(), rate);
    QVERIFY(f.port->isOpen());
    QCOMPARE(closes.size(), 0);
    QCOMPARE(box->currentText(), QString::number(rate));
    QVERIFY2(!view_text(f).contains(QStringLiteral(u"提示")), qPrintable(view_text(f)));

    // The reopen after a command keeps it, and so does an open by the button.
    f.click("get_version");
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
    QCOMPARE(closes.size(), 1);
    QVERIFY(f.port->isOpen());
    QCOMPARE(terminal_baud_rate(f.pty.slave_path()), rate);
    f.click("openButton");
    QVERIFY(!f.port->isOpen());
    f.click("openButton");
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->baudRate(), rate);
    QCOMPARE(terminal_baud_rate(f.pty.slave_path()), rate);
}

void WindowPortBoxTest::rate_that_is_no_rate_is_refused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("by_open_button"); // taken by an open instead of Enter

    QTest::newRow("zero") << QStringLiteral("0") << false;
    QTest::newRow("above the highest") << QStringLiteral("4000001") << false;
    QTest::newRow("a word") << QStringLiteral("fast") << false;
    QTest::newRow("a blank inside") << QStringLiteral("57 600") << false;
    QTest::newRow("a sign") << QStringLiteral("-9600") << false;
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("a word, then the open button") << QStringLiteral("fast") << true;
}

void WindowPortBoxTest::rate_that_is_no_rate_is_refused()
{
    QFETCH(QString, typed);
    QFETCH(bool, by_open_button);
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto *box = f.widget<QComboBox>("baudrateBox");
    type_and_enter(box, QStringLiteral("57600"));
    QTRY_COMPARE(f.port->baudRate(), 57600);

    if (by_open_button) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        f.click("openButton");
        f.click("openButton");
    } else {
        type_and_enter(box, typed);
    }
    // Said once; the rate in use stays, and the box shows it again.
    QTRY_VERIFY2(view_text(f).contains(kRateHint), qPrintable(view_text(f)));
    QTest::qWait(100);
    QCOMPARE(view_text(f).count(kRateHint), 1);
    QCOMPARE(box->currentText(), QStringLiteral("57600"));
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->baudRate(), 57600);
    QCOMPARE(terminal_baud_rate(f.pty.slave_path()), 57600);
}

void WindowPortBoxTest::start_rate_from_option_and_setting_data()
{
    QTest::addColumn<QString>("setting"); // [port] baud=; empty: not set
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("index"); // of the box's item; -1: not listed, the edit text shows it

    const QString baud = QStringLiteral("--baud");
    QTest::newRow("neither") << QString() << QStringList() << 115200 << 0;
    QTest::newRow("setting, listed") << QStringLiteral("9600") << QStringList() << 9600 << 2;
    QTest::newRow("setting, not listed") << QStringLiteral("57600") << QStringList() << 57600 << -1;
    QTest::newRow("setting not a rate") << QStringLiteral("fast") << QStringList() << 115200 << 0;
    QTest::newRow("setting zero") << QStringLiteral("0") << QStringList() << 115200 << 0;
    QTest::newRow("setting too high") << QStringLiteral("4000001") << QStringList() << 115200 << 0;
    QTest::newRow("option, listed")
        << QString() << QStringList{baud, QStringLiteral("4800")} << 4800 << 1;
    QTest::newRow("option, not listed")
        << QString() << QStringList{QStringLiteral("--baud=921600")} << 921600 << -1;
    QTest::newRow("option before the setting")
        << QStringLiteral("57600") << QStringList{baud, QStringLiteral("230400")} << 230400 << -1;
    QTest::newRow("option before a setting that is no rate")
        << QStringLiteral("fast") << QStringList{baud, QStringLiteral("9600")} << 9600 << 2;
}

void WindowPortBoxTest::start_rate_from_option_and_setting()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, options);
    QFETCH(int, rate);
    QFETCH(int, index);
    if (!setting.isEmpty())
        user_settings().setValue(QStringLiteral("port/baud"), setting);
    const CommandLineOptions parsed =
        parse_command_line(QStringList{QStringLiteral("mesh-console")} + options);
    WindowOnPty f;
    // As main() gives it.
    if (parsed.baud)
        f.window->set_baud_rate(*parsed.baud);
    auto *box = f.widget<QComboBox>("baudrateBox");
    QCOMPARE(box->currentText(), QString::number(rate));
    if (index >= 0)
        QCOMPARE(box->currentIndex(), index);
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), QStringLiteral("115200"));

    QVERIFY(f.wait_until_open());
    QCOMPARE(f.port->baudRate(), rate);
    QCOMPARE(terminal_baud_rate(f.pty.slave_path()), rate);
    QVERIFY(!view_text(f).contains(kRateHint));
}

void WindowPortBoxTest::console_opens_at_the_start_rate_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rate");

    const QString baud = QStringLiteral("--baud");
    QTest::newRow("option") << QString() << QStringList{baud, QStringLiteral("57600")} << 57600;
    QTest::newRow("setting") << QStringLiteral("230400") << QStringList() << 230400;
    QTest::newRow("option before the setting")
        << QStringLiteral("230400") << QStringList{baud, QStringLiteral("921600")} << 921600;
}

// The real program: the option and the setting reach the line the console opens at start.
void WindowPortBoxTest::console_opens_at_the_start_rate()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, options);
    QFETCH(int, rate);
    if (!setting.isEmpty())
        user_settings().setValue(QStringLiteral("port/baud"), setting);
    PtyPair pty;
    QCOMPARE(terminal_baud_rate(pty.slave_path()), 115200);
    QProcess console;
    console.start(QStringLiteral(MESH_CONSOLE_PATH),
                  QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} + options +
                      QStringList{pty.slave_path()});
    QVERIFY(console.waitForStarted(5000));
    const bool reached =
        QTest::qWaitFor([&] { return terminal_baud_rate(pty.slave_path()) == rate; }, 20000);
    console.kill();
    QVERIFY(console.waitForFinished(5000));
    QVERIFY2(reached, console.readAllStandardError().constData());
}

void WindowPortBoxTest::typed_device_path_is_opened_and_kept()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    PtyPair typed; // a pseudo-terminal no port enumeration lists
    auto *box = f.widget<QComboBox>("serialBox");
    type_and_enter(box, typed.slave_path());
    QTRY_COMPARE(f.port->portName(), typed.slave_path().mid(5));
    QVERIFY(f.port->isOpen());
    QCOMPARE(box->currentText(), typed.slave_path());
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"关闭串口"));
    QVERIFY(typed.write("\x5A"));
    QVERIFY(QTest::qWaitFor([&] { return view_text(f).contains(QStringLiteral("5A")); }, 2000));

    // Kept in the list through the scans, and the open port stays what was typed.
    QTest::qWait(2 * console::kPortScanIntervalMs + 100);
    QCOMPARE(box_entries(box), (QStringList{typed.slave_path(), f.pty.slave_path()}));
    QCOMPARE(box->currentText(), typed.slave_path());
    QVERIFY(f.port->isOpen());

    // A listed port typed under another spelling is the listed entry, not a new one.
    type_and_enter(box, f.pty.slave_path().mid(5));
    QTRY_COMPARE(f.port->portName(), f.pty.slave_path().mid(5));
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), f.pty.slave_path());
    // Nothing went wrong: the view's notes only say which port opened.
    for (const QString &line : view_text(f).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral(u"提示")))
            QVERIFY2(line.endsWith(QStringLiteral(u" 已打开")), qPrintable(line));
    }
    QCOMPARE(view_text(f).count(QStringLiteral(u"提示：串口 %1 已打开").arg(typed.slave_path())),
             1);

    // A device path is not remembered between starts; network ports are.
    QVERIFY(remembered_network_ports_setting().isEmpty());
    f.window.reset();
    WindowOnPty again;
    QVERIFY(again.open_now());
    QCOMPARE(box_entries(again.widget<QComboBox>("serialBox")),
             QStringList{again.pty.slave_path()});
}

void WindowPortBoxTest::typed_port_that_cannot_be_opened_is_said_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("note");

    const QString missing = QStringLiteral("/dev/mesh-console-no-such-port");
    QTest::newRow("device path")
        << missing
        << QStringLiteral(u"提示：串口打开失败，原因：没有这个设备（%1），可能已拔出").arg(missing);
    const QString refused = QStringLiteral("rfc2217://127.0.0.1:%1").arg(refusing_port());
    QTest::newRow("network address")
        << refused
        << QStringLiteral(u"提示：串口打开失败，无法连接 %1：连接被拒绝（ser2net 是否在运行？）")
               .arg(refused);
}

void WindowPortBoxTest::typed_port_that_cannot_be_opened_is_said()
{
    QFETCH(QString, typed);
    QFETCH(QString, note);
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    MessageBoxCloser closer;
    auto *box = f.widget<QComboBox>("serialBox");
    type_and_enter(box, typed);
    // Said once in the view, without a box; the entry stays chosen for another try.
    QTRY_VERIFY2(view_text(f).contains(note), qPrintable(view_text(f)));
    QTest::qWait(2 * console::kPortScanIntervalMs + 100);
    QCOMPARE(view_text(f).count(note), 1);
    QVERIFY2(!view_text(f).contains(QStringLiteral(u"已断开")), qPrintable(view_text(f)));
    QVERIFY(closer.texts.isEmpty());
    QVERIFY(!f.port->isOpen());
    QCOMPARE(f.widget<QPushButton>("openButton")->text(), QStringLiteral(u"打开串口"));
    QCOMPARE(box->currentText(), typed);
    QVERIFY(box->findText(typed) >= 0);
}

void WindowPortBoxTest::list_shows_whole_names()
{
    const QString long_address =
        QStringLiteral("rfc2217://lab-machine-with-a-long-name.example.org:17001");
    const QString short_address = QStringLiteral("tcp://[::1]:%1").arg(refusing_port());
    user_settings().setValue(QStringLiteral("port/network"),
                             QStringList{short_address, long_address});
    WindowOnPty f;
    auto *box = f.widget<QComboBox>("serialBox");
    const QRect geometry = box->geometry();
    QVERIFY(f.open_now());
    PtyPair typed;
    type_and_enter(box, typed.slave_path());
    QTRY_COMPARE(f.port->portName(), typed.slave_path().mid(5));
    QCOMPARE(box_entries(box),
             (QStringList{typed.slave_path(), f.pty.slave_path(), short_address, long_address}));

    // The box keeps its place and size; the list is as wide as its longest entry, and every
    // entry's tooltip is its whole name.
    QCOMPARE(box->geometry(), geometry);
    QVERIFY(box->width() < box->fontMetrics().horizontalAdvance(long_address));
    QVERIFY(box->view()->minimumWidth() >=
            box->view()->fontMetrics().horizontalAdvance(long_address));
    for (int row = 0; row < box->count(); ++row)
        QCOMPARE(box->itemData(row, Qt::ToolTipRole).toString(), box->itemText(row));
    box->showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(box->view()->window()));
    const QModelIndex longest = box->model()->index(box->count() - 1, 0);
    QVERIFY(box->view()->viewport()->width() >=
            box->view()->fontMetrics().horizontalAdvance(long_address));
    QVERIFY(box->view()->viewport()->rect().contains(box->view()->visualRect(longest)));
    box->hidePopup();
}

void WindowPortBoxTest::remembered_network_ports_are_bounded()
{
    QTcpServer lab_machine; // a tcp:// port that answers, opened from the list below
    QVERIFY(lab_machine.listen(QHostAddress::LocalHost));
    const QString answering = QStringLiteral("tcp://127.0.0.1:%1").arg(lab_machine.serverPort());
    const quint16 refused = refusing_port();
    QStringList written; // the newest first, as the window writes them
    for (int i = 0; i < 25; ++i)
        written.append(QStringLiteral("rfc2217://127.0.0.%1:%2").arg(i + 1).arg(refused));
    written[7] = answering;
    user_settings().setValue(QStringLiteral("port/network"), written);

    WindowOnPty f;
    QVERIFY(f.open_now());
    auto *box = f.widget<QComboBox>("serialBox");
    const QStringList newest = written.mid(0, console::kRememberedNetworkPorts);
    QCOMPARE(box_entries(box), QStringList{f.pty.slave_path()} + newest);

    // Opened from the list: first of the remembered ones, which stay 20.
    QVERIFY(pick(box, 1 + 7));
    QTRY_VERIFY(f.window->findChild<serial::PortDevice *>()->is_open());
    QStringList expected = newest;
    expected.move(7, 0);
    QCOMPARE(remembered_network_ports_setting(), expected);

    // Typed again: first. A new one: first, and the oldest goes.
    type_and_enter(box, newest.at(12));
    QTRY_COMPARE(remembered_network_ports_setting().value(0), newest.at(12));
    expected.move(expected.indexOf(newest.at(12)), 0);
    QCOMPARE(remembered_network_ports_setting(), expected);
    const QString typed = QStringLiteral("tcp://127.0.1.1:%1").arg(refused);
    type_and_enter(box, typed);
    QTRY_COMPARE(remembered_network_ports_setting().value(0), typed);
    expected.prepend(typed);
    expected.removeLast();
    QCOMPARE(remembered_network_ports_setting(), expected);
    QVERIFY(box->findText(typed) >= 0);
}

void WindowPortBoxTest::pyserial_port_names_data()
{
    QTest::addColumn<QString>("typed");   // %1 the port
    QTest::addColumn<QString>("options"); // the options refused, or empty
    QTest::newRow("socket://") << QStringLiteral("socket://127.0.0.1:%1/") << QString();
    QTest::newRow("with options") << QStringLiteral("socket://127.0.0.1:%1?logging=debug")
                                  << QStringLiteral("?logging=debug");
    QTest::newRow("rfc2217 with options")
        << QStringLiteral("rfc2217://127.0.0.1:%1?ign_set_control")
        << QStringLiteral("?ign_set_control");
}

// The URLs that pyserial and labgrid write: socket:// is opened as the tcp:// port it is, and is
// listed and remembered as such; options after ? are refused with a note, nothing connected.
void WindowPortBoxTest::pyserial_port_names()
{
    QFETCH(QString, typed);
    QFETCH(QString, options);
    QTcpServer lab_machine;
    QVERIFY(lab_machine.listen(QHostAddress::LocalHost));
    const QString name = typed.arg(lab_machine.serverPort());
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto *box = f.widget<QComboBox>("serialBox");
    type_and_enter(box, name);
    const QString as_tcp = QStringLiteral("tcp://127.0.0.1:%1").arg(lab_machine.serverPort());
    if (options.isEmpty()) {
        QTRY_VERIFY(lab_machine.hasPendingConnections());
        QTRY_VERIFY(f.window->findChild<serial::PortDevice *>()->is_open());
        QCOMPARE(box->currentText(), as_tcp);
        QCOMPARE(remembered_network_ports_setting(), QStringList{as_tcp});
        return;
    }
    const QString note =
        QStringLiteral(u"提示：不接受 pyserial 的选项 %1，请去掉后再输入").arg(options);
    QTRY_VERIFY2(view_text(f).contains(note), qPrintable(view_text(f)));
    QTest::qWait(200);
    QVERIFY(!lab_machine.hasPendingConnections());
    QVERIFY(remembered_network_ports_setting().isEmpty());
    QCOMPARE(box->findText(name), -1);
}

QTEST_MAIN(WindowPortBoxTest)
#include "tst_window_port_box.moc"
