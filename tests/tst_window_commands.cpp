// Every command button clicked in the real window: the frame at the far end of a pseudo-terminal,
// the flags, the indicator and the fields it leaves; the field checks; the guide lists.

#include "window_fixture.h"

#include "commands/guide_examples.h"
#include "responses/response_flags.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const QString kStartKey = QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
const QString kUntouchedStyle = QStringLiteral("/* untouched */");

enum Led { Untouched, Green, Grey };

Led ledOf(const QLabel *led)
{
    const QString style = led->styleSheet();
    if (style == kUntouchedStyle)
        return Untouched;
    if (style.endsWith(QStringLiteral("rgb(0,255,0)")))
        return Green;
    if (style.endsWith(QStringLiteral("rgb(192,192,192)")))
        return Grey;
    return Untouched;
}

} // namespace

Q_DECLARE_METATYPE(Led)

class WindowCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { m_fixture.reset(); }

    void buttonsWriteTheirFrames_data();
    void buttonsWriteTheirFrames();
    void lightnessLevels_data();
    void lightnessLevels();
    void invalidFieldsStopTheCommand_data();
    void invalidFieldsStopTheCommand();
    void readsLeaveReopenAlone();
    void hexSendSettingDoesNotMatter();
    void guideRowsFillTheSendBox_data();
    void guideRowsFillTheSendBox();
    void guideRowSendsItsFrame();
    void keyboardMoveLeavesTheSendBox();

private:
    template <typename T> T *widget(const char *name) const { return m_fixture->widget<T>(name); }
    void setFields(const QString &node, const QString &group);
    void waitForIdlePort();

    std::unique_ptr<WindowOnPty> m_fixture;
};

void WindowCommandsTest::initTestCase()
{
    m_fixture = std::make_unique<WindowOnPty>();
    QVERIFY(m_fixture->waitUntilOpen());
}

void WindowCommandsTest::init()
{
    waitForIdlePort();
    reset_response_flags();
    m_fixture->pty.readFor(20);
    widget<QPlainTextEdit>("revdata")->clear();
    widget<QLabel>("led1")->setStyleSheet(kUntouchedStyle);
    widget<QPlainTextEdit>("appkey")->setPlainText(kStartKey);
    widget<QPlainTextEdit>("netkey")->setPlainText(kStartKey);
    widget<QCheckBox>("hexsend")->setChecked(true);
    setFields(QString(), QStringLiteral("C000"));
}

void WindowCommandsTest::setFields(const QString &node, const QString &group)
{
    widget<QPlainTextEdit>("led_addr")->setPlainText(node);
    widget<QPlainTextEdit>("group_id")->setPlainText(group);
}

void WindowCommandsTest::waitForIdlePort()
{
    QVERIFY(QTest::qWaitFor([] { return response_flags.port_reopen_pending == 0; }, 1000));
    QVERIFY(m_fixture->port->isOpen());
}

void WindowCommandsTest::buttonsWriteTheirFrames_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("reopen");
    QTest::addColumn<int>("scan");
    QTest::addColumn<int>("keyRead");
    QTest::addColumn<int>("lightnessRead");
    QTest::addColumn<Led>("led");
    QTest::addColumn<QString>("note");

    const QString node = QStringLiteral("0003");
    const QByteArray key = hex("3F910C7A5ED248B61D836EF529C4075B");
    const QString noNode = QStringLiteral(u"提示：节点地址应为4位十六进制数，例如 0003\n");
    auto row = [&](const char *tag, const char *button, const QString &address, QByteArray frame,
                   int reopen, int scan, int keyRead, int lightness, Led led, QString note) {
        QTest::newRow(tag) << QString::fromLatin1(button) << address << frame << reopen << scan
                           << keyRead << lightness << led << note;
    };
    // Buttons that use no node address: the same with any address field.
    row("startscan", "startscan", QString(), hex("E9FF00"), 1, 1, 0, 0, Untouched,
        QStringLiteral(u"开始扫描组网中，等待15s....\n"));
    row("set_app_key", "set_app_key", QString(), hex("E9FF0B") + key, 1, 0, 0, 0, Untouched, {});
    row("get_app_key", "get_app_key", QString(), hex("E9FFAB"), 1, 0, 1, 0, Untouched, {});
    row("set_net_key", "set_net_key", QString(), hex("E9FF09") + key, 1, 0, 0, 0, Untouched, {});
    row("get_net_key", "get_net_key", QString(), hex("E9FFAA"), 1, 0, 2, 0, Untouched, {});
    row("reset_gw", "reset_gw", QString(), hex("E9FF02"), 1, 0, 0, 0, Untouched, {});
    row("all_on", "all_on", QString(), hex("E8FFFFFF820301"), 1, 0, 0, 0, Green, {});
    row("all_off", "all_off", QString(), hex("E8FFFFFF820300"), 1, 0, 0, 0, Grey, {});
    row("group_on", "group_on", QString(), hex("E8FFC000820301"), 1, 0, 0, 0, Green, {});
    row("group_off", "group_off", QString(), hex("E8FFC000820300"), 1, 0, 0, 0, Grey, {});
    row("group_set_pwm", "group_set_pwm", QString(), hex("E8FFC000824D0000"), 1, 0, 0, 0, Untouched,
        {});
    row("get_node_addr", "get_node_addr", QString(), hex("AA0102"), 1, 0, 0, 0, Untouched, {});
    row("get_ble_mac", "get_ble_mac", QString(), hex("AA0501"), 1, 0, 0, 0, Untouched, {});
    row("get_rf_power", "get_rf_power", QString(), hex("AA0401"), 1, 0, 0, 0, Untouched, {});
    row("set_rf_power", "set_rf_power", QString(), hex("AA0300"), 1, 0, 0, 0, Untouched, {});
    row("get_version", "get_version", QString(), hex("AA0901"), 1, 0, 0, 0, Untouched, {});
    row("pushButton", "pushButton", QString(), hex("AA0A01"), 1, 0, 0, 0, Untouched, {});

    // Buttons that need the node address: node 0003, group C000.
    row("led1on 0003", "led1on", node, hex("E8FF0003820301"), 1, 0, 0, 0, Green, {});
    row("led1off 0003", "led1off", node, hex("E8FF0003820300"), 1, 0, 0, 0, Grey, {});
    row("del_node 0003", "del_node", node, hex("E8FF00038049"), 1, 0, 0, 0, Grey, {});
    row("set_pwm 0003", "set_pwm", node, hex("E8FF0003824D0000"), 1, 0, 0, 0, Untouched, {});
    row("get_led_lig 0003", "get_led_lig", node, hex("E8FF0003824B"), 0, 0, 0, 1, Untouched, {});
    row("set_sub 0003", "set_sub", node, hex("E8FF0003801B0003C0000010"), 1, 0, 0, 0, Untouched,
        {});
    row("del_group 0003", "del_group", node, hex("E8FF0003801C0003C0000010"), 1, 0, 0, 0, Untouched,
        {});
    row("get_group_id 0003", "get_group_id", node, hex("E8FF0003802900030010"), 0, 0, 0, 0,
        Untouched, {});
    row("led1on 00 03 lower", "led1on", QStringLiteral("00 0a\n"), hex("E8FF000A820301"), 1, 0, 0,
        0, Green, {});

    // The same buttons with the address field as it starts: empty.
    for (const char *button : {"led1on", "led1off", "del_node", "set_pwm", "get_led_lig", "set_sub",
                               "del_group", "get_group_id"}) {
        row(QByteArray(button).append(" empty").constData(), button, QString(), QByteArray(), 0, 0,
            0, 0, Untouched, noNode);
    }
}

void WindowCommandsTest::buttonsWriteTheirFrames()
{
    QFETCH(QString, button);
    QFETCH(QString, node);
    QFETCH(QByteArray, frame);
    QFETCH(int, reopen);
    QFETCH(int, scan);
    QFETCH(int, keyRead);
    QFETCH(int, lightnessRead);
    QFETCH(Led, led);
    QFETCH(QString, note);

    setFields(node, QStringLiteral("C000"));
    QTest::mouseClick(widget<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);

    QCOMPARE(response_flags.port_reopen_pending, reopen);
    QCOMPARE(response_flags.scan_pending, scan);
    QCOMPARE(response_flags.key_read_pending, keyRead);
    QCOMPARE(response_flags.lightness_read_pending, lightnessRead);
    QCOMPARE(ledOf(widget<QLabel>("led1")), led);
    QCOMPARE(widget<QPlainTextEdit>("revdata")->toPlainText(), note);
    QCOMPARE(widget<QPlainTextEdit>("appkey")->toPlainText(), keyRead == 1 ? QString() : kStartKey);
    QCOMPARE(widget<QPlainTextEdit>("netkey")->toPlainText(), keyRead == 2 ? QString() : kStartKey);

    QCOMPARE(m_fixture->pty.readAtLeast(frame.size(), 2000), frame);
    QCOMPARE(m_fixture->pty.readFor(150), QByteArray()); // nothing more, also after the reopen
    QVERIFY(m_fixture->port->isOpen());
    QCOMPARE(widget<QLabel>("send_count_label")->text(), QStringLiteral(u"发送字节数：0"));
}

void WindowCommandsTest::lightnessLevels_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("frame");
    const char *lightness[] = {"0000", "B919", "4F33", "E54C", "7B66", "1180",
                               "A799", "3DB3", "D3CC", "69E6", "FFFF"};
    for (int level = 0; level <= 10; ++level) {
        QTest::addRow("node %d", level)
            << QStringLiteral("set_pwm") << level << hex("E8FF0003824D") + hex(lightness[level]);
        QTest::addRow("group %d", level) << QStringLiteral("group_set_pwm") << level
                                         << hex("E8FFC000824D") + hex(lightness[level]);
    }
}

void WindowCommandsTest::lightnessLevels()
{
    QFETCH(QString, button);
    QFETCH(int, level);
    QFETCH(QByteArray, frame);
    setFields(QStringLiteral("00 03"), QStringLiteral("C000"));
    widget<QSpinBox>(button == QStringLiteral("set_pwm") ? "led_pwm" : "group_pwm")
        ->setValue(level);
    QTest::mouseClick(widget<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(m_fixture->pty.readAtLeast(frame.size(), 2000), frame);
    QCOMPARE(ledOf(widget<QLabel>("led1")), Untouched); // also at level 0
    widget<QSpinBox>("led_pwm")->setValue(0);
    widget<QSpinBox>("group_pwm")->setValue(0);
}

void WindowCommandsTest::invalidFieldsStopTheCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("hint");

    const QString nodeHint = QStringLiteral(u"提示：节点地址应为4位十六进制数，例如 0003\n");
    const QString groupHint = QStringLiteral(u"提示：组地址应为4位十六进制数，例如 C000\n");
    const QString keyHint = QStringLiteral(u"提示：密钥应为32位十六进制数\n");
    const QString k32 = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    QTest::newRow("del_node typo") << QStringLiteral("del_node") << QStringLiteral("00G3")
                                   << QStringLiteral("C000") << k32 << nodeHint;
    QTest::newRow("led1off three digits") << QStringLiteral("led1off") << QStringLiteral("003")
                                          << QStringLiteral("C000") << k32 << nodeHint;
    QTest::newRow("led1on five digits") << QStringLiteral("led1on") << QStringLiteral("00031")
                                        << QStringLiteral("C000") << k32 << nodeHint;
    QTest::newRow("set_sub bad group") << QStringLiteral("set_sub") << QStringLiteral("0003")
                                       << QStringLiteral("C00") << k32 << groupHint;
    QTest::newRow("group_on empty group")
        << QStringLiteral("group_on") << QStringLiteral("0003") << QString() << k32 << groupHint;
    QTest::newRow("set_app_key 31 digits") << QStringLiteral("set_app_key") << QString()
                                           << QStringLiteral("C000") << k32.left(31) << keyHint;
    QTest::newRow("set_net_key 33 digits")
        << QStringLiteral("set_net_key") << QString() << QStringLiteral("C000")
        << k32 + QLatin1Char('0') << keyHint;
    QTest::newRow("set_app_key empty") << QStringLiteral("set_app_key") << QString()
                                       << QStringLiteral("C000") << QString() << keyHint;
}

void WindowCommandsTest::invalidFieldsStopTheCommand()
{
    QFETCH(QString, button);
    QFETCH(QString, node);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, hint);

    setFields(node, group);
    widget<QPlainTextEdit>("appkey")->setPlainText(key);
    widget<QPlainTextEdit>("netkey")->setPlainText(key);
    QTest::mouseClick(widget<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);

    QCOMPARE(widget<QPlainTextEdit>("revdata")->toPlainText(), hint);
    QCOMPARE(response_flags, ResponseFlags());
    QCOMPARE(ledOf(widget<QLabel>("led1")), Untouched);
    QCOMPARE(widget<QPlainTextEdit>("led_addr")->toPlainText(), node);
    QCOMPARE(widget<QPlainTextEdit>("appkey")->toPlainText(), key);
    QCOMPARE(m_fixture->pty.readFor(200), QByteArray());
}

void WindowCommandsTest::readsLeaveReopenAlone()
{
    setFields(QStringLiteral("0003"), QStringLiteral("C000"));
    response_flags.port_reopen_pending = 1;
    QTest::mouseClick(widget<QPushButton>("get_led_lig"), Qt::LeftButton);
    QCOMPARE(response_flags.port_reopen_pending, 1);
    response_flags.port_reopen_pending = 0;
    QTest::mouseClick(widget<QPushButton>("get_group_id"), Qt::LeftButton);
    QCOMPARE(response_flags.port_reopen_pending, 0);
    QCOMPARE(m_fixture->pty.readAtLeast(16, 2000),
             hex("E8FF0003824B") + hex("E8FF0003802900030010"));
}

void WindowCommandsTest::hexSendSettingDoesNotMatter()
{
    widget<QCheckBox>("hexsend")->setChecked(false);
    widget<QComboBox>("rf_power_box")->setCurrentText(QStringLiteral("-10dbm"));
    QTest::mouseClick(widget<QPushButton>("set_rf_power"), Qt::LeftButton);
    QCOMPARE(m_fixture->pty.readAtLeast(3, 2000), hex("AA0304"));
    widget<QComboBox>("rf_power_box")->setCurrentIndex(0);
}

void WindowCommandsTest::guideRowsFillTheSendBox_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    for (int row = 0; row < 10; ++row)
        QTest::addRow("listWidget %d", row) << QStringLiteral("listWidget") << row;
    for (int row = 0; row < 15; ++row)
        QTest::addRow("listWidget_2 %d", row) << QStringLiteral("listWidget_2") << row;
}

void WindowCommandsTest::guideRowsFillTheSendBox()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    auto *widgetList = m_fixture->window->findChild<QListWidget *>(list);
    const QStringList &examples =
        list == QStringLiteral("listWidget") ? module_guide_examples() : gateway_guide_examples();
    m_fixture->window->show();
    auto *send = widget<QPlainTextEdit>("send");
    send->setPlainText(QStringLiteral("typed before"));

    widgetList->scrollToItem(widgetList->item(row));
    const QRect rect = widgetList->visualItemRect(widgetList->item(row));
    QTest::mouseClick(widgetList->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(widgetList->currentRow(), row);
    QCOMPARE(send->toPlainText(), examples.at(row));
    QCOMPARE(m_fixture->pty.readFor(50), QByteArray());
    QCOMPARE(response_flags, ResponseFlags());
}

void WindowCommandsTest::guideRowSendsItsFrame()
{
    m_fixture->window->show();
    auto *list = widget<QListWidget>("listWidget_2");
    list->scrollToItem(list->item(10));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(10)).center());
    QCOMPARE(widget<QPlainTextEdit>("send")->toPlainText().size(), 32);
    QTest::mouseClick(widget<QPushButton>("senddata"), Qt::LeftButton);
    QCOMPARE(m_fixture->pty.readAtLeast(10, 2000), hex("E8FF0003802900030010"));
    QCOMPARE(response_flags, ResponseFlags());
}

void WindowCommandsTest::keyboardMoveLeavesTheSendBox()
{
    auto *send = widget<QPlainTextEdit>("send");
    send->setPlainText(QStringLiteral("kept"));
    widget<QListWidget>("listWidget")->setCurrentRow(3);
    widget<QListWidget>("listWidget_2")->setCurrentRow(4);
    QCOMPARE(send->toPlainText(), QStringLiteral("kept"));
}

QTEST_MAIN(WindowCommandsTest)
#include "tst_window_commands.moc"
