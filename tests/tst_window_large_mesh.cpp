// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// A mesh of thousands of nodes in the real window, offscreen, the test playing the module at the
// far end of a pseudo-terminal: a node list answered by 2 000 nodes in pieces cut anywhere, every
// node once in the node table and the network view; answers still unread when the list's window
// ends; a burst of statuses told to the network view in batches, its data current at once.

#include "hex.h"
#include "window_fixture.h"

#include "app/network_nodes_model.h"
#include "app/network_view.h"
#include "app/session_logger.h"
#include "base/console_limits.h"
#include "base/console_texts.h"
#include "protocol/lightness.h"

#include <QAction>
#include <QPaintEvent>
#include <QSet>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <poll.h>
#include <random>

namespace {

quint16 node_of(int index)
{
    return quint16(0x0002 + index);
}

QString table_text(quint16 address)
{
    return QStringLiteral("%1 %2")
        .arg(address >> 8, 2, 16, QLatin1Char('0'))
        .arg(address & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// A node's Light Lightness Status: source, 82 4E, the lightness of the level (high byte first).
QByteArray status_of(quint16 address, int level)
{
    const quint16 lightness = protocol::lightness_for_level(level);
    QByteArray bytes;
    bytes.append(char(address >> 8)).append(char(address & 0xFF));
    bytes.append(char(0x82)).append(char(0x4E));
    bytes.append(char(lightness >> 8)).append(char(lightness & 0xFF));
    return bytes;
}

int level_of(int index, int round)
{
    return (index + round) % (protocol::kMaxLightnessLevel + 1);
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The times, in ms of one clock, at which a model told its views of anything; several signals
// less than a few ms apart are one batch.
class BatchCounter : public QObject
{
public:
    explicit BatchCounter(QAbstractItemModel *model)
    {
        m_clock.start();
        const auto told = [this] {
            const qint64 now = m_clock.elapsed();
            if (batches.isEmpty() || now - batches.last() > kOneBatchMs)
                batches.append(now);
        };
        connect(model, &QAbstractItemModel::dataChanged, this, told);
        connect(model, &QAbstractItemModel::rowsInserted, this, told);
    }
    qint64 now() const { return m_clock.elapsed(); }
    // The batches from from_ms on.
    int since(qint64 from_ms) const
    {
        return int(std::count_if(batches.begin(), batches.end(),
                                 [from_ms](qint64 at) { return at >= from_ms; }));
    }

    QVector<qint64> batches;

private:
    static constexpr qint64 kOneBatchMs = 5;
    QElapsedTimer m_clock;
};

} // namespace

class WindowLargeMeshTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_f.reset(); }

    void a_large_node_list_lists_every_node_once_data();
    void a_large_node_list_lists_every_node_once();
    void answers_waiting_at_the_window_end_are_listed();
    void a_status_cut_while_the_window_is_busy_is_joined();
    void statuses_reach_the_view_in_batches_data();
    void statuses_reach_the_view_in_batches();

private:
    // Writes bytes as a line with a USB adapter delivers them: pieces of 1 to 64 bytes cut
    // anywhere (or, with unit 6, of whole statuses), the window's event loop running between them
    // and pausing 2 ms every pause_every pieces.
    void write_in_pieces(const QByteArray &bytes, int unit = 1, int pause_every = 0);
    // Clicks the node list and waits for the query and the reopen after it.
    void start_node_list();
    QStringList table_addresses() const;
    NetworkView *open_view();

    std::unique_ptr<WindowOnPty> m_f;
    std::mt19937 m_random;
};

void WindowLargeMeshTest::init()
{
    m_f = std::make_unique<WindowOnPty>();
    QVERIFY(m_f->open_now());
    m_random.seed(7);
}

void WindowLargeMeshTest::write_in_pieces(const QByteArray &bytes, int unit, int pause_every)
{
    std::uniform_int_distribution<int> size(1, 64 / unit);
    int pieces = 0;
    for (int at = 0; at < bytes.size();) {
        const int length = qMin(size(m_random) * unit, int(bytes.size()) - at);
        QVERIFY(m_f->pty.write(bytes.mid(at, length)));
        at += length;
        if (pause_every > 0 && ++pieces % pause_every == 0)
            QTest::qWait(2);
        else
            QCoreApplication::processEvents();
    }
}

void WindowLargeMeshTest::start_node_list()
{
    m_f->click("get_pr_me");
    QCOMPARE(m_f->pty.read_at_least(6, 2000), hex_bytes("E8FFFFFF824B"));
    // The module answers after the console's reopen.
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
}

QStringList WindowLargeMeshTest::table_addresses() const
{
    const auto *table = m_f->widget<QTableWidget>("tableWidget");
    QStringList addresses;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        if (item && !item->text().isEmpty())
            addresses.append(item->text());
    }
    return addresses;
}

NetworkView *WindowLargeMeshTest::open_view()
{
    m_f->window->findChild<QAction *>(QStringLiteral("network_view_action"))->trigger();
    return m_f->window->findChild<NetworkView *>();
}

void WindowLargeMeshTest::a_large_node_list_lists_every_node_once_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("view_open");
    QTest::addColumn<int>("twice_every"); // every n-th node answers a second time (0: none)

    QTest::newRow("2 000 nodes, view closed") << 2000 << false << 0;
    QTest::newRow("2 000 nodes, view open, every tenth twice") << 2000 << true << 10;
}

void WindowLargeMeshTest::a_large_node_list_lists_every_node_once()
{
    QFETCH(int, nodes);
    QFETCH(bool, view_open);
    QFETCH(int, twice_every);

    NetworkView *view = view_open ? open_view() : nullptr;
    auto *model = m_f->window->findChild<NetworkNodesModel *>();
    auto *table = m_f->widget<QTableWidget>("tableWidget");
    auto *button = m_f->widget<QPushButton>("get_pr_me");

    // In no order of address, as the mesh delivers them; the second answers after the first.
    std::vector<int> order(static_cast<size_t>(nodes));
    for (int i = 0; i < nodes; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), m_random);
    QByteArray answers;
    for (const int i : order)
        answers += status_of(node_of(i), level_of(i, 0));
    QSet<QString> expected;
    for (int i = 0; i < nodes; ++i) {
        expected.insert(table_text(node_of(i)));
        if (twice_every > 0 && i % twice_every == 0)
            answers += status_of(node_of(i), level_of(i, 1));
    }

    start_node_list();
    QElapsedTimer clock;
    clock.start();
    write_in_pieces(answers);
    // Written well inside the list's window: what follows is the console's doing.
    QVERIFY2(clock.elapsed() < console::kNodeListWindowMs - 1000,
             qPrintable(QStringLiteral("writing took %1 ms").arg(clock.elapsed())));
    QVERIFY(QTest::qWaitFor([&] { return button->isEnabled(); }, 2 * console::kNodeListWindowMs));

    // Every node in the table once, in rows added one by one when the 99 were full.
    const QStringList listed = table_addresses();
    QCOMPARE(listed.size(), nodes);
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()), expected);
    QCOMPARE(table->rowCount(), nodes);
    QVERIFY(without_time_stamps(m_f->widget<QPlainTextEdit>("revdata")->toPlainText())
                .endsWith(console::node_list_end_text(nodes).replace(QStringLiteral("\r\n"),
                                                                     QStringLiteral("\n"))));
    // The model has every node with its last level, and so has the view.
    QCOMPARE(model->nodes().size(), nodes);
    for (const session::NetworkNode &node : model->nodes().nodes()) {
        const int i = node.address - node_of(0);
        QCOMPARE(node.level,
                 std::optional<int>(level_of(i, twice_every > 0 && i % twice_every == 0 ? 1 : 0)));
    }
    QTRY_COMPARE(model->rowCount(), nodes);
    if (view) {
        const QAbstractItemModel *rows =
            view->findChild<QTableView *>(QStringLiteral("node_view"))->model();
        QCOMPARE(rows->rowCount(), nodes);
        // In address order, as the view opened.
        for (int row = 0; row < nodes; ++row)
            QCOMPARE(rows->index(row, NetworkNodesModel::AddressColumn)
                         .data(NetworkNodesModel::kAddressRole)
                         .toUInt(),
                     uint(node_of(row)));
    }

    // The table keeps its rules past its 99 rows: a row emptied by hand is the first empty row,
    // and an address listed is not listed again.
    table->item(500, 0)->setText(QString());
    m_f->click("startscan");
    QCOMPARE(m_f->pty.read_at_least(3, 2000), hex_bytes("E9FF00"));
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
    QVERIFY(m_f->pty.write(hex_bytes("E9FF0001ABCD7000")));
    QVERIFY(QTest::qWaitFor([] { return commands::response_flags.scan_pending == 0; }, 2000));
    QCOMPARE(table->item(500, 0)->text(), QStringLiteral("70 00"));
    m_f->click("startscan");
    QCOMPARE(m_f->pty.read_at_least(3, 2000), hex_bytes("E9FF00"));
    QVERIFY(
        QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 1000));
    QVERIFY(m_f->pty.write(hex_bytes("E9FF0001ABCD0002")));
    QVERIFY(QTest::qWaitFor([] { return commands::response_flags.scan_pending == 0; }, 2000));
    QCOMPARE(table_addresses().size(), nodes);
    QCOMPARE(table->rowCount(), nodes);

    // A node-list query empties the table back to its 99 rows.
    start_node_list();
    QCOMPARE(table->rowCount(), console::kNodeTableRows);
    QCOMPARE(table_addresses(), QStringList());
    QVERIFY(m_f->pty.write(status_of(node_of(7), 3)));
    QTRY_COMPARE(table_addresses(), QStringList{table_text(node_of(7))});
}

void WindowLargeMeshTest::answers_waiting_at_the_window_end_are_listed()
{
    auto *table = m_f->widget<QTableWidget>("tableWidget");
    start_node_list();
    QVERIFY(m_f->pty.write(status_of(node_of(1), 4) + status_of(node_of(2), 5)));
    QTRY_COMPARE(table_addresses().size(), 2);

    // Answers that reach the port while the window is busy, its timer due before the event loop
    // comes to them.
    QVERIFY(m_f->pty.write(status_of(node_of(3), 6) + status_of(node_of(4), 7) +
                           status_of(node_of(5), 8)));
    pollfd readable{m_f->port->handle(), POLLIN, 0};
    QVERIFY(::poll(&readable, 1, 2000) == 1);
    QMetaObject::invokeMethod(m_f->window->findChild<QTimer *>(QStringLiteral("node_list_timer")),
                              "timeout");

    QCOMPARE(table_addresses().size(), 5);
    QCOMPARE(table->item(4, 0)->text(), table_text(node_of(5)));
    QCOMPARE(commands::response_flags.node_list_pending, 0);
    QVERIFY(without_time_stamps(m_f->widget<QPlainTextEdit>("revdata")->toPlainText())
                .endsWith(console::node_list_end_text(5).replace(QStringLiteral("\r\n"),
                                                                 QStringLiteral("\n"))));
    // After the window, a status is shown, not listed.
    QVERIFY(m_f->pty.write(status_of(node_of(6), 1)));
    QTRY_VERIFY(m_f->widget<QPlainTextEdit>("revdata")->toPlainText().contains(
        QStringLiteral("00 08 82 4E")));
    QCOMPARE(table_addresses().size(), 5);
}

void WindowLargeMeshTest::a_status_cut_while_the_window_is_busy_is_joined()
{
    start_node_list();
    // A status's first bytes are read and held for the rest; the rest reaches the port while the
    // window is busy for longer than the join's quiet spell, and is read after it.
    QVERIFY(m_f->pty.write(status_of(node_of(1), 4).left(3)));
    pollfd readable{m_f->port->handle(), POLLIN, 0};
    QVERIFY(::poll(&readable, 1, 2000) == 1);
    QTRY_VERIFY(::poll(&readable, 1, 0) == 0);
    QTest::qWait(5);
    QCOMPARE(table_addresses(), QStringList());
    QVERIFY(m_f->pty.write(status_of(node_of(1), 4).mid(3) + status_of(node_of(2), 5)));
    QThread::msleep(2 * console::kJoinQuietMs);
    QTRY_COMPARE(table_addresses(), (QStringList{table_text(node_of(1)), table_text(node_of(2))}));
    QCOMPARE(m_f->window->findChild<NetworkNodesModel *>()->nodes().size(), 2);
}

void WindowLargeMeshTest::statuses_reach_the_view_in_batches_data()
{
    QTest::addColumn<int>("sort_column");

    QTest::newRow("sorted by address") << int(NetworkNodesModel::AddressColumn);
    // The rows move as their levels change.
    QTest::newRow("sorted by level") << int(NetworkNodesModel::LevelColumn);
}

void WindowLargeMeshTest::statuses_reach_the_view_in_batches()
{
    QFETCH(int, sort_column);
    constexpr int kKnown = 300;
    constexpr int kNew = 200;
    constexpr int kRounds = 10;

    auto *model = m_f->window->findChild<NetworkNodesModel *>();
    QByteArray first;
    for (int i = 0; i < kKnown; ++i)
        first += status_of(node_of(i), level_of(i, 0));
    write_in_pieces(first, 6);
    QTRY_COMPARE(model->rowCount(), kKnown);

    NetworkView *view = open_view();
    auto *rows_view = view->findChild<QTableView *>(QStringLiteral("node_view"));
    rows_view->sortByColumn(sort_column, Qt::AscendingOrder);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    PaintCounter paints;
    rows_view->viewport()->installEventFilter(&paints);
    BatchCounter batches(model);

    // Each event the session records is in the model's data at once, before any batch.
    int events = 0;
    int current = 0;
    connect(m_f->window->findChild<SessionLogger *>(), &SessionLogger::recorded, this,
            [&](const session::SessionEvent &event) {
                if (event.direction != session::EventDirection::Received || event.bytes.isEmpty() ||
                    event.bytes.size() % 6 != 0)
                    return;
                ++events;
                const QByteArray last = event.bytes.right(6);
                const quint16 address = quint16(quint8(last.at(0)) << 8 | quint8(last.at(1)));
                const int level = protocol::level_for_lightness(
                    quint16(quint8(last.at(4)) << 8 | quint8(last.at(5))));
                const session::NetworkNode *node = model->nodes().find(address);
                if (!node || node->level != level)
                    return;
                const int row = model->row_of(address);
                // A node new since the last batch is not a row of the model yet.
                if (row < 0 || model->index(row, NetworkNodesModel::LevelColumn).data() ==
                                   QString::number(level))
                    ++current;
            });

    // Every node, and as many new ones, in rounds with new levels: some 3 500 statuses.
    QByteArray burst;
    for (int round = 1; round <= kRounds; ++round) {
        for (int i = 0; i < kKnown + kNew * round / kRounds; ++i)
            burst += status_of(node_of(i), level_of(i, round));
    }
    const qint64 start = batches.now();
    const int paints_before = paints.paints;
    // Whole statuses: with nothing awaited a status cut by a read is shown, not decoded.
    write_in_pieces(burst, 6, 2);
    QTRY_COMPARE(model->rowCount(), kKnown + kNew);
    QTest::qWait(2 * console::kNetworkViewPaintMs);
    const qint64 elapsed = batches.now() - start;

    // At most a batch each kNetworkViewPaintMs (and the one at the start), each a paint at most;
    // told at every event, the view would have been told far more often.
    const int bound = int(elapsed / console::kNetworkViewPaintMs) + 2;
    QVERIFY2(events > 2 * bound,
             qPrintable(QStringLiteral("%1 events in %2 ms").arg(events).arg(elapsed)));
    QCOMPARE(current, events);
    QVERIFY2(
        batches.since(start) <= bound,
        qPrintable(QStringLiteral("%1 batches in %2 ms").arg(batches.since(start)).arg(elapsed)));
    QVERIFY2(
        paints.paints - paints_before <= bound,
        qPrintable(
            QStringLiteral("%1 paints in %2 ms").arg(paints.paints - paints_before).arg(elapsed)));
    QVERIFY(batches.since(start) >= 2);

    // The view has every node once, with its last level, in the order of the column.
    const QAbstractItemModel *rows = rows_view->model();
    QCOMPARE(rows->rowCount(), kKnown + kNew);
    QSet<uint> seen;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const uint address = rows->index(row, 0).data(NetworkNodesModel::kAddressRole).toUInt();
        seen.insert(address);
        const int i = int(address) - node_of(0);
        QCOMPARE(rows->index(row, NetworkNodesModel::LevelColumn).data().toString(),
                 QString::number(level_of(i, kRounds)));
        if (row == 0)
            continue;
        const QVariant before =
            rows->index(row - 1, sort_column).data(NetworkNodesModel::kSortRole);
        const QVariant here = rows->index(row, sort_column).data(NetworkNodesModel::kSortRole);
        QVERIFY2(before.toInt() <= here.toInt(), qPrintable(QStringLiteral("row %1: %2 after %3")
                                                                .arg(row)
                                                                .arg(here.toInt())
                                                                .arg(before.toInt())));
    }
    QCOMPARE(seen.size(), kKnown + kNew);
}

QTEST_MAIN(WindowLargeMeshTest)
#include "tst_window_large_mesh.moc"
