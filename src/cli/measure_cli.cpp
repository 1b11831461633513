// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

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

namespace cli {

namespace {

// Sends reads to mesh nodes, times the answers and turns the samples into a table or JSON, CSV,
// JUnit, TAP and a plot, or times provisioning scans instead. Measurement takes the stages in
// order, and LineReader hands it frames through callbacks that the stages install. Samples go out
// as they come and are also kept as counts and latencies, from which the summaries and verdicts
// are made at the end. Text for the terminal passes through ProgressLine, which moves its live
// line out of the way. Files, port and stop signals are set up before the first frame is sent.
QString node_text(quint16 node)
{
    return QStringLiteral("%1").arg(node, 4, 16, QLatin1Char('0')).toUpper();
}

// Rounds to three decimals: 12.34567 is scaled to 12345.67, rounded to 12346 and becomes 12.346. A
// missing latency gives JSON null, so a reader can tell it from a latency of 0.
QJsonValue ms_value(const std::optional<double> &ms)
{
    // Microseconds are more than a serial line's timing can tell.
    return ms ? QJsonValue(std::round(*ms * 1000) / 1000) : QJsonValue(QJsonValue::Null);
}

// One decimal, so 12.34 shows as 12.3; a dash stands where there is no latency.
QString ms_text(const std::optional<double> &ms)
{
    return ms ? QString::number(*ms, 'f', 1) : QStringLiteral("-");
}

QJsonObject summary_object(const measure::NodeSummary &summary)
{
    QJsonObject object;
    object.insert(QStringLiteral("requests"), summary.requests);
    object.insert(QStringLiteral("answers"), summary.answers);
    // delivery is a fraction: 2/3 is stored as 0.666667, while the texts for people multiply it by
    // 100.
    object.insert(QStringLiteral("delivery"), std::round(summary.delivery * 1e6) / 1e6);
    object.insert(QStringLiteral("p50_ms"), ms_value(summary.p50_ms));
    object.insert(QStringLiteral("p90_ms"), ms_value(summary.p90_ms));
    object.insert(QStringLiteral("p99_ms"), ms_value(summary.p99_ms));
    object.insert(QStringLiteral("max_ms"), ms_value(summary.max_ms));
    return object;
}

// Serves as a verdict's value and as the bracketed part of a missed-threshold message. p99 is left
// to the table and the JSON.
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
    LineReader(serial::PortDevice *serial_port, bool verbose, const CliOutput &output)
        : m_port(serial_port)
        , m_verbose(verbose)
        , m_output(output)
    {
        m_clock.start();
        // The parser cannot see silence by itself, so this timer tells it when a piece has ended.
        // Qt's default coarse timer may be off by about 5 percent, hence the precise type.
        m_piece_end.setSingleShot(true);
        m_piece_end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_piece_end, &QTimer::timeout,
                         [this] { hand_out(m_parser.end_piece()); });
        QObject::connect(m_port, &serial::PortDevice::ready_read, [this] { read(); });
        // Errors that do not mean a lost device are passed over here; a failed write reports
        // itself in write(). Once a problem is stored, its message stands and this handler does
        // not call on_port_lost again.
        QObject::connect(m_port, &serial::PortDevice::error_occurred,
                         [this](QSerialPort::SerialPortError error) {
                             if (error == QSerialPort::NoError || !m_problem.isEmpty() ||
                                 !serial::is_device_gone_error(error))
                                 return;
                             m_problem = m_port->gone_message(m_port->error_string());
                             if (on_port_lost)
                                 on_port_lost();
                         });
    }

    // The time of each read, in ms of the caller's clock.
    std::function<double()> clock;
    // May be empty between stages, which hand_out allows for. A callback that refers to a stage's
    // locals has to be replaced or cleared before it could run without them.
    std::function<void(const protocol::Frame &, double)> on_frame;
    std::function<void()> on_port_lost;
    // --capture: every frame written and received, as it happens.
    protocol::CaptureFile *capture = nullptr;

    // True means that the port took the bytes whole, not that a node received them. A failed or
    // partial write stores a problem, unless one is there already, and calls on_port_lost before
    // returning, so that callback runs inside the caller's own call.
    bool write(const QByteArray &bytes)
    {
        if (m_verbose) {
            for (const protocol::ParsedItem &item :
                 protocol::parse_frames(protocol::Direction::ToModule, bytes))
                m_output.err(QStringLiteral("-> %1\n").arg(
                    printable(item_line(received_item(item, protocol::KeyVisibility::Hidden)))));
        }
        if (m_port->write(bytes) == bytes.size()) {
            // Captured after the port took the bytes, so a write that failed is not recorded as
            // sent.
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

    // Empty while the port works; the stages read it after their loops to tell a lost port from a
    // normal end.
    QString problem() const { return m_problem; }

private:
    void read()
    {
        const QByteArray bytes = m_port->read_all();
        if (bytes.isEmpty())
            return;
        // Two clocks are at work. The caller's stamps the frames, so that answers share the time
        // base of the requests, while m_clock times the pieces for the parser.
        m_last_read_at = clock ? clock() : double(m_clock.elapsed());
        const qint64 now_ms = m_clock.elapsed();
        hand_out(m_parser.feed(bytes, now_ms));
        // The parser names a moment on m_clock, but the timer wants a delay: with an end at 1030
        // and now at 1000 it runs for 30 ms. A moment already past gives 0 instead of a negative
        // interval.
        if (const std::optional<qint64> ends_at = m_parser.piece_ends_at())
            m_piece_end.start(int(qMax<qint64>(0, *ends_at - now_ms)));
    }

    // Called from read() and from the piece timer. The timer leaves m_last_read_at alone, so the
    // quiet it waited for does not count as latency.
    void hand_out(const QVector<protocol::ParsedItem> &items)
    {
        if (capture && !items.isEmpty())
            capture->write(protocol::Direction::FromModule, items, protocol::capture_time_now_us());
        for (const protocol::ParsedItem &item : items) {
            if (m_verbose)
                m_output.err(QStringLiteral("<- %1\n").arg(
                    printable(item_line(received_item(item, protocol::KeyVisibility::Hidden)))));
            // Items that are not frames reach the capture and the verbose output but not the
            // waiting stage.
            if (item.is_frame && on_frame)
                on_frame(item.frame, m_last_read_at);
        }
    }

    serial::PortDevice *m_port;
    bool m_verbose;
    const CliOutput &m_output;
    protocol::FrameParser m_parser{protocol::Direction::FromModule};
    QElapsedTimer m_clock;
    QTimer m_piece_end;
    double m_last_read_at = 0;
    QString m_problem;
};

// A command without inputs as measure writes it, and the frame its answers are matched to.
struct PlannedRequest
{
    QByteArray bytes;
    protocol::Frame frame;
};

// The planned bytes are parsed back, so answers are matched to the frame as it goes over the line.
// first() needs at least one item, so the command has to be one that plans a frame without inputs.
PlannedRequest planned_request(commands::Command command)
{
    PlannedRequest request;
    request.bytes =
        commands::plan_command(command, commands::CommandInputs{}, commands::ResponseFlags{}).frame;
    request.frame =
        protocol::parse_frames(protocol::Direction::ToModule, request.bytes).first().frame;
    return request;
}

// The nodes that answer the gateway's node list within the window, in address order.
QVector<quint16> collect_nodes(LineReader &reader, int window_ms)
{
    const PlannedRequest request = planned_request(commands::Command::NodeList);
    QVector<quint16> nodes;
    QEventLoop loop;
    reader.on_frame = [&](const protocol::Frame &answer, double) {
        // Other traffic on the line is filtered out, and a node that answers twice is kept once.
        if (answer.family == protocol::FrameFamily::NodeMessage &&
            protocol::answers(request.frame, answer) && !nodes.contains(answer.address))
            nodes.append(answer.address);
    };
    reader.on_port_lost = [&loop] { loop.quit(); };
    // The timer has the loop as its context, so after a failed write it is dropped with the loop
    // instead of firing into a destroyed object.
    QTimer::singleShot(window_ms, &loop, &QEventLoop::quit);
    if (reader.write(request.bytes))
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
    // The timer's handler and the functions from around() point to this object, so it has to stay
    // where it is.
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Output that writes around the line.
    CliOutput around()
    {
        // Starts from a copy so that the other fields, such as err_is_terminal, carry over; the
        // two writers are then replaced.
        CliOutput output = m_output;
        output.out = [this](const QString &text) { write_around(m_output.out, text); };
        output.err = [this](const QString &text) { write_around(m_output.err, text); };
        return output;
    }

    void start(int requests)
    {
        // Without a terminal the line never appears: the timer stays off and m_shown false, so the
        // functions from around() just pass their text on.
        if (!m_output.err_is_terminal)
            return;
        m_requests = requests;
        m_redraw.start();
        draw();
    }
    // Leaves the drawing to the timer, so a fast run costs a few writes a second and not one per
    // request.
    void count(bool lost)
    {
        ++m_done;
        m_lost += lost ? 1 : 0;
    }
    void stop()
    {
        // Without this a later tick would bring the line back after it was erased.
        m_redraw.stop();
        erase();
    }

private:
    void draw()
    {
        // The carriage return and the erase-to-end-of-line sequence clear the old text, so a
        // shorter one leaves no remains. No newline follows, which keeps the cursor on the line
        // for the next redraw.
        m_output.err(QStringLiteral("\r\x1b[Kmeasure: %1/%2 requests, %3 lost")
                         .arg(m_done)
                         .arg(m_requests)
                         .arg(m_lost));
        m_shown = true;
    }
    void erase()
    {
        // Uses the original err: the wrapped one would come back to erase() with m_shown still
        // true.
        if (m_shown)
            m_output.err(QStringLiteral("\r\x1b[K"));
        m_shown = false;
    }
    void write_around(const std::function<void(const QString &)> &write, const QString &text)
    {
        // erase() resets m_shown, so the state is saved first; otherwise the line would stay away
        // until the next tick.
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

// An empty optional means that the option was not given and there is nothing to write. problem
// keeps the first write failure of the plot lines or the CSV until the run ends.
struct Outputs
{
    std::optional<QFile> csv;
    std::optional<QTemporaryFile> plot_lines;
    std::optional<JUnitFile> junit;
    QString problem;
};

// A short count is a failure. QFile buffers, so a full disk may show up only at a later flush.
bool write_all(QFile &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size();
}

// Runs mesh-plot with the lines on its standard input and waits for it. Its own messages go
// straight to standard error. A failed start, a timeout, a crash and a non-zero exit all give
// kExitReport.
int run_plot(const QString &program, const QString &lines_path, const QString &output_path,
             const QString &title, const CliOutput &output)
{
    QProcess plot;
    // The file is opened anew by its path, so lines still in the writer's buffer would be missing;
    // draw_plot flushes them first.
    plot.setStandardInputFile(lines_path);
    plot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    plot.start(program,
               {QStringLiteral("--output"), output_path, QStringLiteral("--title"), title});
    if (!plot.waitForStarted() || !plot.waitForFinished(console::kPlotDrawMaxMs) ||
        plot.exitStatus() != QProcess::NormalExit || plot.exitCode() != 0) {
        // UnknownError is what QProcess holds when no process error was recorded, so the exit code
        // is then the reason to show.
        output.err(
            QStringLiteral("mesh-cli: mesh-plot could not draw %1 (%2)\n")
                .arg(printable(output_path), plot.error() == QProcess::UnknownError
                                                 ? QStringLiteral("exit %1").arg(plot.exitCode())
                                                 : plot.errorString()));
        return kExitReport;
    }
    return kExitPassed;
}

} // namespace

// Gives one compact object without a newline. take_sample adds that and uses the same line for
// standard output and for mesh-plot. A request without an answer has null as latency_ms.
QByteArray measure_sample_json(const measure::Sample &sample)
{
    QJsonObject object;
    object.insert(QStringLiteral("node"), node_text(sample.node));
    object.insert(QStringLiteral("sent_ms"), sample.sent_ms);
    object.insert(QStringLiteral("latency_ms"), ms_value(sample.latency_ms));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The names are padded uppercase hex, so the sorted keys of a QJsonObject follow the addresses:
// 000A comes before 0010.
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
        // The widths follow the header: a name of 5, a space and a count of 9 end at column 15,
        // where "requests" ends. A delivery of 0.985 becomes "98.5 %" first and is then padded as
        // one piece, which keeps the sign next to its number.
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

// Gives one text per missed threshold, and an empty list when none was set. A figure equal to its
// limit passes.
QStringList missed_thresholds(const measure::NodeSummary &summary, const MeasureOptions &options)
{
    QStringList missed;
    // Compared before rounding: with a minimum of 98, a delivery of 97.96 % is a miss although the
    // text shows 98.0 %.
    if (options.min_delivery_percent && summary.delivery * 100 < *options.min_delivery_percent)
        missed.append(QStringLiteral("delivery %1 % below %2 %")
                          .arg(summary.delivery * 100, 0, 'f', 1)
                          .arg(*options.min_delivery_percent));
    // A node without a p90 misses the limit rather than passing it unmeasured; the text then has a
    // dash for the figure.
    if (options.max_p90_ms && (!summary.p90_ms || *summary.p90_ms > *options.max_p90_ms))
        missed.append(QStringLiteral("p90 %1 ms above %2 ms")
                          .arg(ms_text(summary.p90_ms))
                          .arg(*options.max_p90_ms));
    return missed;
}

// The order is the order of the search, and the message about a missing mesh-plot lists the same
// places. For a program in /x/src/cli the second place is /x/src/plot/mesh-plot, once cleanPath
// has resolved the "..".
QStringList mesh_plot_places()
{
    const QDir own(QCoreApplication::applicationDirPath());
    const QString name = QStringLiteral("mesh-plot");
    // Beside: the package installs both in one bin. The build tree has src/cli and src/plot.
    return {QDir::cleanPath(own.filePath(name)),
            QDir::cleanPath(own.filePath(QStringLiteral("../plot/") + name)),
            QDir(QStringLiteral(MESH_CONSOLE_INSTALL_BINDIR)).filePath(name)};
}

// A copy in one of the known places is taken before one on PATH. The result is empty when neither
// search finds an executable.
QString find_mesh_plot()
{
    for (const QString &place : mesh_plot_places()) {
        const QFileInfo program(place);
        if (program.isFile() && program.isExecutable())
            return place;
    }
    return QStandardPaths::findExecutable(QStringLiteral("mesh-plot"));
}

namespace {

struct ProvisionedDevice
{
    quint16 device = 0;
    quint16 address = 0;
    double ms = 0; // from the scan's start to its result
};

// A scan of measure --provisioning: its result, and when it came.
struct ScanRound
{
    bool stopped = false; // a signal came, the port went or the scan could not be written
    // Empty when no usable answer came in time. A result that is there may still say that nothing
    // was found.
    std::optional<protocol::ScanResult> result;
    double ms = 0;
};

// mesh-cli measure from its options to its exit code, one stage at a time: the report files, the
// capture and the port, the nodes, the requests, the reports. A stage that ends the run gives its
// exit code.
class Measurement
{
public:
    // m_progress is declared before m_output, so it already exists when around() is called for it.
    Measurement(const Invocation &run_invocation, const CliOutput &terminal_output)
        : m_invocation(run_invocation)
        , m_options(run_invocation.measure)
        , m_progress(terminal_output)
        , m_output(m_progress.around())
    {}

    // A stage returns nullopt to let the run go on. Provisioning branches off once the link is
    // open, as it needs no node list and prints a summary of its own.
    int exec()
    {
        // Everything that can be checked before the first frame is: a run of minutes is not
        // thrown away at its end for want of a program or a writable file.
        if (const std::optional<int> code = open_files())
            return *code;
        if (const std::optional<int> code = open_link())
            return *code;
        if (m_options.provisioning)
            return run_provisioning();
        if (const std::optional<int> code = choose_nodes())
            return *code;
        run_requests();
        report();
        return finish();
    }

private:
    std::optional<int> open_files();
    std::optional<int> open_link();
    std::optional<int> choose_nodes();
    void run_requests();
    void take_sample(const measure::Sample &sample);
    void report();
    void report_verdicts(const QMap<quint16, measure::NodeSummary> &summaries);
    int finish();
    bool finish_files();
    bool draw_plot();
    int run_provisioning();
    ScanRound scan_once(const QByteArray &frame, const protocol::Frame &command);
    void show_device(const ProvisionedDevice &device);
    void show_provisioning_summary(const QVector<double> &times);
    int provisioning_exit(const QString &failure);

    // Refers to the caller's object, as m_options does to a part of it, so the invocation has to
    // outlive the Measurement.
    const Invocation &m_invocation;
    const MeasureOptions &m_options;
    ProgressLine m_progress;
    const CliOutput m_output; // around the progress line
    QString m_plot_program;
    Outputs m_files;
    // Declared before m_reader, which points to its port and capture, so that it is destroyed
    // after the reader.
    ModuleLink m_link;
    std::optional<console::StopSignals> m_stop_signals;
    int m_stop_signal = 0;
    std::optional<LineReader> m_reader;
    QEventLoop *m_running_loop = nullptr; // a signal ends it
    // Set by run_requests while its run exists and emptied before that run is destroyed.
    std::function<void()> m_stop_run;
    QElapsedTimer m_clock; // the provisioning's times
    QVector<quint16> m_nodes;
    // Only what the summary needs: the count of requests and the latencies of the answers.
    QMap<quint16, int> m_requests;
    QMap<quint16, QVector<double>> m_latencies;
    QDateTime m_started;
    double m_seconds = 0;
    // Filled by report(), like m_summary_line; finish() and draw_plot() read it, so they have to
    // come later.
    measure::NodeSummary m_overall;
    QByteArray m_summary_line;
    bool m_any_missed = false;
    bool m_capture_lost = false;
};

std::optional<int> Measurement::open_files()
{
    // The program is looked for before a file is opened: when it is missing, the run ends as a
    // usage error with the CSV and the JUnit report untouched.
    if (!m_options.plot_path.isEmpty()) {
        m_plot_program = find_mesh_plot();
        if (m_plot_program.isEmpty()) {
            m_output.err(QStringLiteral("mesh-cli: --plot needs mesh-plot, which is neither at %1 "
                                        "nor on PATH\n")
                             .arg(mesh_plot_places().join(QLatin1String(", "))));
            return kExitUsage;
        }
        m_files.plot_lines.emplace();
        if (!m_files.plot_lines->open()) {
            m_output.err(
                QStringLiteral("mesh-cli: cannot make a temporary file for mesh-plot: %1\n")
                    .arg(m_files.plot_lines->errorString()));
            return kExitReport;
        }
    }
    if (!m_options.csv_path.isEmpty()) {
        // The CSV is truncated and gets its header now. Rows follow as samples come, so a run that
        // is stopped keeps those it had.
        m_files.csv.emplace(m_options.csv_path);
        if (!m_files.csv->open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !write_all(*m_files.csv, "node,sent_ms,latency_ms\n")) {
            m_output.err(QStringLiteral("mesh-cli: cannot write %1: %2\n")
                             .arg(printable(m_options.csv_path), m_files.csv->errorString()));
            return kExitReport;
        }
    }
    if (!m_invocation.junit_path.isEmpty()) {
        m_files.junit.emplace(m_invocation.junit_path);
        if (!m_files.junit->open()) {
            m_output.err(QStringLiteral("mesh-cli: cannot write the JUnit report %1: %2\n")
                             .arg(printable(m_invocation.junit_path), m_files.junit->error()));
            return kExitReport;
        }
    }
    return std::nullopt;
}

std::optional<int> Measurement::open_link()
{
    // The callback sets up the stop signals while the link is being opened and returns no exit
    // code of its own. m_stop_signals is dereferenced below, so the callback has to have run
    // whenever open_module_link returns no code.
    const std::optional<int> code =
        open_module_link(m_link, m_invocation, m_output, [this]() -> std::optional<int> {
            m_stop_signals.emplace();
            return std::nullopt;
        });
    if (code) {
        // Nothing was measured: no report is left behind that a CI server would read as a run.
        if (m_files.junit)
            m_files.junit->discard();
        return code;
    }
    m_reader.emplace(&m_link.port, m_invocation.verbose, m_output);
    m_reader->capture = m_link.capture_file();
    // The first signal decides the exit code; a later one just repeats the stop. The run and the
    // loop exist during certain stages only, hence the checks.
    QObject::connect(&*m_stop_signals, &console::StopSignals::received, [this](int signal_number) {
        if (m_stop_signal == 0)
            m_stop_signal = signal_number;
        if (m_stop_run)
            m_stop_run();
        if (m_running_loop)
            m_running_loop->quit();
    });
    return std::nullopt;
}

std::optional<int> Measurement::choose_nodes()
{
    // Nodes named in the options are used as given, without a frame being sent to find them.
    m_nodes = m_options.nodes;
    if (!m_options.all_nodes)
        return std::nullopt;
    // The node list's own window, as the window and mesh-cli nodes collect it: --timeout is each
    // request's, usually far shorter than the spread of the nodes' answers.
    m_nodes = collect_nodes(*m_reader, console::kNodeListWindowMs);
    // The port and the signal are looked at before the empty list: in either case the silence of
    // the nodes proves nothing, and the exit code should give the real cause.
    if (!m_reader->problem().isEmpty()) {
        m_output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(m_reader->problem())));
        return kExitPort;
    }
    if (m_stop_signal != 0)
        return console::exit_code_for_signal(m_stop_signal);
    if (m_nodes.isEmpty()) {
        m_output.err(QStringLiteral("mesh-cli: measure --all: no node answered the node list\n"));
        return kExitFailed;
    }
    return std::nullopt;
}

void Measurement::run_requests()
{
    measure::RunSettings settings;
    settings.nodes = m_nodes;
    settings.count = m_options.count;
    settings.interval_ms = m_options.interval_ms;
    // An option that was not given falls back to the console's own limit, here and for the
    // timeout.
    settings.frame_gap_ms = m_invocation.frame_gap_ms.value_or(console::kFrameGapMs);
    settings.timeout_ms = m_invocation.timeout_ms.value_or(console::kReadAnswerMs);
    settings.read =
        m_options.subscriptions ? measure::ReadKind::Subscriptions : measure::ReadKind::Lightness;
    // The result of write can be dropped here because a failed write stops the run through
    // on_port_lost.
    measure::MeasureRun run(settings, [this](const QByteArray &bytes) { m_reader->write(bytes); });
    // These callbacks refer to run, which is local, so they are taken back below before it is
    // destroyed.
    m_reader->clock = [&run] { return run.now_ms(); };
    m_reader->on_frame = [&run](const protocol::Frame &frame, double at) {
        run.on_frame(frame, at);
    };
    m_reader->on_port_lost = [&run] { run.stop(); };
    m_stop_run = [&run] { run.stop(); };
    QObject::connect(&run, &measure::MeasureRun::sample_ready,
                     [this](const measure::Sample &sample) { take_sample(sample); });
    QEventLoop loop;
    m_running_loop = &loop;
    QObject::connect(&run, &measure::MeasureRun::finished, &loop, &QEventLoop::quit);
    m_started = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    // The event loop first: a run with nothing to send finishes inside start().
    QTimer::singleShot(0, &run, [&run] { run.start(); });
    // The total is nodes times count: 3 nodes with a count of 50 make 150 requests.
    m_progress.start(int(m_nodes.size()) * m_options.count);
    loop.exec();
    m_progress.stop();
    // From here a signal just sets m_stop_signal, and frames that arrive late no longer reach the
    // run.
    m_running_loop = nullptr;
    m_stop_run = nullptr;
    m_reader->on_frame = nullptr;
    m_reader->on_port_lost = nullptr;
    // Taken before the port is drained, so the time for closing is not part of the run's duration.
    m_seconds = double(clock.nsecsElapsed()) / 1e9;
    if (m_link.port.is_open())
        serial::drain_and_close(&m_link.port, console::kDrainBeforeCloseMs);
    // Goes after the drain, since a read during it may still ask for the time, but before run is
    // destroyed.
    m_reader->clock = nullptr;
}

// Spreads one finished request over the tallies, the JSON output, the plot lines and the CSV. A
// write that fails does not end the run: the first reason is kept for finish_files.
void Measurement::take_sample(const measure::Sample &sample)
{
    m_progress.count(!sample.latency_ms);
    ++m_requests[sample.node];
    if (sample.latency_ms)
        m_latencies[sample.node].append(*sample.latency_ms);
    const QByteArray line = measure_sample_json(sample) + '\n';
    if (m_invocation.json)
        m_output.out(QString::fromUtf8(line));
    Outputs &files = m_files;
    if (files.plot_lines && !write_all(*files.plot_lines, line) && files.problem.isEmpty())
        files.problem =
            QStringLiteral("the lines for mesh-plot: %1").arg(files.plot_lines->errorString());
    if (!files.csv)
        return;
    // A request without an answer gets an empty last field, as in "0012,1500,"; a latency has
    // three decimals.
    const QByteArray row =
        QStringLiteral("%1,%2,%3\n")
            .arg(node_text(sample.node))
            .arg(sample.sent_ms)
            .arg(sample.latency_ms ? QString::number(*sample.latency_ms, 'f', 3) : QString())
            .toUtf8();
    if (!write_all(*files.csv, row) && files.problem.isEmpty())
        files.problem = QStringLiteral("%1: %2").arg(m_options.csv_path, files.csv->errorString());
}

// The table (or the JSON summary) and a verdict per node.
void Measurement::report()
{
    QMap<quint16, measure::NodeSummary> summaries;
    QVector<double> all_latencies;
    int all_requests = 0;
    // Goes by the node list and not by the samples, so a node that was not reached before an early
    // stop still gets a row: value() gives 0 requests and no latencies for it.
    for (const quint16 node : qAsConst(m_nodes)) {
        summaries.insert(
            node, measure::summarize_latencies(m_requests.value(node), m_latencies.value(node)));
        all_requests += m_requests.value(node);
        // The latencies are pooled because overall percentiles cannot be worked out from those of
        // the nodes.
        all_latencies += m_latencies.value(node);
    }
    m_overall = measure::summarize_latencies(all_requests, all_latencies);
    // Built in both output modes, since draw_plot needs it for mesh-plot as well.
    m_summary_line = measure_summary_json(summaries, m_overall) + '\n';
    if (m_invocation.json)
        m_output.out(QString::fromUtf8(m_summary_line));
    else
        m_output.out(measure_table(summaries, m_overall));
    report_verdicts(summaries);
}

// One verdict per node, for TAP and JUnit.
void Measurement::report_verdicts(const QMap<quint16, measure::NodeSummary> &summaries)
{
    QVector<StepResult> verdicts;
    for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
        const QStringList missed = missed_thresholds(it.value(), m_options);
        StepResult verdict;
        // The map runs in address order, so the numbers 1, 2, 3 follow the addresses and not the
        // order in which nodes were given.
        verdict.number = int(verdicts.size()) + 1;
        // The node names the verdict and its figures are its value: a CI server keeps one case
        // per node from run to run.
        verdict.text = QStringLiteral("node %1").arg(node_text(it.key()));
        verdict.value = figures(it.value());
        verdict.status = missed.isEmpty() ? StepStatus::Passed : StepStatus::Failed;
        verdict.message = missed.join(QLatin1String("; "));
        // No time is kept per node, so each verdict carries the duration of the whole run: 12.5 s
        // gives 12500 ms.
        verdict.elapsed_ms = m_seconds * 1000;
        m_any_missed = m_any_missed || !missed.isEmpty();
        verdicts.append(verdict);
        // JUnit gets a case per node even when no threshold was set; the cases then pass, as there
        // is nothing to miss.
        if (m_files.junit)
            m_files.junit->add(verdict, QStringLiteral("measure"), verdict.text);
        // Written to standard error in both output modes, so a miss is also told with JSON, where
        // no TAP follows.
        if (!missed.isEmpty())
            m_output.err(QStringLiteral("mesh-cli: node %1: %2 (%3)\n")
                             .arg(node_text(it.key()), verdict.message, figures(it.value())));
    }
    // Without a threshold there is nothing to judge, and TAP lines among the JSON would break a
    // reader that parses line by line.
    const bool thresholds = m_options.max_p90_ms || m_options.min_delivery_percent;
    if (!thresholds || m_invocation.json)
        return;
    m_output.out(tap_header());
    for (const StepResult &verdict : qAsConst(verdicts))
        m_output.out(tap_step(verdict));
    m_output.out(tap_footer(int(verdicts.size()), false, QString()));
}

// Settles the exit code once the reports are done. A lost port comes first, then a signal, then a
// report or capture that failed, and last a missed threshold or a run without answers.
int Measurement::finish()
{
    int code = m_any_missed || m_overall.answers == 0 ? kExitFailed : kExitPassed;
    // With no request measured the message would say nothing useful and is left out; the code is
    // still a failure unless a reason below replaces it.
    if (m_overall.answers == 0 && m_overall.requests > 0)
        m_output.err(QStringLiteral("mesh-cli: measure: no request was answered\n"));
    bool reports_written = finish_files();
    // Skipped after a failed write, as the lines for the plot may then be incomplete.
    if (m_files.plot_lines && reports_written)
        reports_written = draw_plot();
    if (!m_reader->problem().isEmpty()) {
        m_output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(m_reader->problem())));
        return kExitPort;
    }
    if (m_stop_signal != 0)
        return console::exit_code_for_signal(m_stop_signal);
    if (!reports_written || m_capture_lost)
        code = kExitReport;
    return code;
}

// Whether the CSV and JUnit files are written whole; the capture's fate is kept apart.
bool Measurement::finish_files()
{
    // A failure does not end this method early: the remaining files are still finished and give
    // their own messages.
    bool written = m_files.problem.isEmpty();
    if (!written)
        m_output.err(QStringLiteral("mesh-cli: cannot write %1\n").arg(printable(m_files.problem)));
    // The plot is drawn all the same: the capture is no input of it.
    m_capture_lost = capture_failed(m_link.capture, m_invocation, m_output);
    // Rows still in QFile's buffer go out here, so this catches errors that the single writes
    // could not see.
    if (m_files.csv && !m_files.csv->flush()) {
        m_output.err(
            QStringLiteral("mesh-cli: cannot write %1\n").arg(printable(m_options.csv_path)));
        written = false;
    }
    if (m_files.junit) {
        // The results are left unset, as the cases already went in through add() when the verdicts
        // were made.
        JUnitRun junit;
        junit.suite_name = QStringLiteral("measure");
        junit.class_name = QStringLiteral("measure");
        junit.started = m_started;
        junit.seconds = m_seconds;
        if (!m_files.junit->finish(junit)) {
            m_output.err(QStringLiteral("mesh-cli: cannot write the JUnit report %1: %2\n")
                             .arg(printable(m_invocation.junit_path), m_files.junit->error()));
            written = false;
        }
    }
    return written;
}

// Whether the plot is drawn, or there is none to draw.
bool Measurement::draw_plot()
{
    // mesh-plot refuses lines without a request: a run stopped before its first request was
    // measured (a signal, the port lost) has nothing to draw.
    if (m_overall.requests == 0) {
        m_output.err(QStringLiteral("mesh-cli: no plot drawn: no request was measured\n"));
        // True because no drawing failed: the exit code keeps the reason the run already has.
        return true;
    }
    // The summary goes in behind the samples as the last line, once report() has made it.
    if (!write_all(*m_files.plot_lines, m_summary_line) || !m_files.plot_lines->flush())
        return false;
    const QString title = QStringLiteral("%1 reads, %2 per node every %3 ms")
                              .arg(m_options.subscriptions ? QStringLiteral("Subscription")
                                                           : QStringLiteral("Lightness"))
                              .arg(m_options.count)
                              .arg(m_options.interval_ms);
    return run_plot(m_plot_program, m_files.plot_lines->fileName(), m_options.plot_path, title,
                    m_output) == kExitPassed;
}

// Scans over and over, timing the devices found, until a scan finds none, brings no result in time
// or is stopped. Finding none is the normal end; a missing result is a failure.
int Measurement::run_provisioning()
{
    m_reader->on_port_lost = nullptr;
    const PlannedRequest request = planned_request(commands::Command::StartScan);
    QVector<double> times;
    QString failure;
    m_clock.start();
    for (;;) {
        const ScanRound round = scan_once(request.bytes, request.frame);
        // No failure text is set here, as provisioning_exit finds the signal or the port problem
        // by itself.
        if (round.stopped)
            break;
        if (!round.result) {
            failure = QStringLiteral("no scan result within %1 ms")
                          .arg(m_invocation.timeout_ms.value_or(console::kScanWindowMs));
            break;
        }
        if (!round.result->found)
            break;
        times.append(round.ms);
        show_device(ProvisionedDevice{round.result->device, round.result->address, round.ms});
    }
    // Shown however the loop ended, so devices done before a timeout or a signal are still
    // counted.
    show_provisioning_summary(times);
    // Settled before the port is closed, so an error while closing does not turn a good run into a
    // port failure.
    const int code = provisioning_exit(failure);
    if (m_link.port.is_open())
        serial::drain_and_close(&m_link.port, console::kDrainBeforeCloseMs);
    // Looked at after the close, so that trouble with recording frames from the drain is noticed
    // too.
    return capture_failed(m_link.capture, m_invocation, m_output) ? with_report_problem(code)
                                                                  : code;
}

// Sends one scan command and waits for its result, the end of the window, a lost port or a signal.
// m_clock has to be running already. The time counts from before the write to the read that
// completed the answer: a start at 5000.0 and a read at 5230.4 give 230.4 ms.
ScanRound Measurement::scan_once(const QByteArray &frame, const protocol::Frame &command)
{
    ScanRound round;
    QEventLoop loop;
    const double started = double(m_clock.nsecsElapsed()) / 1e6;
    m_reader->clock = [this] { return double(m_clock.nsecsElapsed()) / 1e6; };
    m_reader->on_frame = [&](const protocol::Frame &answer, double at) {
        // Once a result is held, later answers do not replace it or its time; frames that do not
        // answer this command pass by.
        if (round.result || answer.family != protocol::FrameFamily::Gateway ||
            !protocol::answers(command, answer))
            return;
        round.result = protocol::decode_scan_result(answer.parameters);
        round.ms = at - started;
        loop.quit();
    };
    m_reader->on_port_lost = [&loop] { loop.quit(); };
    QTimer::singleShot(m_invocation.timeout_ms.value_or(console::kScanWindowMs), &loop,
                       &QEventLoop::quit);
    // A signal between two scans finds no loop to end, so it is checked here before another scan
    // is begun.
    if (m_stop_signal == 0 && m_reader->write(frame)) {
        m_running_loop = &loop;
        loop.exec();
        m_running_loop = nullptr;
    }
    // Read from the lasting state after the loop, so it also covers a write that failed and never
    // entered the loop.
    round.stopped = m_stop_signal != 0 || !m_reader->problem().isEmpty();
    // The callbacks refer to round and loop, which end with this call.
    m_reader->on_frame = nullptr;
    m_reader->on_port_lost = nullptr;
    return round;
}

// Prints a device as soon as its scan is done, so the list grows during the run. The text form
// reads like "device 0001 -> 0102  230.4 ms".
void Measurement::show_device(const ProvisionedDevice &device)
{
    if (!m_invocation.json) {
        m_output.out(
            QStringLiteral("device %1 -> %2  %3 ms\n")
                .arg(node_text(device.device), node_text(device.address), ms_text(device.ms)));
        return;
    }
    QJsonObject object;
    object.insert(QStringLiteral("device"), node_text(device.device));
    object.insert(QStringLiteral("address"), node_text(device.address));
    object.insert(QStringLiteral("ms"), ms_value(device.ms));
    m_output.out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
                 QLatin1Char('\n'));
}

// The 100th percentile is the largest time. In JSON the figures are wrapped in "provisioning",
// which sets this line apart from the device lines before it.
void Measurement::show_provisioning_summary(const QVector<double> &times)
{
    if (!m_invocation.json) {
        m_output.out(QStringLiteral("%1 device(s) provisioned, p50 %2 ms, max %3 ms\n")
                         .arg(times.size())
                         .arg(ms_text(measure::percentile(times, 50)),
                              ms_text(measure::percentile(times, 100))));
        return;
    }
    QJsonObject summary;
    summary.insert(QStringLiteral("devices"), times.size());
    summary.insert(QStringLiteral("p50_ms"), ms_value(measure::percentile(times, 50)));
    summary.insert(QStringLiteral("max_ms"), ms_value(measure::percentile(times, 100)));
    m_output.out(
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("provisioning"), summary}})
                              .toJson(QJsonDocument::Compact)) +
        QLatin1Char('\n'));
}

// Ranks the causes as finish() does: the port, then the signal, then the failed scan. A run that
// found no device at all still counts as passed.
int Measurement::provisioning_exit(const QString &failure)
{
    if (!m_reader->problem().isEmpty()) {
        m_output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(m_reader->problem())));
        return kExitPort;
    }
    if (m_stop_signal != 0)
        return console::exit_code_for_signal(m_stop_signal);
    if (!failure.isEmpty()) {
        m_output.err(QStringLiteral("mesh-cli: measure --provisioning: %1\n").arg(failure));
        return kExitFailed;
    }
    return kExitPassed;
}

} // namespace

// The Measurement stays in this stack frame until exec() returns, so the callbacks that hold its
// this pointer remain valid during the run.
int run_measure(const Invocation &invocation, const CliOutput &output)
{
    Measurement measurement(invocation, output);
    return measurement.exec();
}

} // namespace cli
