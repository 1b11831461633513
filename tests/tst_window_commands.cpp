// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Every command button clicked in the real window: the frame at the far end of a pseudo-terminal,
// the flags, the indicator and the fields it leaves; the field checks; the guide lists.

#include "command_frames.h"
#include "hex.h"
#include "window_fixture.h"

#include "commands/guide_examples.h"
#include "commands/response_flags.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// A style sheet that holds just a comment sets nothing, yet differs from both lamp styles, so it
// shows whether a click has changed the lamp.
const QString kUntouchedStyle = QStringLiteral("/* untouched */");
// The line break belongs to the text, because refused clicks are compared with the whole content
// of the receive view.
const QString kNodeHint = QStringLiteral(u"提示：节点地址应为4位十六进制数，例如 0003\n");
// The buttons that wipe or rewrite what the module keeps: the window asks before it writes.
const QByteArrayList kAskingButtons{"pushButton", "reset_gw", "set_net_key", "set_app_key"};

// The states of the lamp label led1 that the tests tell apart, as read from its style sheet by
// led_of().
enum Led { Untouched, Green, Grey };

Led led_of(const QLabel *led)
{
    const QString style = led->styleSheet();
    if (style == kUntouchedStyle)
        return Untouched;
    if (style.endsWith(QStringLiteral("rgb(0,255,0)")))
        return Green;
    if (style.endsWith(QStringLiteral("rgb(192,192,192)")))
        return Grey;
    // A style with some other ending also counts as untouched, so a new lamp colour has to be
    // added above before a test can see it.
    return Untouched;
}

// One click on a command button in a new window, and what it leaves behind.
struct Click
{
    QByteArray button;
    // Starts as the fields of a fresh window, so a row needs to name only what it changes.
    commands::CommandInputs inputs = start_inputs(); // typed into the fields first
    QByteArray frame;                                // at the far end; none for a refused click
    // Default flags mean that nothing is pending; writes() sets those that its button leaves
    // behind.
    commands::ResponseFlags flags;                   // afterwards
    Led led = Untouched;
    QString note; // the receive view afterwards

    // The setters change the object and return it, so they can be chained on the temporary from
    // writes() or refused(). The result has to be copied within the same expression, as passing it
    // to a test row does.
    Click &node(const QString &address)
    {
        inputs.node_address = address;
        return *this;
    }
    Click &group(const QString &address)
    {
        inputs.group_address = address;
        return *this;
    }
    Click &keys(const QString &key) // both key fields
    {
        inputs.app_key = key;
        inputs.net_key = key;
        return *this;
    }
    // Replaces all the inputs at once, so it has to come before node(), group() or keys() in a
    // chain, or it would undo them.
    Click &typing(const commands::CommandInputs &typed)
    {
        inputs = typed;
        return *this;
    }
};

// A click on button that writes frame, with all else the button does: the reopen (not for the two
// reads answered at once), the answer it announces, the lamp, the note after the write.
Click writes(const QByteArray &button, const QByteArray &frame)
{
    Click click;
    click.button = button;
    click.frame = frame;
    // The comparison turns into 1 or 0, so the flag is 0 for the two reads and 1 for the other
    // command buttons.
    click.flags.port_reopen_pending = button != "get_led_lig" && button != "get_group_id";
    click.flags.scan_pending = button == "startscan";
    // The value also says which key is awaited: 1 for the application key, 2 for the network key.
    click.flags.key_read_pending = button == "get_app_key" ? 1 : button == "get_net_key" ? 2 : 0;
    click.flags.lightness_read_pending = button == "get_led_lig";
    click.flags.node_list_pending = button == "get_pr_me";
    if (QByteArrayList{"led1on", "all_on", "group_on"}.contains(button))
        click.led = Green;
    // Removing a node turns the lamp grey as switching off does. Buttons in neither list, the
    // brightness ones among them, leave it untouched.
    if (QByteArrayList{"led1off", "all_off", "group_off", "del_node"}.contains(button))
        click.led = Grey;
    // With "时间戳和分包" ticked (as at start) the frame is echoed before the note after it.
    click.note = command_echo(frame);
    // Only the scan adds a line of its own, and it must follow the echo, since the view is
    // compared as one text.
    if (button == "startscan")
        click.note += QStringLiteral(u"开始扫描组网中，等待15s....\n");
    return click;
}

// Lets the rows give a frame as hex text; "E9FF00" becomes the three bytes E9 FF 00.
Click writes(const QByteArray &button, const char *hex)
{
    return writes(button, hex_bytes(hex));
}

// A click that only adds the hint: no frame, no flag, no lamp.
Click refused(const QByteArray &button, const QString &hint)
{
    // Flags, lamp and frame keep their defaults, so a row made here also demands that the click
    // changed none of them.
    Click click;
    click.button = button;
    click.note = hint;
    return click;
}

} // namespace

// Qt Test columns hold their values as meta types. The macro specialises a Qt template, so it
// stands outside the unnamed namespace and after the complete types.
Q_DECLARE_METATYPE(Led)
Q_DECLARE_METATYPE(Click)

class WindowCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test and each row has a window of its own.
    void init()
    {
        m_f = std::make_unique<WindowOnPty>();
        // A failure here makes Qt Test skip the test function, so the clicks are made only with an
        // open port.
        QVERIFY(m_f->open_now());
    }
    void cleanup() { m_f.reset(); }

    void buttons_write_their_frames_data();
    void buttons_write_their_frames();
    void lightness_levels_data();
    void lightness_levels();
    void invalid_fields_stop_the_command_data();
    void invalid_fields_stop_the_command();
    void destructive_commands_ask_first_data();
    void destructive_commands_ask_first();
    void reads_leave_reopen_alone();
    void hex_send_setting_does_not_matter();
    void guide_rows_fill_the_send_box_data();
    void guide_rows_fill_the_send_box();
    void guide_row_sends_its_frame();
    void keyboard_move_leaves_the_send_box();

private:
    template <typename T> T *widget(const char *name) const { return m_f->widget<T>(name); }
    void press(const Click &click);

    // Normally made by init(), but a test that needs other settings at start replaces it with a
    // window of its own.
    std::unique_ptr<WindowOnPty> m_f;
};

// Types the click's inputs, marks the lamp as untouched, and clicks.
void WindowCommandsTest::press(const Click &click)
{
    m_f->type_inputs(click.inputs);
    // The mark is set after the typing and right before the click, so a changed lamp can be put
    // down to the click.
    widget<QLabel>("led1")->setStyleSheet(kUntouchedStyle);
    m_f->click(click.button.constData());
}

void WindowCommandsTest::buttons_write_their_frames_data()
{
    QTest::addColumn<Click>("click");

    // Every button with each field it reads typed in.
    for (const CommandFrame &row : command_frames()) {
        // The tag prefix keeps these rows apart from those below, which click the same buttons
        // with the fields as they start.
        QTest::addRow("typed: %s", row.object_name)
            << writes(row.object_name, row.frame).typing(row.inputs);
    }

    // The fields as the window starts; buttons that need a node address get 0003.
    const auto add = [](const char *tag, const Click &click) { QTest::newRow(tag) << click; };
    add("startscan", writes("startscan", "E9FF00"));
    // The 16 bytes after E9 FF 0B are the text the key field starts with; set_net_key sends the
    // same start text after E9 FF 09.
    add("set_app_key", writes("set_app_key", "E9B301CE4E1C77B2E462D54ECC1BCE7F45EE04"));
    add("get_app_key", writes("get_app_key", "E9FFAB"));
    add("set_net_key", writes("set_net_key", "E9FF093F910C7A5ED248B61D836EF529C4075B"));
    add("get_net_key", writes("get_net_key", "E9FFAA"));
    add("reset_gw", writes("reset_gw", "E9FF02"));
    add("all_on", writes("all_on", "E8FFFFFF820301"));
    add("all_off", writes("all_off", "E8FFFFFF820300"));
    // The group field starts as C000, which goes in after E8 FF. The all_on and all_off frames
    // have FF FF in that place.
    add("group_on", writes("group_on", "E8FFC000820301"));
    add("group_off", writes("group_off", "E8FFC000820300"));
    add("group_set_pwm", writes("group_set_pwm", "E8FFC000824D0000"));
    add("get_node_addr", writes("get_node_addr", "AA0102"));
    add("get_ble_mac", writes("get_ble_mac", "AA0501"));
    add("get_rf_power", writes("get_rf_power", "AA0401"));
    add("set_rf_power", writes("set_rf_power", "AA0300"));
    add("get_version", writes("get_version", "AA0901"));
    add("pushButton", writes("pushButton", "AA0A01"));

    const QString node = QStringLiteral("0003");
    // The address forms the third and fourth bytes: E8 FF, then 00 03, then 82 03 01.
    add("led1on 0003", writes("led1on", "E8FF0003820301").node(node));
    add("led1off 0003", writes("led1off", "E8FF0003820300").node(node));
    add("del_node 0003", writes("del_node", "E8FF00038049").node(node));
    add("set_pwm 0003", writes("set_pwm", "E8FF0003824D0000").node(node));
    add("get_led_lig 0003", writes("get_led_lig", "E8FF0003824B").node(node));
    // The node address occurs twice, after E8 FF and again after 80 1B, and is followed by the
    // group C000 from its field.
    add("set_sub 0003", writes("set_sub", "E8FF0003801B0003C0000010").node(node));
    add("del_group 0003", writes("del_group", "E8FF0003801C0003C0000010").node(node));
    add("get_group_id 0003", writes("get_group_id", "E8FF0003802900030010").node(node));
    // Spaces, a line break and lower case are accepted in an address: "00 0a\n" gives the bytes 00
    // 0A.
    add("led1on 00 0a lower", writes("led1on", "E8FF000A820301").node(QStringLiteral("00 0a\n")));

    // The same buttons with the address field as it starts: empty.
    for (const char *button : {"led1on", "led1off", "del_node", "set_pwm", "get_led_lig", "set_sub",
                               "del_group", "get_group_id"}) {
        // These buttons read the address field, so an empty one gives the hint and no frame.
        QTest::addRow("%s empty", button) << refused(button, kNodeHint);
    }
}

// One body serves written and refused clicks alike; the Click of the row says what each part of
// the window must look like afterwards. The window state is compared first and the bytes at the
// far end last.
void WindowCommandsTest::buttons_write_their_frames()
{
    QFETCH(Click, click);
    QuestionAnswerer yes(QMessageBox::Yes);
    press(click);
    // Factory reset, clearing the gateway's storage and the key sets ask first, showing the key.
    const bool asks = !click.frame.isEmpty() && kAskingButtons.contains(click.button);
    // A refused click must not raise a question either: the field check comes before it.
    QCOMPARE(yes.texts.size(), asks ? 1 : 0);
    // Among the asking buttons only the two key sets start with "set_". Cutting the three command
    // bytes leaves the key, which the question must show as spaced upper-case hex.
    if (asks && click.button.startsWith("set_"))
        QVERIFY2(yes.texts.first().contains(
                     QString::fromLatin1(click.frame.mid(3).toHex(' ').toUpper())),
                 qPrintable(yes.texts.first()));

    // The flags are compared before any waiting, because port_reopen_pending returns to 0 once the
    // reopen has taken place.
    QCOMPARE(commands::response_flags, click.flags);
    QCOMPARE(led_of(widget<QLabel>("led1")), click.led);
    QCOMPARE(without_time_stamps(widget<QPlainTextEdit>("revdata")->toPlainText()), click.note);
    // A key read empties only the field it will fill; in the other cases both fields keep exactly
    // the text that was typed.
    const int key_read = click.flags.key_read_pending;
    QCOMPARE(widget<QPlainTextEdit>("appkey")->toPlainText(),
             key_read == 1 ? QString() : click.inputs.app_key);
    QCOMPARE(widget<QPlainTextEdit>("netkey")->toPlainText(),
             key_read == 2 ? QString() : click.inputs.net_key);

    QCOMPARE(m_f->pty.read_at_least(click.frame.size(), 2000), click.frame);
    QCOMPARE(m_f->pty.read_for(150), QByteArray()); // nothing more, also after the reopen
    // By now the time for the reopen has passed, and the port must have come back open.
    QVERIFY(m_f->port->isOpen());
    // Frames written by command buttons are not added to the count of sent bytes.
    QCOMPARE(widget<QLabel>("send_count_label")->text(), QStringLiteral(u"发送字节数：0"));
}

void WindowCommandsTest::lightness_levels_data()
{
    QTest::addColumn<Click>("click");
    // The index is the level, 0 to 10, and the entry holds the two bytes that end the frame. Level
    // 3 gives E5 4C, so the node frame is E8 FF 00 03 82 4D E5 4C.
    const char *lightness[] = {"0000", "B919", "4F33", "E54C", "7B66", "1180",
                               "A799", "3DB3", "D3CC", "69E6", "FFFF"};
    for (int level = 0; level <= 10; ++level) {
        Click node = writes("set_pwm", hex_bytes("E8FF0003824D") + hex_bytes(lightness[level]));
        node.inputs.node_address = QStringLiteral("00 03");
        node.inputs.node_level = level;
        QTest::addRow("node %d", level) << node;
        Click group =
            writes("group_set_pwm", hex_bytes("E8FFC000824D") + hex_bytes(lightness[level]));
        // The node address is filled in here too, yet the expected frame carries only the group
        // C000, so the group button must not pick it up.
        group.inputs.node_address = QStringLiteral("00 03");
        group.inputs.group_level = level;
        QTest::addRow("group %d", level) << group;
    }
}

// Only the frame and the lamp are compared here; the echo and the flags of the same two buttons
// are covered by buttons_write_their_frames().
void WindowCommandsTest::lightness_levels()
{
    QFETCH(Click, click);
    press(click);
    QCOMPARE(m_f->pty.read_at_least(click.frame.size(), 2000), click.frame);
    QCOMPARE(led_of(widget<QLabel>("led1")), Untouched); // also at level 0
}

void WindowCommandsTest::invalid_fields_stop_the_command_data()
{
    QTest::addColumn<Click>("click");

    const QString group_hint = QStringLiteral(u"提示：组地址应为4位十六进制数，例如 C000\n");
    const QString key_hint = QStringLiteral(u"提示：密钥应为32位十六进制数\n");
    // A key of the right length, given to the rows about addresses so that the hint can come only
    // from the field under test.
    const QString k32 = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    const auto add = [](const char *tag, const Click &click) { QTest::newRow(tag) << click; };
    const QString node = QStringLiteral("0003");
    add("del_node typo", refused("del_node", kNodeHint).node(QStringLiteral("00G3")).keys(k32));
    add("led1off three digits",
        refused("led1off", kNodeHint).node(QStringLiteral("003")).keys(k32));
    add("led1on five digits", refused("led1on", kNodeHint).node(QStringLiteral("00031")).keys(k32));
    // The node address is valid here, which leaves the three-digit group as the one thing to
    // refuse.
    add("set_sub bad group",
        refused("set_sub", group_hint).node(node).group(QStringLiteral("C00")).keys(k32));
    add("group_on empty group", refused("group_on", group_hint).node(node).group({}).keys(k32));
    // The limits are tried from both sides: 31 digits here and 33 in the next row, where 32 are
    // wanted.
    add("set_app_key 31 digits", refused("set_app_key", key_hint).keys(k32.left(31)));
    add("set_net_key 33 digits", refused("set_net_key", key_hint).keys(k32 + QLatin1Char('0')));
    add("set_app_key empty", refused("set_app_key", key_hint).keys({}));
}

void WindowCommandsTest::invalid_fields_stop_the_command()
{
    QFETCH(Click, click);
    press(click);

    // The view is compared as it is, without removing time stamps: a hint carries none, and no
    // echo may stand before it.
    QCOMPARE(widget<QPlainTextEdit>("revdata")->toPlainText(), click.note);
    QCOMPARE(commands::response_flags, commands::ResponseFlags());
    QCOMPARE(led_of(widget<QLabel>("led1")), Untouched);
    // A refused entry stays in its field as typed, so it can be corrected there.
    QCOMPARE(widget<QPlainTextEdit>("led_addr")->toPlainText(), click.inputs.node_address);
    QCOMPARE(widget<QPlainTextEdit>("appkey")->toPlainText(), click.inputs.app_key);
    // Waits 200 ms to make sure that nothing is written late.
    QCOMPARE(m_f->pty.read_for(200), QByteArray());
}

void WindowCommandsTest::destructive_commands_ask_first_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("answer"); // QMessageBox::NoButton: Escape
    QTest::addColumn<bool>("ask_setting");
    QTest::addColumn<QByteArray>("written");
    const auto yes = int(QMessageBox::Yes);
    const auto no = int(QMessageBox::No);
    const auto escape = int(QMessageBox::NoButton);
    // No row types anything, so this is the text both key fields start with, and it serves the two
    // key buttons alike.
    const QByteArray key = hex_bytes("3F910C7A5ED248B61D836EF529C4075B");
    QTest::newRow("factory reset, yes")
        << QByteArray("pushButton") << yes << true << hex_bytes("AA0A01");
    QTest::newRow("factory reset, no") << QByteArray("pushButton") << no << true << QByteArray();
    QTest::newRow("factory reset, escape")
        << QByteArray("pushButton") << escape << true << QByteArray();
    QTest::newRow("clear storage, no") << QByteArray("reset_gw") << no << true << QByteArray();
    QTest::newRow("clear storage, yes")
        << QByteArray("reset_gw") << yes << true << hex_bytes("E9FF02");
    QTest::newRow("network key, escape")
        << QByteArray("set_net_key") << escape << true << QByteArray();
    QTest::newRow("application key, no") << QByteArray("set_app_key") << no << true << QByteArray();
    QTest::newRow("application key, yes")
        << QByteArray("set_app_key") << yes << true << hex_bytes("E9FF0B") + key;
    // The prepared answer is No, and still the frame is expected: with the setting off there is no
    // question that could take it.
    QTest::newRow("questions off: factory reset")
        << QByteArray("pushButton") << no << false << hex_bytes("AA0A01");
    QTest::newRow("questions off: network key")
        << QByteArray("set_net_key") << no << false << hex_bytes("E9FF09") + key;
}

// Each row pairs a button with an answer. An empty written column means the command must leave no
// trace; otherwise the frame must go out and be echoed.
void WindowCommandsTest::destructive_commands_ask_first()
{
    QFETCH(QByteArray, button);
    QFETCH(int, answer);
    QFETCH(bool, ask_setting);
    QFETCH(QByteArray, written);
    // The value set here reaches the window only if the window opens its settings under the same
    // two names.
    QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    if (!ask_setting) {
        // Read when the window is made: a window of its own with the setting.
        settings.setValue(QStringLiteral("window/confirm_destructive"), false);
        // Writes the value out before the new window is made, as that is when it is read.
        settings.sync();
        // The new window is complete before the assignment destroys the one from init(), so for a
        // moment both exist.
        m_f = std::make_unique<WindowOnPty>();
        QVERIFY(m_f->open_now());
        // The window has read the setting by now; removing it lets the following rows start with
        // the default again.
        settings.remove(QStringLiteral("window/confirm_destructive"));
    }
    // The column holds an int, so it is turned back into a button here; NoButton stands for
    // Escape.
    QuestionAnswerer answerer{QMessageBox::StandardButton(answer)};
    m_f->click(button.constData());
    QCOMPARE(answerer.texts.size(), ask_setting ? 1 : 0);
    const QString view = without_time_stamps(widget<QPlainTextEdit>("revdata")->toPlainText());
    if (written.isEmpty()) {
        // Nothing written, echoed, awaited or reopened.
        QCOMPARE(m_f->pty.read_for(300), QByteArray());
        QCOMPARE(view, QString());
        QCOMPARE(commands::response_flags, commands::ResponseFlags());
        return;
    }
    QCOMPARE(m_f->pty.read_at_least(written.size(), 2000), written);
    QCOMPARE(view, command_echo(written));
}

// Tries both values of the flag, 1 before the first read and 0 before the second, so neither
// setting nor clearing it would go unnoticed.
void WindowCommandsTest::reads_leave_reopen_alone()
{
    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    commands::response_flags.port_reopen_pending = 1;
    m_f->click("get_led_lig");
    QCOMPARE(commands::response_flags.port_reopen_pending, 1);
    commands::response_flags.port_reopen_pending = 0;
    m_f->click("get_group_id");
    QCOMPARE(commands::response_flags.port_reopen_pending, 0);
    // The two frames of 6 and 10 bytes are read together as 16, which also checks that they arrive
    // in the order of the clicks.
    QCOMPARE(m_f->pty.read_at_least(16, 2000),
             hex_bytes("E8FF0003824B") + hex_bytes("E8FF0003802900030010"));
}

void WindowCommandsTest::hex_send_setting_does_not_matter()
{
    // With hex sending off, the command must still go out as the three bytes AA 03 04 and not as
    // text.
    widget<QCheckBox>("hexsend")->setChecked(false);
    // The choice decides the last byte: -10dbm gives 04, where the box as it starts gives 00.
    widget<QComboBox>("rf_power_box")->setCurrentText(QStringLiteral("-10dbm"));
    m_f->click("set_rf_power");
    QCOMPARE(m_f->pty.read_at_least(3, 2000), hex_bytes("AA0304"));
}

void WindowCommandsTest::guide_rows_fill_the_send_box_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    // The limits 10 and 15 are the rows tried in each list. Each row needs an entry at the same
    // index in its example list, and rows added to a list are tested only when its limit is
    // raised.
    for (int row = 0; row < 10; ++row)
        QTest::addRow("listWidget %d", row) << QStringLiteral("listWidget") << row;
    for (int row = 0; row < 15; ++row)
        QTest::addRow("listWidget_2 %d", row) << QStringLiteral("listWidget_2") << row;
}

void WindowCommandsTest::guide_rows_fill_the_send_box()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    auto *widget_list = m_f->window->findChild<QListWidget *>(list);
    const QStringList &examples = list == QStringLiteral("listWidget")
                                      ? commands::module_guide_examples()
                                      : commands::gateway_guide_examples();
    // The window has to be shown so that the lists are laid out and the item positions used for
    // the click are real.
    m_f->window->show();
    auto *send = widget<QPlainTextEdit>("send");
    // Text already in the box shows that a click on a row replaces it and does not append.
    send->setPlainText(QStringLiteral("typed before"));

    // A row outside the visible part would have its centre outside the viewport, and the click
    // would miss it.
    widget_list->scrollToItem(widget_list->item(row));
    const QRect rect = widget_list->visualItemRect(widget_list->item(row));
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(widget_list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(widget_list->currentRow(), row);
    QCOMPARE(send->toPlainText(), examples.at(row));
    // Choosing an example only fills the box: no byte is written, and no flag is set.
    QCOMPARE(m_f->pty.read_for(50), QByteArray());
    QCOMPARE(commands::response_flags, commands::ResponseFlags());
}

void WindowCommandsTest::guide_row_sends_its_frame()
{
    m_f->window->show();
    auto *list = widget<QListWidget>("listWidget_2");
    // Index 10 is the eleventh row, whose example carries the frame expected below.
    list->scrollToItem(list->item(10));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(10)).center());
    // The text of 32 characters goes out as 10 bytes, so the box does not hold the bare digits
    // alone.
    QCOMPARE(widget<QPlainTextEdit>("send")->toPlainText().size(), 32);
    m_f->click("senddata");
    QCOMPARE(m_f->pty.read_at_least(10, 2000), hex_bytes("E8FF0003802900030010"));
    // The send button announces no answer and asks for no reopen, even though the frame equals one
    // that a command button writes.
    QCOMPARE(commands::response_flags, commands::ResponseFlags());
}

// setCurrentRow() moves the selection without a mouse click, as arrow keys would. The send box
// follows clicks only, so the typed text has to survive.
void WindowCommandsTest::keyboard_move_leaves_the_send_box()
{
    auto *send = widget<QPlainTextEdit>("send");
    send->setPlainText(QStringLiteral("kept"));
    widget<QListWidget>("listWidget")->setCurrentRow(3);
    widget<QListWidget>("listWidget_2")->setCurrentRow(4);
    QCOMPARE(send->toPlainText(), QStringLiteral("kept"));
}

// Supplies main() with the application object that the widgets need and runs the slots of the
// class.
QTEST_MAIN(WindowCommandsTest)
#include "tst_window_commands.moc"
