// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The window as it opens: form inventory, texts, start state, wiring, help boxes, named ports.

#include "command_frames.h"
#include "window_fixture.h"

#include "app/counter_label.h"
#include "app/mainwindow.h"
#include "app/memory_tuning.h"
#include "commands/command_catalogue.h"
#include "commands/response_flags.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTranslator>
#include <QtTest>

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The text a user sees on an object, taken from the first class that fits. Combo boxes, spin
// boxes, lists and the table give an empty string, so their inventory rows have no text and their
// contents are checked in other tests.
QString visible_text(QObject *object)
{
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(object))
        return edit->toPlainText();
    if (auto *action = qobject_cast<QAction *>(object))
        return action->text();
    if (auto *bar = qobject_cast<QToolBar *>(object))
        return bar->windowTitle();
    return QString();
}

// At file scope because a Qt message handler is a plain function and cannot carry state of its
// own.
QtMessageHandler previous_handler = nullptr;
QStringList captured_warnings;

// Keeps the warnings and hands every message on to the handler before it, so the test's output
// stays complete. It must not run before previous_handler is set.
void capture_warnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        captured_warnings.append(message);
    previous_handler(type, context, message);
}

// Marks every text looked up under the window's context, to prove where the texts come from.
class MarkingTranslator : public QTranslator
{
public:
    // A null string tells Qt that there is no translation here, so texts of other contexts, such
    // as Qt's own, stay as they are. A text of the window comes back with "~" before it.
    QString translate(const char *context, const char *source_text, const char *,
                      int) const override
    {
        if (qstrcmp(context, "MainWindow") != 0)
            return QString();
        return QStringLiteral("~") + QString::fromUtf8(source_text);
    }
    // The base class counts as empty until a translation file is loaded; this one makes its texts
    // itself and has to say that it has some.
    bool isEmpty() const override { return false; }
};

} // namespace

class WindowShellTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolated_settings_folder(); }
    void init() { commands::reset_response_flags(); }

    void inventory_data();
    void inventory();
    void window_is_fixed_size();
    void items_and_rows();
    void start_state();
    void counter_label_widens_for_long_counts();
    void texts_are_looked_up_under_main_window();
    void slots_connect_by_name_without_warnings();
    void send_button_and_timer_reach_send_once();
    void help_actions_open_their_boxes_data();
    void help_actions_open_their_boxes();
    void led_state_replaces_style();
    void keys_come_from_settings();
    void named_ports_head_the_list();
    void without_named_ports_the_list_is_the_detected_one();
    void command_line_data();
    void command_line();
    void large_blocks_stay_in_process();
};

// One row for each named object of the form, with its exact class, its place in the central widget
// and its visible text. An object that is moved or renamed in the form needs its row changed here.
void WindowShellTest::inventory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // The object's name is also the name of the row, so a failure points straight at the widget.
    auto row = [](const char *name, const char *cls, QRect geometry, const QString &text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << geometry
                            << text;
    };
    // A null rectangle makes inventory() skip the checks of place, parent and enabled state. It
    // stands for the actions, which have no geometry, and for the parts that the main window lays
    // out itself.
    const QRect none;
    row("help", "QAction", none, QStringLiteral(u"BLE_VARLO指令手册"));
    row("use_doc", "QAction", none, QStringLiteral(u"软件使用说明"));
    row("centralwidget", "QWidget", none, QString());
    // The text is empty because visible_text does not look into combo boxes; items_and_rows checks
    // their entries.
    row("serialBox", "QComboBox", QRect(240, 450, 72, 20), QString());
    row("baudrateBox", "QComboBox", QRect(240, 420, 71, 21), QString());
    row("openButton", "QPushButton", QRect(150, 450, 71, 20), QStringLiteral(u"打开串口"));
    row("senddata", "QPushButton", QRect(430, 510, 61, 20), QStringLiteral(u"发送"));
    row("send", "QPlainTextEdit", QRect(150, 480, 281, 51), QString());
    row("revdata", "QPlainTextEdit", QRect(150, 20, 361, 391), QString());
    row("hexrev", "QCheckBox", QRect(330, 410, 61, 18), QStringLiteral(u"HEX接收"));
    row("hexsend", "QCheckBox", QRect(420, 410, 61, 18), QStringLiteral(u"HEX发送"));
    row("line", "QCheckBox", QRect(420, 430, 71, 18), QStringLiteral(u"自动换行"));
    row("showtime", "QCheckBox", QRect(330, 430, 91, 18), QStringLiteral(u"时间戳和分包"));
    // Both key fields show the start key, which holds as long as no settings file names another.
    // That is why keys_come_from_settings removes its file at the end.
    row("netkey", "QPlainTextEdit", QRect(520, 30, 311, 31), kStartKey);
    row("appkey", "QPlainTextEdit", QRect(520, 120, 311, 31), kStartKey);
    row("label_2", "QLabel", QRect(520, 10, 91, 16), QStringLiteral(u"网络密钥"));
    row("label_3", "QLabel", QRect(520, 100, 54, 12), QStringLiteral(u"应用密钥"));
    row("startscan", "QPushButton", QRect(520, 200, 291, 20), QStringLiteral(u"开始扫描组网"));
    row("led1", "QLabel", QRect(580, 320, 20, 20),
        QString()); // the lamp is painted, its text cleared
    row("led1on", "QPushButton", QRect(650, 310, 31, 21), QStringLiteral(u"开"));
    row("led1off", "QPushButton", QRect(650, 340, 31, 20), QStringLiteral(u"关"));
    row("label_5", "QLabel", QRect(610, 320, 31, 16), QStringLiteral("10"));
    // The spaces set the headings above the fields below them and count in the comparison.
    row("label_6", "QLabel", QRect(520, 290, 251, 20),
        QStringLiteral(u"节点地址  灯   亮度              控制"));
    row("set_app_key", "QPushButton", QRect(520, 160, 91, 23), QStringLiteral(u"设置应用密钥"));
    row("get_app_key", "QPushButton", QRect(620, 160, 101, 23), QStringLiteral(u"读取应用密钥"));
    row("set_net_key", "QPushButton", QRect(520, 70, 91, 23), QStringLiteral(u"设置网络密钥"));
    row("get_net_key", "QPushButton", QRect(620, 70, 91, 23), QStringLiteral(u"获取网络密钥"));
    row("label_7", "QLabel", QRect(0, 550, 301, 16),
        QStringLiteral(u"Dravik-更多低功耗蓝牙模块：www.dravik.example"));
    row("all_on", "QPushButton", QRect(520, 230, 291, 21), QStringLiteral(u"LED 全开"));
    row("all_off", "QPushButton", QRect(520, 260, 291, 21), QStringLiteral(u"LED 全关"));
    row("del_node", "QPushButton", QRect(690, 340, 71, 21), QStringLiteral(u"删除节点"));
    row("set_pwm", "QPushButton", QRect(690, 310, 71, 23), QStringLiteral(u"设置亮度"));
    row("reset_gw", "QPushButton", QRect(650, 528, 111, 23), QStringLiteral(u"删除网关存储信息"));
    row("del_group", "QPushButton", QRect(590, 420, 71, 23), QStringLiteral(u"删除订阅"));
    row("set_sub", "QPushButton", QRect(590, 390, 71, 23), QStringLiteral(u"设置订阅"));
    row("group_id", "QPlainTextEdit", QRect(520, 390, 51, 31), QStringLiteral("C000"));
    row("group_on", "QPushButton", QRect(660, 390, 75, 23), QStringLiteral(u"组控开灯"));
    row("group_off", "QPushButton", QRect(660, 420, 75, 23), QStringLiteral(u"组控关灯"));
    row("led_addr", "QPlainTextEdit", QRect(520, 320, 51, 31), QString());
    row("timesend", "QCheckBox", QRect(330, 450, 71, 16), QStringLiteral(u"定时发送"));
    row("label_9", "QLabel", QRect(490, 450, 21, 21), QStringLiteral("ms"));
    row("spinBox", "QSpinBox", QRect(420, 450, 61, 21), QString());
    row("clear_data", "QPushButton", QRect(150, 420, 71, 23), QStringLiteral(u"清除窗口"));
    row("get_node_addr", "QPushButton", QRect(520, 492, 111, 21), QStringLiteral(u"获取节点地址"));
    row("get_ble_mac", "QPushButton", QRect(520, 530, 111, 23),
        QStringLiteral(u"获取本模块MAC地址"));
    row("set_rf_power", "QPushButton", QRect(650, 468, 111, 23),
        QStringLiteral(u"设置模块发射功率"));
    row("get_rf_power", "QPushButton", QRect(650, 488, 111, 23),
        QStringLiteral(u"获取模块发射功率"));
    row("rf_power_box", "QComboBox", QRect(760, 470, 61, 22), QString());
    row("get_version", "QPushButton", QRect(520, 510, 111, 23),
        QStringLiteral(u"获取模块软件版本"));
    row("pushButton", "QPushButton", QRect(650, 511, 111, 20), QStringLiteral(u"恢复出厂设置"));
    row("led_pwm", "QSpinBox", QRect(760, 310, 51, 22), QString());
    row("tableWidget", "QTableWidget", QRect(840, 50, 101, 501), QString());
    row("get_pr_me", "QPushButton", QRect(840, 20, 101, 23), QStringLiteral(u"获取已入网节点"));
    row("get_led_lig", "QPushButton", QRect(760, 340, 61, 23), QStringLiteral(u"获取亮度"));
    row("listWidget", "QListWidget", QRect(10, 330, 131, 201), QString());
    row("listWidget_2", "QListWidget", QRect(10, 20, 131, 291), QString());
    row("label", "QLabel", QRect(10, 0, 81, 16), QStringLiteral(u"网关专用指令"));
    row("label_8", "QLabel", QRect(10, 310, 111, 20), QStringLiteral(u"网关和节点共用指令"));
    row("group_set_pwm", "QPushButton", QRect(740, 390, 75, 23), QStringLiteral(u"组控灯亮度"));
    row("group_pwm", "QSpinBox", QRect(740, 420, 61, 22), QString());
    row("get_group_id", "QPushButton", QRect(520, 470, 111, 21),
        QStringLiteral(u"获取节点订阅组号"));
    // For the tool bar the text is its window title.
    row("toolBar", "QToolBar", none, QStringLiteral("toolBar"));
    row("statusBar", "QStatusBar", none, QString());
}

// Builds a new window for every row, so no row sees what another one did to its window.
void WindowShellTest::inventory()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    MainWindow window(QStringList(), [] { return QStringList(); });
    // The search goes through all levels of children. Exactly one hit is wanted, since with two
    // objects of one name findChild and the connection of slots by name would pick just one of
    // them.
    const QList<QObject *> found = window.findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    QObject *object = found.first();
    // The class itself, not a base: an object of a subclass with its own meta-object would fail
    // here.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    if (!geometry.isNull()) {
        auto *widget = qobject_cast<QWidget *>(object);
        QVERIFY(widget);
        // Geometry is relative to the parent, so the numbers mean something only once the parent
        // is known to be the central widget.
        QCOMPARE(widget->parentWidget()->objectName(), QStringLiteral("centralwidget"));
        QCOMPARE(widget->geometry(), geometry);
        QVERIFY(widget->isEnabled());
    }
    QCOMPARE(visible_text(object), text);
}

void WindowShellTest::window_is_fixed_size()
{
    MainWindow window(QStringList(), [] { return QStringList(); });
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(953, 607));
    QCOMPARE(window.minimumSize(), QSize(953, 607));
    QCOMPARE(window.maximumSize(), QSize(953, 607));
    QCOMPARE(window.windowTitle(), QStringLiteral(u"Dravik-Tessavin-BLE_VARLO调试助手V1.0.0"));
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralwidget"));
    QCOMPARE(window.centralWidget()->minimumSize(), QSize(1141, 565));

    auto *tool_bar = window.findChild<QToolBar *>(QStringLiteral("toolBar"));
    QCOMPARE(window.toolBarArea(tool_bar), Qt::TopToolBarArea);
    // The form's two actions, then the network view's, which the window adds.
    QCOMPARE(tool_bar->actions().size(), 3);
    QCOMPARE(tool_bar->actions().at(0)->objectName(), QStringLiteral("help"));
    QCOMPARE(tool_bar->actions().at(1)->objectName(), QStringLiteral("use_doc"));
    QCOMPARE(tool_bar->actions().at(2)->objectName(), QStringLiteral("network_view_action"));
    QCOMPARE(tool_bar->actions().at(2)->text(), QStringLiteral(u"网络视图"));
    QVERIFY(tool_bar->actions().at(0)->isCheckable());
    QVERIFY(tool_bar->actions().at(1)->isCheckable());
    QCOMPARE(window.statusBar()->objectName(), QStringLiteral("statusBar"));

    const QString styles[][2] = {
        {QStringLiteral("openButton"), QStringLiteral("color: rgb(85, 170, 255);")},
        {QStringLiteral("clear_data"), QStringLiteral("color: rgb(255, 0, 0);")},
        {QStringLiteral("label"), QStringLiteral("color: rgb(255, 85, 0);")},
        {QStringLiteral("label_8"), QStringLiteral("color: rgb(255, 85, 0);")},
    };
    for (const auto &style : styles)
        QCOMPARE(window.findChild<QWidget *>(style[0])->styleSheet(), style[1]);

    for (const char *name : {"spinBox", "led_pwm", "group_pwm"}) {
        auto *spin = window.findChild<QSpinBox *>(QString::fromLatin1(name));
        QCOMPARE(spin->minimum(), 0);
        QCOMPARE(spin->value(), 0);
        QCOMPARE(spin->maximum(), qstrcmp(name, "spinBox") == 0 ? 10000 : 10);
    }
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("led1"))->minimumSize(), QSize(20, 20));
    QVERIFY(window.findChild<QPlainTextEdit *>(QStringLiteral("revdata"))->isReadOnly());
    QCOMPARE(window.findChild<QWidget *>(QStringLiteral("group_id"))->minimumSize(), QSize(51, 0));
}

// Checks the entries of the combo boxes, the lists and the table, in their order.
void WindowShellTest::items_and_rows()
{
    MainWindow window(QStringList(), [] { return QStringList(); });
    // Collects the entries in the order of the box, so an entry that has moved fails just like one
    // that is missing.
    auto items = [](QComboBox *box) {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    };
    auto *baud = window.findChild<QComboBox *>(QStringLiteral("baudrateBox"));
    QCOMPARE(items(baud), (QStringList{QStringLiteral("115200"), QStringLiteral("4800"),
                                       QStringLiteral("9600")}));
    // The first entry is the one selected at the start, so the order of the list also sets the
    // starting baud rate, 115200; for the power box below it is 8dbm.
    QCOMPARE(baud->currentIndex(), 0);
    auto *power = window.findChild<QComboBox *>(QStringLiteral("rf_power_box"));
    QCOMPARE(items(power),
             (QStringList{QStringLiteral("8dbm"), QStringLiteral("4dbm"), QStringLiteral("0dbm"),
                          QStringLiteral("-4dbm"), QStringLiteral("-10dbm")}));
    QCOMPARE(power->currentIndex(), 0);

    auto list_texts = [](QListWidget *list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    };
    // The numbers are part of the texts and not added by the list, so a row put in between means
    // renumbering those after it.
    const QStringList module_rows = {
        QStringLiteral(u"1.获取节点地址"),   QStringLiteral(u"2.数据透传"),
        QStringLiteral(u"3.设置发送功率"),   QStringLiteral(u"4.读取发射功率"),
        QStringLiteral(u"5.获取软件版本号"), QStringLiteral(u"6.获取MAC地址"),
        QStringLiteral(u"7.重启模块"),       QStringLiteral(u"8.设置波特率"),
        QStringLiteral(u"9.读取波特率"),     QStringLiteral(u"10.恢复出厂设置")};
    const QStringList gateway_rows = {
        QStringLiteral(u"1.获取应用密钥"),      QStringLiteral(u"2.设置应用密钥"),
        QStringLiteral(u"3.获取网络密钥"),      QStringLiteral(u"4.设置网络密钥"),
        QStringLiteral(u"5.开始组网"),          QStringLiteral(u"6.删除指定节点"),
        QStringLiteral(u"7.控制LED灯亮度"),     QStringLiteral(u"8.读取LED灯亮度"),
        QStringLiteral(u"9.控制LED灯开关"),     QStringLiteral(u"10.组控灯亮度"),
        QStringLiteral(u"11.获取节点订阅组号"), QStringLiteral(u"12.设置节点订阅"),
        QStringLiteral(u"13.组控开关"),         QStringLiteral(u"14.删除订阅"),
        QStringLiteral(u"15.清除网关信息")};
    QCOMPARE(list_texts(window.findChild<QListWidget *>(QStringLiteral("listWidget"))),
             module_rows);
    QCOMPARE(list_texts(window.findChild<QListWidget *>(QStringLiteral("listWidget_2"))),
             gateway_rows);

    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QCOMPARE(table->rowCount(), 99);
    QCOMPARE(table->columnCount(), 1);
    for (int row = 0; row < 99; ++row) {
        // A table shows row numbers even without header items, but verticalHeaderItem is then
        // null. The check therefore proves that the form set an item for the row.
        QVERIFY(table->verticalHeaderItem(row));
        QCOMPARE(table->verticalHeaderItem(row)->text(), QString::number(row + 1));
    }
}

void WindowShellTest::start_state()
{
    MainWindow window(QStringList(), [] { return QStringList(); });
    for (const char *name : {"showtime", "hexrev", "hexsend", "line"})
        QVERIFY2(window.findChild<QCheckBox *>(QString::fromLatin1(name))->isChecked(), name);
    QVERIFY(!window.findChild<QCheckBox *>(QStringLiteral("timesend"))->isChecked());

    // The counters stand at the right end of the status bar, sent left of received.
    auto *send_label = window.findChild<QLabel *>(QStringLiteral("send_count_label"));
    auto *receive_label = window.findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QCOMPARE(send_label->text(), QStringLiteral(u"发送字节数：0"));
    QCOMPARE(receive_label->text(), QStringLiteral(u"接收字节数：0"));
    for (QLabel *label : {send_label, receive_label}) {
        QVERIFY(label->minimumWidth() >= 100);
        QVERIFY(label->minimumHeight() >= 20);
        // Of fixed size, so that a new count does not lay out the status bar again.
        QCOMPARE(label->maximumSize(), label->minimumSize());
    }
    QCOMPARE(send_label->parentWidget(), window.statusBar());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(send_label->geometry().right() < receive_label->geometry().left());
    QVERIFY(receive_label->geometry().right() > window.statusBar()->width() - 40);

    const QString led_style = window.findChild<QLabel *>(QStringLiteral("led1"))->styleSheet();
    QVERIFY(led_style.endsWith(QStringLiteral("background-color:rgb(192,192,192)")));

    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral(u"节点地址"));
    QCOMPARE(table->columnWidth(0), 60);

    auto timer = [&](const char *name) {
        return window.findChild<QTimer *>(QString::fromLatin1(name));
    };
    QVERIFY(timer("port_scan_timer")->isActive());
    QCOMPARE(timer("port_scan_timer")->interval(), 500);
    QVERIFY(!timer("port_scan_timer")->isSingleShot());
    QVERIFY(timer("reopen_timer")->isActive());
    QCOMPARE(timer("reopen_timer")->interval(), 100);
    QVERIFY(!timer("send_timer")->isActive());
    QVERIFY(!timer("node_list_timer"));

    QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("serialBox"))->count(), 0);
    QVERIFY(!window.findChild<QSerialPort *>()->isOpen());
    QCOMPARE(commands::response_flags, commands::ResponseFlags());
}

// Lets a count grow digit by digit and checks after every step that it fits. The label may widen
// on the way, but in a few large steps, because every change of size makes the status bar lay
// itself out again.
void WindowShellTest::counter_label_widens_for_long_counts()
{
    QLabel label;
    make_counter_label(&label, QSize(100, 20));
    QVERIFY(label.minimumWidth() >= 100);
    QString text = QStringLiteral(u"接收字节数：");
    int widenings = 0;
    // Nineteen digits are as many as the largest signed 64-bit number has.
    for (int digits = 1; digits <= 19; ++digits) {
        const int before = label.minimumWidth();
        text += QLatin1Char('9');
        set_counter_text(&label, text);
        // The whole count stays readable, and the label stays of fixed size.
        QVERIFY2(label.sizeHint().width() <= label.minimumWidth(), qPrintable(text));
        QCOMPARE(label.maximumSize(), label.minimumSize());
        // The comparison counts as 1 when the label has widened and as 0 when it has not.
        widenings += label.minimumWidth() != before;
    }
    // Widened with room to spare, not at every new digit.
    QVERIFY(widenings > 0);
    QVERIFY(widenings <= 6);
}

// Proves that the texts go through translation under the context "MainWindow", with a sample each
// of a button, an action and a list row.
void WindowShellTest::texts_are_looked_up_under_main_window()
{
    MarkingTranslator translator;
    // Installed just while the window is built. The texts are looked up then and keep their mark
    // after the translator has gone.
    QCoreApplication::installTranslator(&translator);
    MainWindow window(QStringList(), [] { return QStringList(); });
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("senddata"))->text(),
             QStringLiteral(u"~发送"));
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("help"))->text(),
             QStringLiteral(u"~BLE_VARLO指令手册"));
    // Item 9 is the tenth row, as the list counts from 0.
    QCOMPARE(window.findChild<QListWidget *>(QStringLiteral("listWidget"))->item(9)->text(),
             QStringLiteral(u"~10.恢复出厂设置"));
}

void WindowShellTest::slots_connect_by_name_without_warnings()
{
    captured_warnings.clear();
    previous_handler = qInstallMessageHandler(capture_warnings);
    MainWindow window(QStringList(), [] { return QStringList(); });
    qInstallMessageHandler(previous_handler);
    for (const QString &warning : qAsConst(captured_warnings))
        QVERIFY2(!warning.contains(QStringLiteral("No matching signal")), qPrintable(warning));

    // Every on_<object>_<signal> slot names an object of the window that has that signal.
    const QMetaObject *meta = window.metaObject();
    int by_name = 0;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QByteArray name = meta->method(i).name();
        if (!name.startsWith("on_"))
            continue;
        ++by_name;
        const int split = name.lastIndexOf('_');
        const QString object_name = QString::fromLatin1(name.mid(3, split - 3));
        const QByteArray signal = name.mid(split + 1);
        QObject *object = window.findChild<QObject *>(object_name);
        QVERIFY2(object, name.constData());
        bool has_signal = false;
        for (int s = 0; s < object->metaObject()->methodCount(); ++s) {
            const QMetaMethod method = object->metaObject()->method(s);
            has_signal |= method.methodType() == QMetaMethod::Signal && method.name() == signal;
        }
        QVERIFY2(has_signal, name.constData());
    }
    // The command buttons are connected from the command catalogue, each to the one handler.
    for (const commands::CommandEntry &entry : commands::command_catalogue())
        QVERIFY2(window.findChild<QAbstractButton *>(QLatin1String(entry.object_name)),
                 entry.object_name);
    QCOMPARE(by_name + int(commands::command_catalogue().size()), 33);
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 14); // the signal and 13 slots
}

// The button and the timer must both end in one send: one signal, one byte on the wire and one
// echo in the view each time.
void WindowShellTest::send_button_and_timer_reach_send_once()
{
    WindowOnPty fixture;
    QVERIFY(fixture.wait_until_open());
    auto *view = fixture.widget<QPlainTextEdit>("revdata");
    // Hex sending is on from the start, so these two characters go out as the single byte AB.
    fixture.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("AB"));

    QSignalSpy sends(fixture.window.get(), &MainWindow::my_send_signals);
    fixture.click("senddata");
    QCOMPARE(sends.size(), 1);
    QCOMPARE(sends.at(0).at(0).toBool(), true);
    QCOMPARE(fixture.pty.read_at_least(1, 2000), QByteArray("\xAB", 1));
    QCOMPARE(view->toPlainText().count(QStringLiteral(u"发->：")), 1);

    auto *timer = fixture.window->findChild<QTimer *>(QStringLiteral("send_timer"));
    // Plays one tick without starting the timer or waiting for it. The signal is called by its
    // name because timeout is private to QTimer and cannot be emitted from here.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(sends.size(), 2);
    QCOMPARE(fixture.pty.read_at_least(1, 2000), QByteArray("\xAB", 1));
    // The view keeps the first echo, so the count is now two.
    QCOMPARE(view->toPlainText().count(QStringLiteral(u"发->：")), 2);
}

void WindowShellTest::help_actions_open_their_boxes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("help") << QStringLiteral("help") << QStringLiteral(u"参考《K42-VARLO使用手册》");
    QTest::newRow("use_doc") << QStringLiteral("use_doc")
                             << QStringLiteral(u"参考《K42-BLE_VARLO_QRDS_V1.0.0使用手册》");
}

// Triggers an action twice: the box must open both times, while the checked state goes on and then
// off.
void WindowShellTest::help_actions_open_their_boxes()
{
    QFETCH(QString, action);
    QFETCH(QString, text);
    MainWindow window(QStringList(), [] { return QStringList(); });
    window.show();
    auto *act = window.findChild<QAction *>(action);
    // Has to exist before the first trigger, since a modal box would hold the test until somebody
    // closed it. It also notes the title and text of every box it closes.
    MessageBoxCloser closer;

    act->trigger();
    QCOMPARE(closer.texts, QStringList{text});
    QCOMPARE(closer.titles, QStringList{QStringLiteral(u"提示")});
    QVERIFY(act->isChecked());
    act->trigger();
    QCOMPARE(closer.texts.size(), 2);
    QVERIFY(!act->isChecked());
}

// The corner radius of 8 is half the 16 pixels of width and height, which makes the lamp a circle.
// Its label shows no text.
void WindowShellTest::led_state_replaces_style()
{
    MainWindow window(QStringList(), [] { return QStringList(); });
    auto *led = window.findChild<QLabel *>(QStringLiteral("led1"));
    const QString grey = QStringLiteral(
        "min-width:16px;min-height:16px;max-width:16px;max-height:16px;border-radius:8px;"
        "border:1px solid black;background-color:rgb(192,192,192)");
    QCOMPARE(led->styleSheet(), grey);
    QCOMPARE(led->text(), QString());
}

// Writes a settings file with one key, builds a window on it and checks that the other key falls
// back to the start key and that the file is left untouched.
void WindowShellTest::keys_come_from_settings()
{
    // Where the settings folder variable points; the test program's own folder.
    const QString folder = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // Checked before anything is written: on a mismatch the test ends here and no other settings
    // folder is touched.
    QCOMPARE(folder, isolated_settings_folder());
    QDir(folder).mkpath(QStringLiteral("mesh-console"));
    const QString file = folder + QStringLiteral("/mesh-console/mesh-console.conf");
    {
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[keys]\nnetwork=00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n");
    }
    // Read back from the disk rather than taken from the text above, so the comparison is between
    // two states of the same file.
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        // In a block of its own, so the window is destroyed before the file is read again and a
        // write made on closing would show up too.
        MainWindow window(QStringList(), [] { return QStringList(); });
        QCOMPARE(window.findChild<QPlainTextEdit *>(QStringLiteral("netkey"))->toPlainText(),
                 QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"));
        QCOMPARE(window.findChild<QPlainTextEdit *>(QStringLiteral("appkey"))->toPlainText(),
                 kStartKey);
    }
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before); // read, never written
    // The folder serves the whole test program, so a file left behind would change the network key
    // in the windows of later tests.
    QVERIFY(QFile::remove(file));
}

// A port named at the start comes before the detected ones and is opened without a click on the
// button.
void WindowShellTest::named_ports_head_the_list()
{
    PtyPair named;
    PtyPair detected;
    const QString detected_path = detected.slave_path();
    MainWindow window(QStringList{named.slave_path()},
                      [detected_path] { return QStringList{detected_path}; });
    auto *box = window.findChild<QComboBox *>(QStringLiteral("serialBox"));
    auto *port = window.findChild<QSerialPort *>();
    // The constructor leaves the list empty; the scan timer fills it with its first tick, half a
    // second later.
    QCOMPARE(box->count(), 0);
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2; }, 3000));
    QCOMPARE(box->itemText(0), named.slave_path());
    QCOMPARE(box->itemText(1), detected_path);
    QVERIFY(QTest::qWaitFor([&] { return port->isOpen(); }, 3000));
    // QSerialPort gives the name without the leading "/dev/": a terminal at /dev/pts/5 is called
    // pts/5.
    QCOMPARE(port->portName(), named.slave_path().mid(int(qstrlen("/dev/"))));
    // The button now offers to close the port, so the window itself knows that it is open.
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("openButton"))->text(),
             QStringLiteral(u"关闭串口"));
}

// With no port named, the list holds the detected port alone, without an empty entry ahead of it.
void WindowShellTest::without_named_ports_the_list_is_the_detected_one()
{
    PtyPair detected;
    const QString path = detected.slave_path();
    MainWindow window(QStringList(), [path] { return QStringList{path}; });
    auto *box = window.findChild<QComboBox *>(QStringLiteral("serialBox"));
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 1; }, 3000));
    QCOMPARE(box->itemText(0), path);
}

void WindowShellTest::command_line_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // in standard output; none: nothing there
    QTest::addColumn<QString>("error");  // in standard error

    QTest::newRow("help") << QStringLiteral("--help") << 0 << QStringLiteral("[PORT...]")
                          << QString();
    QTest::newRow("version") << QStringLiteral("--version") << 0
                             << QStringLiteral(MESH_CONSOLE_VERSION) << QString();
    QTest::newRow("unknown option") << QStringLiteral("--bogus") << 1 << QString()
                                    << QStringLiteral("mesh-console: Unknown option 'bogus'.");
}

// Runs the real program with one option that makes it end by itself, and checks the exit code and
// both output channels.
void WindowShellTest::command_line()
{
    QFETCH(QString, option);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, error);

    QProcess console;
    console.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // The offscreen platform lets the program start on a machine without a display.
    console.start(QStringLiteral(MESH_CONSOLE_PATH),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"), option});
    QVERIFY(console.waitForFinished(10000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), status);
    const QString out = QString::fromLocal8Bit(console.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(console.readAllStandardError());
    // The two columns are read differently when empty: nothing may then stand in standard output,
    // while standard error is not restricted, because every string contains the empty one.
    if (output.isEmpty())
        QCOMPARE(out, QString());
    else
        QVERIFY2(out.contains(output), qPrintable(out));
    QVERIFY2(err.contains(error), qPrintable(err));
}

// Measures whether a block of 32 MiB comes from the heap once the tuning is on. glibc would
// otherwise map a block of that size separately and give it back on every free.
void WindowShellTest::large_blocks_stay_in_process()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    // The figures come from glibc's malloc, which the address sanitizer replaces with its own.
    QSKIP("glibc's own allocator only");
#else
    keep_large_blocks_in_process();
    // The size of the receive view's text buffer flat out: taken from the heap, not mapped.
    const size_t size = 32 * 1024 * 1024;
    // hblkhd is the number of bytes in separately mapped blocks. Other blocks may already be
    // mapped, so the difference counts and not the value itself.
    const size_t mapped_before = mallinfo2().hblkhd;
    void *block = std::malloc(size);
    QVERIFY(block);
    // Taken while the block is still held, since freeing a mapped block would take it out of the
    // figure again.
    const size_t mapped_with_block = mallinfo2().hblkhd;
    std::free(block);
    // A mapped block would have raised the figure by at least its full 33554432 bytes.
    QVERIFY(mapped_with_block < mapped_before + size);
#endif
}

QTEST_MAIN(WindowShellTest)
#include "tst_window_shell.moc"
