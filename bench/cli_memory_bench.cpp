// mesh-cli's memory in long runs: the resident memory of the mesh-cli process, sampled every
// 100 ms, with its peak (VmHWM), printed over the run, for
//   - a script of a million steps, repeat 1000000 { wait 0ms }, without and with --junit;
//   - an hour of wait while the simulated module streams at the line's top rate (11 520 bytes a
//     second at 115 200 baud), without and with --junit.
//
//   build/bench/cli_memory_bench [--steps N] [--wait-seconds S] [--rate BYTES_PER_S] [--only CASE]
//
// --wait-seconds scales the hour down for a quick run (default 3600); --only steps or wait runs
// one of the two.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kSampleEveryMs = 100;
// Lines printed over a run, evenly spaced in time.
constexpr int kReportLines = 10;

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

// VmRSS and VmHWM of a process, in MB; zero when it is gone.
struct Memory
{
    double resident = 0;
    double peak = 0;
};

Memory memory_of(qint64 pid)
{
    Memory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const double mb = fields.at(1).toDouble() / 1024.0;
        if (fields.at(0) == "VmRSS:")
            memory.resident = mb;
        else if (fields.at(0) == "VmHWM:")
            memory.peak = mb;
    }
    return memory;
}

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
    cli.start(QStringLiteral(MESH_CLI_PATH), arguments);
    if (!cli.waitForStarted(kStartTimeoutMs)) {
        std::printf("mesh-cli did not start\n");
        return;
    }
    const qint64 pid = cli.processId();
    Memory last;
    double next_line_ms = 0;
    while (!cli.waitForFinished(kSampleEveryMs)) {
        const Memory now = memory_of(pid);
        if (now.peak > 0)
            last = now;
        const double elapsed = double(clock.elapsed());
        if (elapsed >= next_line_ms) {
            std::printf("%10.1f %12.1f %12.1f\n", elapsed / 1000.0, last.resident, last.peak);
            std::fflush(stdout);
            next_line_ms = elapsed + std::max(1000.0, expected_ms / kReportLines);
        }
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    std::printf("end: exit %d after %.1f s; last sample RSS %.1f MB, peak %.1f MB", cli.exitCode(),
                seconds, last.resident, last.peak);
    if (with_junit)
        std::printf("; JUnit file %.1f MB", double(QFileInfo(junit).size()) / 1e6);
    std::printf("\n");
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
    return 0;
}
