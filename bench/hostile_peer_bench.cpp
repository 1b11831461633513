// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Memory against telnet servers that break the rules: each hostile peer of tests/support/
// hostile_peer.h (a subnegotiation without end; the COM-port option toggled by a peer that reads
// nothing; subnegotiations ended by another command, with the module's frame flat out between
// them) served on 127.0.0.1 for SECONDS, first to mesh-cli monitor, started again each time it
// ends, then to the window (mesh-console on the offscreen platform, which connects again on its
// back-off's schedule). Prints the peak resident memory (VmHWM) of each process; for the window
// also its resident memory at idle (connected, before the peer turns hostile 3 s into the
// connection) and the peak above it, beside the same for a peer that sends only the module's
// frame flat out: that is the window's receive view filling to its bound. The window's resident
// memory every 10 s shows whether it has come to rest.
//
//   build/bench/hostile_peer_bench [--seconds S] [--only cli|window]

#include "hostile_peer.h"
#include "process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kSampleEveryMs = 10;
// Each connection of the window's peer is polite this long before it turns hostile: the window
// is idle on an open connection meanwhile.
constexpr int kWindowPoliteMs = 3000;
constexpr int kCliPoliteMs = 200;

using bench::memory_of;

// Runs the event loop for ms, calling sample every kSampleEveryMs.
void run_for(int ms, const std::function<void()> &sample)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSampleEveryMs);
        sample();
        QElapsedTimer nap;
        nap.start();
        while (nap.elapsed() < kSampleEveryMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kSampleEveryMs);
    }
}

struct PeerCase
{
    HostileTelnet kind;
    const char *name;
};

const PeerCase kPeers[] = {
    {HostileTelnet::EndlessSubnegotiation, "subnegotiation without end"},
    {HostileTelnet::OptionToggler, "COM-port option toggled, nothing read"},
    {HostileTelnet::SubnegotiationEndedByCommand, "subnegotiations ended by WILL SGA, frames"},
};

void cli_case(const PeerCase &peer_case, int seconds)
{
    HostilePeer peer(peer_case.kind, kCliPoliteMs);
    int runs = 0;
    int exit_3 = 0;
    double peak = 0;
    QString message;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        cli.start(QStringLiteral(MESH_CLI_PATH),
                  {QStringLiteral("--port"), peer.address(), QStringLiteral("monitor")});
        if (!cli.waitForStarted(kStartTimeoutMs)) {
            std::printf("mesh-cli did not start\n");
            return;
        }
        ++runs;
        const qint64 pid = cli.processId();
        const int left = int(seconds * 1000 - clock.elapsed());
        QElapsedTimer run;
        run.start();
        while (cli.state() != QProcess::NotRunning && run.elapsed() < left) {
            peak = qMax(peak, memory_of(pid).peak_mb);
            QCoreApplication::processEvents(QEventLoop::AllEvents, kSampleEveryMs);
            cli.waitForFinished(1);
        }
        if (cli.state() != QProcess::NotRunning) {
            peak = qMax(peak, memory_of(pid).peak_mb);
            cli.terminate();
            cli.waitForFinished(kStartTimeoutMs);
        } else if (cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 3) {
            ++exit_3;
            message = QString::fromUtf8(cli.readAllStandardError()).trimmed();
        }
    }
    std::printf("%-44s mesh-cli  %4d runs, %4d ended with exit 3, peak %6.1f MB\n", peer_case.name,
                runs, exit_3, peak);
    if (!message.isEmpty())
        std::printf("%-44s           %s\n", "", qPrintable(message));
}

void window_case(HostileTelnet kind, const char *name, int seconds)
{
    HostilePeer peer(kind, kWindowPoliteMs);
    QTemporaryDir config;
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    window.setProcessEnvironment(environment);
    window.setStandardOutputFile(QProcess::nullDevice());
    window.setStandardErrorFile(QProcess::nullDevice());
    window.start(QStringLiteral(MESH_CONSOLE_PATH), {peer.address()});
    if (!window.waitForStarted(kStartTimeoutMs)) {
        std::printf("mesh-console did not start\n");
        return;
    }
    const qint64 pid = window.processId();
    QElapsedTimer clock;
    clock.start();
    while (peer.accepted_at_ms.isEmpty() && clock.elapsed() < kStartTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kSampleEveryMs);
    if (peer.accepted_at_ms.isEmpty()) {
        std::printf("%-44s window: never connected\n", name);
        return;
    }
    // Idle: connected, the greeting and one frame read, nothing since.
    run_for(kWindowPoliteMs - 500, [] {});
    const double idle = memory_of(pid).resident_mb;
    double peak = 0;
    // The resident memory every 10 s of the trouble, to see whether it has come to rest.
    QString course;
    QElapsedTimer hostile;
    hostile.start();
    qint64 next_report_ms = 10000;
    run_for(500 + seconds * 1000, [&] {
        peak = qMax(peak, memory_of(pid).peak_mb);
        if (hostile.elapsed() >= next_report_ms + 500) {
            course += QStringLiteral(" %1").arg(memory_of(pid).resident_mb, 0, 'f', 1);
            next_report_ms += 10000;
        }
    });
    const double resident = memory_of(pid).resident_mb;
    window.terminate();
    window.waitForFinished(kStartTimeoutMs);
    std::printf("%-44s window    %4lld connections, idle %6.1f MB, peak %6.1f MB (%+6.1f MB), "
                "at the end %6.1f MB\n",
                name, qlonglong(peer.accepted_at_ms.size()), idle, peak, peak - idle, resident);
    std::printf("%-44s           every 10 s: %s MB\n", "", qPrintable(course));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    QString only;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--seconds"))
            seconds = arguments.at(i + 1).toInt();
        else if (arguments.at(i) == QLatin1String("--only"))
            only = arguments.at(i + 1);
    }
    std::printf("each peer for %d s\n", seconds);
    std::fflush(stdout);
    if (only.isEmpty() || only == QLatin1String("cli")) {
        for (const PeerCase &peer_case : kPeers) {
            cli_case(peer_case, seconds);
            std::fflush(stdout);
        }
    }
    if (only.isEmpty() || only == QLatin1String("window")) {
        window_case(HostileTelnet::PlainFlood, "the module's frame flat out (the view's bound)",
                    seconds);
        std::fflush(stdout);
        for (const PeerCase &peer_case : kPeers) {
            window_case(peer_case.kind, peer_case.name, seconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
