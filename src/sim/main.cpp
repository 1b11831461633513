// mesh-module-sim: the simulated gateway module on a pseudo-terminal.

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
#include <csignal>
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
constexpr int kMinStreamTickMs = 10;
constexpr int kMaxStreamTickMs = 1000;
// Flat out: chunks written per writable notification before the event loop gets a turn.
constexpr int kFlatOutChunksPerTurn = 64;
// Paced: chunks allowed to wait in the write queue while the device is full.
constexpr int kMaxQueuedStreamChunks = 4;
constexpr int kReadRetryMs = 200;
constexpr int kExitFailure = 1;

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop picks the byte up.
void onStopSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    Q_UNUSED(written)
    errno = savedErrno;
}

void logLine(const QString &line)
{
    const QString stamped = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + line;
    std::fprintf(stderr, "%s\n", stamped.toLocal8Bit().constData());
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

class PtyServer
{
public:
    explicit PtyServer(const SimOptions &options)
        : m_options(options)
        , m_module(options.module)
    {}
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    bool open(QString &error);
    QString slavePath() const { return m_slavePath; }
    bool makeLink(QString &error);
    void start();

private:
    struct Scheduled
    {
        QByteArray bytes;
        QString meaning;
        int scanId = -1; // >= 0: complete this scan instead of writing
    };
    struct Outgoing
    {
        QByteArray bytes;
        QString meaning;
        bool isStreamChunk = false; // not logged
    };

    void readFromConsole();
    void handleOutput(const ModuleOutput &output);
    void schedule(int delayMs, const Scheduled &item);
    void deliverDue();
    void rearmDueTimer();
    void enqueue(const Outgoing &item);
    void writePending();
    void onWritable();
    void streamTick();
    QByteArray nextStreamChunk();
    int queuedStreamChunks() const;

    SimOptions m_options;
    SimulatedModule m_module;
    int m_master = -1;
    int m_slave = -1; // held open, never read: the line survives the console's close and reopen
    QString m_slavePath;
    bool m_linkMade = false;

    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_dueTimer;
    QTimer m_incompleteTimer;
    QTimer m_streamTimer;
    QElapsedTimer m_clock;
    std::multimap<qint64, Scheduled> m_scheduled; // by due time; equal times keep their order
    qint64 m_lastAnswerAt = -kMinAnswerGapMs;
    QVector<Outgoing> m_queue;

    char m_nextStreamByte = kFirstStreamByte;
    double m_streamCredit = 0;
    qint64 m_lastStreamTick = 0;
};

PtyServer::~PtyServer()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_linkMade) {
        // Only our own link goes: the path may have been taken over meanwhile.
        const QByteArray link = QFile::encodeName(m_options.linkPath);
        char target[PATH_MAX] = {};
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length > 0 && QFile::decodeName(QByteArray(target, int(length))) == m_slavePath)
            ::unlink(link.constData());
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool PtyServer::open(QString &error)
{
    char name[PATH_MAX] = {};
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        error = QStringLiteral("cannot open a pseudo-terminal: %1").arg(errnoText());
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QFile::decodeName(name);
    return true;
}

bool PtyServer::makeLink(QString &error)
{
    if (m_options.linkPath.isEmpty())
        return true;
    const QByteArray link = QFile::encodeName(m_options.linkPath);
    struct stat status = {};
    if (::lstat(link.constData(), &status) == 0) {
        // A stale link from an earlier run is replaced; anything else is left alone.
        if (!S_ISLNK(status.st_mode)) {
            error = QStringLiteral("--link: %1 exists and is not a symbolic link")
                        .arg(m_options.linkPath);
            return false;
        }
        ::unlink(link.constData());
    }
    if (::symlink(QFile::encodeName(m_slavePath).constData(), link.constData()) != 0) {
        error = QStringLiteral("--link: cannot make %1: %2").arg(m_options.linkPath, errnoText());
        return false;
    }
    m_linkMade = true;
    return true;
}

void PtyServer::start()
{
    m_clock.start();
    m_readNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated,
                     [this] { readFromConsole(); });
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { onWritable(); });

    m_dueTimer.setSingleShot(true);
    QObject::connect(&m_dueTimer, &QTimer::timeout, [this] { deliverDue(); });
    m_incompleteTimer.setSingleShot(true);
    m_incompleteTimer.setInterval(kIncompleteFrameTimeoutMs);
    QObject::connect(&m_incompleteTimer, &QTimer::timeout,
                     [this] { handleOutput(m_module.discardIncomplete()); });

    const ModuleSettings &module = m_options.module;
    logLine(
        QStringLiteral("serving %1: %2 node(s) provisioned, %3 device(s) waiting, answers after "
                       "%4 ms, scan results after %5 ms")
            .arg(m_slavePath)
            .arg(module.provisionedNodes)
            .arg(module.waitingDevices)
            .arg(module.answerDelayMs)
            .arg(module.scanDelayMs));

    const StreamSettings &stream = m_options.stream;
    if (!stream.enabled)
        return;
    if (stream.flatOut) {
        logLine(QStringLiteral("streaming flat out in chunks of %1 bytes").arg(stream.chunkBytes));
        m_writeNotifier->setEnabled(true);
        return;
    }
    logLine(QStringLiteral("streaming %1 bytes/s in chunks of %2 bytes")
                .arg(stream.bytesPerSecond)
                .arg(stream.chunkBytes));
    const qint64 chunkIntervalMs = qint64(stream.chunkBytes) * 1000 / stream.bytesPerSecond;
    m_streamTimer.setInterval(
        int(qBound<qint64>(kMinStreamTickMs, chunkIntervalMs, kMaxStreamTickMs)));
    m_streamTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_streamTimer, &QTimer::timeout, [this] { streamTick(); });
    m_lastStreamTick = m_clock.elapsed();
    m_streamCredit = stream.chunkBytes; // the first chunk goes out at once
    m_streamTimer.start();
    streamTick();
}

void PtyServer::readFromConsole()
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            handleOutput(m_module.receive(QByteArray(buffer, int(count))));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            break;
        // With our own slave descriptor open this should not happen; pause instead of spinning.
        logLine(QStringLiteral("reading the pseudo-terminal failed: %1").arg(errnoText()));
        m_readNotifier->setEnabled(false);
        QTimer::singleShot(kReadRetryMs, [this] { m_readNotifier->setEnabled(true); });
        break;
    }
    if (m_module.hasIncompleteFrame())
        m_incompleteTimer.start();
    else
        m_incompleteTimer.stop();
}

void PtyServer::handleOutput(const ModuleOutput &output)
{
    for (const QString &line : output.log)
        logLine(QStringLiteral("<- ") + line);
    for (const Answer &answer : output.answers)
        schedule(answer.delayMs, Scheduled{answer.bytes, answer.meaning, -1});
    if (output.scan)
        schedule(output.scan->delayMs, Scheduled{{}, {}, output.scan->scanId});
}

void PtyServer::schedule(int delayMs, const Scheduled &item)
{
    m_scheduled.emplace(m_clock.elapsed() + delayMs, item);
    rearmDueTimer();
}

void PtyServer::rearmDueTimer()
{
    if (m_scheduled.empty()) {
        m_dueTimer.stop();
        return;
    }
    // Answers keep a gap between them so that the console reads each as a chunk of its own.
    const qint64 due = qMax(m_scheduled.begin()->first, m_lastAnswerAt + kMinAnswerGapMs);
    m_dueTimer.start(int(qMax<qint64>(0, due - m_clock.elapsed())));
}

void PtyServer::deliverDue()
{
    while (!m_scheduled.empty()) {
        const qint64 now = m_clock.elapsed();
        const auto first = m_scheduled.begin();
        if (first->first > now)
            break;
        const Scheduled item = first->second;
        if (item.scanId < 0 && now < m_lastAnswerAt + kMinAnswerGapMs)
            break;
        m_scheduled.erase(first);
        if (item.scanId >= 0) {
            handleOutput(m_module.finishScan(item.scanId));
            continue;
        }
        m_lastAnswerAt = now;
        enqueue(Outgoing{item.bytes, item.meaning, false});
    }
    rearmDueTimer();
}

void PtyServer::enqueue(const Outgoing &item)
{
    m_queue.append(item);
    writePending();
}

void PtyServer::writePending()
{
    while (!m_queue.isEmpty()) {
        Outgoing &next = m_queue.first();
        // Each answer goes out in one write, so that it reaches the console as one chunk.
        const ssize_t count = ::write(m_master, next.bytes.constData(), size_t(next.bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN) {
            logLine(QStringLiteral("writing the pseudo-terminal failed: %1").arg(errnoText()));
            m_queue.removeFirst();
            continue;
        }
        if (count < 0 || count < next.bytes.size()) {
            if (count > 0)
                next.bytes.remove(0, int(count));
            m_writeNotifier->setEnabled(true);
            return;
        }
        if (!next.isStreamChunk)
            logLine(QStringLiteral("-> %1 | %2").arg(protocol::hex_text(next.bytes), next.meaning));
        m_queue.removeFirst();
    }
    m_writeNotifier->setEnabled(m_options.stream.enabled && m_options.stream.flatOut);
}

void PtyServer::onWritable()
{
    writePending();
    if (!m_options.stream.flatOut)
        return;
    for (int i = 0; i < kFlatOutChunksPerTurn && m_queue.isEmpty(); ++i)
        enqueue(Outgoing{nextStreamChunk(), {}, true});
}

void PtyServer::streamTick()
{
    const StreamSettings &stream = m_options.stream;
    const qint64 now = m_clock.elapsed();
    m_streamCredit += double(stream.bytesPerSecond) * double(now - m_lastStreamTick) / 1000.0;
    m_lastStreamTick = now;
    // No catching up in a burst after the device was full for a while.
    const double creditLimit =
        qMax(double(stream.chunkBytes) * 2,
             double(stream.bytesPerSecond) * m_streamTimer.interval() / 1000.0 * 2);
    m_streamCredit = qMin(m_streamCredit, creditLimit);
    while (m_streamCredit >= stream.chunkBytes && queuedStreamChunks() < kMaxQueuedStreamChunks) {
        m_streamCredit -= stream.chunkBytes;
        enqueue(Outgoing{nextStreamChunk(), {}, true});
    }
}

QByteArray PtyServer::nextStreamChunk()
{
    QByteArray chunk(m_options.stream.chunkBytes, Qt::Uninitialized);
    for (char &byte : chunk) {
        byte = m_nextStreamByte;
        m_nextStreamByte =
            m_nextStreamByte == kLastStreamByte ? kFirstStreamByte : char(m_nextStreamByte + 1);
    }
    return chunk;
}

int PtyServer::queuedStreamChunks() const
{
    return int(std::count_if(m_queue.cbegin(), m_queue.cend(),
                             [](const Outgoing &item) { return item.isStreamChunk; }));
}

bool installStopSignals()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mesh-module-sim"));

    const ParsedOptions parsed = parseOptions(QCoreApplication::arguments());
    if (parsed.helpRequested) {
        std::fprintf(stdout, "%s", parsed.helpText.toLocal8Bit().constData());
        return 0;
    }
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "mesh-module-sim: %s\nTry --help.\n",
                     parsed.error.toLocal8Bit().constData());
        return kExitFailure;
    }
    if (!installStopSignals()) {
        std::fprintf(stderr, "mesh-module-sim: cannot install signal handlers: %s\n",
                     std::strerror(errno));
        return kExitFailure;
    }

    PtyServer server(parsed.options);
    QString error;
    if (!server.open(error) || !server.makeLink(error)) {
        std::fprintf(stderr, "mesh-module-sim: %s\n", error.toLocal8Bit().constData());
        return kExitFailure;
    }
    // The first line of standard output is the device path; scripts wait for it.
    std::fprintf(stdout, "%s\n", QFile::encodeName(server.slavePath()).constData());
    std::fflush(stdout);

    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    server.start();
    const int result = QCoreApplication::exec();
    logLine(QStringLiteral("stopped"));
    return result;
}
