// The live plots' cost: samples added at 20 a second, as a measurement run brings them, to a shown
// MeasurePlots (offscreen), after a history of earlier samples. Prints the process's CPU time per
// added sample and as a share of one core, with the redraws coalesced by the widget's timer and,
// for comparison, with a redraw after every sample.
//   plot_bench [SECONDS_PER_ROW]   (default 5)

#include "plot/measure_plots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kSamplesPerSecond = 20;
constexpr quint16 kNodes[] = {0x0003, 0x0010, 0x0021, 0x00A2};

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

measure::Sample sample_at(int index, QRandomGenerator &random)
{
    measure::Sample sample;
    sample.node = kNodes[index % 4];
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

Row run_row(int history, int seconds, bool coalesced)
{
    QRandomGenerator random(1);
    plot::MeasurePlots plots;
    plots.resize(1200, 900);
    plots.show();
    QVector<measure::Sample> earlier;
    for (int index = 0; index < history; ++index)
        earlier.append(sample_at(index, random));
    plots.set_samples(earlier);
    QCoreApplication::processEvents();

    const int count = seconds * kSamplesPerSecond;
    int added = 0;
    QEventLoop loop;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1000 / kSamplesPerSecond);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        plots.add_sample(sample_at(history + added, random));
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("live plots, %d samples/s for %d s per row, 4 nodes, 80 %% answered, 1200x900 "
                "offscreen\n",
                kSamplesPerSecond, seconds);
    std::printf("%-10s %-22s %18s %16s\n", "history", "redraw", "CPU ms / sample",
                "CPU % of a core");
    for (int history : {0, 10000, 72000}) {
        for (bool coalesced : {true, false}) {
            const Row row = run_row(history, seconds, coalesced);
            std::printf("%-10d %-22s %18.2f %16.1f\n", history,
                        coalesced ? "coalesced (200 ms)" : "after every sample",
                        row.cpu_ms_per_sample, row.core_percent);
            std::fflush(stdout);
        }
    }
    return 0;
}
