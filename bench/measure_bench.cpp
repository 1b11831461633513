// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The measurement engine in process, against a module that answers at once:
//   - scheduling precision: the time between two requests to one node against the interval
//     (20 requests a second by default), error p50, p99 and max;
//   - memory over a long run (100 000 requests by default): the resident memory while the run
//     goes, keeping what mesh-cli measure keeps (a count per node and the latency of each
//     answer), beside what a vector of every Sample would cost.
//
//   build/bench/measure_bench [--interval MS] [--precision-count N] [--requests N] [--nodes N]

#include "measure/measure_run.h"
#include "protocol/frame_parser.h"
#include "protocol/frames.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Resident memory of this process in kB, from /proc.
long resident_kb(const char *field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double percentile(QVector<double> values, double percent)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int rank = int(std::ceil(percent / 100.0 * values.size()));
    return values.at(std::clamp(rank, 1, int(values.size())) - 1);
}

// The node's Light Lightness Status, as the module answers the read.
protocol::Frame status_of(quint16 node)
{
    return protocol::parse_frames(
               protocol::Direction::FromModule,
               protocol::node_message(node, protocol::mesh_opcode::kLightLightnessStatus,
                                      protocol::address_bytes(0x8000)))
        .first()
        .frame;
}

void scheduling_precision(int interval_ms, int count)
{
    measure::RunSettings settings;
    settings.nodes = {0x0003};
    settings.count = count;
    settings.interval_ms = interval_ms;
    settings.timeout_ms = 1000;
    QVector<double> sent_at;
    measure::MeasureRun *run_pointer = nullptr;
    const protocol::Frame answer = status_of(0x0003);
    measure::MeasureRun run(settings, [&](const QByteArray &) {
        sent_at.append(run_pointer->now_ms());
        // Answered 1 ms later, so that the next request is never held.
        QTimer::singleShot(1, Qt::PreciseTimer,
                           [&] { run_pointer->on_frame(answer, run_pointer->now_ms()); });
    });
    run_pointer = &run;
    QEventLoop loop;
    QObject::connect(&run, &measure::MeasureRun::finished, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();

    QVector<double> errors;
    for (int i = 1; i < sent_at.size(); ++i)
        errors.append(std::abs(sent_at.at(i) - sent_at.at(i - 1) - interval_ms));
    std::printf("scheduling: %d requests every %d ms (%.1f/s): interval error p50 %.3f ms, "
                "p99 %.3f ms, max %.3f ms; run %.2f s for a nominal %.2f s\n",
                int(sent_at.size()), interval_ms, 1000.0 / interval_ms, percentile(errors, 50),
                percentile(errors, 99), percentile(errors, 100),
                (sent_at.last() - sent_at.first()) / 1000.0, (count - 1) * interval_ms / 1000.0);
}

void memory(int requests, int nodes)
{
    measure::RunSettings settings;
    for (int i = 0; i < nodes; ++i)
        settings.nodes.append(quint16(0x0002 + i));
    settings.count = requests / nodes;
    settings.interval_ms = 1;
    // Short, so that the losses do not hold the run up: what is measured is the memory. No frame
    // gap between the nodes' requests, which nobody reads here.
    settings.timeout_ms = 3;
    settings.frame_gap_ms = 0;
    QMap<quint16, protocol::Frame> answers;
    for (const quint16 node : settings.nodes)
        answers.insert(node, status_of(node));
    measure::MeasureRun *run_pointer = nullptr;
    // Every third request is lost, the others answered at once.
    int sent = 0;
    measure::MeasureRun run(settings, [&](const QByteArray &bytes) {
        const quint16 node = quint16((quint8(bytes.at(2)) << 8) | quint8(bytes.at(3)));
        if (++sent % 3 != 0)
            QTimer::singleShot(0, [&, node] {
                run_pointer->on_frame(answers.value(node), run_pointer->now_ms());
            });
    });
    run_pointer = &run;

    QMap<quint16, int> counts;
    QMap<quint16, QVector<double>> latencies;
    int samples = 0;
    const long start_kb = resident_kb();
    std::printf("memory: %d requests to %d nodes, 1 ms apart, one in three lost (timeout 3 ms)\n",
                settings.count * nodes, nodes);
    std::printf("  %8s  %10s\n", "samples", "VmRSS kB");
    std::printf("  %8d  %10ld\n", 0, start_kb);
    const int report_every = qMax(1, settings.count * nodes / 10);
    QObject::connect(&run, &measure::MeasureRun::sample_ready, [&](const measure::Sample &sample) {
        ++counts[sample.node];
        if (sample.latency_ms)
            latencies[sample.node].append(*sample.latency_ms);
        if (++samples % report_every == 0)
            std::printf("  %8d  %10ld\n", samples, resident_kb());
    });
    QEventLoop loop;
    QObject::connect(&run, &measure::MeasureRun::finished, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();
    int answered = 0;
    for (const QVector<double> &node : qAsConst(latencies))
        answered += node.size();
    std::printf("  end: VmRSS %ld kB, peak VmHWM %ld kB; kept: %d latencies of 8 bytes (%.0f kB "
                "with the vectors' spare room); a vector of every Sample (%d bytes each) would "
                "hold %.0f kB\n",
                resident_kb(), resident_kb("VmHWM:"), answered, answered * 8 / 1024.0 * 1.5,
                int(sizeof(measure::Sample)), samples * double(sizeof(measure::Sample)) / 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes
    int interval_ms = 50;
    int precision_count = 200;
    int requests = 100000;
    int nodes = 20;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        const int value = arguments.at(i + 1).toInt();
        if (name == QLatin1String("--interval"))
            interval_ms = qMax(1, value);
        else if (name == QLatin1String("--precision-count"))
            precision_count = qMax(2, value);
        else if (name == QLatin1String("--requests"))
            requests = qMax(1, value);
        else if (name == QLatin1String("--nodes"))
            nodes = qMax(1, value);
    }
    scheduling_precision(interval_ms, precision_count);
    memory(requests, nodes);
    return 0;
}
