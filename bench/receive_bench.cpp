// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// In-process receive benchmark, not part of CI: the real window offscreen on a real
// pseudo-terminal, fed by a thread at a given rate and chunk size. Prints per-chunk cost, CPU %,
// resident memory and the worst event-loop stall for each phase; the figures are for reading, not
// for pass/fail.
//
//   receive_bench [--seconds S] [--rate B/S] [--chunk BYTES] [--fill LINES,...]
//                 [--flat-chunks BYTES,...] [--hour [--hour-bytes N]] [--system-ports]
//                 [--phases idle,rate,flat,hour,find] [--census] [--log FILE]
//
// With --log the phases run twice: first as usual, then with a new window that appends its
// session log to FILE (emptied first), for the figures side by side. The find phase fills the
// view to its bound and times the find bar's searches.
//
// The main thread's time is split by the event being handled: "read" is the port's read
// notification (receive_data, and a batch painted early once 1 M characters are pending),
// "batch" the view's paint timer, "paint" the widgets' paint and layout events.

#include "app/find_bar.h"
#include "app/mainwindow.h"
#include "app/memory_tuning.h"
#include "app/receive_view.h"
#include "base/console_limits.h"
#include "process_memory.h"
#include "serial/port_control.h"
#include "serial/receive_render.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

using bench::status_mb;

namespace {

// The spacing of the probe timer's ticks. Bench counts as stall only what a gap between two ticks
// has beyond this, so a gap of 50 ms is a stall of 40 ms.
constexpr int kProbeIntervalMs = 10;
constexpr int kLineRate = 11520; // 115200 baud, 10 bits a byte
// 11520 * 3600 = 41,472,000 bytes, the 41.5 MB that the --hour help text names and the default of
// --hour-bytes.
constexpr qint64 kHourOfLineRate = qint64(kLineRate) * 3600;
// Bounds the wait at the end of a phase for the console to read what is still queued, so a window
// that no longer reads cannot hold that wait for ever.
constexpr int kDrainTimeoutMs = 30000;

double seconds_of(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system time of all the process's threads, the feeder's included. Bench::run therefore
// subtracts the feeder's own share to get the console's cost.
double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts only the calling thread, so Feeder::run has to call it on the feeder thread itself, at
// its start and at its end.
double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return seconds_of(t);
}

double rss_mb()
{
    return status_mb("VmRSS:");
}

// Runs the event loop for ms, as the console's own loop would run. (QTest::qWait sleeps 10 ms
// between its turns, which would batch the reads.)
void run_events_for(int ms)
{
    // The callers run outside any event handler, so what this loop delivers arrives in
    // TimingApplication::notify at depth zero and is timed event by event. The precise timer type
    // keeps Qt from rounding the end of the wait to a coarse tick.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Where the main thread spends its time, by the top-level event being delivered.
enum class Category { Read, Batch, Paint, PortScan, Probe, Other, Count };
// Indexed by Category, so the names follow the enum's order and stop before Count. A new category
// needs its name at the same position here.
const char *const kCategoryNames[] = {"read", "batch", "paint", "port scan", "probe", "other"};

// Main-thread time of one phase, summed by category. Bench::run clears it as the phase begins and
// copies it into the result at the end, so the figures of two phases do not mix.
struct Timing
{
    double seconds[int(Category::Count)] = {};
    double worst_event_ms = 0;
    Category worst_category = Category::Other;
    void reset() { *this = Timing(); }
};

// Times every top-level event delivery: a gprof of the event loop, by what the event was for.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // Only the outermost delivery is timed. Events sent from within a handler come through here
    // again and are passed on, so their time stays with the event that caused them and no second
    // is counted twice.
    bool notify(QObject *receiver, QEvent *event) override
    {
        // Counted ahead of the depth check, because widgets usually get their paint events nested
        // inside the delivery of an update request. Behind the check those would be missing from
        // the census.
        if (census_enabled && event->type() == QEvent::Paint && receiver->isWidgetType())
            ++census[QLatin1String(receiver->metaObject()->className()) + QLatin1Char(' ') +
                     receiver->objectName()];
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        // Classified before the delivery, since handling the event may delete the receiver and
        // classify reads its parent and its name.
        const Category category = classify(receiver, event);
        ++m_depth;
        timespec start{}, end{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        const bool result = QApplication::notify(receiver, event);
        clock_gettime(CLOCK_MONOTONIC, &end);
        --m_depth;
        const double took = seconds_of(end) - seconds_of(start);
        timing.seconds[int(category)] += took;
        // The probe's own ticks are the benchmark's work, not the console's. They are summed in
        // their category but cannot become the worst event.
        if (category != Category::Probe && took * 1000 > timing.worst_event_ms) {
            timing.worst_event_ms = took * 1000;
            timing.worst_category = category;
        }
        return result;
    }

    // Both pointers are set by the Bench constructor for its own window. They are only compared
    // with receivers, never dereferenced here, and while they are null no receiver is taken for
    // the probe.
    QObject *serial_port = nullptr;
    QTimer *probe = nullptr;
    Timing timing;
    // Paint events by widget class and name, with --census.
    bool census_enabled = false;
    std::map<QString, int> census;

private:
    // Decides by event type first and by receiver second. An event that fits no rule goes to
    // Other, so the categories together cover all timed deliveries.
    Category classify(QObject *receiver, QEvent *event) const
    {
        switch (event->type()) {
        // The receiver of this event is the socket notifier, not the port, which is why its parent
        // is compared. Notifiers that belong to something else count as Other.
        case QEvent::SockAct:
            return receiver->parent() == serial_port ? Category::Read : Category::Other;
        case QEvent::Timer:
            if (receiver == probe)
                return Category::Probe;
            // The window's timers are told apart by object name. If one is renamed in the window,
            // its time moves to Other without any error. Timer events delivered straight to a
            // widget are no QTimer and end up there too.
            if (auto *timer = qobject_cast<QTimer *>(receiver)) {
                if (timer->objectName() == QLatin1String("port_scan_timer"))
                    return Category::PortScan;
                if (timer->objectName() == QLatin1String("receive_paint_timer"))
                    return Category::Batch;
            }
            return Category::Other;
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Paint:
        case QEvent::LayoutRequest:
        case QEvent::Expose:
            return Category::Paint;
        default:
            return Category::Other;
        }
    }

    // Above zero while a timed event is being delivered; notify raises and lowers it around the
    // call. Used on the main thread only.
    int m_depth = 0;
};

// The module's side of the line, on its own thread so the window's event loop is the only
// thing on the main thread.
class Feeder
{
public:
    enum class Mode {
        Paced,   // chunk after chunk on a fixed schedule at the given rate
        FlatOut, // as fast as the line takes them
        Lockstep // the next chunk only after the console has read the last: one read per chunk
    };

    explicit Feeder(int master)
        : m_master(master)
    {}
    ~Feeder() { stop(); }

    // The flags are set before the thread exists. Otherwise finished() could still say true from
    // the previous phase, and a phase with a byte limit would end at once. The previous thread
    // must have been joined by stop(), because assigning to a std::thread that is still joinable
    // ends the program.
    void start(Mode mode, int chunk, double rate, qint64 byte_limit)
    {
        m_stop = false;
        m_written = 0;
        m_finished = false;
        m_thread = std::thread([=] { run(mode, chunk, rate, byte_limit); });
    }
    // May be called again or without a start, as it joins only a running thread. After it returns,
    // written() and cpu_seconds() are final for the phase. The notification wakes a lockstep wait
    // early; the pacing and the poll look at m_stop after a few milliseconds by themselves.
    void stop()
    {
        m_stop = true;
        m_read_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool finished() const { return m_finished; }
    qint64 written() const { return m_written; }
    double cpu_seconds() const { return m_cpu_seconds; }

    // Called on the main thread after each read by the console.
    void note_read()
    {
        {
            std::lock_guard<std::mutex> lock(m_read_mutex);
            ++m_reads;
        }
        m_read_cv.notify_one();
    }

private:
    void run(Mode mode, int chunk_size, double rate, qint64 byte_limit)
    {
        const double cpu_start = thread_cpu_seconds();
        // Printable bytes only, like the simulator's stream: never read as a module answer.
        QByteArray chunk(chunk_size, Qt::Uninitialized);
        // Carried on from chunk to chunk, so the stream cycles through the 94 characters from '!'
        // to '~' whatever the chunk size. A first chunk of 20 bytes runs from '!' to '4', and the
        // second begins with '5'.
        char next = '!';
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        qint64 index = 0;
        // A limit of zero or less means none. It is checked between chunks, so the last chunk is
        // written whole and may pass it: with a limit of 30 and chunks of 20, 40 bytes are
        // written.
        while (!m_stop && (byte_limit <= 0 || m_written < byte_limit)) {
            for (char &byte : chunk) {
                byte = next;
                next = next == '~' ? '!' : char(next + 1);
            }
            if (mode == Mode::Paced) {
                // Each due time is worked out from the start, not from the previous chunk, so
                // delays do not add up and a late feeder catches up. At 11520 B/s and 20 bytes a
                // chunk, chunk 1 is due after 1.74 ms and chunk 576 after exactly 1 s. The rate
                // must be above zero in this mode.
                const double due = seconds_of(start) + double(index) * chunk_size / rate;
                for (;;) {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    const double wait = due - seconds_of(now);
                    if (wait <= 0 || m_stop)
                        break;
                    // Sleeps at most 5 ms at a time, so that a stop is noticed soon even when the
                    // next chunk is due much later.
                    const double slice = std::min(wait, 0.005);
                    timespec pause{0, long(slice * 1e9)};
                    nanosleep(&pause, nullptr);
                }
            }
            std::uint64_t reads_before = 0;
            {
                // The count is taken before the write. The console may read the chunk before
                // write_all has even returned; a count taken afterwards would include that read,
                // and the lockstep wait below would sit out its whole timeout.
                std::lock_guard<std::mutex> lock(m_read_mutex);
                reads_before = m_reads;
            }
            if (!write_all(chunk))
                break;
            ++index;
            if (mode == Mode::Lockstep) {
                // Any read since the count was taken lets the next chunk go, even one that took
                // only part of this chunk. After 100 ms the feeder goes on regardless, so a read
                // that never comes slows the phase instead of stopping it.
                std::unique_lock<std::mutex> lock(m_read_mutex);
                m_read_cv.wait_for(lock, std::chrono::milliseconds(100),
                                   [&] { return m_stop || m_reads != reads_before; });
            }
        }
        // Stored before m_finished is set, so whoever sees the run finished also finds this run's
        // CPU time.
        m_cpu_seconds = thread_cpu_seconds() - cpu_start;
        m_finished = true;
    }

    // Writes the whole chunk, in pieces if the terminal takes only part of it. Returns false on a
    // write error, which ends the feed. A stop in mid-chunk returns true, and the loop in run()
    // then sees m_stop.
    bool write_all(const QByteArray &chunk)
    {
        qint64 done = 0;
        while (done < chunk.size() && !m_stop) {
            const ssize_t n =
                ::write(m_master, chunk.constData() + done, size_t(chunk.size() - done));
            if (n > 0) {
                done += n;
                // Counted per write and not per chunk, so the figure is right even when a stop
                // cuts a chunk short.
                m_written += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else {
                // The terminal's buffer is full, or the call was interrupted. Waits until there is
                // room, for 10 ms at most, so that m_stop is checked again.
                pollfd out{m_master, POLLOUT, 0};
                ::poll(&out, 1, 10);
            }
        }
        return true;
    }

    // Borrowed: Bench opens and closes the descriptor and must keep it open until the thread is
    // joined.
    int m_master;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // True while no run is under way, and so true before the first start.
    std::atomic<bool> m_finished{true};
    std::atomic<qint64> m_written{0};
    std::atomic<double> m_cpu_seconds{0};
    std::mutex m_read_mutex;
    std::condition_variable m_read_cv;
    // Guarded by m_read_mutex. It is not reset between phases, since the lockstep wait only looks
    // for a change.
    std::uint64_t m_reads = 0;
};

// The figures of one phase, copied out of the Bench, the view and the application, so that they
// can be printed after the phase without reading anything live.
struct PhaseResult
{
    QString name;
    double seconds = 0;
    qint64 bytes = 0;
    qint64 reads = 0;
    // The console's CPU time without the feeder's, as a share of one core. Several busy threads
    // can bring it above 100.
    double cpu_percent = 0;
    double us_per_read = 0;
    double rss_start = 0;
    double rss_end = 0;
    double rss_peak = 0;
    double worst_stall_ms = 0;
    Timing timing;
    int view_lines = 0;
    int view_chars = 0;
    bool newest_visible = false;
    std::map<QString, int> census;
};

// One window on one pseudo-terminal, with the feeder at the other end. Call wait_until_open first,
// then run the phases one after another on the same window; what a phase leaves in the view is
// there for the next unless it is cleared. Use one Bench at a time, because the constructor points
// the application's serial_port and probe at its own.
class Bench
{
public:
    Bench(TimingApplication &app, bool system_ports, const QString &log_path)
        : m_app(app)
    {
        // Raw mode, so the line passes the bytes on unchanged and does not echo them back to the
        // master side.
        termios raw{};
        cfmakeraw(&raw);
        cfsetispeed(&raw, B115200);
        cfsetospeed(&raw, B115200);
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0)
            qFatal("openpty failed");
        // Without this a full terminal would block the feeder inside write(), where it cannot see
        // m_stop, and joining it would hang when the window does not read.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_feeder = std::make_unique<Feeder>(m_master);

        const QString path = QString::fromLocal8Bit(name);
        // By default the window is given a source that finds no ports, so the system's enumeration
        // stays out of the figures. With --system-ports the source is left unset.
        serial::PortListSource source;
        if (!system_ports)
            source = [] { return QStringList(); };
        QElapsedTimer build_clock;
        build_clock.start();
        // The clock covers the constructor alone; the session log and show() come after the
        // reading.
        m_window = std::make_unique<MainWindow>(QStringList{path}, source);
        m_build_ms = double(build_clock.nsecsElapsed()) / 1e6;
        if (!log_path.isEmpty()) {
            // Removed first, so the size printed at the end is that of this run alone.
            QFile::remove(log_path);
            m_window->start_session_log(log_path, false);
        }
        m_window->show();
        // The window owns these objects. They are looked up by type or by object name, and the
        // code below uses them without a null check, so the names here have to match the window's.
        m_port = m_window->findChild<QSerialPort *>();
        m_view = m_window->findChild<ReceiveView *>();
        m_edit = m_window->findChild<QPlainTextEdit *>(QStringLiteral("revdata"));
        app.serial_port = m_port;
        // Qt calls slots in the order they were connected, so whatever the window connected to
        // readyRead while it was built runs before this one. With the window as context, the
        // connection ends with it.
        QObject::connect(m_port, &QSerialPort::readyRead, m_window.get(), [this] {
            ++m_reads;
            m_feeder->note_read();
        });

        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(kProbeIntervalMs);
        app.probe = &m_probe;
        QObject::connect(&m_probe, &QTimer::timeout, [this] {
            const qint64 now = m_probe_clock.nsecsElapsed();
            // How much later than planned the tick came: with the last tick at 100 ms and this one
            // at 150 ms, the loop was held up for 40 ms. An early tick gives a negative value,
            // which the maximum ignores.
            const double late_ms = double(now - m_last_probe) / 1e6 - kProbeIntervalMs;
            m_worst_stall_ms = std::max(m_worst_stall_ms, late_ms);
            m_last_probe = now;
        });
    }

    ~Bench()
    {
        // The order matters. The feeder's thread writes to m_master and must be joined before that
        // is closed, and the window goes before the terminal its port is open on.
        m_feeder.reset();
        m_window.reset();
        ::close(m_master);
        ::close(m_slave);
    }

    double build_ms() const { return m_build_ms; }

    bool wait_until_open()
    {
        return QTest::qWaitFor([this] { return m_port->isOpen(); }, 5000);
    }

    // Fills the view with receive lines of chunk_size bytes as the console renders them.
    void fill_view(int lines, int chunk_size)
    {
        // The lines go straight into the view and not through the terminal, which makes a large
        // view quick to set up. Zero lines leave it cleared; chunk_size must be at least 1, as the
        // first byte is written below.
        clear_view();
        QByteArray chunk(chunk_size, 'A');
        const serial::ReceiveLayout layout{true, true, true};
        for (int i = 0; i < lines; ++i) {
            chunk[0] = char('A' + i % 26);
            m_view->append_line(serial::render_receive_line(chunk, layout, QTime::currentTime()));
            if (i % 1000 == 999)
                m_view->flush();
        }
        m_view->flush();
        run_events_for(200);
    }

    void clear_view()
    {
        // Uses the window's own button, so the view is cleared the way a user clears it.
        m_window->findChild<QPushButton *>(QStringLiteral("clear_data"))->click();
        run_events_for(100);
    }

    // Settles the window, resets the counters, feeds while the loop runs, then drains and takes
    // the figures. With a byte limit the phase lasts until the feeder is done and seconds is
    // ignored; without one it lasts for seconds.
    PhaseResult run(const QString &name, Feeder::Mode mode, int chunk, double rate, double seconds,
                    qint64 byte_limit = 0)
    {
        PhaseResult result;
        result.name = name;
        // Only the paced mode at rate 0 is idle. The other modes also get a rate of 0 but do not
        // use it.
        const bool feeding = mode != Feeder::Mode::Paced || rate > 0;
        run_events_for(200);
        // Input left from the phase before is read now, before the counters are reset, so that its
        // cost does not land in this phase.
        drain_and_idle();
        m_app.timing.reset();
        m_app.census.clear();
        m_reads = 0;
        m_worst_stall_ms = 0;
        result.rss_start = rss_mb();
        result.rss_peak = result.rss_start;
        const double cpu_start = process_cpu_seconds();
        QElapsedTimer clock;
        clock.start();
        // Started together with m_last_probe at zero, so the first tick is measured from here and
        // not from the phase before.
        m_probe_clock.start();
        m_last_probe = 0;
        // Idle, the probe's own wake-ups would be most of what is measured.
        if (feeding)
            m_probe.start();
        if (feeding)
            m_feeder->start(mode, chunk, rate, byte_limit);
        const qint64 duration_ms = qint64(seconds * 1000);
        // Each turn lasts 250 ms, after which the resident memory is sampled; a shorter peak in
        // between is not seen. The phase can overrun its length by about one turn, which is why
        // the rates use the measured time.
        while (byte_limit > 0 ? !m_feeder->finished() : clock.elapsed() < duration_ms) {
            run_events_for(250);
            result.rss_peak = std::max(result.rss_peak, rss_mb());
        }
        // Stopped before the drain, so nothing new arrives and the queue can only shrink.
        m_feeder->stop();
        // Drained: the line is empty and the last batch is painted.
        QElapsedTimer drain;
        drain.start();
        while (input_queued() > 0 && drain.elapsed() < kDrainTimeoutMs)
            run_events_for(1);
        // Twice the flood paint interval, to let a paint that is still pending happen inside the
        // measured time.
        run_events_for(console::kReceiveViewFloodPaintMs * 2);
        result.seconds = double(clock.nsecsElapsed()) / 1e9;
        m_probe.stop();
        // When nothing was fed, the feeder still holds the CPU time and byte count of an earlier
        // phase, so zero is taken here and for the bytes.
        const double feeder_cpu = feeding ? m_feeder->cpu_seconds() : 0;
        const double console_cpu = process_cpu_seconds() - cpu_start - feeder_cpu;
        result.bytes = feeding ? m_feeder->written() : 0;
        result.reads = m_reads;
        result.cpu_percent = 100 * console_cpu / result.seconds;
        result.us_per_read = m_reads > 0 ? console_cpu * 1e6 / double(m_reads) : 0;
        result.rss_end = rss_mb();
        result.rss_peak = std::max(result.rss_peak, result.rss_end);
        result.worst_stall_ms = std::max(0.0, m_worst_stall_ms);
        result.timing = m_app.timing;
        result.census = m_app.census;
        result.view_lines = m_edit->blockCount();
        result.view_chars = m_edit->document()->characterCount();
        const QScrollBar *bar = m_edit->verticalScrollBar();
        // The scroll bar at its end means the view has followed the traffic to the newest line;
        // print_result shows "NO" otherwise.
        result.newest_visible = bar->value() == bar->maximum();
        return result;
    }

    // The find bar on a full view: each search as a keystroke starts it (the field's text set),
    // the view's text copied anew when it has changed since the last search ("changed"), or not.
    void run_find(int repeats)
    {
        // Lines as at line rate, each with its number in its first four bytes.
        clear_view();
        const serial::ReceiveLayout layout{true, true, true};
        const int lines = console::kReceiveViewMaxLines - 1;
        for (int n = 0; n < lines; ++n) {
            QByteArray chunk(20, 0x11);
            for (int k = 0; k < 4; ++k)
                chunk[k] = char(n >> (24 - 8 * k));
            m_view->append_line(serial::render_receive_line(chunk, layout, QTime::currentTime()));
            if (n % 1000 == 999)
                m_view->flush();
        }
        m_view->flush();
        run_events_for(200);
        FindBar *bar = m_window->findChild<FindBar *>();
        auto *field = bar->findChild<QLineEdit *>(QStringLiteral("find_text"));
        auto *hex = bar->findChild<QCheckBox *>(QStringLiteral("find_hex"));
        bar->find_action()->trigger();
        run_events_for(100);
        std::printf("find over %d lines (%.1f M characters), %d searches each: median / max ms\n",
                    m_edit->blockCount(), m_edit->document()->characterCount() / 1e6, repeats);
        struct Search
        {
            const char *what;
            QString text;
            bool hex;
        };
        const Search searches[] = {
            {"no match, text, any case", QStringLiteral("Haystack"), false},
            {"no match, one letter, any case", QStringLiteral("z"), false},
            {"no match, hex", QStringLiteral("AB CD EF"), true},
            {"line 50 000, hex", QStringLiteral("00 00 C3 50"), true},
            {"first line, wrapped, hex", QStringLiteral("00 00 00 00 11"), true},
        };
        for (const Search &search : searches) {
            hex->setChecked(search.hex);
            for (const bool changed : {true, false}) {
                std::vector<double> times;
                for (int i = 0; i < repeats; ++i) {
                    // Emptied before each search, because setText with the text already there
                    // signals no change and would start no search.
                    field->clear();
                    if (changed) {
                        // Done before the clock starts: the search then pays for copying the
                        // changed text, but not for appending and painting this line.
                        m_view->append_line(QStringLiteral("x\r\n"));
                        m_view->flush();
                    }
                    QElapsedTimer clock;
                    clock.start();
                    field->setText(search.text);
                    times.push_back(double(clock.nsecsElapsed()) / 1e6);
                }
                // Sorted, so that the middle entry is the median and the last the maximum. With 10
                // repeats the median printed is the sixth smallest time. At least one repeat is
                // needed.
                std::sort(times.begin(), times.end());
                std::printf("  %-32s %-10s %7.1f %7.1f\n", search.what,
                            changed ? "changed" : "unchanged", times[times.size() / 2],
                            times.back());
            }
        }
        std::printf("  RSS with the bar open %.1f MB\n", rss_mb());
        bar->close_bar();
        std::fflush(stdout);
    }

    // Bytes the feeder has written that the window has not read yet, asked on this side's own
    // descriptor of the terminal. Stays 0 if the call fails.
    int input_queued() const
    {
        int queued = 0;
        ioctl(m_slave, FIONREAD, &queued);
        return queued;
    }

private:
    void drain_and_idle()
    {
        while (input_queued() > 0)
            run_events_for(5);
    }

    TimingApplication &m_app;
    double m_build_ms = 0;
    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<Feeder> m_feeder;
    std::unique_ptr<MainWindow> m_window;
    QSerialPort *m_port = nullptr;
    ReceiveView *m_view = nullptr;
    QPlainTextEdit *m_edit = nullptr;
    QTimer m_probe;
    QElapsedTimer m_probe_clock;
    qint64 m_last_probe = 0;
    double m_worst_stall_ms = 0;
    // Reads in the current phase, counted on the main thread and reset by run(), unlike the
    // feeder's own count.
    qint64 m_reads = 0;
};

void print_header()
{
    std::printf("%-24s %6s %9s %9s %8s %6s %9s %8s %8s %8s %9s %7s %9s  %s\n", "phase", "secs",
                "MB/s", "reads", "B/read", "CPU%", "us/read", "RSS MB", "peak MB", "stall", "view",
                "chars", "newest", "main thread, us per read: read/batch/paint/scan/other");
}

void print_result(const PhaseResult &r)
{
    // Turns a category's seconds into microseconds per read: 0.5 s of painting over 2500 reads is
    // 200 us. Without reads it is 0, so an idle phase shows zeros in these columns.
    const double per = r.reads > 0 ? 1e6 / double(r.reads) : 0;
    const Timing &t = r.timing;
    std::printf("%-24s %6.1f %9.3f %9lld %8.0f %6.1f %9.1f %8.1f %8.1f %6.1fms %9d %6.1fM %9s  "
                "%.1f/%.1f/%.1f/%.1f/%.1f (worst event %.1f ms: %s)\n",
                qPrintable(r.name), r.seconds, double(r.bytes) / r.seconds / 1e6,
                static_cast<long long>(r.reads),
                r.reads > 0 ? double(r.bytes) / double(r.reads) : 0.0, r.cpu_percent, r.us_per_read,
                r.rss_end, r.rss_peak, r.worst_stall_ms, r.view_lines, double(r.view_chars) / 1e6,
                r.newest_visible ? "yes" : "NO", t.seconds[int(Category::Read)] * per,
                t.seconds[int(Category::Batch)] * per, t.seconds[int(Category::Paint)] * per,
                t.seconds[int(Category::PortScan)] * per, t.seconds[int(Category::Other)] * per,
                t.worst_event_ms, kCategoryNames[int(t.worst_category)]);
    if (!r.census.empty()) {
        // The count comes first in the pair, so sorting the reversed range puts the widgets
        // painted most often at the front.
        std::vector<std::pair<int, QString>> painted;
        for (const auto &entry : r.census)
            painted.emplace_back(entry.second, entry.first);
        std::sort(painted.rbegin(), painted.rend());
        std::printf("    paint events per second:");
        for (const auto &entry : painted)
            std::printf(" %s %.1f;", qPrintable(entry.second), entry.first / r.seconds);
        std::printf("\n");
    }
    std::fflush(stdout);
}

// What one refresh of the port list costs: the system's enumeration itself, and
// detected_port_names as the window calls it every 500 ms (which enumerates only after /dev
// changed).
void print_port_list_cost()
{
    constexpr int kCalls = 20;
    // Takes the average over kCalls calls and scales it to the window's scan interval: at 500 ms
    // between scans, 2 ms of CPU a call is 0.4 % of a core.
    const auto measure = [](const char *what, const std::function<int()> &call) {
        call(); // the first call may fill a cache
        const double cpu_start = process_cpu_seconds();
        QElapsedTimer clock;
        clock.start();
        int ports = 0;
        for (int i = 0; i < kCalls; ++i)
            ports = call();
        const double wall_ms = double(clock.nsecsElapsed()) / 1e6 / kCalls;
        const double cpu_ms = (process_cpu_seconds() - cpu_start) * 1000 / kCalls;
        std::printf("%s: %d ports, %.3f ms wall, %.3f ms CPU a call; every %d ms that is %.2f %% "
                    "CPU\n",
                    what, ports, wall_ms, cpu_ms, console::kPortScanIntervalMs,
                    100 * cpu_ms / console::kPortScanIntervalMs);
    };
    measure("QSerialPortInfo::availablePorts",
            [] { return int(QSerialPortInfo::availablePorts().size()); });
    measure("detected_port_names", [] { return int(serial::detected_port_names().size()); });
    std::fflush(stdout);
}

// Empty parts are skipped, and a part that is no number becomes 0, since toInt reports failure
// that way.
QList<int> int_list(const QString &text)
{
    QList<int> values;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.append(part.toInt());
    return values;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the application object, which picks its platform while it is built. A
    // platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keep_large_blocks_in_process();
    QElapsedTimer app_clock;
    app_clock.start();
    TimingApplication app(argc, argv);
    const double app_ms = double(app_clock.nsecsElapsed()) / 1e6;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Feeds the real console window through a pseudo-terminal and prints what the receive "
        "path costs."));
    parser.addHelpOption();
    const QCommandLineOption seconds_option(QStringLiteral("seconds"),
                                            QStringLiteral("Length of each timed phase."),
                                            QStringLiteral("S"), QStringLiteral("5"));
    const QCommandLineOption rate_option(
        QStringLiteral("rate"), QStringLiteral("Bytes per second of the line-rate phases."),
        QStringLiteral("B/S"), QString::number(kLineRate));
    const QCommandLineOption chunk_option(QStringLiteral("chunk"),
                                          QStringLiteral("Bytes per chunk at line rate."),
                                          QStringLiteral("BYTES"), QStringLiteral("20"));
    const QCommandLineOption fill_option(
        QStringLiteral("fill"), QStringLiteral("View sizes (lines) for the line-rate phases."),
        QStringLiteral("LINES,..."), QStringLiteral("0,50000,100000"));
    const QCommandLineOption flat_option(
        QStringLiteral("flat-chunks"), QStringLiteral("Chunk sizes of the flat-out phases."),
        QStringLiteral("BYTES,..."), QStringLiteral("20,1024,4096"));
    const QCommandLineOption hour_option(
        QStringLiteral("hour"),
        QStringLiteral("Also feed an hour of line-rate traffic (41.5 MB in chunks of --chunk) as "
                       "fast as the console reads it, one read per chunk, then measure."));
    const QCommandLineOption bytes_option(
        QStringLiteral("hour-bytes"), QStringLiteral("Bytes of the --hour phase."),
        QStringLiteral("BYTES"), QString::number(kHourOfLineRate));
    const QCommandLineOption ports_option(
        QStringLiteral("system-ports"),
        QStringLiteral("Let the window enumerate the system's ports every 500 ms, as the "
                       "console does (default: an empty list)."));
    const QCommandLineOption phases_option(
        QStringLiteral("phases"), QStringLiteral("Phases to run: idle,rate,flat,hour,find."),
        QStringLiteral("LIST"), QStringLiteral("idle,rate,flat"));
    const QCommandLineOption census_option(
        QStringLiteral("census"), QStringLiteral("Count the paint events of each widget."));
    const QCommandLineOption log_option(
        QStringLiteral("log"),
        QStringLiteral("Run the phases again with a window that logs its session to FILE (removed "
                       "at the end)."),
        QStringLiteral("FILE"));
    const QCommandLineOption find_repeats_option(
        QStringLiteral("find-repeats"), QStringLiteral("Searches of each kind in the find phase."),
        QStringLiteral("N"), QStringLiteral("10"));
    parser.addOptions({seconds_option, rate_option, chunk_option, fill_option, flat_option,
                       hour_option, bytes_option, ports_option, phases_option, census_option,
                       log_option, find_repeats_option});
    // Ends the program itself for --help and for unknown options, so nothing is measured then.
    parser.process(app);
    app.census_enabled = parser.isSet(census_option);

    const double seconds = parser.value(seconds_option).toDouble();
    const double rate = parser.value(rate_option).toDouble();
    const int chunk = parser.value(chunk_option).toInt();
    QStringList phases = parser.value(phases_option).split(QLatin1Char(','));
    // The phases are looked up by name, so giving both --hour and "hour" in --phases still runs it
    // once. Their order in the list has no effect either.
    if (parser.isSet(hour_option))
        phases.append(QStringLiteral("hour"));

    print_port_list_cost();
    // Each call builds a Bench of its own and destroys it on return, so the logged run starts with
    // a new window. The process is the same, though, and its memory figures start from what the
    // first run left behind.
    const auto run_phases = [&](const QString &log_path) {
        Bench bench(app, parser.isSet(ports_option), log_path);
        if (!bench.wait_until_open()) {
            std::fprintf(stderr, "the window did not open the pseudo-terminal\n");
            return false;
        }
        std::printf("start: application %.1f ms, window built in %.1f ms; RSS %.1f MB, window on "
                    "%s, %d cores; session log: %s\n",
                    app_ms, bench.build_ms(), rss_mb(), qPrintable(QGuiApplication::platformName()),
                    QThread::idealThreadCount(),
                    log_path.isEmpty() ? "none" : qPrintable(log_path));
        print_header();

        if (phases.contains(QStringLiteral("idle")))
            print_result(bench.run(QStringLiteral("idle"), Feeder::Mode::Paced, chunk, 0, seconds));
        if (phases.contains(QStringLiteral("rate"))) {
            for (const int lines : int_list(parser.value(fill_option))) {
                bench.fill_view(lines, chunk);
                print_result(bench.run(QStringLiteral("rate %1B view %2").arg(chunk).arg(lines),
                                       Feeder::Mode::Paced, chunk, rate, seconds));
            }
        }
        if (phases.contains(QStringLiteral("flat"))) {
            for (const int size : int_list(parser.value(flat_option))) {
                bench.clear_view();
                print_result(bench.run(QStringLiteral("flat-out %1B").arg(size),
                                       Feeder::Mode::FlatOut, size, 0, seconds));
            }
        }
        if (phases.contains(QStringLiteral("hour"))) {
            bench.clear_view();
            const qint64 bytes = parser.value(bytes_option).toLongLong();
            // The length of 0 seconds is not used here; the byte limit ends the phase. At the
            // defaults that is 41,472,000 / 20 = 2,073,600 chunks, each waiting for a read.
            print_result(bench.run(QStringLiteral("hour %1B lockstep").arg(chunk),
                                   Feeder::Mode::Lockstep, chunk, 0, 0, bytes));
            // Settled: what stays resident after the traffic.
            run_events_for(2000);
            std::printf("after the hour: RSS %.1f MB (peak of the process %.1f MB)\n", rss_mb(),
                        status_mb("VmHWM:"));
        }
        if (phases.contains(QStringLiteral("find")))
            bench.run_find(parser.value(find_repeats_option).toInt());
        if (!log_path.isEmpty())
            std::printf("log file: %.1f MB\n", double(QFileInfo(log_path).size()) / 1e6);
        return true;
    };
    // The run without a log comes first and is the one to compare with. The exit code is 1 only
    // when a window did not open its terminal; the figures themselves do not affect it.
    if (!run_phases(QString()))
        return 1;
    const QString log_path = parser.value(log_option);
    if (!log_path.isEmpty()) {
        std::printf("\nthe same with the session log on\n");
        if (!run_phases(log_path))
            return 1;
        QFile::remove(log_path);
    }
    return 0;
}
