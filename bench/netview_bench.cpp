// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The node table and the network view under a large mesh, not part of CI. The real window
// (offscreen) on a real pseudo-terminal; the bench plays the module on the far end from a thread
// of its own. Each run is one child process (so that its peak memory is its own):
//
//   list      the node list button is clicked; the module answers with N statuses, one per node,
//             in a shuffled order at RATE statuses a second, the bytes written in pieces every
//             2 ms as a line at that byte rate delivers them (pieces cut statuses anywhere);
//   statuses  then the same nodes publish their status, RATE a second for --status-seconds,
//             in pieces the same way but of whole statuses (with nothing awaited the window does
//             not join a status cut by a read).
//
// with the network view closed (never opened) and open. Printed per run and phase: the console's
// CPU time per status (process CPU time less the module thread's, over the phase, divided by the
// statuses), how long after the module's last byte the node table held every node, the model
// had them (list) or had taken every status (statuses), and the view had painted every node
// (list) or showed the last status (statuses; its cells repaint when in sight), how
// many reached each, the node list's closing note, the view's paints, the worst stall of the
// event loop and the peak resident memory.
//
//   netview_bench [--runs NODES@RATE,...] [--views closed,open] [--status-seconds S] [--sort
//   COLUMN]
//
// The figures are for reading, not for pass/fail.

#include "app/mainwindow.h"
#include "app/memory_tuning.h"
#include "app/network_nodes_model.h"
#include "app/network_view.h"
#include "app/session_logger.h"
#include "base/console_limits.h"
#include "process_memory.h"
#include "protocol/lightness.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

using bench::status_mb;

namespace {

constexpr int kStatusBytes = 6; // source(2) 82 4E lightness(2)
constexpr int kPieceMs = 2;
// The module's first answer this long after the query: after the console's reopen.
constexpr int kFirstAnswerMs = 200;
constexpr int kProbeIntervalMs = 10;
constexpr int kSettleMs = 1500;

double now_s()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double thread_cpu_s()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double process_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void run_events_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

quint16 node_address(int index)
{
    return quint16(0x0002 + index);
}

int level_in_list(int index)
{
    return index % (protocol::kMaxLightnessLevel + 1);
}

// A node's Light Lightness Status: source, 82 4E, the lightness of the level (high byte first).
QByteArray status_of(quint16 address, int level)
{
    const quint16 lightness = protocol::lightness_for_level(level);
    const char bytes[kStatusBytes] = {char(address >> 8),   char(address & 0xFF),
                                      char(0x82),           char(0x4E),
                                      char(lightness >> 8), char(lightness & 0xFF)};
    return QByteArray(bytes, kStatusBytes);
}

// The module's side: writes bytes at a byte rate, every kPieceMs what is due by then (in whole
// units of unit bytes).
class Module
{
public:
    explicit Module(int master)
        : m_master(master)
    {}
    ~Module() { join(); }

    // Waits for the query (when given), then writes bytes at bytes_per_s.
    void start(QByteArray query, QByteArray bytes, double bytes_per_s, int unit)
    {
        join();
        m_done = false;
        m_thread = std::thread(
            [this, query, bytes, bytes_per_s, unit] { run(query, bytes, bytes_per_s, unit); });
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool done() const { return m_done; }
    double last_write_s() const { return m_last_write_s; }
    double first_write_s() const { return m_first_write_s; }
    double cpu_s() const { return m_cpu_s; }

private:
    void run(const QByteArray &query, const QByteArray &bytes, double bytes_per_s, int unit)
    {
        const double cpu_start = thread_cpu_s();
        if (!query.isEmpty()) {
            QByteArray seen;
            const double give_up = now_s() + 5;
            while (!seen.contains(query) && now_s() < give_up) {
                char buffer[256];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    seen.append(buffer, int(n));
                else
                    sleep_s(0.001);
            }
            sleep_s(kFirstAnswerMs / 1000.0);
        }
        const double start = now_s();
        m_first_write_s = start;
        qint64 written = 0;
        while (written < bytes.size()) {
            const qint64 due = std::min<qint64>(
                bytes.size(), (qint64((now_s() - start) * bytes_per_s) / unit + 1) * unit);
            if (due > written) {
                write_all(bytes.constData() + written, due - written);
                written = due;
                m_last_write_s = now_s();
            }
            sleep_s(kPieceMs / 1000.0);
        }
        m_cpu_s = thread_cpu_s() - cpu_start;
        m_done = true;
    }

    static void sleep_s(double seconds)
    {
        timespec pause{0, long(seconds * 1e9)};
        nanosleep(&pause, nullptr);
    }

    void write_all(const char *data, qint64 size)
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_master, data + done, size_t(size - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                pollfd out{m_master, POLLOUT, 0};
                ::poll(&out, 1, 10);
            }
        }
    }

    int m_master;
    std::thread m_thread;
    std::atomic<bool> m_done{true};
    std::atomic<double> m_first_write_s{0};
    std::atomic<double> m_last_write_s{0};
    std::atomic<double> m_cpu_s{0};
};

// What one phase measured; printed as one line of key=value by the child.
struct Phase
{
    QString name;
    int statuses = 0;
    double cpu_ms_per_status = 0;
    double table_behind_ms = -2; // -1: never complete, -2: not measured
    double model_behind_ms = -1;
    double view_behind_ms = -1;
    int table_nodes = 0;
    int table_duplicates = 0;
    int model_nodes = 0;
    int view_nodes = 0;
    int noted = -1; // the node list's closing note
    int view_paints = 0;
    double worst_stall_ms = 0;
    double seconds = 0;

    QString line() const
    {
        return QStringLiteral("phase=%1 statuses=%2 cpu_ms=%3 table_ms=%4 model_ms=%5 view_ms=%6 "
                              "table=%7 duplicates=%8 model=%9 view=%10 noted=%11 paints=%12 "
                              "stall_ms=%13 seconds=%14")
            .arg(name)
            .arg(statuses)
            .arg(cpu_ms_per_status, 0, 'f', 3)
            .arg(table_behind_ms, 0, 'f', 0)
            .arg(model_behind_ms, 0, 'f', 0)
            .arg(view_behind_ms, 0, 'f', 0)
            .arg(table_nodes)
            .arg(table_duplicates)
            .arg(model_nodes)
            .arg(view_nodes)
            .arg(noted)
            .arg(view_paints)
            .arg(worst_stall_ms, 0, 'f', 0)
            .arg(seconds, 0, 'f', 2);
    }
};

class Run
{
public:
    Run(int nodes, double rate, bool view_open, int sort_column)
        : m_nodes(nodes)
        , m_rate(rate)
        , m_view_open(view_open)
        , m_sort_column(sort_column)
    {
        termios raw{};
        cfmakeraw(&raw);
        cfsetispeed(&raw, B115200);
        cfsetospeed(&raw, B115200);
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
            qFatal("openpty failed");
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_module = std::make_unique<Module>(m_master);
        m_window = std::make_unique<MainWindow>(QStringList{QString::fromLocal8Bit(name)},
                                                [] { return QStringList(); });
        m_window->show();
        m_model = m_window->findChild<NetworkNodesModel *>();
        m_table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));

        // The node table: rows with an address, counted as they are set.
        QObject::connect(m_table->model(), &QAbstractItemModel::dataChanged, m_window.get(),
                         [this](const QModelIndex &top, const QModelIndex &bottom) {
                             for (int row = top.row(); row <= bottom.row(); ++row)
                                 note_table_row(row);
                         });
        QObject::connect(m_table->model(), &QAbstractItemModel::modelReset, m_window.get(),
                         [this] { m_table_rows.clear(); });
        QObject::connect(m_model, &QAbstractItemModel::rowsInserted, m_window.get(), [this] {
            if (m_model_done_s == 0 && m_model->rowCount() >= m_nodes)
                m_model_done_s = now_s();
        });
        QObject::connect(m_window->findChild<SessionLogger *>(), &SessionLogger::recorded,
                         m_window.get(), [this](const session::SessionEvent &event) {
                             if (event.direction != session::EventDirection::Received)
                                 return;
                             m_received_bytes += event.bytes.size();
                             if (m_expected_bytes > 0 && m_received_bytes >= m_expected_bytes &&
                                 m_received_done_s == 0) {
                                 m_received_done_s = now_s();
                             }
                         });
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(kProbeIntervalMs);
        QObject::connect(&m_probe, &QTimer::timeout, [this] {
            const double now = now_s();
            if (m_last_probe_s > 0)
                m_worst_stall_ms =
                    std::max(m_worst_stall_ms, (now - m_last_probe_s) * 1000 - kProbeIntervalMs);
            m_last_probe_s = now;
        });
    }

    ~Run()
    {
        m_module.reset();
        m_window.reset();
        ::close(m_master);
        ::close(m_slave);
    }

    bool open()
    {
        auto *port = m_window->findChild<QSerialPort *>();
        if (!QTest::qWaitFor([port] { return port->isOpen(); }, 5000))
            return false;
        if (m_view_open) {
            m_window->show_network_view();
            m_view = m_window->findChild<NetworkView *>()->findChild<QTableView *>(
                QStringLiteral("node_view"));
            m_view->sortByColumn(m_sort_column, Qt::AscendingOrder);
            m_view->viewport()->installEventFilter(&m_paints);
            QObject::connect(m_view->model(), &QAbstractItemModel::rowsInserted, m_window.get(),
                             [this] {
                                 if (m_view_rows_s == 0 && m_view->model()->rowCount() >= m_nodes)
                                     m_view_rows_s = now_s();
                             });
            // Told of the last status (its cells repaint when in sight).
            QObject::connect(m_view->model(), &QAbstractItemModel::dataChanged, m_window.get(),
                             [this] { note_view_told(); });
        }
        run_events_for(500);
        return true;
    }

    Phase node_list()
    {
        std::vector<int> order(static_cast<size_t>(m_nodes));
        for (int i = 0; i < m_nodes; ++i)
            order[size_t(i)] = i;
        std::mt19937 shuffle(1);
        std::shuffle(order.begin(), order.end(), shuffle);
        QByteArray answers;
        answers.reserve(m_nodes * kStatusBytes);
        for (const int i : order)
            answers += status_of(node_address(i), level_in_list(i));

        Phase phase = begin(QStringLiteral("list"));
        m_module->start(QByteArray::fromHex("E8FFFFFF824B"), answers, m_rate * kStatusBytes, 1);
        const double cpu_start = process_cpu_s();
        auto *button = m_window->findChild<QPushButton *>(QStringLiteral("get_pr_me"));
        button->click();
        // The window's 4 s, and what comes late.
        if (!QTest::qWaitFor([&] { return m_module->done() && button->isEnabled(); },
                             console::kNodeListWindowMs + 60000))
            std::fprintf(stderr, "netview_bench: the node list did not end\n");
        run_events_for(kSettleMs);
        finish(phase, cpu_start);
        phase.table_behind_ms = since_last_write_ms(m_table_done_s);
        phase.model_behind_ms = since_last_write_ms(m_model_done_s);
        phase.table_nodes = m_table_rows.size();
        phase.table_duplicates = table_duplicates();
        phase.model_nodes = m_model->rowCount();
        phase.noted = noted_answers();
        return phase;
    }

    Phase statuses(double seconds)
    {
        const int count = std::max(1, int(m_rate * seconds));
        QByteArray bytes;
        bytes.reserve(count * kStatusBytes);
        // The last node publishes once, last, with a level it did not have: the view shows that
        // level once it has been told of the last status.
        std::mt19937 pick(2);
        std::uniform_int_distribution<int> node(0, std::max(0, m_nodes - 2));
        for (int n = 0; n + 1 < count; ++n)
            bytes += status_of(node_address(node(pick)), n % (protocol::kMaxLightnessLevel + 1));
        m_last_node = node_address(m_nodes - 1);
        m_last_level = (level_in_list(m_nodes - 1) + 5) % (protocol::kMaxLightnessLevel + 1);
        bytes += status_of(m_last_node, m_last_level);

        Phase phase = begin(QStringLiteral("statuses"));
        m_view_told_s = 0;
        m_received_bytes = 0;
        m_expected_bytes = bytes.size();
        m_received_done_s = 0;
        const double cpu_start = process_cpu_s();
        // Whole statuses: with nothing awaited, a status cut in two by a read is shown but not
        // decoded, and the last one could never reach the view.
        m_module->start(QByteArray(), bytes, m_rate * kStatusBytes, kStatusBytes);
        if (!QTest::qWaitFor([&] { return m_module->done() && m_received_done_s > 0; },
                             int(seconds * 1000) + 60000))
            std::fprintf(stderr, "netview_bench: the statuses were not all received\n");
        run_events_for(kSettleMs);
        finish(phase, cpu_start);
        phase.statuses = count;
        phase.model_behind_ms = since_last_write_ms(m_received_done_s);
        phase.view_behind_ms = since_last_write_ms(m_view_told_s);
        phase.model_nodes = m_model->rowCount();
        phase.table_nodes = m_table_rows.size();
        phase.table_duplicates = table_duplicates();
        return phase;
    }

private:
    // Counts paints of the view after the model had what was awaited.
    class PaintCounter : public QObject
    {
    public:
        explicit PaintCounter(Run *run)
            : m_run(run)
        {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                m_run->note_paint();
            return QObject::eventFilter(watched, event);
        }

    private:
        Run *m_run;
    };

    Phase begin(const QString &name)
    {
        Phase phase;
        phase.name = name;
        phase.statuses = m_nodes;
        m_table_done_s = 0;
        m_model_done_s = 0;
        m_view_rows_s = 0;
        m_view_painted_s = 0;
        m_view_told_s = 0;
        m_paint_count = 0;
        m_worst_stall_ms = 0;
        m_last_probe_s = 0;
        m_probe.start();
        m_phase_start_s = now_s();
        return phase;
    }

    void finish(Phase &phase, double cpu_start)
    {
        m_probe.stop();
        m_module->join();
        const double cpu = process_cpu_s() - cpu_start - m_module->cpu_s();
        phase.seconds = now_s() - m_phase_start_s;
        phase.cpu_ms_per_status = cpu * 1000 / std::max(1, phase.statuses);
        phase.view_nodes = m_view ? m_view->model()->rowCount() : 0;
        phase.view_paints = m_paint_count;
        phase.worst_stall_ms = m_worst_stall_ms;
        phase.view_behind_ms = since_last_write_ms(m_view_painted_s);
    }

    // When the view is told of a change: whether it shows the last status (also a view told
    // before the bench heard of it).
    void note_view_told()
    {
        if (!m_view || m_view_told_s > 0 || m_last_level < 0)
            return;
        const int row = m_model->row_of(m_last_node);
        if (row < 0)
            return;
        const auto *sorted = static_cast<const QSortFilterProxyModel *>(m_view->model());
        const QModelIndex shown =
            sorted->mapFromSource(m_model->index(row, NetworkNodesModel::LevelColumn));
        if (shown.data().toString() == QString::number(m_last_level))
            m_view_told_s = now_s();
    }

    void note_paint()
    {
        ++m_paint_count;
        // The list is in the view once it has every row: the paint after that shows it.
        if (m_view_painted_s == 0 && m_view_rows_s > 0)
            m_view_painted_s = now_s();
    }

    void note_table_row(int row)
    {
        const QTableWidgetItem *item = m_table->item(row, 0);
        if (!item || item->text().isEmpty())
            return;
        m_table_rows.insert(row);
        if (m_table_done_s == 0 && m_table_rows.size() >= m_nodes)
            m_table_done_s = now_s();
    }

    int table_duplicates() const
    {
        QSet<QString> seen;
        int duplicates = 0;
        for (int row = 0; row < m_table->rowCount(); ++row) {
            const QTableWidgetItem *item = m_table->item(row, 0);
            if (!item || item->text().isEmpty())
                continue;
            duplicates += seen.contains(item->text()) ? 1 : 0;
            seen.insert(item->text());
        }
        return duplicates;
    }

    int noted_answers() const
    {
        const session::SessionRecord &record = m_window->findChild<SessionLogger *>()->record();
        static const QRegularExpression count(
            QStringLiteral(u"获取已入网节点结束，共有 (\\d+) 个"));
        for (int at = record.size() - 1; at >= 0; --at) {
            const QRegularExpressionMatch match = count.match(record.at(at).text);
            if (match.hasMatch())
                return match.captured(1).toInt();
        }
        return -1;
    }

    double since_last_write_ms(double at_s) const
    {
        return at_s > 0 ? (at_s - m_module->last_write_s()) * 1000 : -1;
    }

    int m_nodes;
    double m_rate;
    bool m_view_open;
    int m_sort_column;
    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<Module> m_module;
    std::unique_ptr<MainWindow> m_window;
    NetworkNodesModel *m_model = nullptr;
    QTableWidget *m_table = nullptr;
    QTableView *m_view = nullptr;
    PaintCounter m_paints{this};
    QSet<int> m_table_rows;
    double m_phase_start_s = 0;
    double m_table_done_s = 0;
    double m_model_done_s = 0;
    double m_view_rows_s = 0;
    double m_view_painted_s = 0;
    double m_view_told_s = 0;
    quint16 m_last_node = 0;
    int m_last_level = -1;
    double m_received_done_s = 0;
    qint64 m_received_bytes = 0;
    qint64 m_expected_bytes = 0;
    int m_paint_count = 0;
    QTimer m_probe;
    double m_last_probe_s = 0;
    double m_worst_stall_ms = 0;
};

QString field(const QString &line, const QString &key)
{
    for (const QString &pair : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (pair.startsWith(key + QLatin1Char('=')))
            return pair.mid(key.size() + 1);
    }
    return QString();
}

// "never" for a time never reached, "-" for one not measured.
QString behind(const QString &ms)
{
    if (ms.toDouble() < -1.5)
        return QStringLiteral("-");
    return ms.toDouble() < 0 ? QStringLiteral("never") : ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config_home;
    qputenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit());
    keep_large_blocks_in_process();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The node table and the network view against a module with many nodes."));
    parser.addHelpOption();
    const QCommandLineOption runs_option(
        QStringLiteral("runs"),
        QStringLiteral("Runs as NODES@RATE (statuses a second), separated by commas."),
        QStringLiteral("LIST"), QStringLiteral("1000@300,2000@1000,10000@3000"));
    const QCommandLineOption views_option(QStringLiteral("views"),
                                          QStringLiteral("closed, open or both."),
                                          QStringLiteral("LIST"), QStringLiteral("closed,open"));
    const QCommandLineOption seconds_option(QStringLiteral("status-seconds"),
                                            QStringLiteral("Length of the statuses phase."),
                                            QStringLiteral("S"), QStringLiteral("5"));
    const QCommandLineOption sort_option(
        QStringLiteral("sort"),
        QStringLiteral("The column the open view is sorted by (0 address, 2 level, 4 last seen)."),
        QStringLiteral("COLUMN"), QStringLiteral("0"));
    const QCommandLineOption one_option(QStringLiteral("one"),
                                        QStringLiteral("Child: one run, NODES:RATE:open|closed."),
                                        QStringLiteral("RUN"));
    parser.addOptions({runs_option, views_option, seconds_option, sort_option, one_option});
    parser.process(app);
    const double status_seconds = parser.value(seconds_option).toDouble();

    if (parser.isSet(one_option)) {
        const QStringList run_words = parser.value(one_option).split(QLatin1Char(':'));
        Run run(run_words.value(0).toInt(), run_words.value(1).toDouble(),
                run_words.value(2) == QLatin1String("open"), parser.value(sort_option).toInt());
        if (!run.open()) {
            std::fprintf(stderr, "netview_bench: the console did not open its port\n");
            return 1;
        }
        std::printf("%s\n", qPrintable(run.node_list().line()));
        std::fflush(stdout);
        if (status_seconds > 0)
            std::printf("%s\n", qPrintable(run.statuses(status_seconds).line()));
        std::printf("peak_rss_mb=%.1f\n", status_mb("VmHWM:"));
        return 0;
    }

    std::printf("%6s %6s %6s %-8s %9s %12s %12s %12s %13s %13s %7s %6s %8s %9s\n", "nodes", "rate",
                "view", "phase", "statuses", "CPU ms/st.", "table late", "model late", "view late",
                "table/model", "view", "note", "paints", "stall ms");
    for (const QString &run_text :
         parser.value(runs_option).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int nodes = run_text.section(QLatin1Char('@'), 0, 0).toInt();
        const int rate = run_text.section(QLatin1Char('@'), 1, 1).toInt();
        for (const QString &view :
             parser.value(views_option).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--one"),
                         QStringLiteral("%1:%2:%3").arg(nodes).arg(rate).arg(view),
                         QStringLiteral("--status-seconds"), parser.value(seconds_option),
                         QStringLiteral("--sort"), parser.value(sort_option)});
            child.waitForFinished(-1);
            const QStringList lines =
                QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
            QString peak;
            for (const QString &line : lines) {
                if (line.startsWith(QLatin1String("peak_rss_mb=")))
                    peak = line.mid(12);
            }
            for (const QString &line : lines) {
                if (!line.startsWith(QLatin1String("phase=")))
                    continue;
                std::printf("%6d %6d %6s %-8s %9s %12s %12s %12s %13s %13s %7s %6s %8s %9s\n",
                            nodes, rate, qPrintable(view),
                            qPrintable(field(line, QStringLiteral("phase"))),
                            qPrintable(field(line, QStringLiteral("statuses"))),
                            qPrintable(field(line, QStringLiteral("cpu_ms"))),
                            qPrintable(behind(field(line, QStringLiteral("table_ms")))),
                            qPrintable(behind(field(line, QStringLiteral("model_ms")))),
                            qPrintable(behind(field(line, QStringLiteral("view_ms")))),
                            qPrintable(field(line, QStringLiteral("table")) + QLatin1Char('/') +
                                       field(line, QStringLiteral("model"))),
                            qPrintable(field(line, QStringLiteral("view"))),
                            qPrintable(field(line, QStringLiteral("noted")) == QLatin1String("-1")
                                           ? QStringLiteral("-")
                                           : field(line, QStringLiteral("noted"))),
                            qPrintable(field(line, QStringLiteral("paints"))),
                            qPrintable(field(line, QStringLiteral("stall_ms"))));
            }
            std::printf("%6s %6s %6s peak RSS %s MB%s\n", "", "", "", qPrintable(peak),
                        child.exitCode() == 0 ? "" : "  (the run failed)");
            std::fflush(stdout);
        }
    }
    return 0;
}
