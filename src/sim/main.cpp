// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-module-sim: the simulated gateway module on a pseudo-terminal.

#include "base/stop_signals.h"
#include "core/line_shaper.h"
#include "core/sim_options.h"
#include "core/simulated_module.h"
#include "protocol/describe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace sim;

// Stream bytes cycle through the printable characters: never AA, so no chunk reads as a module
// answer, and a reader can check that nothing was lost.
constexpr char kFirstStreamByte = '!';
constexpr char kLastStreamByte = '~';
// The interval for one chunk is clamped between these two limits. At fast rates a tick writes
// several chunks from the credit saved up; at slow rates several ticks pass before one chunk is
// paid for.
constexpr int kMinStreamTickMs = 10;
constexpr int kMaxStreamTickMs = 1000;
// Flat out: chunks written per writable notification before the event loop gets a turn.
constexpr int kFlatOutChunksPerTurn = 64;
// Paced: chunks allowed to wait in the write queue while the device is full.
constexpr int kMaxQueuedStreamChunks = 4;
constexpr int kReadRetryMs = 200;
constexpr int kExitFailure = 1;

// Writes to standard error, so that standard output carries the device path without log lines
// mixed in.
void log_line(const QString &line)
{
    const QString stamped = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line;
    std::fprintf(stderr, "%s\n", stamped.toLocal8Bit().constData());
}

// Reads errno when called, so call it straight after the failing system call, before anything else
// can overwrite the value.
QString errno_text()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Connects the simulated module to a pseudo-terminal. Bytes read from the master go to the module;
// its answers wait in m_scheduled until due, are written piece by piece through m_queue, and noise
// and stream chunks join that same queue. Everything is driven by timers and notifiers of the
// event loop, so the state needs no locks. Call open(), then make_link(), then start().
class PtyServer
{
public:
    explicit PtyServer(const SimOptions &options)
        : m_options(options)
        , m_module(options.module)
        , m_shaper(options.shaping)
    {}
    ~PtyServer();
    // A copy would close the same descriptors twice, and the timer and notifier callbacks hold
    // this object's address.
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    // Call it before start(), whose log of the modes reports the profile and its number of
    // exchanges.
    void set_profile(const ModuleProfile &profile)
    {
        m_module.set_profile(profile);
        m_profile_exchanges = profile.exchanges().size();
    }
    bool open(QString &error);
    QString slave_path() const { return m_slave_path; }
    bool make_link(QString &error);
    void start();

private:
    // Either an answer to write or, with scan_id >= 0, a scan to complete; for a scan the other
    // fields stay at their empty values.
    struct Scheduled
    {
        // The whole answer, used for the log line of a dropped one. What is written comes from
        // pieces.
        QByteArray bytes;
        QString meaning;
        int scan_id = -1; // >= 0: complete this scan instead of writing
        bool dropped = false;
        QVector<AnswerPiece> pieces;
        bool recorded = false; // at the recorded time, not kept apart from the answer before
        // Added to the due time, by which the item stays sorted: an answer delayed by jitter
        // holds back the answers behind it, so that answers keep their order.
        int jitter_ms = 0;
    };
    // One entry of the write queue: a piece of an answer, a noise event or a stream chunk.
    struct Outgoing
    {
        QByteArray bytes;
        QString meaning;
        bool is_stream_chunk = false; // not logged
    };

    void read_from_console();
    void handle_output(const ModuleOutput &output);
    void schedule(int delay_ms, const Scheduled &item);
    void schedule_answer(const Answer &answer);
    bool answer_may_go(const Scheduled &item, qint64 now) const;
    void deliver_due();
    void write_next_piece();
    void noise_due();
    void log_modes() const;
    void rearm_due_timer();
    void enqueue(const Outgoing &item);
    void write_pending();
    void on_writable();
    void stream_tick();
    QByteArray next_stream_chunk();
    int queued_stream_chunks() const;

    SimOptions m_options;
    SimulatedModule m_module;
    LineShaper m_shaper;
    int m_profile_exchanges = -1; // -1: no profile
    int m_master = -1;
    int m_slave = -1; // held open, never read: the line survives the console's close and reopen
    QString m_slave_path;
    bool m_link_made = false;

    std::unique_ptr<QSocketNotifier> m_read_notifier;
    std::unique_ptr<QSocketNotifier> m_write_notifier;
    QTimer m_due_timer;
    QTimer m_incomplete_timer;
    QTimer m_stream_timer;
    QTimer m_piece_timer;
    QTimer m_noise_timer;
    QElapsedTimer m_clock;
    // The key is milliseconds on m_clock, without the jitter. Only the first entry is ever
    // considered for delivery, so an entry that has to wait holds back those behind it.
    std::multimap<qint64, Scheduled> m_scheduled; // by due time; equal times keep their order
    // Starts in the past, so that the first answer is not held back by a gap after an answer that
    // was never written.
    qint64 m_last_answer_at = -kMaxAnswerGapMs;
    qint64 m_last_noise_at = -kNoiseClearanceMs;
    // The pieces of the answer being written; nothing else is written between them.
    QVector<AnswerPiece> m_pieces;
    QString m_pieces_meaning;
    // Size of the whole answer in pieces, kept because m_pieces shrinks as they are written; 0
    // until the first answer.
    int m_piece_count = 0;
    // Written strictly from the front. The first entry may be the unwritten rest of a partly
    // written one.
    QVector<Outgoing> m_queue;

    char m_next_stream_byte = kFirstStreamByte;
    // Bytes the paced stream may still write; each tick adds the elapsed time's share and each
    // chunk takes its size off.
    double m_stream_credit = 0;
    qint64 m_last_stream_tick = 0;
};

PtyServer::~PtyServer()
{
    // The notifiers watch m_master and have to go before it is closed, or they would watch a
    // closed descriptor.
    m_read_notifier.reset();
    m_write_notifier.reset();
    if (m_link_made) {
        // Only our own link goes: the path may have been taken over meanwhile.
        const QByteArray link = QFile::encodeName(m_options.link_path);
        char target[PATH_MAX] = {};
        // readlink() adds no terminating zero, hence the explicit length when the target is turned
        // into a path.
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length > 0 && QFile::decodeName(QByteArray(target, int(length))) == m_slave_path)
            ::unlink(link.constData());
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

// On failure both descriptors stay at -1 and the destructor closes nothing. On success the object
// owns both until it is destroyed.
bool PtyServer::open(QString &error)
{
    char name[PATH_MAX] = {};
    termios raw{};
    // Raw mode turns off echo, line editing, signal characters and newline translation. Without it
    // the terminal layer would change binary frames and echo the module's answers back to it as
    // input.
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(errno_text());
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slave_path = QFile::decodeName(name);
    return true;
}

// Needs the slave path that open() sets. An empty link path means no link was asked for and counts
// as success.
bool PtyServer::make_link(QString &error)
{
    if (m_options.link_path.isEmpty())
        return true;
    const QByteArray link = QFile::encodeName(m_options.link_path);
    struct stat status = {};
    // lstat() looks at the link itself, not at its target, so a link left behind whose
    // pseudo-terminal no longer exists is still found and replaced; symlink() would fail on it.
    if (::lstat(link.constData(), &status) == 0) {
        // A stale link from an earlier run is replaced; anything else is left alone.
        if (!S_ISLNK(status.st_mode)) {
            error = QStringLiteral("--link: %1 exists and is not a symbolic link")
                        .arg(m_options.link_path);
            return false;
        }
        ::unlink(link.constData());
    }
    if (::symlink(QFile::encodeName(m_slave_path).constData(), link.constData()) != 0) {
        error = QStringLiteral("--link: cannot make %1: %2").arg(m_options.link_path, errno_text());
        return false;
    }
    // Set only once the link exists, so that after a failure the destructor leaves the path alone.
    m_link_made = true;
    return true;
}

void PtyServer::start()
{
    // Every due time, gap and stream credit is measured on this clock, so it has to run before any
    // callback can fire.
    m_clock.start();
    m_read_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    QObject::connect(m_read_notifier.get(), &QSocketNotifier::activated,
                     [this] { read_from_console(); });
    m_write_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    // The master is writable nearly all the time, so an enabled notifier would wake the event loop
    // without pause. write_pending() turns it on when the device is full.
    m_write_notifier->setEnabled(false);
    QObject::connect(m_write_notifier.get(), &QSocketNotifier::activated,
                     [this] { on_writable(); });

    m_due_timer.setSingleShot(true);
    // Hops of a few ms are measured: the coarse timer's slack would blur them.
    if (m_options.module.paths.enabled)
        m_due_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_due_timer, &QTimer::timeout, [this] { deliver_due(); });
    // read_from_console() restarts this timer after each read that leaves a frame unfinished, so
    // the time counts from the latest bytes, not from the frame's first one.
    m_incomplete_timer.setSingleShot(true);
    m_incomplete_timer.setInterval(kIncompleteFrameTimeoutMs);
    QObject::connect(&m_incomplete_timer, &QTimer::timeout,
                     [this] { handle_output(m_module.discard_incomplete()); });
    m_piece_timer.setSingleShot(true);
    m_piece_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_piece_timer, &QTimer::timeout, [this] { write_next_piece(); });
    m_noise_timer.setSingleShot(true);
    QObject::connect(&m_noise_timer, &QTimer::timeout, [this] { noise_due(); });

    const ModuleSettings &module = m_options.module;
    log_line(
        QStringLiteral("serving %1: %2 node(s) provisioned, %3 device(s) waiting, answers after "
                       "%4 ms, scan results after %5 ms")
            .arg(m_slave_path)
            .arg(module.provisioned_nodes)
            .arg(module.waiting_devices)
            .arg(module.answer_delay_ms)
            .arg(module.scan_delay_ms));
    log_modes();
    if (m_options.shaping.noise_per_second > 0)
        m_noise_timer.start(m_shaper.next_noise_interval_ms());

    const StreamSettings &stream = m_options.stream;
    if (!stream.enabled)
        return;
    if (stream.flat_out) {
        log_line(
            QStringLiteral("streaming flat out in chunks of %1 bytes").arg(stream.chunk_bytes));
        // Flat out has no timer: each writable notification sends the next batch, so the reader's
        // speed sets the pace.
        m_write_notifier->setEnabled(true);
        return;
    }
    log_line(QStringLiteral("streaming %1 bytes/s in chunks of %2 bytes")
                 .arg(stream.bytes_per_second)
                 .arg(stream.chunk_bytes));
    // The time one chunk takes at the asked rate: 100 bytes at 1000 bytes/s give 100 ms. 64 bytes
    // at 9600 bytes/s give 6 ms, which the lower limit raises to 10; the credit in stream_tick()
    // makes up the difference.
    const qint64 chunk_interval_ms = qint64(stream.chunk_bytes) * 1000 / stream.bytes_per_second;
    m_stream_timer.setInterval(
        int(qBound(qint64(kMinStreamTickMs), chunk_interval_ms, qint64(kMaxStreamTickMs))));
    m_stream_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_stream_timer, &QTimer::timeout, [this] { stream_tick(); });
    m_last_stream_tick = m_clock.elapsed();
    m_stream_credit = stream.chunk_bytes; // the first chunk goes out at once
    m_stream_timer.start();
    stream_tick();
}

// Reads until the non-blocking master has nothing left. A frame may be spread over several reads;
// the module's parser keeps its beginning in between.
void PtyServer::read_from_console()
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            handle_output(m_module.receive(QByteArray(buffer, int(count))));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        // With our own slave descriptor open this should not happen; pause instead of spinning.
        log_line(QStringLiteral("reading the pseudo-terminal failed: %1").arg(errno_text()));
        m_read_notifier->setEnabled(false);
        QTimer::singleShot(kReadRetryMs, [this] { m_read_notifier->setEnabled(true); });
        break;
    }
    // Checked once after the whole loop, since a later read may have completed what an earlier one
    // left open.
    if (m_module.has_incomplete_frame())
        m_incomplete_timer.start();
    else
        m_incomplete_timer.stop();
}

// Takes the result of receive(), discard_incomplete() and finish_scan() alike. Nothing is written
// here: answers and scans are put in the schedule, so the log shows a frame before the answers to
// it.
void PtyServer::handle_output(const ModuleOutput &output)
{
    for (const QString &line : output.log)
        log_line(QStringLiteral("<- ") + line);
    for (const QString &line : output.notes)
        log_line(QStringLiteral("   ") + line);
    for (const Answer &answer : output.answers)
        schedule_answer(answer);
    if (output.scan)
        schedule(output.scan->delay_ms,
                 Scheduled{{}, {}, output.scan->scan_id, false, {}, false, 0});
}

void PtyServer::schedule_answer(const Answer &answer)
{
    // Whether the answer is dropped is drawn here, once per answer and before the recorded ones
    // branch off, so recorded answers can be dropped too. A dropped answer still takes its place
    // in the schedule and is logged when its time comes.
    Scheduled item{answer.bytes, answer.meaning, -1, m_shaper.drop_next(), {}, false, 0};
    const qint64 now = m_clock.elapsed();
    if (!answer.recorded_pieces.isEmpty()) {
        // A real module's answer: its own pieces at its own times.
        item.pieces = answer.recorded_pieces;
        item.recorded = true;
        m_scheduled.emplace(now + answer.delay_ms, item);
        rearm_due_timer();
        return;
    }
    item.pieces = m_shaper.cut(answer.bytes);
    // Kept out of the map's key. With answers due at 100 and 110 ms and a jitter of 30 on the
    // first, the first goes at 130 and the second after it; a key of 130 would let the second
    // overtake.
    item.jitter_ms = m_shaper.next_jitter_ms();
    m_scheduled.emplace(now + answer.delay_ms, item);
    rearm_due_timer();
}

// An answer keeps the set gap from the last written piece, unless it is recorded, and every answer
// keeps clear of the last noise. rearm_due_timer() computes its wait from the same limits; change
// both together, or the timer fires too early and is armed again, or too late.
bool PtyServer::answer_may_go(const Scheduled &item, qint64 now) const
{
    return (item.recorded || now >= m_last_answer_at + m_options.module.answer_gap_ms) &&
           now >= m_last_noise_at + kNoiseClearanceMs;
}

void PtyServer::schedule(int delay_ms, const Scheduled &item)
{
    m_scheduled.emplace(m_clock.elapsed() + delay_ms, item);
    rearm_due_timer();
}

// Call it after any change to the schedule, to m_last_answer_at or to m_last_noise_at. It replaces
// the running wait with one for the first entry.
void PtyServer::rearm_due_timer()
{
    if (m_scheduled.empty() || !m_pieces.isEmpty()) {
        m_due_timer.stop(); // the last piece's write rearms it
        return;
    }
    // Answers keep a gap between them so that the console reads each as a chunk of its own.
    const Scheduled &next = m_scheduled.begin()->second;
    // The latest of three times counts. An answer scheduled for 500 with a jitter of 30 is ready
    // at 530; if the last piece went out at 510 and the gap is 50, it waits until 560.
    const qint64 due =
        std::max({m_scheduled.begin()->first + next.jitter_ms,
                  next.recorded ? 0 : m_last_answer_at + m_options.module.answer_gap_ms,
                  m_last_noise_at + kNoiseClearanceMs});
    // An overdue entry gives 0 and fires on the next turn of the event loop.
    m_due_timer.start(int(qMax<qint64>(0, due - m_clock.elapsed())));
}

void PtyServer::deliver_due()
{
    while (!m_scheduled.empty() && m_pieces.isEmpty()) {
        const qint64 now = m_clock.elapsed();
        const auto first = m_scheduled.begin();
        if (first->first + first->second.jitter_ms > now)
            break;
        // A copy, because the entry is erased before it is used, and finish_scan() below can add
        // new entries to the map.
        const Scheduled item = first->second;
        // The entry stays at the front, and rearm_due_timer() after the loop waits out what
        // remains of the gap. Scans and dropped answers write nothing and need no gap.
        if (item.scan_id < 0 && !item.dropped && !answer_may_go(item, now))
            break;
        m_scheduled.erase(first);
        if (item.scan_id >= 0) {
            handle_output(m_module.finish_scan(item.scan_id));
            continue;
        }
        if (item.dropped) {
            log_line(QStringLiteral("   %1 | dropped: %2")
                         .arg(protocol::hex_text(item.bytes), item.meaning));
            continue;
        }
        m_pieces = item.pieces;
        m_pieces_meaning = item.meaning;
        m_piece_count = item.pieces.size();
        // An answer of one piece is finished on return and the loop goes on. With more pieces
        // m_pieces is not empty, which ends the loop, and m_piece_timer writes the rest.
        write_next_piece();
    }
    rearm_due_timer();
}

// Needs at least one piece in m_pieces. The first piece's own after_ms is not used here, as its
// wait was already part of the schedule. After the last of several pieces it calls deliver_due()
// to resume the schedule; a single piece needs no such call, because the loop in deliver_due()
// that wrote it is still running.
void PtyServer::write_next_piece()
{
    const AnswerPiece piece = m_pieces.takeFirst();
    // Counts from 1: of three pieces, two are left once the first is taken, which gives 3 - 2 = 1.
    const int number = m_piece_count - m_pieces.size();
    enqueue(Outgoing{piece.bytes,
                     m_piece_count == 1 ? m_pieces_meaning
                                        : QStringLiteral("%1 (piece %2 of %3)")
                                              .arg(m_pieces_meaning)
                                              .arg(number)
                                              .arg(m_piece_count),
                     false});
    // Set for each piece, so the gap to the next answer and the clearance for noise count from the
    // last piece, not from the start of the answer.
    m_last_answer_at = m_clock.elapsed();
    // The next piece's gap counts from this write, so that two pieces never go out as one.
    if (!m_pieces.isEmpty())
        m_piece_timer.start(m_pieces.first().after_ms);
    else if (m_piece_count > 1)
        deliver_due();
}

void PtyServer::noise_due()
{
    const qint64 now = m_clock.elapsed();
    // Noise keeps clear of answers: after the last piece, and before an answer about to go.
    qint64 wait = m_pieces.isEmpty() ? 0 : kNoiseClearanceMs;
    wait = qMax(wait, m_last_answer_at + kNoiseClearanceMs - now);
    // The map is sorted by due time, so the search ends at the first entry beyond the clearance.
    // Of the nearer ones the first that will really be written counts; later answers are looked at
    // when the timer fires again.
    for (const auto &[due, item] : m_scheduled) {
        if (due >= now + kNoiseClearanceMs)
            break;
        if (item.scan_id < 0 && !item.dropped) {
            // Puts the noise behind the answer: one due in 20 ms with a jitter of 5 makes the
            // noise wait 25 ms plus the clearance.
            wait = qMax(wait, due + item.jitter_ms + kNoiseClearanceMs - now);
            break;
        }
    }
    if (wait > 0) {
        m_noise_timer.start(int(wait));
        return;
    }
    const Noise noise = m_shaper.next_noise(m_module.network());
    // True when something other than a stream chunk waits in the queue. The noise just drawn is
    // then discarded; waiting stream chunks alone do not hold it back.
    if (queued_stream_chunks() < m_queue.size()) {
        // Nobody reads the line: noise is not piled up for later.
        m_noise_timer.start(m_shaper.next_noise_interval_ms());
        return;
    }
    enqueue(Outgoing{noise.bytes, QStringLiteral("unsolicited: ") + noise.description, false});
    m_last_noise_at = m_clock.elapsed();
    m_noise_timer.start(m_shaper.next_noise_interval_ms());
    // The noise has moved the earliest time for the next answer, so the running timer would fire
    // too early.
    rearm_due_timer();
}

// Logs only what departs from the plain behaviour, and nothing when no such setting is active. A
// profile that withholds acknowledgements is named in place of the setting, so the cause is logged
// once.
void PtyServer::log_modes() const
{
    const ShapingSettings &shaping = m_options.shaping;
    QStringList modes;
    if (m_module.profile_withholds_acknowledgements())
        modes.append(QStringLiteral("no acknowledgements (the profile acknowledges no set)"));
    else if (!m_module.settings().acknowledge_sets)
        modes.append(QStringLiteral("no acknowledgements"));
    if (shaping.split_answers)
        modes.append(QStringLiteral("answers split"));
    if (shaping.jitter_ms > 0)
        modes.append(QStringLiteral("jitter up to %1 ms").arg(shaping.jitter_ms));
    if (shaping.drop_percent > 0)
        modes.append(QStringLiteral("%1% of answers dropped").arg(shaping.drop_percent));
    if (shaping.noise_per_second > 0)
        modes.append(QStringLiteral("%1 unsolicited events/s").arg(shaping.noise_per_second));
    const PathSettings &paths = m_options.module.paths;
    if (paths.enabled) {
        QStringList named;
        // Node addresses are shown as four hexadecimal digits: address 10 with 2 hops reads
        // 000a=2.
        for (auto it = paths.hops.cbegin(); it != paths.hops.cend(); ++it)
            named.append(
                QStringLiteral("%1=%2").arg(it.key(), 4, 16, QLatin1Char('0')).arg(it.value()));
        modes.append(QStringLiteral("hops %1 (others %2), %3 ms and %4% loss per hop")
                         .arg(named.isEmpty() ? QStringLiteral("-") : named.join(QLatin1Char(',')))
                         .arg(paths.default_hops)
                         .arg(paths.hop_delay_ms)
                         .arg(paths.hop_loss_percent));
    }
    if (m_options.module.answer_gap_ms != kMinAnswerGapMs)
        modes.append(
            QStringLiteral("answers at least %1 ms apart").arg(m_options.module.answer_gap_ms));
    // A profile without exchanges is still listed, since -1 and not 0 stands for no profile.
    if (m_profile_exchanges >= 0)
        modes.append(QStringLiteral("profile %1 (%2 exchange(s))")
                         .arg(m_options.profile_path)
                         .arg(m_profile_exchanges));
    if (modes.isEmpty())
        return;
    log_line(QStringLiteral("modes: %1; seed %2")
                 .arg(modes.join(QLatin1String(", ")))
                 .arg(shaping.seed));
}

// Writes at once if the device has room and nothing waits ahead; otherwise the item keeps its
// place in the queue.
void PtyServer::enqueue(const Outgoing &item)
{
    m_queue.append(item);
    write_pending();
}

void PtyServer::write_pending()
{
    while (!m_queue.isEmpty()) {
        Outgoing &next = m_queue.first();
        // Each answer goes out in one write, so that it reaches the console as one chunk.
        const ssize_t count = ::write(m_master, next.bytes.constData(), size_t(next.bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        // The failed item is given up, so that it cannot block those behind it. EAGAIN is no
        // failure: it means that the device is full.
        if (count < 0 && errno != EAGAIN) {
            log_line(QStringLiteral("writing the pseudo-terminal failed: %1").arg(errno_text()));
            m_queue.removeFirst();
            continue;
        }
        // The device is full. If it took 12 of 20 bytes, the other 8 stay at the front and go out
        // before anything else, so items never mix; the notifier calls back when there is room.
        if (count < 0 || count < next.bytes.size()) {
            if (count > 0)
                next.bytes.remove(0, int(count));
            m_write_notifier->setEnabled(true);
            return;
        }
        if (!next.is_stream_chunk)
            log_line(
                QStringLiteral("-> %1 | %2").arg(protocol::hex_text(next.bytes), next.meaning));
        m_queue.removeFirst();
    }
    // The queue is empty. Flat-out streaming keeps the notifier on, as it is what asks for the
    // next chunks.
    m_write_notifier->setEnabled(m_options.stream.enabled && m_options.stream.flat_out);
}

void PtyServer::on_writable()
{
    write_pending();
    if (!m_options.stream.flat_out)
        return;
    // enqueue() leaves the queue empty as long as the device takes whole chunks; the first one
    // left over ends the batch. The limit lets timers and reads have their turn with a fast
    // reader.
    for (int i = 0; i < kFlatOutChunksPerTurn && m_queue.isEmpty(); ++i)
        enqueue(Outgoing{next_stream_chunk(), {}, true});
}

// Turns elapsed time into credit and credit into chunks, so a late tick does not lower the average
// rate as long as the credit stays below its limit.
void PtyServer::stream_tick()
{
    const StreamSettings &stream = m_options.stream;
    const qint64 now = m_clock.elapsed();
    m_stream_credit += double(stream.bytes_per_second) * double(now - m_last_stream_tick) / 1000.0;
    m_last_stream_tick = now;
    // No catching up in a burst after the device was full for a while.
    const double credit_limit =
        qMax(double(stream.chunk_bytes) * 2,
             double(stream.bytes_per_second) * m_stream_timer.interval() / 1000.0 * 2);
    m_stream_credit = qMin(m_stream_credit, credit_limit);
    while (m_stream_credit >= stream.chunk_bytes &&
           queued_stream_chunks() < kMaxQueuedStreamChunks) {
        m_stream_credit -= stream.chunk_bytes;
        enqueue(Outgoing{next_stream_chunk(), {}, true});
    }
}

// The position in the cycle carries over from chunk to chunk. The cycle has 94 characters, so a
// first chunk of 100 bytes ends with the sixth character and the next chunk goes on with the
// seventh.
QByteArray PtyServer::next_stream_chunk()
{
    QByteArray chunk(m_options.stream.chunk_bytes, Qt::Uninitialized);
    for (char &byte : chunk) {
        byte = m_next_stream_byte;
        m_next_stream_byte =
            m_next_stream_byte == kLastStreamByte ? kFirstStreamByte : char(m_next_stream_byte + 1);
    }
    return chunk;
}

int PtyServer::queued_stream_chunks() const
{
    return int(std::count_if(m_queue.cbegin(), m_queue.cend(),
                             [](const Outgoing &item) { return item.is_stream_chunk; }));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mesh-module-sim"));

    const ParsedOptions parsed = parse_options(QCoreApplication::arguments());
    if (parsed.help_requested) {
        std::fprintf(stdout, "%s", parsed.help_text.toLocal8Bit().constData());
        return 0;
    }
    if (parsed.version_requested) {
        std::fprintf(stdout, "mesh-module-sim %s\n", MESH_CONSOLE_VERSION);
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "mesh-module-sim: %s\nTry --help.\n",
                     parsed.error.toLocal8Bit().constData());
        return kExitFailure;
    }
    // In place before the link is made, so that a stop signal ends the event loop and the server's
    // destructor can still remove the link, instead of the process dying at once.
    console::StopSignals stop_signals;
    if (!stop_signals.is_installed()) {
        std::fprintf(stderr, "mesh-module-sim: cannot install signal handlers: %s\n",
                     stop_signals.error().toLocal8Bit().constData());
        return kExitFailure;
    }

    PtyServer server(parsed.options);
    QString error;
    if (!parsed.options.profile_path.isEmpty()) {
        const std::optional<ModuleProfile> profile =
            ModuleProfile::load(parsed.options.profile_path, error);
        if (!profile) {
            std::fprintf(stderr, "mesh-module-sim: --profile %s\n",
                         error.toLocal8Bit().constData());
            return kExitFailure;
        }
        server.set_profile(*profile);
    }
    // The order matters: the link points to the slave path, which exists only after open().
    if (!server.open(error) || !server.make_link(error)) {
        std::fprintf(stderr, "mesh-module-sim: %s\n", error.toLocal8Bit().constData());
        return kExitFailure;
    }
    // The first line of standard output is the device path; scripts wait for it.
    std::fprintf(stdout, "%s\n", QFile::encodeName(server.slave_path()).constData());
    // Standard output is buffered when it goes to a pipe; without the flush a waiting script would
    // not see the path while the simulator runs.
    std::fflush(stdout);

    QObject::connect(&stop_signals, &console::StopSignals::received, &app, &QCoreApplication::quit);
    server.start();
    const int result = QCoreApplication::exec();
    log_line(QStringLiteral("stopped"));
    return result;
}
