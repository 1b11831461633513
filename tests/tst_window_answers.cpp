// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Answers written to the far end of a pseudo-terminal, decoded in the real window.

#include "hex.h"
#include "window_fixture.h"

#include "commands/response_flags.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// A cell without an item gives a null string, so the list has one entry for each row, and joining
// it gives an empty string when no cell holds text. The tests use that join to check that a query
// has cleared the table.
QStringList table_column(const QTableWidget *table)
{
    QStringList column;
    for (int row = 0; row < table->rowCount(); ++row)
        column << (table->item(row, 0) ? table->item(row, 0)->text() : QString());
    return column;
}

} // namespace

// The tests follow one pattern: click a button, read the command at the far end, write an answer
// with answer(), then check the widgets. commands::response_flags is the state shared between
// these steps: a click marks what is awaited, and the tests treat a flag that is back at 0 as the
// sign that the answer was taken.
class WindowAnswersTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_f.reset(); }

    void node_list_collects_every_answer_in_its_window();
    void scan_result_fills_address_and_table();
    void scan_without_node_says_so();
    void scan_does_not_list_a_node_twice();
    void table_grows_past_its_rows();
    void key_read_fills_the_field();
    void brightness_read_shows_the_level();
    void power_answer_is_shown_as_text();
    void set_acknowledgements_are_said_data();
    void set_acknowledgements_are_said();

private:
    template <typename T> T *widget(const char *name) const { return m_f->widget<T>(name); }
    void click(const char *button) const { m_f->click(button); }
    // Writes one answer and waits until the console has taken it as its own chunk.
    void answer(const QByteArray &bytes, const std::function<bool()> &taken);
    QString received() const { return widget<QLabel>("receive_count_label")->text(); }

    // Qt Test runs init() and cleanup() around each test function and each data row, so each one
    // has a window and a pseudo-terminal of its own.
    std::unique_ptr<WindowOnPty> m_f;
};

void WindowAnswersTest::init()
{
    m_f = std::make_unique<WindowOnPty>();
    // When this check fails, Qt Test skips the test function, so no test body starts on a port
    // that did not open.
    QVERIFY(m_f->wait_until_open());
}

// The condition in taken must be false before the write and become true through this chunk alone.
// If it already held, the wait would end at once and the next answer could arrive joined to this
// one.
void WindowAnswersTest::answer(const QByteArray &bytes, const std::function<bool()> &taken)
{
    // Let a pending reopen pass first, as the module's answer comes after the command.
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
    QVERIFY(m_f->pty.write(bytes));
    // qWaitFor keeps the event loop running, which the window needs to read the port and update
    // its widgets.
    QVERIFY(QTest::qWaitFor(taken, 2000));
}

void WindowAnswersTest::node_list_collects_every_answer_in_its_window()
{
    auto *table = widget<QTableWidget>("tableWidget");
    auto *button = widget<QPushButton>("get_pr_me");
    // The three answers below fill rows 0 to 2, so a leftover in row 5 can go only through the
    // clearing and not by being overwritten.
    table->setItem(5, 0, new QTableWidgetItem(QStringLiteral("00 09"))); // from an earlier scan

    click("get_pr_me");
    // The button stays disabled while answers are collected; the same state tells further down
    // when the collecting has ended.
    QVERIFY(!button->isEnabled());
    QCOMPARE(commands::response_flags.node_list_pending, 1);
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FFFFFF824B"));
    QCOMPARE(table_column(table).join(QString()), QString()); // the query clears the table

    const QStringList addresses = {QStringLiteral("00 02"), QStringLiteral("00 03"),
                                   QStringLiteral("00 05")};
    for (int i = 0; i < addresses.size(); ++i) {
        // Only the bytes from index 2 on, 82 4E 12 34, are used. With the address 00 03 in front,
        // the second reply is 00 03 82 4E 12 34.
        const QByteArray chunk = hex_bytes("0002824E1234");
        QByteArray reply = hex_bytes(addresses.at(i).toLatin1()) + chunk.mid(2);
        // This works as a sign only because the query removes the items from the table; cells with
        // mere empty text would satisfy it before the answer came.
        answer(reply, [&] { return table->item(i, 0) != nullptr; });
        QCOMPARE(table->item(i, 0)->text(), addresses.at(i));
    }
    // The counter stands at the next row to fill: after rows 0, 1 and 2 it is 3.
    QCOMPARE(commands::response_flags.node_list_row, 3);
    // Only the query's echo: the answers are rows, not lines.
    QCOMPARE(without_time_stamps(widget<QPlainTextEdit>("revdata")->toPlainText()),
             command_echo(hex_bytes("E8FFFFFF824B")));
    // Answers taken as table rows are left out of the receive count.
    QCOMPARE(received(), QStringLiteral(u"接收字节数：0"));
    // Clearing takes the cell contents only: the column title and the 99 rows are still there.
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral(u"节点地址"));
    QCOMPARE(table->rowCount(), 99);

    // Nothing is written here; the collecting ends by its timer, and the button is enabled again
    // without another answer.
    QVERIFY(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000));
    QCOMPARE(commands::response_flags.node_list_pending, 0);
    QVERIFY(!m_f->window->findChild<QTimer *>(QStringLiteral("node_list_timer"))->isActive());

    // After the window, chunks take the display path again.
    answer(hex_bytes("0102"), [&] { return received() == QStringLiteral(u"接收字节数：2"); });

    // A second query reuses the one timer and starts again at row 0.
    click("get_pr_me");
    // A timer made anew for each click would be found twice here, as findChildren returns every
    // child with that name.
    QCOMPARE(m_f->window->findChildren<QTimer *>(QStringLiteral("node_list_timer")).size(), 1);
    QCOMPARE(table_column(table).join(QString()), QString());
    answer(hex_bytes("0007824E0000"), [&] { return table->item(0, 0) != nullptr; });
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("00 07"));
}

// The last two bytes of the eight-byte answer, 00 05, become the node address, both in the address
// field and in the first table row.
void WindowAnswersTest::scan_result_fills_address_and_table()
{
    click("startscan");
    QCOMPARE(m_f->pty.read_at_least(3, 2000), hex_bytes("E9FF00"));
    auto *table = widget<QTableWidget>("tableWidget");
    answer(hex_bytes("E9FF0001AABB0005"),
           [&] { return commands::response_flags.scan_pending == 0; });

    QCOMPARE(widget<QPlainTextEdit>("led_addr")->toPlainText(), QStringLiteral("00 05"));
    QVERIFY(widget<QLabel>("led1")->styleSheet().endsWith(QStringLiteral("rgb(0,255,0)")));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("00 05"));
    // One node was listed in row 0, so the row counter has moved to 1.
    QCOMPARE(commands::response_flags.scan_row, 1);
    // The result is also shown and counted (the label is repainted with the next batch).
    QTRY_COMPARE(received(), QStringLiteral(u"接收字节数：8"));
    QVERIFY(widget<QPlainTextEdit>("revdata")->toPlainText().contains(
        QStringLiteral(u"收<-：E9 FF 00 01 AA BB 00 05 ")));

    // The address can be used at once.
    click("led1off");
    // The address field filled by the scan supplies the third and fourth bytes: E8 FF, then 00 05,
    // then 82 03 00.
    QCOMPARE(m_f->pty.read_at_least(7, 2000), hex_bytes("E8FF0005820300"));
}

void WindowAnswersTest::scan_without_node_says_so()
{
    // The old address is there to show that a scan without a result leaves the field empty and not
    // with a stale node.
    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    click("startscan");
    // This answer has three bytes and no address after them, which is how the window tells that no
    // node was found.
    answer(hex_bytes("E9FF00"), [&] { return commands::response_flags.scan_pending == 0; });
    QCOMPARE(widget<QPlainTextEdit>("led_addr")->toPlainText(), QString());
    QVERIFY(widget<QLabel>("led1")->styleSheet().endsWith(QStringLiteral("rgb(192,192,192)")));
    QVERIFY(widget<QPlainTextEdit>("revdata")->toPlainText().endsWith(
        QStringLiteral(u"提示：没有扫描到可以入网的节点\n")));
    // Like a scan answer with a node, this one is counted: three bytes.
    QCOMPARE(received(), QStringLiteral(u"接收字节数：3"));
}

void WindowAnswersTest::scan_does_not_list_a_node_twice()
{
    auto *table = widget<QTableWidget>("tableWidget");
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("00 05")));
    // Row 1 is left as a gap between two listed nodes, so the test also shows where a new node
    // goes.
    table->setItem(2, 0, new QTableWidgetItem(QStringLiteral("00 06")));

    click("startscan");
    answer(hex_bytes("E9FF0001AABB0005"),
           [&] { return commands::response_flags.scan_pending == 0; });
    click("startscan");
    answer(hex_bytes("E9FF0001AABB0008"),
           [&] { return commands::response_flags.scan_pending == 0; });
    // The first scan finds 00 05, which row 0 already holds, and adds nothing. The second finds 00
    // 08 and puts it in the first free row, 1. Had 00 05 been listed again, it would have taken
    // that gap.
    QCOMPARE(table_column(table).mid(0, 4),
             (QStringList{QStringLiteral("00 05"), QStringLiteral("00 08"), QStringLiteral("00 06"),
                          QString()}));
}

void WindowAnswersTest::table_grows_past_its_rows()
{
    auto *table = widget<QTableWidget>("tableWidget");
    // Filling rows 0 to 98 leaves no free cell, so the next node needs a row of its own.
    for (int row = 0; row < 99; ++row)
        table->setItem(row, 0, new QTableWidgetItem(QString::number(row)));
    click("startscan");
    answer(hex_bytes("E9FF0001AABB0105"),
           [&] { return commands::response_flags.scan_pending == 0; });
    QCOMPARE(table->rowCount(), 100);
    QCOMPARE(table->item(99, 0)->text(), QStringLiteral("01 05"));
    // Row labels count from 1, so the added row with index 99 must read 100.
    QCOMPARE(table->model()->headerData(99, Qt::Vertical).toString(), QStringLiteral("100"));
}

void WindowAnswersTest::key_read_fills_the_field()
{
    click("get_net_key");
    // The click empties the field before any answer is there, so a key shown later comes from the
    // module.
    QCOMPARE(widget<QPlainTextEdit>("netkey")->toPlainText(), QString());
    QCOMPARE(m_f->pty.read_at_least(3, 2000), hex_bytes("E9FFAA"));
    // The answer is the bare 16 bytes with no prefix; the pending flag is what makes the window
    // take them as a key.
    const QByteArray key = hex_bytes("00112233445566778899AABBCCDDEEFF");
    answer(key, [] { return commands::response_flags.key_read_pending == 0; });
    QCOMPARE(widget<QPlainTextEdit>("netkey")->toPlainText(),
             QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "));
    QCOMPARE(received(), QStringLiteral(u"接收字节数：0"));

    // The text read back is sent again unchanged by the set button, after a question that shows it.
    QuestionAnswerer yes(QMessageBox::Yes);
    click("set_net_key");
    QCOMPARE(yes.texts.size(), 1);
    QVERIFY(yes.texts.first().contains(
        QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF")));
    // Three command bytes and 16 key bytes make 19. The spaces in the field, the trailing one
    // included, do not reach the frame.
    QCOMPARE(m_f->pty.read_at_least(19, 2000), hex_bytes("E9FF09") + key);
}

void WindowAnswersTest::brightness_read_shows_the_level()
{
    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    auto *label = widget<QLabel>("label_5");

    click("get_led_lig");
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FF0003824B"));
    answer(hex_bytes("0003824E19BC"),
           [] { return commands::response_flags.lightness_read_pending == 0; });
    QCOMPARE(label->text(), QStringLiteral("2"));
    QCOMPARE(received(), QStringLiteral(u"接收字节数：0"));

    // Too short to hold a lightness: the label stays, the chunk is shown and counted.
    click("get_led_lig");
    // The short answer still ends the pending read, so the window does not go on waiting for a
    // longer one.
    answer(hex_bytes("0003824E"),
           [] { return commands::response_flags.lightness_read_pending == 0; });
    QCOMPARE(label->text(), QStringLiteral("2"));
    // Only these four bytes are counted; the six of the complete answer before were not.
    QTRY_COMPARE(received(), QStringLiteral(u"接收字节数：4"));
}

void WindowAnswersTest::power_answer_is_shown_as_text()
{
    // Without the tick the command is not echoed, so the view stays empty until the answer. Both
    // the wait and the exact comparison below rely on that.
    widget<QCheckBox>("showtime")->setChecked(false);
    click("get_rf_power");
    QCOMPARE(m_f->pty.read_at_least(3, 2000), hex_bytes("AA0401"));
    auto *view = widget<QPlainTextEdit>("revdata");
    answer(hex_bytes("AA0402"), [&] { return !view->toPlainText().isEmpty(); });
    QCOMPARE(view->toPlainText(), QStringLiteral(u"发射功率为：0dbm\n"));
    QCOMPARE(received(), QStringLiteral(u"接收字节数：0"));

    // Unlike the answer before, this one appears as plain hex and adds its three bytes to the
    // count.
    answer(hex_bytes("AA0407"), [&] { return received() == QStringLiteral(u"接收字节数：3"); });
    QVERIFY(view->toPlainText().endsWith(QStringLiteral("AA 04 07 \n")));
}

QTEST_MAIN(WindowAnswersTest)
void WindowAnswersTest::set_acknowledgements_are_said_data()
{
    QTest::addColumn<QByteArrayList>("buttons"); // clicked with 0003 in the address field
    QTest::addColumn<QByteArray>("acknowledgements");
    QTest::addColumn<QStringList>("notes");
    // A braced list cannot stand directly after the << operator, so this turns it into a
    // QByteArrayList first.
    const auto buttons = [](std::initializer_list<QByteArray> names) {
        return QByteArrayList(names);
    };
    // The first three bytes repeat those of the set command, E9 FF 09, and the last is the status:
    // 00 is said as confirmed.
    QTest::newRow("network key") << buttons({"set_net_key"}) << hex_bytes("E9FF0900")
                                 << QStringList{QStringLiteral(u"提示：模块已确认设置网络密钥")};
    // Here the status after AA 0A is 01, which is said as a refusal together with its number.
    QTest::newRow("factory reset refused")
        << buttons({"pushButton"}) << hex_bytes("AA0A01")
        << QStringList{QStringLiteral(u"提示：模块拒绝了恢复出厂设置（状态 01）")};
    QTest::newRow("transmit power")
        << buttons({"set_rf_power"}) << hex_bytes("AA0300")
        << QStringList{QStringLiteral(u"提示：模块已确认设置模块发射功率")};
    // A mesh message's acknowledgement says whether a node was reached; each goes to the oldest
    // set it answers, also when both come in one piece.
    QTest::newRow("on then off, in one piece")
        << buttons({"led1on", "led1off"}) << hex_bytes("E8FF820300E8FF820301")
        << QStringList{QStringLiteral(u"提示：开已送达节点"),
                       QStringLiteral(u"提示：关未送达任何节点")};
    // Nothing was set: the bytes are shown as received, and that is all.
    QTest::newRow("unasked") << buttons({}) << hex_bytes("E9FF0900") << QStringList();
    // An acknowledgement of another set names nothing.
    QTest::newRow("of another set")
        << buttons({"set_app_key"}) << hex_bytes("E9FF0900") << QStringList();
}

void WindowAnswersTest::set_acknowledgements_are_said()
{
    QFETCH(QByteArrayList, buttons);
    QFETCH(QByteArray, acknowledgements);
    QFETCH(QStringList, notes);
    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    // This has to exist before the clicks, because the key sets and the factory reset ask before
    // they write.
    QuestionAnswerer yes(QMessageBox::Yes);
    for (const QByteArray &button : buttons)
        click(button.constData());
    // The same order as in answer(): the acknowledgements are written only once the pending reopen
    // is over.
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
    // Takes the command frames off the far end; this test does not compare them.
    m_f->pty.read_for(100);
    QVERIFY(m_f->pty.write(acknowledgements));
    auto *view = widget<QPlainTextEdit>("revdata");
    // Gives the bytes in the form the view uses, such as E9 FF 09 00. For the two joined
    // acknowledgements the whole run of ten bytes has to appear unbroken.
    const QString hex = QString::fromLatin1(acknowledgements.toHex(' ').toUpper());
    QVERIFY(QTest::qWaitFor([&] { return view->toPlainText().contains(hex); }, 2000));
    // The notes follow the hex line, so they get a little longer to appear. In the rows that
    // expect none, this is also the time in which a wrong one would show.
    QTest::qWait(100);
    QStringList said;
    for (const QString &line : view->toPlainText().split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral(u"提示：")))
            said.append(line);
    }
    // Comparing whole lists checks the number and the order of the notes as well as their text.
    QCOMPARE(said, notes);
    // The hex line comes first, the notes after it.
    if (!notes.isEmpty())
        QVERIFY(view->toPlainText().indexOf(hex) < view->toPlainText().indexOf(notes.first()));
}

#include "tst_window_answers.moc"
