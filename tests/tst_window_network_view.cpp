// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The network view of the real window, offscreen, with the test playing the module at the far end
// of a pseudo-terminal: the rows the answers make, sorting, export, and the commands it sends.

#include "command_frames.h"
#include "hex.h"
#include "window_fixture.h"

#include "app/measure_view.h"
#include "app/network_nodes_model.h"
#include "app/network_view.h"
#include "app/session_logger.h"
#include "base/console_limits.h"
#include "commands/response_flags.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

// Feeds byte frames to the window through module_says, opens the view with open_view, then reads
// its table or clicks its buttons and compares the frames that reach the pseudo-terminal. The
// column and select helpers work on m_view, so it has to be set first, by open_view or, in the
// double-click test, by looking the view up after the signal. Window and terminal are built anew
// for each data row, so rows in the view never carry over from one case to the next; a stored
// setting would, and the test that writes one removes it again.
QStringList texts(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

} // namespace

// Qt Test pairs each slot with its _data slot by name and runs init and cleanup around every data
// row, not once per function. The tests have to make their nodes themselves, as each starts with a
// window that has heard nothing.
class WindowNetworkViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_f.reset(); }

    void rows_come_from_scan_and_node_list_data();
    void rows_come_from_scan_and_node_list();
    void sorts_by_a_column_data();
    void sorts_by_a_column();
    void exports_every_row_data();
    void exports_every_row();
    void actions_send_the_catalogue_frames_data();
    void actions_send_the_catalogue_frames();
    void one_frame_per_node_in_address_order_data();
    void one_frame_per_node_in_address_order();
    void refused_action_sends_nothing_data();
    void refused_action_sends_nothing();
    void node_table_double_click_selects_the_node();
    void measure_runs_on_the_selected_nodes();

private:
    // Writes bytes as one chunk from the module and waits until the window has recorded them.
    void module_says(const QByteArray &bytes, int rows_expected);
    // Returns null when the action made no view, so callers wrap it in QVERIFY before they touch
    // m_view.
    NetworkView *open_view();
    QStringList column(int column) const;
    void select(const QVector<quint16> &nodes);

    std::unique_ptr<WindowOnPty> m_f;
    // Not owned: the view is a descendant of the window and goes with it, so init clears this
    // pointer for each new window.
    NetworkView *m_view = nullptr;
};

void WindowNetworkViewTest::init()
{
    m_f = std::make_unique<WindowOnPty>();
    QVERIFY(m_f->open_now());
    m_view = nullptr;
}

// rows_expected is the total number of nodes after the bytes, not the number they add. For a node
// that is already listed the total is met before the bytes are read, so a caller that depends on
// such an answer needs a wait of its own. A check that fails in here returns from this helper
// alone; the calling test is marked failed but runs on.
void WindowNetworkViewTest::module_says(const QByteArray &bytes, int rows_expected)
{
    // A pending reopen first, as the module's answer comes after the command.
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
    QVERIFY(m_f->pty.write(bytes));
    auto *model = m_f->window->findChild<NetworkNodesModel *>();
    QVERIFY(QTest::qWaitFor([&] { return model->rowCount() == rows_expected; }, 2000));
}

NetworkView *WindowNetworkViewTest::open_view()
{
    m_f->window->findChild<QAction *>(QStringLiteral("network_view_action"))->trigger();
    m_view = m_f->window->findChild<NetworkView *>();
    return m_view;
}

// Reads the model set on the table, not the window's NetworkNodesModel, so the texts come in the
// order the table shows, after any sorting. The result holds display texts, such as "00 03" for an
// address.
QStringList WindowNetworkViewTest::column(int column) const
{
    const QAbstractItemModel *rows =
        m_view->findChild<QTableView *>(QStringLiteral("node_view"))->model();
    QStringList result;
    for (int row = 0; row < rows->rowCount(); ++row)
        result.append(rows->index(row, column).data().toString());
    return result;
}

// Finds rows by the numeric address in kAddressRole, as a row's position depends on the sort
// order. Each match is added to the selection with Select and Rows, which keeps the ones before
// it. The size check at the end catches an address that has no row, which would otherwise leave
// the test working on fewer nodes than it asked for.
void WindowNetworkViewTest::select(const QVector<quint16> &nodes)
{
    auto *table = m_view->findChild<QTableView *>(QStringLiteral("node_view"));
    table->clearSelection();
    for (const quint16 node : nodes) {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex at = table->model()->index(row, 0);
            if (at.data(NetworkNodesModel::kAddressRole).toUInt() == node)
                table->selectionModel()->select(at, QItemSelectionModel::Select |
                                                        QItemSelectionModel::Rows);
        }
    }
    QCOMPARE(m_view->selected_nodes().size(), nodes.size());
}

void WindowNetworkViewTest::rows_come_from_scan_and_node_list_data()
{
    QTest::addColumn<QStringList>("scan_results");
    QTest::addColumn<QStringList>("list_answers");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("levels");

    // The scan result ends in the node's address, here 0005. The answers from 0002 and 0003 add
    // two rows and the one from 0005 fills in the row the scan made, so three rows remain, in
    // address order and not in order of arrival.
    QTest::newRow("scan, then the list")
        << texts({"E9FF0001ABCD0005"}) << texts({"0002824EFFFF", "0003824E0000", "0005824E8000"})
        << texts({"00 02", "00 03", "00 05"}) << texts({"10", "0", "5"});
    // Node 0007 is found by a scan but never answers the list, so its level stays a dash. The
    // value 19BC is 6588 of 65535, close to one tenth, yet the level expected is 2, while 8000
    // gives 5: plain rounding to tenths does not produce these levels.
    QTest::newRow("two scans, one answers the list")
        << texts({"E9FF0001ABCD0007", "E9FF000112340004"}) << texts({"0004824E19BC"})
        << texts({"00 04", "00 07"}) << texts({"2", "—"});
}

void WindowNetworkViewTest::rows_come_from_scan_and_node_list()
{
    QFETCH(QStringList, scan_results);
    QFETCH(QStringList, list_answers);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, levels);

    auto *model = m_f->window->findChild<NetworkNodesModel *>();
    auto *table = m_f->widget<QTableWidget>("tableWidget");
    // Scans before the view is opened: the model belongs to the window and collects nodes without
    // a view, and the view opened later has to show them.
    for (const QString &result : scan_results) {
        m_f->click("startscan");
        QCOMPARE(m_f->pty.read_at_least(3, 2000), hex_bytes("E9FF00"));
        module_says(hex_bytes(result.toLatin1()), model->rowCount() + 1);
    }
    QVERIFY(open_view());
    QVERIFY(m_view->isVisible());
    m_f->click("get_pr_me");
    // FFFF stands where a read of one node carries that node's address, as in E8FF0003824B.
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FFFFFF824B"));
    int row = 0;
    for (const QString &answer : list_answers) {
        const QByteArray bytes = hex_bytes(answer.toLatin1());
        // The first two bytes are the sender's address, high byte first: 00 05 gives 0 << 8 | 5 =
        // 5. The quint8 casts keep a byte of 80 or above from being sign-extended where char is
        // signed.
        const quint16 source = quint16(quint8(bytes.at(0)) << 8 | quint8(bytes.at(1)));
        // The total grows by one for a sender without a row and stays as it is for a known one. In
        // the first case the totals waited for are 2, 3 and 3 again, as 0005 is there from the
        // scan.
        module_says(bytes, model->rowCount() + (model->row_of(source) < 0 ? 1 : 0));
        // Each answer its own chunk, as the node table collects them.
        QVERIFY(QTest::qWaitFor([&] { return table->item(row, 0) != nullptr; }, 2000));
        ++row;
    }

    QCOMPARE(column(NetworkNodesModel::AddressColumn), addresses);
    QCOMPARE(column(NetworkNodesModel::LevelColumn), levels);
    // The node table lists the same nodes.
    QStringList listed;
    // Rows of the table widget can have no item or an empty one, so both are passed over. The
    // comparison goes one way: what the table lists must be in the view, but a node that was
    // scanned and never answered may be missing from the table.
    for (int at = 0; at < table->rowCount(); ++at) {
        if (table->item(at, 0) && !table->item(at, 0)->text().isEmpty())
            listed.append(table->item(at, 0)->text());
    }
    QVERIFY(!listed.isEmpty());
    for (const QString &address : qAsConst(listed))
        QVERIFY2(addresses.contains(address), qPrintable(address));
    // A scan result alone counts as having been seen: 0007 sent no answer and still must not show
    // a dash here.
    QCOMPARE(column(NetworkNodesModel::LastSeenColumn).filter(QStringLiteral("—")), QStringList());
}

void WindowNetworkViewTest::sorts_by_a_column_data()
{
    QTest::addColumn<int>("column");
    // Column and order travel as plain int, which QTest::addColumn knows without further
    // registration; the test casts the order back to Qt::SortOrder.
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("addresses");

    // Levels 10, 2, 5 and one unknown: by number, not by text; the unknown last.
    QTest::newRow("level ascending")
        << int(NetworkNodesModel::LevelColumn) << int(Qt::AscendingOrder)
        << texts({"00 03", "00 04", "00 02", "00 09"});
    // Descending is the full reverse, so the node of unknown level moves to the front and does not
    // stay at the end.
    QTest::newRow("level descending")
        << int(NetworkNodesModel::LevelColumn) << int(Qt::DescendingOrder)
        << texts({"00 09", "00 02", "00 04", "00 03"});
    QTest::newRow("address descending")
        << int(NetworkNodesModel::AddressColumn) << int(Qt::DescendingOrder)
        << texts({"00 09", "00 04", "00 03", "00 02"});
    // 0009 was only written to: no answer, its requests counted.
    QTest::newRow("requests ascending")
        << int(NetworkNodesModel::RequestsColumn) << int(Qt::AscendingOrder)
        << texts({"00 02", "00 03", "00 04", "00 09"});
}

void WindowNetworkViewTest::sorts_by_a_column()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, addresses);

    module_says(hex_bytes("0002824EFFFF"), 1);
    module_says(hex_bytes("0003824E19BC"), 2);
    module_says(hex_bytes("0004824E8000"), 3);
    m_f->type_inputs(typed_inputs());
    // Has to follow type_inputs, which fills in node 0003 as the address; the other way round the
    // read would go to 0003 and no fourth row would appear. Nothing answers for 0009, so its row
    // comes from the sent frame alone. The first three nodes spoke unasked and tie at no requests,
    // which leaves them in address order when sorted by requests.
    m_f->widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0009"));
    m_f->click("get_led_lig");
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FF0009824B"));
    QVERIFY(QTest::qWaitFor(
        [this] { return m_f->window->findChild<NetworkNodesModel *>()->rowCount() == 4; }, 2000));

    QVERIFY(open_view());
    m_view->findChild<QTableView *>(QStringLiteral("node_view"))
        ->sortByColumn(column, Qt::SortOrder(order));
    // The fetched int named column hides the member function, hence this->.
    QCOMPARE(this->column(NetworkNodesModel::AddressColumn), addresses);
}

void WindowNetworkViewTest::exports_every_row_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file_name");

    QTest::newRow("csv") << QStringLiteral("export_csv_button") << QStringLiteral("nodes.csv");
    QTest::newRow("json") << QStringLiteral("export_json_button") << QStringLiteral("nodes.json");
}

void WindowNetworkViewTest::exports_every_row()
{
    QFETCH(QString, button);
    QFETCH(QString, file_name);

    m_f->type_inputs(typed_inputs());
    m_f->click("get_led_lig");
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FF0003824B"));
    module_says(hex_bytes("0003824E8000"), 1);
    // Node 0005 reports its on state without having been asked, so it has no level, no requests,
    // no answers counted and therefore no delivery figure. Node 0003 was read once and answered
    // once, which makes its delivery 1.
    module_says(hex_bytes("00058204 01"), 2);

    const QTemporaryDir folder;
    const QString path = folder.filePath(file_name);
    QVERIFY(open_view());
    // Stands in for the file dialog, which would otherwise wait for a user. The lambda holds path
    // by reference, so it is good for this test's lifetime only. The file is opened right after
    // the click, so the export has to be complete when the click handler returns.
    m_view->set_save_path_chooser(
        [&](QWidget *, const QString &, const QString &) { return path; });
    QTest::mouseClick(m_view->findChild<QPushButton *>(button), Qt::LeftButton);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QStringList rows; // address, on, level, requests, answers, delivery of each row
    if (file_name.endsWith(QLatin1String(".csv"))) {
        QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.takeFirst(), QByteArray("address,on,level,groups,last_seen,requests,"
                                               "answers,delivery,median_latency_ms"));
        // The text ends in a newline, so the split leaves one empty piece at the end. It has to be
        // taken off before the loop, which expects nine fields in every line.
        QCOMPARE(lines.takeLast(), QByteArray());
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.split(',');
            QCOMPARE(f.size(), 9);
            QVERIFY(!f.at(4).isEmpty()); // last seen
            // Brings a line to the same form as the JSON branch so that one expected list serves
            // both. Groups and median latency are left out, and last seen is only checked for
            // being there, as its value changes from run to run.
            rows.append(QString::fromUtf8(f.at(0) + ' ' + f.at(1) + ' ' + f.at(2) + ' ' + f.at(5) +
                                          ' ' + f.at(6) + ' ' + f.at(7)));
        }
    } else {
        const QJsonArray array = QJsonDocument::fromJson(text).array();
        for (const QJsonValue &value : array) {
            const QJsonObject row = value.toObject();
            QVERIFY(row.value(QLatin1String("last_seen")).isString());
            // An unknown value must be written as null. A key left out altogether reads as
            // undefined, which is not null, and would come out as "off" or 0, so it does not pass
            // for an unknown one.
            const QJsonValue on = row.value(QLatin1String("on"));
            const QJsonValue level = row.value(QLatin1String("level"));
            const QJsonValue delivery = row.value(QLatin1String("delivery"));
            rows.append(
                QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(row.value(QLatin1String("address")).toString(),
                         on.isNull()   ? QString()
                         : on.toBool() ? QStringLiteral("on")
                                       : QStringLiteral("off"),
                         level.isNull() ? QString() : QString::number(level.toInt()))
                    .arg(row.value(QLatin1String("requests")).toInt())
                    .arg(row.value(QLatin1String("answers")).toInt())
                    .arg(delivery.isNull() ? QString() : QString::number(delivery.toDouble())));
        }
    }
    // An empty value leaves its separators standing: the two blanks after 0003 are its unknown on
    // state, the two after "on" the unknown level of 0005, and the blank at the end its missing
    // delivery.
    QCOMPARE(rows, texts({"0003  5 1 1 1", "0005 on  0 0 "}));
}

void WindowNetworkViewTest::actions_send_the_catalogue_frames_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("command");

    QTest::newRow("on") << QStringLiteral("on_button") << int(commands::Command::LedOn);
    QTest::newRow("off") << QStringLiteral("off_button") << int(commands::Command::LedOff);
    QTest::newRow("brightness") << QStringLiteral("level_button")
                                << int(commands::Command::SetLightness);
    QTest::newRow("read brightness")
        << QStringLiteral("read_level_button") << int(commands::Command::GetLightness);
    QTest::newRow("subscribe") << QStringLiteral("subscribe_button")
                               << int(commands::Command::SetSubscription);
    QTest::newRow("unsubscribe") << QStringLiteral("unsubscribe_button")
                                 << int(commands::Command::DeleteSubscription);
    QTest::newRow("remove, answered yes")
        << QStringLiteral("remove_button") << int(commands::Command::DeleteNode);
}

void WindowNetworkViewTest::actions_send_the_catalogue_frames()
{
    QFETCH(QString, button);
    QFETCH(int, command);
    const CommandFrame &expected = command_frame(commands::Command(command));

    module_says(hex_bytes("0003824E0000"), 1);
    QVERIFY(open_view());
    select({3});
    // Slider and group are set for every button, needed or not, from the same inputs the expected
    // frame was made with, so one test body covers all the rows.
    m_view->findChild<QSlider *>(QStringLiteral("level_slider"))
        ->setValue(expected.inputs.node_level);
    m_view->findChild<QLineEdit *>(QStringLiteral("group_field"))
        ->setText(expected.inputs.group_address);
    // Must exist before the click, as a question box would hold up the click until it is answered.
    // Removing a node is the one action here that asks.
    QuestionAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(m_view->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(m_f->pty.read_at_least(expected.frame.size(), 2000), expected.frame);
    QCOMPARE(yes.texts.size(), commands::Command(command) == commands::Command::DeleteNode ? 1 : 0);
    // Logged and shown as the button's frame is.
    const session::SessionRecord &record = m_f->window->findChild<SessionLogger *>()->record();
    QByteArray last_sent;
    for (int at = 0; at < record.size(); ++at) {
        if (record.at(at).direction == session::EventDirection::Sent)
            last_sent = record.at(at).bytes;
    }
    QCOMPARE(last_sent, expected.frame);
    QVERIFY(without_time_stamps(m_f->widget<QPlainTextEdit>("revdata")->toPlainText())
                .contains(command_echo(expected.frame).trimmed()));
}

void WindowNetworkViewTest::one_frame_per_node_in_address_order_data()
{
    // The window is already built by init when the test stores this value, so it has to be read
    // after that to take effect.
    QTest::addColumn<QVariant>("setting"); // [port] frame_gap_ms, none when invalid
    QTest::addColumn<int>("gap_ms");
    QTest::newRow("default") << QVariant() << console::kFrameGapMs;
    QTest::newRow("from the settings") << QVariant(60) << 60;
    QTest::newRow("out of range") << QVariant(5000) << console::kFrameGapMs;
}

void WindowNetworkViewTest::one_frame_per_node_in_address_order()
{
    QFETCH(QVariant, setting);
    QFETCH(int, gap_ms);
    QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    if (setting.isValid())
        settings.setValue(QStringLiteral("port/frame_gap_ms"), setting);
    settings.sync();
    // Runs on every way out, also when a failed check returns early; otherwise the stored gap
    // would still be there for later rows and tests. It uses settings, so it must be declared
    // after it.
    const auto forget = qScopeGuard([&settings] {
        settings.remove(QStringLiteral("port/frame_gap_ms"));
        settings.sync();
    });
    // Node 0005 speaks first and is also selected first, so a frame to 0003 going out ahead of it
    // shows that the address decides the order.
    module_says(hex_bytes("0005824E0000"), 1);
    module_says(hex_bytes("0003824E0000"), 2);
    QVERIFY(open_view());
    select({5, 3});
    QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("on_button")),
                      Qt::LeftButton);
    // Each frame alone on the line, a frame gap after the one before: written back to back, a
    // module could read them as one.
    QCOMPARE(m_f->pty.read_at_least(7, 2000), hex_bytes("E8FF0003820301"));
    QCOMPARE(m_f->pty.read_at_least(7, 2000), hex_bytes("E8FF0005820301"));
    const session::SessionRecord &record = m_f->window->findChild<SessionLogger *>()->record();
    QVector<qint64> sent_at;
    for (int at = 0; at < record.size(); ++at) {
        if (record.at(at).direction == session::EventDirection::Sent)
            sent_at.append(record.at(at).time_ms);
    }
    QCOMPARE(sent_at.size(), 2);
    // Out of range, the setting is not taken: 5 s would not bring the second frame in time.
    QVERIFY2(sent_at.at(1) - sent_at.at(0) >= gap_ms - 1,
             qPrintable(QStringLiteral("%1 ms apart").arg(sent_at.at(1) - sent_at.at(0))));
    // The module never answers the two commands, so the on state shown comes from the frames that
    // were sent.
    QCOMPARE(column(NetworkNodesModel::OnOffColumn), texts({"开", "开"}));
}

void WindowNetworkViewTest::refused_action_sends_nothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("group");
    // Also tells the two kinds of refusal apart: with 0 the group was refused and a hint is
    // expected, with 1 the user said no and the hint stays empty.
    QTest::addColumn<int>("questions");

    QTest::newRow("remove answered no")
        << QStringLiteral("remove_button") << QStringLiteral("C000") << 1;
    QTest::newRow("group of three digits")
        << QStringLiteral("subscribe_button") << QStringLiteral("C00") << 0;
    QTest::newRow("group not hex")
        << QStringLiteral("unsubscribe_button") << QStringLiteral("C0G0") << 0;
}

void WindowNetworkViewTest::refused_action_sends_nothing()
{
    QFETCH(QString, button);
    QFETCH(QString, group);
    QFETCH(int, questions);

    module_says(hex_bytes("0003824E0000"), 1);
    QVERIFY(open_view());
    select({3});
    m_view->findChild<QLineEdit *>(QStringLiteral("group_field"))->setText(group);
    QuestionAnswerer no(QMessageBox::No);
    QTest::mouseClick(m_view->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(no.texts.size(), questions);
    // A group refused says why, as the main window's field does.
    QCOMPARE(m_view->findChild<QLabel *>(QStringLiteral("network_view_hint"))->text(),
             questions == 0
                 ? commands::field_problem_hint(commands::FieldProblem::GroupAddress).trimmed()
                 : QString());
    // The next frame on the line is the read sent after: nothing went out before it.
    QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("read_level_button")),
                      Qt::LeftButton);
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FF0003824B"));
}

void WindowNetworkViewTest::node_table_double_click_selects_the_node()
{
    m_f->click("get_pr_me");
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FFFFFF824B"));
    module_says(hex_bytes("0002824E0000"), 1);
    auto *table = m_f->widget<QTableWidget>("tableWidget");
    // Waiting for each row before the next answer fixes which node is where: 0002 in row 0 and
    // 0006 in row 1.
    QVERIFY(QTest::qWaitFor([&] { return table->item(0, 0) != nullptr; }, 2000));
    module_says(hex_bytes("0006824E0000"), 2);
    QVERIFY(QTest::qWaitFor([&] { return table->item(1, 0) != nullptr; }, 2000));

    // The first signal opens the view and the second has to reuse it, hence the count of one. The
    // selection is replaced and not added to: {6} first, then {2}, which is also what the empty
    // row must leave in place.
    for (const int row : {1, 0}) {
        emit table->cellDoubleClicked(row, 0);
        QCOMPARE(m_f->window->findChildren<NetworkView *>().size(), 1);
        m_view = m_f->window->findChild<NetworkView *>();
        QVERIFY(m_view->isVisible());
        QCOMPARE(m_view->selected_nodes(), QVector<quint16>{row == 1 ? quint16(6) : quint16(2)});
    }
    // An empty row opens nothing new and keeps the selection.
    emit table->cellDoubleClicked(40, 0);
    QCOMPARE(m_view->selected_nodes(), QVector<quint16>{2});
}

void WindowNetworkViewTest::measure_runs_on_the_selected_nodes()
{
    module_says(hex_bytes("0003824E0000"), 1);
    module_says(hex_bytes("0005824E0000"), 2);
    QVERIFY(open_view());
    select({5, 3});
    QTest::mouseClick(m_view->findChild<QPushButton *>(QStringLiteral("measure_button")),
                      Qt::LeftButton);
    auto *measure = m_view->findChild<MeasureView *>();
    QVERIFY(measure && measure->isVisible());
    // The window opens, and may be made, small enough for a 1366 x 768 laptop screen.
    QVERIFY2(measure->height() <= 700 && measure->width() <= 1300,
             qPrintable(QStringLiteral("%1 x %2").arg(measure->width()).arg(measure->height())));
    QVERIFY(measure->minimumSizeHint().height() <= 600);
    measure->findChild<QSpinBox *>(QStringLiteral("measure_count"))->setValue(3);
    measure->findChild<QSpinBox *>(QStringLiteral("measure_interval"))->setValue(0);
    QTest::mouseClick(measure->findChild<QPushButton *>(QStringLiteral("measure_start")),
                      Qt::LeftButton);
    // Checked without a wait, as the run has to be under way when the click returns. From here on
    // the test must keep reading the terminal and answering, which the wait below does inside its
    // condition.
    QVERIFY(measure->is_running());

    // The module answers node 0003's reads and never 0005's; each read as the button writes it.
    const QByteArray read_3 = command_frame(commands::Command::GetLightness).frame;
    const QByteArray read_5 = hex_bytes("E8FF0005824B");
    int reads_3 = 0;
    int reads_5 = 0;
    QByteArray line;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Reads can arrive split or several at once, so the bytes are gathered in line and cut
            // into frames of six; a rest shorter than that stays for the next round.
            line += m_f->pty.read_at_least(6, 50);
            while (line.size() >= 6) {
                const QByteArray frame = line.left(6);
                line.remove(0, 6);
                if (frame == read_3) {
                    ++reads_3;
                    m_f->pty.write(hex_bytes("0003824E8000"));
                } else if (frame == read_5) {
                    ++reads_5;
                } else {
                    qWarning("unexpected frame %s", qPrintable(hex_text(frame)));
                    // Ends the wait at once instead of after 30 s; the check that the run has
                    // finished then fails if it is still going.
                    return true;
                }
            }
            return !measure->is_running();
        },
        30000));
    QVERIFY(!measure->is_running());
    QCOMPARE(reads_3, 3);
    // Exactly three, although none was answered: a lost read is counted and not sent again.
    QCOMPARE(reads_5, 3);

    // The local pointer named measure does not get in the way, as a name before :: is looked up
    // among namespaces and types only. QMap keeps its keys sorted, so 3 comes before 5 below.
    const QMap<quint16, measure::NodeSummary> summaries =
        measure::summarize_by_node(measure->samples());
    QCOMPARE(summaries.keys(), (QList<quint16>{3, 5}));
    QCOMPARE(summaries.value(3).answers, 3);
    QCOMPARE(summaries.value(5).requests, 3);
    QCOMPARE(summaries.value(5).answers, 0);
    // The run's frames are the session's: the view counts them as requests.
    QCOMPARE(column(NetworkNodesModel::RequestsColumn), texts({"3", "3"}));
    QCOMPARE(column(NetworkNodesModel::AnswersColumn), texts({"3", "0"}));

    const QTemporaryDir folder;
    QString path;
    // Captures path by reference while it is still empty, so one chooser serves both saves: path
    // is set anew before each of them.
    measure->set_save_path_chooser(
        [&](QWidget *, const QString &, const QString &) { return path; });
    path = folder.filePath(QStringLiteral("run.json"));
    QTest::mouseClick(measure->findChild<QPushButton *>(QStringLiteral("measure_save_results")),
                      Qt::LeftButton);
    QFile results(path);
    QVERIFY(results.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = results.readAll().trimmed().split('\n');
    // Two nodes with three reads each make six lines, and the summary is the seventh.
    QCOMPARE(lines.size(), 7);
    // Compares raw text, so the order of the keys counts too: requests comes before answers, which
    // a QJsonObject, with its sorted keys, would turn round.
    QVERIFY(lines.last().startsWith("{\"summary\":{\"0003\":{\"requests\":3,\"answers\":3,"));
    path = folder.filePath(QStringLiteral("run.png"));
#if MESH_CONSOLE_PLOTS
    QTest::mouseClick(measure->findChild<QPushButton *>(QStringLiteral("measure_save_plot")),
                      Qt::LeftButton);
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    // The first four bytes of the PNG signature, enough to tell that a picture was written and not
    // an empty file.
    QCOMPARE(picture.read(4), QByteArray("\x89PNG"));
#else
    // Without the plots: no button to save one, and in their place the reason and each node's
    // figures.
    QVERIFY(!measure->findChild<QPushButton *>(QStringLiteral("measure_save_plot")));
    QVERIFY(!measure->save_plot(path));
    QVERIFY(!QFile::exists(path));
    auto *no_plots = measure->findChild<QLabel *>(QStringLiteral("measure_no_plots"));
    QVERIFY(no_plots && no_plots->isVisible());
    const QStringList figures = no_plots->text().split(QLatin1Char('\n'));
    // One line for the reason and one for each of the two nodes, in address order.
    QCOMPARE(figures.size(), 3);
    QVERIFY2(figures.at(0).contains(QStringLiteral("Qt %1 的 Qwt").arg(QT_VERSION_MAJOR)),
             qPrintable(figures.at(0)));
    QVERIFY2(figures.at(1).startsWith(QStringLiteral(u"00 03：3 个请求，3 个应答，送达率 100.0 %")),
             qPrintable(figures.at(1)));
    // Three requests without an answer give 0.0 %, and with no latency to take a percentile of,
    // both figures are a dash and not 0.
    QVERIFY2(figures.at(2).startsWith(QStringLiteral(u"00 05：3 个请求，0 个应答，送达率 0.0 %，"
                                                     u"延迟 p50 - ms，p90 - ms")),
             qPrintable(figures.at(2)));
#endif
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it for the test to link.
QTEST_MAIN(WindowNetworkViewTest)
#include "tst_window_network_view.moc"
