// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The plots' cost, in two parts.
//   - Live: samples added at 20 a second, as a measurement run brings them, to a shown
//     MeasurePlots (offscreen), after a history of earlier samples. Prints the process's CPU time
//     per added sample and as a share of one core, with the redraws coalesced by the widget's timer
//     and, for comparison, with a redraw after every sample.
//   - Files: mesh-plot drawing runs of many nodes and samples from a JSON-lines file into a PNG and
//     an SVG. Prints the wall time, the peak resident memory (VmHWM) and the file's size; a run
//     still going after LIMIT seconds is stopped and shown as such.
//
//   plot_bench [SECONDS_PER_ROW]   both parts (default 5 s a live row, 120 s limit per file)
//   plot_bench --live [SECONDS_PER_ROW]
//   plot_bench --files [LIMIT]

#include "plot/measure_plots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kSamplesPerSecond = 20;
constexpr quint16 kNodes[] = {0x0003, 0x0010, 0x0021, 0x00A2};
constexpr int kStartTimeoutMs = 10000;
constexpr int kPollMs = 20;

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Request index of a run over node_count nodes: the nodes take turns, 80 % of requests answered.
measure::Sample sample_at(int index, int node_count, QRandomGenerator &random)
{
    measure::Sample sample;
    sample.node = node_count <= 4 ? kNodes[index % node_count] : quint16(index % node_count);
    sample.sent_ms = qint64(index) * 1000 / kSamplesPerSecond;
    if (random.generateDouble() < 0.8)
        sample.latency_ms = 10.0 + random.bounded(2000) / 10.0;
    return sample;
}

struct Row
{
    double cpu_ms_per_sample = 0;
    double core_percent = 0;
};

Row run_row(int history, int node_count, int seconds, bool coalesced)
{
    QRandomGenerator random(1);
    plot::MeasurePlots plots;
    plots.resize(1200, 900);
    plots.show();
    QVector<measure::Sample> earlier;
    for (int index = 0; index < history; ++index)
        earlier.append(sample_at(index, node_count, random));
    plots.set_samples(earlier);
    QCoreApplication::processEvents();

    const int count = seconds * kSamplesPerSecond;
    int added = 0;
    QEventLoop loop;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1000 / kSamplesPerSecond);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        plots.add_sample(sample_at(history + added, node_count, random));
        if (!coalesced)
            plots.redraw_now();
        if (++added == count) {
            feed.stop();
            // The last coalesced redraw belongs to the run.
            QTimer::singleShot(plot::MeasurePlots::kRedrawIntervalMs + 50, &loop,
                               &QEventLoop::quit);
        }
    });
    const double cpu_start = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    feed.start();
    loop.exec();
    const double cpu = cpu_seconds() - cpu_start;
    return {cpu * 1000.0 / count, 100.0 * cpu / (wall.nsecsElapsed() / 1e9)};
}

void live_rows(int seconds)
{
    std::printf("live plots, %d samples/s for %d s per row, 80 %% answered, 1200x900 offscreen\n",
                kSamplesPerSecond, seconds);
    std::printf("%-10s %-7s %-22s %18s %16s\n", "history", "nodes", "redraw", "CPU ms / sample",
                "CPU % of a core");
    const struct
    {
        int history;
        int nodes;
    } rows[] = {{0, 4}, {10000, 4}, {72000, 4}, {72000, 1000}};
    for (const auto &row : rows) {
        for (bool coalesced : {true, false}) {
            const Row figures = run_row(row.history, row.nodes, seconds, coalesced);
            std::printf("%-10d %-7d %-22s %18.2f %16.1f\n", row.history, row.nodes,
                        coalesced ? "coalesced (200 ms)" : "after every sample",
                        figures.cpu_ms_per_sample, figures.core_percent);
            std::fflush(stdout);
        }
    }
}

// A run's JSON lines as mesh-cli measure --json writes them: the nodes take turns; each node
// answers its own share of requests (50 to 100 %), 5 to 400 ms after the request.
bool write_run(const QString &path, int node_count, int sample_count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(3);
    QVector<double> answer_share(node_count);
    for (double &share : answer_share)
        share = 0.5 + random.generateDouble() / 2;
    QByteArray block;
    for (int index = 0; index < sample_count; ++index) {
        const int node = index % node_count;
        block += "{\"node\":\"" + QByteArray::number(node, 16).rightJustified(4, '0').toUpper() +
                 "\",\"sent_ms\":" + QByteArray::number(qint64(index) * 20) + ",\"latency_ms\":";
        block += random.generateDouble() < answer_share.at(node)
                     ? QByteArray::number(5 + random.bounded(3950) / 10.0)
                     : QByteArray("null");
        block += "}\n";
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.flush();
}

struct FileRow
{
    bool finished = false;
    int exit_code = -1;
    double seconds = 0;
    double peak_mb = 0;
    double file_mb = 0;
};

double peak_mb_of(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

FileRow draw_file(const QString &input, const QString &output, int limit_s)
{
    FileRow row;
    QFile::remove(output);
    QProcess plot;
    plot.setStandardOutputFile(QProcess::nullDevice());
    plot.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    plot.start(QStringLiteral(MESH_PLOT_PATH), {QStringLiteral("--output"), output, input});
    if (!plot.waitForStarted(kStartTimeoutMs))
        return row;
    const qint64 pid = plot.processId();
    while (!plot.waitForFinished(kPollMs)) {
        row.peak_mb = std::max(row.peak_mb, peak_mb_of(pid));
        if (clock.elapsed() > limit_s * 1000LL) {
            plot.kill();
            plot.waitForFinished(kStartTimeoutMs);
            row.seconds = clock.elapsed() / 1000.0;
            return row;
        }
    }
    row.seconds = clock.elapsed() / 1000.0;
    row.finished = plot.exitStatus() == QProcess::NormalExit;
    row.exit_code = plot.exitCode();
    row.file_mb = QFileInfo(output).size() / 1e6;
    return row;
}

void file_rows(int limit_s)
{
    std::printf("mesh-plot on a run's JSON lines (nodes take turns, 50-100 %% answered per node), "
                "stopped after %d s\n",
                limit_s);
    std::printf("%-7s %-9s %-6s %12s %12s %12s\n", "nodes", "samples", "file", "wall (s)",
                "peak (MB)", "file (MB)");
    QTemporaryDir dir;
    const struct
    {
        int nodes;
        int samples;
    } rows[] = {{4, 1000000}, {64, 100000}, {2000, 100000}, {8000, 100000}, {65536, 1000000}};
    for (const auto &row : rows) {
        const QString input = dir.filePath(QStringLiteral("run.jsonl"));
        if (!write_run(input, row.nodes, row.samples)) {
            std::printf("cannot write %s\n", qPrintable(input));
            return;
        }
        for (const char *suffix : {"png", "svg"}) {
            const QString output = dir.filePath(QStringLiteral("run.") + QLatin1String(suffix));
            const FileRow drawn = draw_file(input, output, limit_s);
            std::printf("%-7d %-9d %-6s ", row.nodes, row.samples, suffix);
            if (!drawn.finished)
                std::printf("%12s %12.0f %12s\n", qPrintable(QStringLiteral("> %1").arg(limit_s)),
                            drawn.peak_mb, "stopped");
            else if (drawn.exit_code != 0)
                std::printf("%12.1f %12.0f %12s\n", drawn.seconds, drawn.peak_mb,
                            qPrintable(QStringLiteral("exit %1").arg(drawn.exit_code)));
            else
                std::printf("%12.1f %12.0f %12.1f\n", drawn.seconds, drawn.peak_mb, drawn.file_mb);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    QString part;
    if (arguments.value(0).startsWith(QLatin1String("--")))
        part = arguments.takeFirst();
    const int number = arguments.value(0).toInt();
    if (part.isEmpty() || part == QLatin1String("--live"))
        live_rows(number > 0 ? number : 5);
    if (part.isEmpty() || part == QLatin1String("--files"))
        file_rows(number > 0 && !part.isEmpty() ? number : 120);
    return 0;
}
