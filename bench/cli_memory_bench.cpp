// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli's memory in long runs: the resident memory of the mesh-cli process, sampled every
// 100 ms, with its peak (VmHWM), printed over the run, for
//   - a script of a million steps, repeat 1000000 { wait 0ms }, without and with --junit;
//   - an hour of wait while the simulated module streams at the line's top rate (11 520 bytes a
//     second at 115 200 baud), without and with --junit.
//
//   - a flood during one command: rf-power on a pseudo-terminal, then on a tcp:// port, that the
//     bench plays: it answers nothing and writes MB megabytes of bytes that start no frame as fast
//     as mesh-cli takes them; mesh-cli fails after its --timeout with one line on standard error.
//
//   build/bench/cli_memory_bench [--steps N] [--wait-seconds S] [--rate BYTES_PER_S]
//                                [--flood-mb MB] [--flood-timeout S] [--cli PATH] [--only CASE]
//
// --wait-seconds scales the hour down for a quick run (default 3600); --only steps, wait or flood
// runs one of the three; --cli runs another mesh-cli (an older build, to compare).

#include "process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kSampleEveryMs = 100;
// Lines printed over a run, evenly spaced in time.
constexpr int kReportLines = 10;

// The mesh-cli that runs: MESH_CLI_PATH, or --cli.
QString cli_path = QStringLiteral(MESH_CLI_PATH);

class Simulator
{
public:
    bool start(const QStringList &arguments)
    {
        if (!m_dir.isValid())
            return false;
        // To a file: a log pipe nobody reads would fill and stop the module.
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("sim.log")));
        m_process.start(QStringLiteral(MESH_MODULE_SIM_PATH),
                        QStringList{QStringLiteral("--answer-delay"), QStringLiteral("0")} +
                            arguments);
        if (!m_process.waitForStarted(kStartTimeoutMs))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kStartTimeoutMs))
                return false;
        }
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !m_device.isEmpty();
    }
    ~Simulator()
    {
        m_process.terminate();
        m_process.waitForFinished(kStartTimeoutMs);
    }
    QString device() const { return m_device; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_device;
};

using bench::Memory;
using bench::memory_of;

// Runs mesh-cli on the script and prints its memory over the run; expected_ms spaces the lines.
void measure(const QString &name, const QString &port, const QString &script_text, bool with_junit,
             double expected_ms)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("long.mesh"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(script_text.toUtf8());
    file.close();
    const QString junit = dir.filePath(QStringLiteral("long.xml"));
    QStringList arguments{QStringLiteral("run"), QStringLiteral("--port"), port};
    if (with_junit)
        arguments << QStringLiteral("--junit") << junit;
    arguments << script;

    std::printf("\n%s%s\n", qPrintable(name), with_junit ? " --junit" : "");
    std::printf("%10s %12s %12s\n", "time (s)", "RSS (MB)", "peak (MB)");
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    cli.start(cli_path, arguments);
    if (!cli.waitForStarted(kStartTimeoutMs)) {
        std::printf("mesh-cli did not start\n");
        return;
    }
    const qint64 pid = cli.processId();
    Memory last;
    double next_line_ms = 0;
    while (!cli.waitForFinished(kSampleEveryMs)) {
        const Memory now = memory_of(pid);
        if (now.peak_mb > 0)
            last = now;
        const double elapsed = double(clock.elapsed());
        if (elapsed >= next_line_ms) {
            std::printf("%10.1f %12.1f %12.1f\n", elapsed / 1000.0, last.resident_mb, last.peak_mb);
            std::fflush(stdout);
            next_line_ms = elapsed + std::max(1000.0, expected_ms / kReportLines);
        }
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    std::printf("end: exit %d after %.1f s; last sample RSS %.1f MB, peak %.1f MB", cli.exitCode(),
                seconds, last.resident_mb, last.peak_mb);
    if (with_junit)
        std::printf("; JUnit file %.1f MB", double(QFileInfo(junit).size()) / 1e6);
    std::printf("\n");
    std::fflush(stdout);
}

// The far end of mesh-cli's port that the bench floods: a pseudo-terminal pair in raw mode
// (mesh-cli opens the slave), or a TCP listener on 127.0.0.1 (tcp://, as ser2net's raw port),
// whose reads hand mesh-cli far more at a time than a pseudo-terminal's.
class FloodLine
{
public:
    explicit FloodLine(bool network)
    {
        if (network) {
            m_listener = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            if (m_listener < 0 ||
                bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
                listen(m_listener, 1) != 0 ||
                getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
                return;
            m_path = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port));
            return;
        }
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&m_peer, &m_slave, name, &raw, nullptr) != 0)
            return;
        m_path = QString::fromLocal8Bit(name);
        fcntl(m_peer, F_SETFL, fcntl(m_peer, F_GETFL) | O_NONBLOCK);
    }
    ~FloodLine()
    {
        for (const int fd : {m_peer, m_slave, m_listener}) {
            if (fd >= 0)
                close(fd);
        }
    }
    FloodLine(const FloodLine &) = delete;
    FloodLine &operator=(const FloodLine &) = delete;
    // The network's connection, once mesh-cli has made it.
    bool accept_connection(int timeout_ms)
    {
        if (m_listener < 0)
            return m_peer >= 0;
        pollfd readable{m_listener, POLLIN, 0};
        if (poll(&readable, 1, timeout_ms) <= 0)
            return false;
        m_peer = accept(m_listener, nullptr, nullptr);
        if (m_peer >= 0)
            fcntl(m_peer, F_SETFL, fcntl(m_peer, F_GETFL) | O_NONBLOCK);
        return m_peer >= 0;
    }
    int peer() const { return m_peer; }
    QString path() const { return m_path; }

private:
    int m_peer = -1;
    int m_slave = -1;
    int m_listener = -1;
    QString m_path;
};

// Reads what mesh-cli wrote to the line within timeout_ms; how many bytes came.
int drain(int fd, int timeout_ms)
{
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, timeout_ms) <= 0)
        return 0;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    return got > 0 ? int(got) : 0;
}

// rf-power during a flood of flood_mb megabytes; prints the memory while it is written and after.
void measure_flood(qint64 flood_mb, int timeout_s, bool network)
{
    FloodLine line(network);
    QTemporaryDir dir;
    if (line.path().isEmpty() || !dir.isValid()) {
        std::printf("no line to flood\n");
        return;
    }
    const QString error_file = dir.filePath(QStringLiteral("stderr.txt"));
    std::printf("\nrf-power --timeout %ds on %s, %lld MB of bytes that start no frame written to "
                "it\n",
                timeout_s, network ? "tcp://" : "a pseudo-terminal", flood_mb);
    std::printf("%10s %12s %12s %12s\n", "time (s)", "written (MB)", "RSS (MB)", "peak (MB)");
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(error_file);
    QElapsedTimer clock;
    clock.start();
    cli.start(cli_path, {QStringLiteral("--port"), line.path(), QStringLiteral("--timeout"),
                         QStringLiteral("%1s").arg(timeout_s), QStringLiteral("rf-power")});
    if (!cli.waitForStarted(kStartTimeoutMs)) {
        std::printf("mesh-cli did not start\n");
        return;
    }
    const qint64 pid = cli.processId();
    if (!line.accept_connection(kStartTimeoutMs)) {
        std::printf("mesh-cli did not connect\n");
        return;
    }
    // The flood starts once the read has been sent.
    int sent = 0;
    while (sent < 3 && clock.elapsed() < kStartTimeoutMs)
        sent += drain(line.peer(), 100);
    const QByteArray chunk(64 * 1024, '\x11');
    const qint64 flood_bytes = flood_mb * 1024 * 1024;
    qint64 written = 0;
    Memory last;
    double flood_seconds = 0;
    qint64 next_sample_ms = 0;
    qint64 next_line_ms = 0;
    while (cli.state() != QProcess::NotRunning) {
        if (written < flood_bytes) {
            pollfd writable{line.peer(), POLLOUT, 0};
            if (poll(&writable, 1, 10) > 0) {
                const qint64 size = qMin<qint64>(chunk.size(), flood_bytes - written);
                const ssize_t done = write(line.peer(), chunk.constData(), size_t(size));
                if (done > 0)
                    written += done;
                else if (done < 0 && errno != EAGAIN && errno != EINTR)
                    break;
            }
            if (written >= flood_bytes)
                flood_seconds = double(clock.elapsed()) / 1000.0;
        } else {
            cli.waitForFinished(kSampleEveryMs);
        }
        const qint64 now = clock.elapsed();
        if (now < next_sample_ms)
            continue;
        next_sample_ms = now + kSampleEveryMs;
        const Memory memory = memory_of(pid);
        if (memory.peak_mb > 0)
            last = memory;
        if (now >= next_line_ms) {
            std::printf("%10.1f %12.1f %12.1f %12.1f\n", double(now) / 1000.0,
                        double(written) / 1048576.0, last.resident_mb, last.peak_mb);
            std::fflush(stdout);
            // Each second while the flood is written, every five after it.
            next_line_ms = now + (written < flood_bytes ? 1000 : 5000);
        }
    }
    cli.waitForFinished(kStartTimeoutMs);
    // The peak of the last moments (the error line is made just before the exit) escapes the
    // samples: the kernel's figure for the children ended so far, mesh-cli the largest of them.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    last.peak_mb = std::max(last.peak_mb, double(children.ru_maxrss) / 1024.0);
    QFile errors(error_file);
    const qint64 error_size = errors.size();
    QByteArray start;
    if (errors.open(QIODevice::ReadOnly))
        start = errors.read(200);
    std::printf("end: exit %d after %.1f s; %.1f MB written in %.1f s; peak %.1f MB; standard "
                "error %lld bytes, starting: %s\n",
                cli.exitCode(), double(clock.elapsed()) / 1000.0, double(written) / 1048576.0,
                flood_seconds, last.peak_mb, error_size, start.simplified().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int steps = 1000000;
    int wait_seconds = 3600;
    QString rate = QStringLiteral("11520");
    QString only;
    qint64 flood_mb = 100;
    int flood_timeout_s = 10;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (name == QLatin1String("--steps"))
            steps = value.toInt();
        else if (name == QLatin1String("--wait-seconds"))
            wait_seconds = value.toInt();
        else if (name == QLatin1String("--rate"))
            rate = value;
        else if (name == QLatin1String("--only"))
            only = value;
        else if (name == QLatin1String("--flood-mb"))
            flood_mb = value.toLongLong();
        else if (name == QLatin1String("--flood-timeout"))
            flood_timeout_s = value.toInt();
        else if (name == QLatin1String("--cli"))
            cli_path = value;
    }

    if (only.isEmpty() || only == QLatin1String("steps")) {
        Simulator quiet;
        if (!quiet.start({})) {
            std::fprintf(stderr, "cli_memory_bench: the simulated module did not start\n");
            return 1;
        }
        const QString script = QStringLiteral("repeat %1 {\n    wait 0ms\n}\n").arg(steps);
        const QString name = QStringLiteral("repeat %1 { wait 0ms }").arg(steps);
        // Some 0.03 ms a step.
        measure(name, quiet.device(), script, false, steps * 0.03);
        measure(name, quiet.device(), script, true, steps * 0.05);
    }
    if (only.isEmpty() || only == QLatin1String("wait")) {
        Simulator streaming;
        if (!streaming.start({QStringLiteral("--stream"), rate})) {
            std::fprintf(stderr, "cli_memory_bench: the simulated module did not start\n");
            return 1;
        }
        const QString script = QStringLiteral("wait %1s\n").arg(wait_seconds);
        const QString name =
            QStringLiteral("wait %1s, the module streaming %2 B/s").arg(wait_seconds).arg(rate);
        measure(name, streaming.device(), script, false, wait_seconds * 1000.0);
        measure(name, streaming.device(), script, true, wait_seconds * 1000.0);
    }
    if (only.isEmpty() || only == QLatin1String("flood")) {
        measure_flood(flood_mb, flood_timeout_s, false);
        measure_flood(flood_mb, flood_timeout_s, true);
    }
    return 0;
}
