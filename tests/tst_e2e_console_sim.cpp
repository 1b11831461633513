// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The stories a user tries first, in the real window against the simulated module process.

#include "sim_process.h"
#include "window_fixture.h"

#include "commands/response_flags.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

// Clicks through the console's window while a simulator process plays the module, then checks both
// ends: what the window shows and what the simulator logged. Every story begins with start(),
// which brings up the simulator and opens the window on its device path, and QtTest runs cleanup()
// after each one, so no story inherits a module's state. Sets are confirmed by waiting for a line
// in the simulator's log. Reads are confirmed by waiting for text in the view or for a flag in the
// global commands::response_flags to drop to 0.
class ConsoleWithSimTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void read_transmit_power();
    void read_set_and_read_back_keys();
    void scan_finds_a_new_node();
    void node_list_shows_every_node();
    void switch_dim_and_read_brightness();
    void subscribe_and_switch_the_group();
    void removed_node_no_longer_answers();
    void decoders_in_every_mode_data();
    void decoders_in_every_mode();

private:
    void start(const QStringList &sim_arguments);
    template <typename T> T *widget(const char *name) const { return m_window->widget<T>(name); }
    void click(const char *button) const { m_window->click(button); }
    // Fetches the whole text anew on each call, so a wait that polls it sees lines added since the
    // click.
    QString view() const { return widget<QPlainTextEdit>("revdata")->toPlainText(); }
    QStringList node_table() const;
    void run_node_list();
    // Clicks the read until it is answered (a dropped answer is asked again); false if none came.
    bool read_answered(const char *button, const std::function<bool()> &answered) const;

    // Members are destroyed in reverse order of declaration, so keeping the simulator above the
    // window lets the window go first even without cleanup().
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<WindowFixture> m_window;
};

void ConsoleWithSimTest::cleanup()
{
    // The window is open on the simulator's device, so it has to close while that process still
    // exists.
    m_window.reset();
    m_sim.reset();
}

void ConsoleWithSimTest::start(const QStringList &sim_arguments)
{
    // The common answer delay comes first and the story's own arguments follow it.
    m_sim = std::make_unique<SimProcess>(
        QStringList{QStringLiteral("--answer-delay"), QStringLiteral("150")} + sim_arguments);
    QVERIFY(!m_sim->device_path().isEmpty());
    m_window = std::make_unique<WindowFixture>(QStringList{m_sim->device_path()});
    QVERIFY(m_window->wait_until_open());
}

// Returns the first column from top to bottom, unsorted. A cell that was never filled has no item
// at all, so the null check must come before the text is read; blank rows are skipped.
QStringList ConsoleWithSimTest::node_table() const
{
    QStringList nodes;
    auto *table = widget<QTableWidget>("tableWidget");
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0) && !table->item(row, 0)->text().isEmpty())
            nodes << table->item(row, 0)->text();
    }
    return nodes;
}

void ConsoleWithSimTest::run_node_list()
{
    click("get_pr_me");
    // The button stays disabled while the listing runs. Checking that right after the click proves
    // the run has begun; otherwise the wait below could end at once on a button that was never
    // disabled.
    QVERIFY(!widget<QPushButton>("get_pr_me")->isEnabled());
    QVERIFY(
        QTest::qWaitFor([this] { return widget<QPushButton>("get_pr_me")->isEnabled(); }, 6000));
}

void ConsoleWithSimTest::read_transmit_power()
{
    start({});
    click("get_rf_power");
    QTRY_VERIFY_WITH_TIMEOUT(view().contains(QStringLiteral(u"发射功率为：8dbm")), 5000);

    widget<QComboBox>("rf_power_box")->setCurrentText(QStringLiteral("-4dbm"));
    click("set_rf_power");
    QVERIFY(m_sim->wait_for_log(QStringLiteral("<- AA 03 03")));
    QTest::qWait(400); // the module's acknowledgement
    click("get_rf_power");
    // The earlier 8dbm reading cannot satisfy this, because the number follows the colon directly
    // in the text searched for.
    QTRY_VERIFY_WITH_TIMEOUT(view().contains(QStringLiteral(u"发射功率为：-4dbm")), 5000);
}

void ConsoleWithSimTest::read_set_and_read_back_keys()
{
    start({});
    click("get_app_key");
    // Relies on the click raising the flag before it returns, as a flag still at 0 would end the
    // wait at once. Both key reads share this flag, so the first must finish before the second is
    // clicked.
    QTRY_COMPARE_WITH_TIMEOUT(commands::response_flags.key_read_pending, 0, 5000);
    const QString app_key = widget<QPlainTextEdit>("appkey")->toPlainText();
    QCOMPARE(app_key.size(), 48); // 16 pairs, each followed by a blank
    click("get_net_key");
    QTRY_COMPARE_WITH_TIMEOUT(commands::response_flags.key_read_pending, 0, 5000);
    QCOMPARE(widget<QPlainTextEdit>("netkey")->toPlainText().size(), 48);

    const QString new_key = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    widget<QPlainTextEdit>("appkey")->setPlainText(new_key);
    {
        // Must exist before the click, because the question appears while the click is being
        // handled. It answers Yes and keeps the question's text; the braces end its life before
        // the later steps.
        QuestionAnswerer yes(QMessageBox::Yes);
        click("set_app_key");
        QCOMPARE(yes.texts.size(), 1);
        QVERIFY(yes.texts.first().contains(new_key));
    }
    // Only the first three key bytes are matched here; the read at the end checks all sixteen.
    QVERIFY(m_sim->wait_for_log(QStringLiteral("<- E9 FF 0B 00 11 22")));
    // The simulator acknowledges the set; the view says what the acknowledgement confirmed.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QPlainTextEdit>("revdata")->toPlainText().contains(
                                 QStringLiteral(u"提示：模块已确认设置应用密钥")),
                             3000);
    QTest::qWait(400);
    click("get_app_key");
    QTRY_COMPARE_WITH_TIMEOUT(commands::response_flags.key_read_pending, 0, 5000);
    // The typed key has 47 characters, 16 pairs with 15 blanks between them, while a key read from
    // the module has 48. The extra blank shows that the field was rewritten by the answer and does
    // not merely still hold what was typed.
    QCOMPARE(widget<QPlainTextEdit>("appkey")->toPlainText(), new_key + QLatin1Char(' '));
}

void ConsoleWithSimTest::scan_finds_a_new_node()
{
    // Existing nodes are numbered from 00 02, so two of them occupy 00 02 and 00 03 and the
    // waiting one should receive 00 04.
    start({QStringLiteral("--nodes"), QStringLiteral("2"), QStringLiteral("--waiting"),
           QStringLiteral("1"), QStringLiteral("--scan-delay"), QStringLiteral("300")});
    click("startscan");
    QTRY_COMPARE_WITH_TIMEOUT(commands::response_flags.scan_pending, 0, 5000);
    const QString address = widget<QPlainTextEdit>("led_addr")->toPlainText();
    QCOMPARE(address, QStringLiteral("00 04"));
    // No node list is requested here, so the scan itself must have added the row.
    QVERIFY(node_table().contains(address));
    QVERIFY(widget<QLabel>("led1")->styleSheet().endsWith(QStringLiteral("rgb(0,255,0)")));

    // Nothing left to find: the console says so.
    click("startscan");
    QTRY_COMPARE_WITH_TIMEOUT(commands::response_flags.scan_pending, 0, 5000);
    // The first scan left 00 04 in this field; a scan without a result has to clear it.
    QCOMPARE(widget<QPlainTextEdit>("led_addr")->toPlainText(), QString());
    QVERIFY(view().contains(QStringLiteral(u"提示：没有扫描到可以入网的节点")));
}

void ConsoleWithSimTest::node_list_shows_every_node()
{
    start({QStringLiteral("--nodes"), QStringLiteral("4")});
    run_node_list();
    QCOMPARE(node_table(), (QStringList{QStringLiteral("00 02"), QStringLiteral("00 03"),
                                        QStringLiteral("00 04"), QStringLiteral("00 05")}));
}

void ConsoleWithSimTest::switch_dim_and_read_brightness()
{
    start({});
    // Addresses are accepted with or without the blank: 0003 here, 00 02 in the group story.
    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    click("led1on");
    QVERIFY(m_sim->wait_for_log(QStringLiteral("to 0x0003: on")));
    QTest::qWait(400);
    widget<QSpinBox>("led_pwm")->setValue(7);
    click("set_pwm");
    QVERIFY(m_sim->wait_for_log(QStringLiteral("<- E8 FF 00 03 82 4D 3D B3")));
    QTest::qWait(400);
    click("get_led_lig");
    QTRY_COMPARE_WITH_TIMEOUT(commands::response_flags.lightness_read_pending, 0, 5000);
    // The step 7 set in the spin box must come back as 7, which checks the conversion in both
    // directions.
    QCOMPARE(widget<QLabel>("label_5")->text(), QStringLiteral("7"));
}

void ConsoleWithSimTest::subscribe_and_switch_the_group()
{
    start({});
    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("00 02"));
    click("set_sub");
    QVERIFY(m_sim->wait_for_log(QStringLiteral("<- E8 FF 00 02 80 1B 00 02 C0 00 00 10")));
    QTest::qWait(400);
    click("group_on");
    // One node is expected because only 00 02 was subscribed.
    QVERIFY(m_sim->wait_for_log(
        QStringLiteral("Generic OnOff Set Unacknowledged to 0xC000: on (1 node)")));
    QTest::qWait(400);
    click("get_group_id");
    QTRY_VERIFY_WITH_TIMEOUT(view().contains(QStringLiteral(u"收<-：00 02 80 2A 00 C0 00 ")), 5000);
}

void ConsoleWithSimTest::removed_node_no_longer_answers()
{
    start({QStringLiteral("--nodes"), QStringLiteral("3")});
    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    click("del_node");
    QVERIFY(m_sim->wait_for_log(QStringLiteral("<- E8 FF 00 03 80 49")));
    QTest::qWait(400);
    run_node_list();
    // Removing 00 03 leaves a gap: the remaining nodes keep their addresses.
    QCOMPARE(node_table(), (QStringList{QStringLiteral("00 02"), QStringLiteral("00 04")}));
}

bool ConsoleWithSimTest::read_answered(const char *button,
                                       const std::function<bool()> &answered) const
{
    // Six tries of 1.5 seconds give up after about nine seconds. The condition does not tell tries
    // apart, so a late answer to an earlier click counts too.
    for (int attempt = 0; attempt < 6; ++attempt) {
        click(button);
        if (QTest::qWaitFor(answered, 1500))
            return true;
    }
    return false;
}

// The module as real ones behave: no acknowledgements, answers in pieces, other nodes' statuses
// and stray bytes between answers, delays that vary, answers lost. Every value the window decodes
// is the module's, whatever the mode; a lost answer only means the read is asked again.
void ConsoleWithSimTest::decoders_in_every_mode_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<bool>("losesAnswers");
    const auto words = [](const char *text) {
        // Turns "--noise 30 --seed 4" into four separate arguments.
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    QTest::newRow("acknowledged") << words("--acks all") << false;
    QTest::newRow("no acknowledgements") << words("--acks none") << false;
    QTest::newRow("answers in pieces") << words("--split-answers --seed 3") << false;
    QTest::newRow("unsolicited traffic") << words("--noise 30 --seed 4") << false;
    QTest::newRow("varying delays") << words("--jitter 150 --seed 5") << false;
    // A row that passes --drop must set losesAnswers, or the exact comparisons of the node list
    // and scan result would fail on a legitimately lost answer.
    QTest::newRow("lost answers") << words("--drop 30 --seed 6") << true;
    QTest::newRow("all at once")
        << words("--acks none --split-answers --noise 30 --jitter 150 --drop 20 --seed 7") << true;
}

void ConsoleWithSimTest::decoders_in_every_mode()
{
    QFETCH(QStringList, mode);
    QFETCH(bool, losesAnswers);
    start(QStringList{QStringLiteral("--scan-delay"), QStringLiteral("200")} + mode);

    widget<QComboBox>("rf_power_box")->setCurrentText(QStringLiteral("-4dbm"));
    click("set_rf_power");
    QVERIFY(m_sim->wait_for_log(QStringLiteral("<- AA 03 03")));
    // Counts the readings instead of searching for one, so that a new answer can be told from text
    // already in the view.
    const auto power_texts = [this] { return view().count(QStringLiteral(u"发射功率为：")); };
    const int texts_before = power_texts();
    QVERIFY(read_answered("get_rf_power", [&] { return power_texts() > texts_before; }));
    // Exactly one more reading may appear; a second would mean that other traffic was decoded as
    // transmit power.
    QCOMPARE(power_texts(), texts_before + 1);
    QVERIFY(view().contains(QStringLiteral(u"发射功率为：-4dbm")));

    QVERIFY(read_answered("get_net_key",
                          [] { return commands::response_flags.key_read_pending == 0; }));
    // Comparing the whole key catches a byte lost, doubled or shifted when the answer arrives in
    // pieces or among stray bytes.
    QCOMPARE(widget<QPlainTextEdit>("netkey")->toPlainText(),
             QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19 "));

    widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    widget<QSpinBox>("led_pwm")->setValue(4);
    click("set_pwm");
    QVERIFY(m_sim->wait_for_log(QStringLiteral("<- E8 FF 00 03 82 4D 7B 66")));
    QVERIFY(read_answered("get_led_lig",
                          [] { return commands::response_flags.lightness_read_pending == 0; }));
    QCOMPARE(widget<QLabel>("label_5")->text(), QStringLiteral("4"));

    run_node_list();
    const QStringList nodes{QStringLiteral("00 02"), QStringLiteral("00 03"),
                            QStringLiteral("00 04")};
    // Answers may arrive out of order when delays vary. All addresses are written with the same
    // width, so sorting the text sorts the addresses.
    QStringList listed = node_table();
    listed.sort();
    if (losesAnswers) {
        // With losses the list may be short, even empty, but an address outside the known three
        // would have come from a wrongly decoded message.
        for (const QString &node : qAsConst(listed))
            QVERIFY2(nodes.contains(node), qPrintable(node));
    } else {
        QCOMPARE(listed, nodes);
    }

    QVERIFY(read_answered("startscan", [] { return commands::response_flags.scan_pending == 0; }));
    // With 00 02 to 00 04 taken, the first device found gets 00 05. If that result is lost, the
    // next try reports 00 06.
    const QString found = widget<QPlainTextEdit>("led_addr")->toPlainText();
    // A lost scan result still provisioned its device: the scan asked again finds the next one.
    if (losesAnswers)
        QVERIFY2(found == QLatin1String("00 05") || found == QLatin1String("00 06"),
                 qPrintable(found));
    else
        QCOMPARE(found, QStringLiteral("00 05"));
    QVERIFY(node_table().contains(found));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(ConsoleWithSimTest)
#include "tst_e2e_console_sim.moc"
