#include "cli/measure_cli.h"

#include "base/console_limits.h"
#include "base/stop_signals.h"
#include "cli/junit_file.h"
#include "cli/reports.h"
#include "cli/step_runner.h"
#include "commands/command_plan.h"
#include "measure/measure_run.h"
#include "protocol/answers.h"
#include "protocol/exchange.h"
#include "serial/port_control.h"
#include "serial/port_device.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

QString node_text(quint16 node)
{
    return QStringLiteral("%1").arg(node, 4, 16, QLatin1Char('0')).toUpper();
}

QJsonValue ms_value(const std::optional<double> &ms)
{
    // Microseconds are more than a serial line's timing can tell.
    return ms ? QJsonValue(std::round(*ms * 1000) / 1000) : QJsonValue(QJsonValue::Null);
}

QString ms_text(const std::optional<double> &ms)
{
    return ms ? QString::number(*ms, 'f', 1) : QStringLiteral("-");
}

QJsonObject summary_object(const measure::NodeSummary &summary)
{
    QJsonObject object;
    object.insert(QStringLiteral("requests"), summary.requests);
    object.insert(QStringLiteral("answers"), summary.answers);
    object.insert(QStringLiteral("delivery"), std::round(summary.delivery * 1e6) / 1e6);
    object.insert(QStringLiteral("p50_ms"), ms_value(summary.p50_ms));
    object.insert(QStringLiteral("p90_ms"), ms_value(summary.p90_ms));
    object.insert(QStringLiteral("p99_ms"), ms_value(summary.p99_ms));
    object.insert(QStringLiteral("max_ms"), ms_value(summary.max_ms));
    return object;
}

QString figures(const measure::NodeSummary &summary)
{
    return QStringLiteral("%1 requests, %2 answers, delivery %3 %, p50 %4 ms, p90 %5 ms, max %6 ms")
        .arg(summary.requests)
        .arg(summary.answers)
        .arg(summary.delivery * 100, 0, 'f', 1)
        .arg(ms_text(summary.p50_ms), ms_text(summary.p90_ms), ms_text(summary.max_ms));
}

// Reads the port, cuts frames and hands each to whoever waits, with the time of the read that
// completed it: a subscription list is only known complete after the quiet behind it, but its
// bytes were all there at its last read.
class LineReader
{
public:
    LineReader(PortDevice *serial_port, bool verbose, const CliOutput &output)
        : m_port(serial_port)
        , m_verbose(verbose)
        , m_output(output)
    {
        m_clock.start();
        m_piece_end.setSingleShot(true);
        m_piece_end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_piece_end, &QTimer::timeout,
                         [this] { hand_out(m_parser.end_piece()); });
        QObject::connect(m_port, &PortDevice::ready_read, [this] { read(); });
        QObject::connect(m_port, &PortDevice::error_occurred,
                         [this](QSerialPort::SerialPortError error) {
                             if (error == QSerialPort::NoError || !m_problem.isEmpty() ||
                                 !is_device_gone_error(error))
                                 return;
                             m_problem = m_port->gone_message(m_port->error_string());
                             if (on_port_lost)
                                 on_port_lost();
                         });
    }

    // The time of each read, in ms of the caller's clock.
    std::function<double()> clock;
    std::function<void(const protocol::Frame &, double)> on_frame;
    std::function<void()> on_port_lost;
    // --capture: every frame written and received, as it happens.
    protocol::CaptureFile *capture = nullptr;

    bool write(const QByteArray &bytes)
    {
        if (m_verbose) {
            for (const protocol::ParsedItem &item :
                 protocol::parse_frames(protocol::Direction::ToModule, bytes))
                m_output.err(QStringLiteral("-> %1\n").arg(
                    printable(item_line(received_item(item, protocol::KeyVisibility::Hidden)))));
        }
        if (m_port->write(bytes) == bytes.size()) {
            if (capture) {
                capture->write(protocol::Direction::ToModule,
                               protocol::parse_frames(protocol::Direction::ToModule, bytes),
                               protocol::capture_time_now_us());
            }
            return true;
        }
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("writing to %1 failed: %2")
                            .arg(m_port->port_path(), m_port->error_string());
        if (on_port_lost)
            on_port_lost();
        return false;
    }

    QString problem() const { return m_problem; }

private:
    void read()
    {
        const QByteArray bytes = m_port->read_all();
        if (bytes.isEmpty())
            return;
        m_last_read_at = clock ? clock() : double(m_clock.elapsed());
        const qint64 now_ms = m_clock.elapsed();
        hand_out(m_parser.feed(bytes, now_ms));
        if (const std::optional<qint64> ends_at = m_parser.piece_ends_at())
            m_piece_end.start(int(qMax<qint64>(0, *ends_at - now_ms)));
    }

    void hand_out(const QVector<protocol::ParsedItem> &items)
    {
        if (capture && !items.isEmpty())
            capture->write(protocol::Direction::FromModule, items, protocol::capture_time_now_us());
        for (const protocol::ParsedItem &item : items) {
            if (m_verbose)
                m_output.err(QStringLiteral("<- %1\n").arg(
                    printable(item_line(received_item(item, protocol::KeyVisibility::Hidden)))));
            if (item.is_frame && on_frame)
                on_frame(item.frame, m_last_read_at);
        }
    }

    PortDevice *m_port;
    bool m_verbose;
    const CliOutput &m_output;
    protocol::FrameParser m_parser{protocol::Direction::FromModule};
    QElapsedTimer m_clock;
    QTimer m_piece_end;
    double m_last_read_at = 0;
    QString m_problem;
};

// The nodes that answer the gateway's node list within the window, in address order.
QVector<quint16> collect_nodes(LineReader &reader, int window_ms)
{
    const QByteArray frame =
        plan_command(Command::NodeList, CommandInputs{}, ResponseFlags{}).frame;
    const protocol::Frame command =
        protocol::parse_frames(protocol::Direction::ToModule, frame).first().frame;
    QVector<quint16> nodes;
    QEventLoop loop;
    reader.on_frame = [&](const protocol::Frame &answer, double) {
        if (answer.family == protocol::FrameFamily::NodeMessage &&
            protocol::answers(command, answer) && !nodes.contains(answer.address))
            nodes.append(answer.address);
    };
    reader.on_port_lost = [&loop] { loop.quit(); };
    QTimer::singleShot(window_ms, &loop, &QEventLoop::quit);
    if (reader.write(frame))
        loop.exec();
    reader.on_frame = nullptr;
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// The run's progress on standard error while that is a terminal: one line, "measure: 120/400
// requests, 3 lost", rewritten in place a few times a second. Anything else written meanwhile
// goes above it, and the line is gone when the run ends, leaving the report alone on the screen.
class ProgressLine
{
public:
    explicit ProgressLine(const CliOutput &output)
        : m_output(output)
    {
        m_redraw.setInterval(console::kMeasureProgressIntervalMs);
        QObject::connect(&m_redraw, &QTimer::timeout, [this] { draw(); });
    }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Output that writes around the line.
    CliOutput around()
    {
        CliOutput output = m_output;
        output.out = [this](const QString &text) { write_around(m_output.out, text); };
        output.err = [this](const QString &text) { write_around(m_output.err, text); };
        return output;
    }

    void start(int requests)
    {
        if (!m_output.err_is_terminal)
            return;
        m_requests = requests;
        m_redraw.start();
        draw();
    }
    void count(bool lost)
    {
        ++m_done;
        m_lost += lost ? 1 : 0;
    }
    void stop()
    {
        m_redraw.stop();
        erase();
    }

private:
    void draw()
    {
        m_output.err(QStringLiteral("\r\x1b[Kmeasure: %1/%2 requests, %3 lost")
                         .arg(m_done)
                         .arg(m_requests)
                         .arg(m_lost));
        m_shown = true;
    }
    void erase()
    {
        if (m_shown)
            m_output.err(QStringLiteral("\r\x1b[K"));
        m_shown = false;
    }
    void write_around(const std::function<void(const QString &)> &write, const QString &text)
    {
        const bool shown = m_shown;
        erase();
        write(text);
        if (shown)
            draw();
    }

    const CliOutput &m_output;
    QTimer m_redraw;
    int m_requests = 0;
    int m_done = 0;
    int m_lost = 0;
    bool m_shown = false;
};

struct Outputs
{
    std::optional<QFile> csv;
    std::optional<QTemporaryFile> plot_lines;
    std::optional<JUnitFile> junit;
    QString problem;
};

bool write_all(QFile &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size();
}

int run_plot(const QString &program, const QString &lines_path, const QString &output_path,
             const QString &title, const CliOutput &output)
{
    QProcess plot;
    plot.setStandardInputFile(lines_path);
    plot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    plot.start(program,
               {QStringLiteral("--output"), output_path, QStringLiteral("--title"), title});
    if (!plot.waitForStarted() || !plot.waitForFinished(console::kPlotDrawMaxMs) ||
        plot.exitStatus() != QProcess::NormalExit || plot.exitCode() != 0) {
        output.err(
            QStringLiteral("mesh-cli: mesh-plot could not draw %1 (%2)\n")
                .arg(printable(output_path), plot.error() == QProcess::UnknownError
                                                 ? QStringLiteral("exit %1").arg(plot.exitCode())
                                                 : plot.errorString()));
        return kExitReport;
    }
    return kExitPassed;
}

struct ProvisionedDevice
{
    quint16 device = 0;
    quint16 address = 0;
    double ms = 0;
};

int run_provisioning(LineReader &reader, const Invocation &invocation, const CliOutput &output,
                     const int &stop_signal, QEventLoop *&running_loop)
{
    const QByteArray frame =
        plan_command(Command::StartScan, CommandInputs{}, ResponseFlags{}).frame;
    const protocol::Frame command =
        protocol::parse_frames(protocol::Direction::ToModule, frame).first().frame;
    QVector<ProvisionedDevice> devices;
    QVector<double> times;
    QString failure;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QEventLoop loop;
        std::optional<protocol::ScanResult> result;
        double started = double(clock.nsecsElapsed()) / 1e6;
        double answered_at = 0;
        reader.clock = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
        reader.on_frame = [&](const protocol::Frame &answer, double at) {
            if (result || answer.family != protocol::FrameFamily::Gateway ||
                !protocol::answers(command, answer))
                return;
            result = protocol::decode_scan_result(answer.parameters);
            answered_at = at;
            loop.quit();
        };
        reader.on_port_lost = [&loop] { loop.quit(); };
        QTimer::singleShot(invocation.timeout_ms.value_or(console::kScanWindowMs), &loop,
                           &QEventLoop::quit);
        if (stop_signal != 0 || !reader.write(frame))
            break;
        running_loop = &loop;
        loop.exec();
        running_loop = nullptr;
        if (stop_signal != 0 || !reader.problem().isEmpty())
            break;
        if (!result) {
            failure = QStringLiteral("no scan result within %1 ms")
                          .arg(invocation.timeout_ms.value_or(console::kScanWindowMs));
            break;
        }
        if (!result->found)
            break;
        const ProvisionedDevice device{result->device, result->address, answered_at - started};
        devices.append(device);
        times.append(device.ms);
        if (invocation.json) {
            QJsonObject object;
            object.insert(QStringLiteral("device"), node_text(device.device));
            object.insert(QStringLiteral("address"), node_text(device.address));
            object.insert(QStringLiteral("ms"), ms_value(device.ms));
            output.out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
                       QLatin1Char('\n'));
        } else {
            output.out(
                QStringLiteral("device %1 -> %2  %3 ms\n")
                    .arg(node_text(device.device), node_text(device.address), ms_text(device.ms)));
        }
    }
    reader.on_frame = nullptr;
    if (invocation.json) {
        QJsonObject summary;
        summary.insert(QStringLiteral("devices"), devices.size());
        summary.insert(QStringLiteral("p50_ms"), ms_value(measure::percentile(times, 50)));
        summary.insert(QStringLiteral("max_ms"), ms_value(measure::percentile(times, 100)));
        output.out(
            QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("provisioning"), summary}})
                                  .toJson(QJsonDocument::Compact)) +
            QLatin1Char('\n'));
    } else {
        output.out(QStringLiteral("%1 device(s) provisioned, p50 %2 ms, max %3 ms\n")
                       .arg(devices.size())
                       .arg(ms_text(measure::percentile(times, 50)),
                            ms_text(measure::percentile(times, 100))));
    }
    if (!reader.problem().isEmpty()) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(reader.problem())));
        return kExitPort;
    }
    if (stop_signal != 0)
        return exit_code_for_signal(stop_signal);
    if (!failure.isEmpty()) {
        output.err(QStringLiteral("mesh-cli: measure --provisioning: %1\n").arg(failure));
        return kExitFailed;
    }
    return kExitPassed;
}

} // namespace

QByteArray measure_sample_json(const measure::Sample &sample)
{
    QJsonObject object;
    object.insert(QStringLiteral("node"), node_text(sample.node));
    object.insert(QStringLiteral("sent_ms"), sample.sent_ms);
    object.insert(QStringLiteral("latency_ms"), ms_value(sample.latency_ms));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray measure_summary_json(const QMap<quint16, measure::NodeSummary> &nodes,
                                const measure::NodeSummary &overall)
{
    QJsonObject per_node;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        per_node.insert(node_text(it.key()), summary_object(it.value()));
    QJsonObject root;
    root.insert(QStringLiteral("summary"), per_node);
    root.insert(QStringLiteral("overall"), summary_object(overall));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QString measure_table(const QMap<quint16, measure::NodeSummary> &nodes,
                      const measure::NodeSummary &overall)
{
    const auto line = [](const QString &name, const measure::NodeSummary &summary) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
            .arg(name, -5)
            .arg(summary.requests, 9)
            .arg(summary.answers, 8)
            .arg(QStringLiteral("%1 %").arg(summary.delivery * 100, 0, 'f', 1), 9)
            .arg(ms_text(summary.p50_ms), 7)
            .arg(ms_text(summary.p90_ms), 7)
            .arg(ms_text(summary.p99_ms), 7)
            .arg(ms_text(summary.max_ms), 7);
    };
    QString table = QStringLiteral("node   requests  answers  delivery  p50 ms  p90 ms  p99 ms  "
                                   "max ms\n");
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        table += line(node_text(it.key()), it.value());
    table += line(QStringLiteral("all"), overall);
    return table;
}

QStringList missed_thresholds(const measure::NodeSummary &summary, const MeasureOptions &options)
{
    QStringList missed;
    if (options.min_delivery_percent && summary.delivery * 100 < *options.min_delivery_percent)
        missed.append(QStringLiteral("delivery %1 % below %2 %")
                          .arg(summary.delivery * 100, 0, 'f', 1)
                          .arg(*options.min_delivery_percent));
    if (options.max_p90_ms && (!summary.p90_ms || *summary.p90_ms > *options.max_p90_ms))
        missed.append(QStringLiteral("p90 %1 ms above %2 ms")
                          .arg(ms_text(summary.p90_ms))
                          .arg(*options.max_p90_ms));
    return missed;
}

QStringList mesh_plot_places()
{
    const QDir own(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("mesh-plot");
    // Beside: the package installs both in one bin. The build tree has src/cli and src/plot.
    return {QDir::cleanPath(own.filePath(name)),
            QDir::cleanPath(own.filePath(QStringLiteral("../plot/") + name)),
            QDir(QStringLiteral(MESH_CONSOLE_INSTALL_BINDIR)).filePath(name)};
}

QString find_mesh_plot()
{
    for (const QString &place : mesh_plot_places()) {
        const QFileInfo program(place);
        if (program.isFile() && program.isExecutable())
            return place;
    }
    return QStandardPaths::findExecutable(QStringLiteral("mesh-plot"));
}

int run_measure(const Invocation &invocation, const CliOutput &terminal_output)
{
    ProgressLine progress(terminal_output);
    const CliOutput output = progress.around();
    const MeasureOptions &options = invocation.measure;
    // Everything that can be checked before the first frame is: a run of minutes is not thrown
    // away at its end for want of a program or a writable file.
    QString plot_program;
    Outputs files;
    if (!options.plot_path.isEmpty()) {
        plot_program = find_mesh_plot();
        if (plot_program.isEmpty()) {
            output.err(QStringLiteral("mesh-cli: --plot needs mesh-plot, which is neither at %1 "
                                      "nor on PATH\n")
                           .arg(mesh_plot_places().join(QLatin1String(", "))));
            return kExitUsage;
        }
        files.plot_lines.emplace();
        if (!files.plot_lines->open()) {
            output.err(QStringLiteral("mesh-cli: cannot make a temporary file for mesh-plot: %1\n")
                           .arg(files.plot_lines->errorString()));
            return kExitReport;
        }
    }
    if (!options.csv_path.isEmpty()) {
        files.csv.emplace(options.csv_path);
        if (!files.csv->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !write_all(*files.csv, "node,sent_ms,latency_ms\n")) {
            output.err(QStringLiteral("mesh-cli: cannot write %1: %2\n")
                           .arg(printable(options.csv_path), files.csv->errorString()));
            return kExitReport;
        }
    }
    if (!invocation.junit_path.isEmpty()) {
        files.junit.emplace(invocation.junit_path);
        if (!files.junit->open()) {
            output.err(QStringLiteral("mesh-cli: cannot write the JUnit report %1: %2\n")
                           .arg(printable(invocation.junit_path), files.junit->error()));
            return kExitReport;
        }
    }

    ModuleLink link;
    std::optional<StopSignals> stop_signals;
    int stop_signal = 0;
    const std::optional<int> link_problem =
        open_module_link(link, invocation, output, [&stop_signals]() -> std::optional<int> {
            stop_signals.emplace();
            return std::nullopt;
        });
    if (link_problem) {
        if (files.junit)
            files.junit->discard();
        return *link_problem;
    }
    PortDevice &port = link.port;
    protocol::CaptureFile &capture = link.capture;
    LineReader reader(&port, invocation.verbose, output);
    reader.capture = link.capture_file();
    QEventLoop *running_loop = nullptr;
    std::function<void()> stop_run;
    QObject::connect(&*stop_signals, &StopSignals::received, [&](int signal_number) {
        if (stop_signal == 0)
            stop_signal = signal_number;
        if (stop_run)
            stop_run();
        if (running_loop)
            running_loop->quit();
    });
    if (options.provisioning) {
        reader.on_port_lost = nullptr;
        const int code = run_provisioning(reader, invocation, output, stop_signal, running_loop);
        if (port.is_open())
            drain_and_close(&port, console::kDrainBeforeCloseMs);
        return capture_failed(capture, invocation, output) ? with_report_problem(code) : code;
    }

    QVector<quint16> nodes = options.nodes;
    if (options.all_nodes) {
        // The node list's own window, as the window and mesh-cli nodes collect it: --timeout is
        // each request's, usually far shorter than the spread of the nodes' answers.
        nodes = collect_nodes(reader, console::kNodeListWindowMs);
        if (!reader.problem().isEmpty()) {
            output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(reader.problem())));
            return kExitPort;
        }
        if (stop_signal != 0)
            return exit_code_for_signal(stop_signal);
        if (nodes.isEmpty()) {
            output.err(QStringLiteral("mesh-cli: measure --all: no node answered the node list\n"));
            return kExitFailed;
        }
    }

    measure::RunSettings settings;
    settings.nodes = nodes;
    settings.count = options.count;
    settings.interval_ms = options.interval_ms;
    settings.frame_gap_ms = invocation.frame_gap_ms.value_or(console::kFrameGapMs);
    settings.timeout_ms = invocation.timeout_ms.value_or(console::kReadAnswerMs);
    settings.read =
        options.subscriptions ? measure::ReadKind::Subscriptions : measure::ReadKind::Lightness;
    measure::MeasureRun run(settings, [&reader](const QByteArray &bytes) { reader.write(bytes); });
    reader.clock = [&run] { return run.now_ms(); };
    reader.on_frame = [&run](const protocol::Frame &frame, double at) { run.on_frame(frame, at); };
    reader.on_port_lost = [&run] { run.stop(); };
    stop_run = [&run] { run.stop(); };

    // Only what the summary needs: the count of requests and the latencies of the answers.
    QMap<quint16, int> requests;
    QMap<quint16, QVector<double>> latencies;
    QObject::connect(&run, &measure::MeasureRun::sample_ready, [&](const measure::Sample &sample) {
        progress.count(!sample.latency_ms);
        ++requests[sample.node];
        if (sample.latency_ms)
            latencies[sample.node].append(*sample.latency_ms);
        const QByteArray line = measure_sample_json(sample) + '\n';
        if (invocation.json)
            output.out(QString::fromUtf8(line));
        if (files.plot_lines && !write_all(*files.plot_lines, line) && files.problem.isEmpty())
            files.problem =
                QStringLiteral("the lines for mesh-plot: %1").arg(files.plot_lines->errorString());
        if (files.csv) {
            const QByteArray row =
                QStringLiteral("%1,%2,%3\n")
                    .arg(node_text(sample.node))
                    .arg(sample.sent_ms)
                    .arg(sample.latency_ms ? QString::number(*sample.latency_ms, 'f', 3)
                                           : QString())
                    .toUtf8();
            if (!write_all(*files.csv, row) && files.problem.isEmpty())
                files.problem =
                    QStringLiteral("%1: %2").arg(options.csv_path, files.csv->errorString());
        }
    });
    QEventLoop loop;
    running_loop = &loop;
    QObject::connect(&run, &measure::MeasureRun::finished, &loop, &QEventLoop::quit);
    const QDateTime started = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    // The event loop first: a run with nothing to send finishes inside start().
    QTimer::singleShot(0, &run, [&run] { run.start(); });
    progress.start(int(nodes.size()) * options.count);
    loop.exec();
    progress.stop();
    running_loop = nullptr;
    stop_run = nullptr;
    reader.on_frame = nullptr;
    reader.on_port_lost = nullptr;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (port.is_open())
        drain_and_close(&port, console::kDrainBeforeCloseMs);

    QMap<quint16, measure::NodeSummary> summaries;
    QVector<double> all_latencies;
    int all_requests = 0;
    for (const quint16 node : qAsConst(nodes)) {
        summaries.insert(node,
                         measure::summarize_latencies(requests.value(node), latencies.value(node)));
        all_requests += requests.value(node);
        all_latencies += latencies.value(node);
    }
    const measure::NodeSummary overall = measure::summarize_latencies(all_requests, all_latencies);
    const QByteArray summary_line = measure_summary_json(summaries, overall) + '\n';
    if (invocation.json)
        output.out(QString::fromUtf8(summary_line));
    else
        output.out(measure_table(summaries, overall));

    // One verdict per node, for TAP and JUnit.
    const bool thresholds = options.max_p90_ms || options.min_delivery_percent;
    bool any_missed = false;
    QVector<StepResult> verdicts;
    for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
        const QStringList missed = missed_thresholds(it.value(), options);
        StepResult verdict;
        verdict.number = int(verdicts.size()) + 1;
        // The node names the verdict and its figures are its value: a CI server keeps one case
        // per node from run to run.
        verdict.text = QStringLiteral("node %1").arg(node_text(it.key()));
        verdict.value = figures(it.value());
        verdict.status = missed.isEmpty() ? StepStatus::Passed : StepStatus::Failed;
        verdict.message = missed.join(QLatin1String("; "));
        verdict.elapsed_ms = seconds * 1000;
        any_missed = any_missed || !missed.isEmpty();
        verdicts.append(verdict);
        if (files.junit)
            files.junit->add(verdict, QStringLiteral("measure"), verdict.text);
        if (!missed.isEmpty())
            output.err(QStringLiteral("mesh-cli: node %1: %2 (%3)\n")
                           .arg(node_text(it.key()), verdict.message, figures(it.value())));
    }
    if (thresholds && !invocation.json) {
        output.out(tap_header());
        for (const StepResult &verdict : qAsConst(verdicts))
            output.out(tap_step(verdict));
        output.out(tap_footer(int(verdicts.size()), false, QString()));
    }

    int code = any_missed || overall.answers == 0 ? kExitFailed : kExitPassed;
    if (overall.answers == 0 && overall.requests > 0)
        output.err(QStringLiteral("mesh-cli: measure: no request was answered\n"));
    bool reports_written = files.problem.isEmpty();
    if (!files.problem.isEmpty())
        output.err(QStringLiteral("mesh-cli: cannot write %1\n").arg(printable(files.problem)));
    // The plot is drawn all the same: the capture is no input of it.
    const bool capture_lost = capture_failed(capture, invocation, output);
    if (files.csv && !files.csv->flush()) {
        output.err(QStringLiteral("mesh-cli: cannot write %1\n").arg(printable(options.csv_path)));
        reports_written = false;
    }
    if (files.junit) {
        JUnitRun junit;
        junit.suite_name = QStringLiteral("measure");
        junit.class_name = QStringLiteral("measure");
        junit.started = started;
        junit.seconds = seconds;
        if (!files.junit->finish(junit)) {
            output.err(QStringLiteral("mesh-cli: cannot write the JUnit report %1: %2\n")
                           .arg(printable(invocation.junit_path), files.junit->error()));
            reports_written = false;
        }
    }
    if (files.plot_lines && reports_written) {
        if (!write_all(*files.plot_lines, summary_line) || !files.plot_lines->flush()) {
            reports_written = false;
        } else {
            const QString title = QStringLiteral("%1 reads, %2 per node every %3 ms")
                                      .arg(options.subscriptions ? QStringLiteral("Subscription")
                                                                 : QStringLiteral("Lightness"))
                                      .arg(options.count)
                                      .arg(options.interval_ms);
            reports_written = run_plot(plot_program, files.plot_lines->fileName(),
                                       options.plot_path, title, output) == kExitPassed;
        }
    }
    if (!reader.problem().isEmpty()) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(reader.problem())));
        return kExitPort;
    }
    if (stop_signal != 0)
        return exit_code_for_signal(stop_signal);
    if (!reports_written || capture_lost)
        code = kExitReport;
    return code;
}
