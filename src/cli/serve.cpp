// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/serve.h"

#include "base/console_limits.h"
#include "base/stop_signals.h"
#include "cli/monitor.h"
#include "cli/reports.h"
#include "cli/step_runner.h"
#include "cli/suggest.h"
#include "commands/command_catalogue.h"
#include "commands/key_hiding.h"
#include "serial/port_control.h"
#include "serial/port_device.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSerialPort>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace cli {

namespace {

// Answers JSON-RPC requests read line by line from standard input by running them as script steps
// on a module's port that stays open between them. RequestLines cuts the input into lines,
// read_serve_request turns a line into a ServeRequest, and Server answers it at once or hands its
// script to the StepRunner. One step runs at a time: m_running holds further requests back until
// on_run_finished has answered and calls take_requests again. What arrives on the port goes into a
// FrameLog and, while watching, out as notifications. The ways out meet in Server::end, whose
// first exit code stands.
constexpr char kStepsOfScripts[][8] = {"send", "expect", "wait"};
// The actions of mesh-cli that are no request: each runs on its own.
constexpr char kCommandLineActions[][8] = {"run",   "probe", "measure", "monitor", "decode",
                                           "shell", "ports", "serve",   "help"};
// These four names are used both by read_method, to recognise a request, and by method_names,
// which feeds the suggestions for a mistyped name; one constant for both keeps the two in step.
constexpr char kCommandsMethod[] = "commands";
constexpr char kFramesMethod[] = "frames";
constexpr char kWatchMethod[] = "watch";
constexpr char kShutdownMethod[] = "shutdown";

// The answers whose value has a type of its own besides its text.
enum class ValueType { Integer, Addresses };
// Pairs a command with the extra member its result gets; serve_step_object fills that member in,
// and serve_commands announces its name as typed_value.
struct TypedValue
{
    commands::Command command;
    const char *field;
    ValueType type;
};
// A command without a row here gives its value as text alone. A new row takes effect in both the
// results and the command list.
constexpr TypedValue kTypedValues[] = {
    {commands::Command::GetLightness, "level", ValueType::Integer},
    {commands::Command::NodeList, "nodes", ValueType::Addresses},
    {commands::Command::GetSubscription, "groups", ValueType::Addresses},
};

// The default data is a JSON null, which answer_error takes as no data and leaves out of the error
// object.
RpcError rpc_error(int code, const QString &message, const QJsonValue &data = QJsonValue())
{
    return RpcError{code, message, data};
}

// The catalogue may hold several entries under one name, one for each form of a command, so a name
// is taken at its first appearance and skipped after that.
QStringList command_names()
{
    QStringList names;
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        if (!names.contains(entry.name))
            names.append(entry.name);
    }
    return names;
}

// read_method uses this list as its gate before parsing a step, and method_not_found draws its
// suggestions from it, so a name missing here is refused as unknown.
QStringList method_names()
{
    QStringList names = command_names();
    for (const char *step : kStepsOfScripts)
        names.append(QString::fromLatin1(step));
    names << QString::fromLatin1(kCommandsMethod) << QString::fromLatin1(kFramesMethod)
          << QString::fromLatin1(kWatchMethod) << QString::fromLatin1(kShutdownMethod);
    return names;
}

RpcError method_not_found(const QString &method)
{
    // The command-line actions are looked at first, because for them the name is spelled correctly
    // and a suggestion of a similar method would mislead.
    for (const char *action : kCommandLineActions) {
        if (method == QLatin1String(action)) {
            return rpc_error(kRpcMethodNotFound,
                             QStringLiteral("Method not found: %1 is an action of mesh-cli's "
                                            "command line, not a request")
                                 .arg(method));
        }
    }
    return rpc_error(kRpcMethodNotFound,
                     QStringLiteral("Method not found: \"%1\"%2")
                         .arg(printable(method), suggestion_text(method, method_names())));
}

// The params of a request: a list of words. Empty params stand for none.
std::optional<QStringList> request_words(const QJsonObject &request, RpcError &error)
{
    const QJsonValue params = request.value(QStringLiteral("params"));
    // A missing member reads as undefined and means no words. An explicit null is not undefined,
    // so it falls through to the array check and is refused.
    if (params.isUndefined())
        return QStringList();
    if (!params.isArray()) {
        error = rpc_error(kRpcInvalidParams,
                          QStringLiteral("Invalid params: params is a list of words, as on "
                                         "mesh-cli's command line: [\"0003\", \"7\"]"));
        return std::nullopt;
    }
    QStringList words;
    const QJsonArray list = params.toArray();
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isString()) {
            // The message counts words from 1 and the data from 0: for ["0003", 7] the text names
            // word 2 and param is 1, the index in the client's own list.
            error = rpc_error(kRpcInvalidParams,
                              QStringLiteral("Invalid params: word %1 is not a string").arg(i + 1),
                              QJsonObject{{QStringLiteral("param"), i}});
            return std::nullopt;
        }
        words.append(list.at(i).toString());
    }
    return words;
}

// Fills in the method and either its argument, its script or an error. Serve's own requests are
// tried first, then the name is checked, and what remains is parsed as a script step; take_request
// looks at the error before it looks at the method.
void read_method(ServeRequest &request, const QString &method, const QStringList &words,
                 const ScriptOptions &options)
{
    // The requests of serve's own take no words.
    const std::pair<const char *, ServeMethod> own[] = {{kCommandsMethod, ServeMethod::Commands},
                                                        {kFramesMethod, ServeMethod::Frames},
                                                        {kShutdownMethod, ServeMethod::Shutdown}};
    for (const auto &[name, kind] : own) {
        if (method != QLatin1String(name))
            continue;
        request.method = kind;
        if (!words.isEmpty())
            request.error = rpc_error(
                kRpcInvalidParams, QStringLiteral("Invalid params: %1 takes no words").arg(method));
        return;
    }
    if (method == QLatin1String(kWatchMethod)) {
        request.method = ServeMethod::Watch;
        // The size is tested first, since first() must not be called on an empty list. No words,
        // two words or any spelling other than on and off end in the same error.
        if (words.size() != 1 ||
            (words.first() != QLatin1String("on") && words.first() != QLatin1String("off"))) {
            request.error = rpc_error(kRpcInvalidParams,
                                      QStringLiteral("Invalid params: watch takes on or off"));
            return;
        }
        request.watch = words.first() == QLatin1String("on");
        return;
    }
    // Checked before the step parser sees the name, so that an unknown method gets the
    // method-not-found code and not the one for bad params.
    if (!method_names().contains(method)) {
        request.error = method_not_found(method);
        return;
    }
    request.method = ServeMethod::Step;
    // The method goes in front as word 0, so the parser sees the words of a whole script line:
    // lightness with params ["0003", "7"] is read as lightness 0003 7.
    ScriptParse parse = parse_request_step(QStringList{method} + words, options);
    if (parse.error) {
        // The error's column counts the method as 0, so column 2, the "7" of lightness 0003 7,
        // becomes param 1. At column 0 or below no param is at fault and the data stays null.
        const ScriptError &error = *parse.error;
        // Word 0 is the method; a problem in a word of params names its place there.
        request.error = rpc_error(
            kRpcInvalidParams, printable(error.message),
            error.column > 0 ? QJsonValue(QJsonObject{{QStringLiteral("param"), error.column - 1}})
                             : QJsonValue());
        return;
    }
    request.script = std::move(parse.script);
}

// What arrived since the last frames request, each with its time: the newest items, bounded as a
// step's received items are, and a count of those left out before them.
class FrameLog
{
public:
    // Adds the item first and then drops from the old end until both bounds hold. The newest item
    // stays even when it alone exceeds the byte bound, because the loop stops at one entry.
    void append(const QDateTime &at, const ReceivedItem &item)
    {
        m_items.push_back(Entry{at, item});
        m_bytes += item.bytes.size();
        while (m_items.size() > 1 && (m_items.size() > size_t(console::kStepReceivedMaxItems) ||
                                      m_bytes > console::kStepReceivedMaxBytes)) {
            // The size is read before pop_front destroys the entry; the same number leaves m_bytes
            // and enters the left-out count, so the two together account for what was appended
            // since the last take.
            const qint64 dropped = m_items.front().item.bytes.size();
            m_bytes -= dropped;
            ++m_left_out.items;
            m_left_out.bytes += dropped;
            m_items.pop_front();
        }
    }

    // The frames as monitor --json gives them, and what was left out; the log starts again.
    QJsonObject take()
    {
        QJsonArray frames;
        for (const Entry &entry : m_items)
            frames.append(monitor_object(entry.at, entry.item));
        QJsonObject result{{QStringLiteral("frames"), frames}};
        // The member is there only when something was dropped, so a client can take its absence to
        // mean that the list is complete.
        if (!m_left_out.is_empty()) {
            result.insert(QStringLiteral("left_out"),
                          QJsonObject{{QStringLiteral("items"), m_left_out.items},
                                      {QStringLiteral("bytes"), double(m_left_out.bytes)}});
        }
        // Items, byte sum and left-out counts are reset together. A byte sum left standing would
        // make the next append drop items that still fit.
        m_items.clear();
        m_bytes = 0;
        m_left_out = ReceivedLeftOut{};
        return result;
    }

private:
    struct Entry
    {
        QDateTime at;
        ReceivedItem item;
    };
    std::deque<Entry> m_items;
    // The sum of the byte sizes of the entries in m_items, kept up to date so that append need not
    // add them up again.
    qint64 m_bytes = 0;
    ReceivedLeftOut m_left_out;
};

// Owns the link, the runner and the event loop for one serve session. Its slots run from that loop
// and share m_running and m_ending, which decide whether a request may be taken, a signal must
// wait for a step, or an exit code is already settled.
class Server : public QObject
{
public:
    Server(const Invocation &serve_invocation, const CliOutput &serve_output)
        : m_invocation(serve_invocation)
        , m_output(serve_output)
        , m_signals(nullptr, console::StopSignals::Repeat::EndsProcess)
        , m_keys(key_visibility(serve_invocation))
    {
        // The command line's --yes holds for the whole session; these options are passed to the
        // parsing of every request.
        m_options.confirmed = serve_invocation.yes;
        // A scan of an earlier request may have provisioned the node that $node stands for.
        m_options.node_known = true;
    }

    int exec();

private:
    void make_runner();
    void read_input();
    void take_requests();
    void take_request(const RequestLine &line);
    void on_step(const StepResult &result);
    void on_run_finished();
    void on_item(const ReceivedItem &item);
    void on_signal(int signal_number);
    void on_port_error(QSerialPort::SerialPortError error);
    void answer(const ServeRequest &request, const QJsonValue &result);
    void answer_error(const QJsonValue &id, bool notification, const RpcError &error);
    void write_object(const QJsonObject &object);
    void end(int code);

    // Held by reference, as is the output below: both must outlive the server.
    const Invocation &m_invocation;
    const CliOutput &m_output;
    console::StopSignals m_signals;
    const protocol::KeyVisibility m_keys;
    ScriptOptions m_options;
    ModuleLink m_link;
    // Refers into m_link, so it must stay declared after it.
    serial::PortDevice &m_port = m_link.port;
    StepRunner *m_runner = nullptr;
    QSocketNotifier *m_input = nullptr;
    QEventLoop m_loop;
    RequestLines m_lines;
    // Set once input has ended; lines already queued in m_lines are still taken before the server
    // ends because of it.
    bool m_input_ended = false;
    FrameLog m_frames;
    bool m_watching = false;

    // The runner holds a pointer to this request's script, so it must not be replaced while
    // m_running is set.
    ServeRequest m_request; // the step under way
    // Empty when a run ends without a finished step, which on_run_finished answers as interrupted.
    std::optional<StepResult> m_result;
    bool m_running = false;
    // The first signal received, 0 for none; while a step runs it waits here until the step has
    // been answered.
    int m_stop_signal = 0;
    int m_exit_code = kExitPassed;
    bool m_ending = false;
};

// Opens the link, connects the slots, runs the loop until end() and then closes the port. A
// failure to open is returned at once, before any input is read.
int Server::exec()
{
    // The runner is there before the port opens, to take what was waiting in it.
    if (const std::optional<int> failed = open_module_link(m_link, m_invocation, m_output, [this] {
            make_runner();
            return std::optional<int>();
        }))
        return *failed;
    connect(&m_port, &serial::PortDevice::error_occurred, this, &Server::on_port_error);
    connect(&m_signals, &console::StopSignals::received, this, &Server::on_signal);
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &Server::read_input);
    // Hands over a signal that arrived while the port was being opened, now that on_signal is
    // connected.
    m_signals.deliver_pending();
    // quit() has no effect on a loop that has not started, so if end() was already called,
    // entering the loop here would leave nothing to stop it.
    if (!m_ending)
        m_loop.exec();
    // The port may be closed already, as on_port_error does when the device has gone; there is
    // then nothing to drain.
    if (m_port.is_open())
        serial::drain_and_close(&m_port, console::kDrainBeforeCloseMs);
    // The capture is checked after the port has been closed, and a problem with it is worked into
    // the exit code that end() settled.
    return capture_failed(m_link.capture, m_invocation, m_output) ? with_report_problem(m_exit_code)
                                                                  : m_exit_code;
}

// Called from within open_module_link. The runner serves all requests of the session: take_request
// starts it anew for each step.
void Server::make_runner()
{
    RunSettings settings = run_settings(m_invocation);
    // Each request is a run of its own; what arrives between them is kept for expect and frames.
    settings.between_runs = true;
    settings.keep_going = false;
    settings.capture = m_link.capture_file();
    m_runner = new StepRunner(&m_port, settings, this);
    connect(m_runner, &StepRunner::step_finished, this, &Server::on_step);
    connect(m_runner, &StepRunner::item_received, this, &Server::on_item);
    connect(m_runner, &StepRunner::finished, this, &Server::on_run_finished);
    // Gives a waiting signal its chance right before bytes go out, so a step can still be stopped
    // unsent; on_run_finished then finds no result.
    connect(m_runner, &StepRunner::about_to_write, &m_signals,
            &console::StopSignals::deliver_pending);
    if (m_invocation.verbose) {
        // Traffic lines go to the error output, since the client reads standard output as one JSON
        // object a line.
        connect(m_runner, &StepRunner::traffic, this,
                [this](const QString &line) { m_output.err(printable(line) + QLatin1Char('\n')); });
    }
}

void Server::read_input()
{
    if (feed_waiting_input(m_lines, m_input, m_input_ended))
        take_requests();
}

// Works through the queued lines until a step starts, the server ends or the queue is empty.
// Requests that need no step are answered within the loop; after a step, on_run_finished comes
// back here for the rest.
void Server::take_requests()
{
    while (!m_running && !m_ending) {
        const std::optional<RequestLine> line = m_lines.take_line();
        if (!line) {
            // The end of input counts only once the queue is empty, so requests piped in together
            // are all taken before the server ends. Otherwise the notifier, switched off while a
            // step ran, is switched on again.
            if (m_input_ended)
                end(kExitPassed);
            else
                m_input->setEnabled(true);
            return;
        }
        take_request(*line);
    }
}

void Server::take_request(const RequestLine &line)
{
    // The bytes of such a line were thrown away, so its id is unknown. It is answered with id
    // null, even if it was meant as a notification.
    if (line.too_long) {
        answer_error(QJsonValue::Null, false,
                     rpc_error(kRpcInvalidRequest,
                               QStringLiteral("Invalid Request: the line is longer than %1 bytes")
                                   .arg(console::kServeRequestMaxBytes)));
        return;
    }
    // A blank line, as one typed by hand, asks nothing.
    if (line.bytes.trimmed().isEmpty())
        return;
    ServeRequest request = parse_serve_request(line.bytes, m_options, m_keys);
    if (request.error) {
        answer_error(request.id, request.notification, *request.error);
        return;
    }
    switch (request.method) {
    case ServeMethod::Commands:
        answer(request, serve_commands());
        return;
    case ServeMethod::Frames:
        answer(request, m_frames.take());
        return;
    case ServeMethod::Watch:
        m_watching = request.watch;
        answer(request, QJsonObject{{QStringLiteral("watch"), m_watching}});
        return;
    case ServeMethod::Shutdown:
        answer(request, QJsonValue::Null);
        // Ends after the answer is written. If that write failed, write_object has already called
        // end() with kExitReport, and this later code is ignored.
        end(kExitPassed);
        return;
    case ServeMethod::Step:
        break;
    }
    // Moved into the member before the start, because the runner is given the address of the
    // script and a local one would be gone when this method returns.
    m_request = std::move(request);
    // Without the reset, a run stopped before its step began would be answered with the previous
    // request's result.
    m_result.reset();
    // Set before start(), so that a slot called from inside it already sees the step as running.
    m_running = true;
    // While the step runs, the next request waits in the pipe.
    m_input->setEnabled(false);
    m_runner->start(&m_request.script);
}

// Only keeps the result. The answer waits for the runner's finished signal, when the runner is
// free for the next request and its port problem can be asked for.
void Server::on_step(const StepResult &result)
{
    m_result = result;
}

// Answers the step first, then decides how to go on: a port problem ends the server, next a signal
// kept from during the step, and otherwise the next request is taken. The client thus gets its
// answer before the session closes.
void Server::on_run_finished()
{
    // Cleared first, so that an end() caused by a failed write below does not interrupt a run that
    // is already over.
    m_running = false;
    const Step &step = m_request.script.steps.front();
    if (!m_result) {
        // Stopped before the step began: a signal that came as it was about to write.
        answer_error(m_request.id, m_request.notification,
                     rpc_error(kRpcInterrupted, m_runner->interruption()));
    } else {
        // Built even for a failure, where it travels as the error's data. The message text is
        // taken from this object, after keys were hidden in it, and not from the raw result.
        const QJsonObject object = serve_step_object(*m_result, step, m_keys);
        const QString what = object.value(QStringLiteral("command")).toString();
        switch (m_result->status) {
        case StepStatus::Passed:
            answer(m_request, object);
            break;
        case StepStatus::Failed:
            answer_error(m_request.id, m_request.notification,
                         rpc_error(kRpcStepFailed,
                                   QStringLiteral("%1: %2").arg(
                                       what, object.value(QStringLiteral("message")).toString()),
                                   object));
            break;
        case StepStatus::PortError:
            answer_error(m_request.id, m_request.notification,
                         rpc_error(kRpcPortError, printable(m_result->message), object));
            break;
        case StepStatus::Interrupted:
            answer_error(m_request.id, m_request.notification,
                         rpc_error(kRpcInterrupted,
                                   QStringLiteral("%1: %2").arg(what, printable(m_result->message)),
                                   object));
            break;
        }
    }
    // Comes before the signal check, so when a port is lost and a signal arrives during the same
    // step, the exit code is that of the port.
    if (!m_runner->port_problem().isEmpty()) {
        m_output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(m_runner->port_problem())));
        end(kExitPort);
        return;
    }
    if (m_stop_signal != 0) {
        end(console::exit_code_for_signal(m_stop_signal));
        return;
    }
    take_requests();
}

void Server::on_item(const ReceivedItem &item)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Logged whether or not the client watches, so a later frames request returns frames that were
    // already sent as notifications too.
    m_frames.append(now, item);
    if (!m_watching)
        return;
    // Has no id, and may be written between a request and its answer; a client must match answers
    // by id and not by order of lines.
    write_object(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("method"), QStringLiteral("frame")},
                             {QStringLiteral("params"), monitor_object(now, item)}});
}

// With a step under way the signal only interrupts it, and on_run_finished answers the request
// before it ends the server. With none, the server ends here.
void Server::on_signal(int signal_number)
{
    // The first signal decides the exit code; a later one during the same step does not replace
    // it.
    if (m_stop_signal == 0)
        m_stop_signal = signal_number;
    if (m_running) {
        m_runner->interrupt(
            QStringLiteral("interrupted by %1").arg(console::signal_name(signal_number)));
        if (m_port.is_open())
            m_port.discard_output();
        return;
    }
    end(console::exit_code_for_signal(signal_number));
}

void Server::on_port_error(QSerialPort::SerialPortError error)
{
    // While a step runs the runner reports it with the step, and the run's end ends the server.
    if (m_ending || m_running || !serial::is_device_gone_error(error))
        return;
    // Read before close(), while the port still carries the error being reported.
    const QString reason = printable(m_port.gone_message(m_port.error_string()));
    // Closing it here also makes exec() skip the drain, which would be pointless on a device that
    // has gone.
    m_port.close();
    // Nothing asked: the client learns it from a notification, before the end of the output.
    write_object(
        QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                    {QStringLiteral("method"), QStringLiteral("port-error")},
                    {QStringLiteral("params"), QJsonObject{{QStringLiteral("code"), kRpcPortError},
                                                           {QStringLiteral("message"), reason}}}});
    m_output.err(QStringLiteral("mesh-cli: %1\n").arg(reason));
    end(kExitPort);
}

void Server::answer(const ServeRequest &request, const QJsonValue &result)
{
    // The request has been carried out by now; a notification merely gets no line about it,
    // whether it went well or, in answer_error, not.
    if (request.notification)
        return;
    write_object(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("id"), request.id},
                             {QStringLiteral("result"), result}});
}

// Takes the id and the notification flag apart from a request, since a line that was too long has
// neither.
void Server::answer_error(const QJsonValue &id, bool notification, const RpcError &error)
{
    if (notification)
        return;
    QJsonObject object{{QStringLiteral("code"), error.code},
                       {QStringLiteral("message"), error.message}};
    // The data member is left out when there is nothing to tell, instead of being sent as null.
    if (!error.data.isUndefined() && !error.data.isNull())
        object.insert(QStringLiteral("data"), error.data);
    write_object(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("id"), id},
                             {QStringLiteral("error"), object}});
}

void Server::write_object(const QJsonObject &object)
{
    // Compact output contains no line breaks, and those within strings are escaped, so one object
    // stays on one line as the protocol here needs.
    m_output.out(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
                 QLatin1Char('\n'));
    // The client has gone: nothing it asks can be answered any more.
    if (m_output.out_problem && !m_output.out_problem().isEmpty())
        end(kExitReport);
}

// May be called from several slots, and more than once; the first call sets the exit code and
// later ones return at once.
void Server::end(int code)
{
    if (m_ending)
        return;
    // Set before the runner is interrupted, so that a nested call coming back through
    // on_run_finished changes nothing and take_requests takes no further line.
    m_ending = true;
    m_exit_code = code;
    if (m_input)
        m_input->setEnabled(false);
    // The runner is told to stop before the loop is left, since a step may still be waiting for
    // its answer.
    if (m_running)
        m_runner->interrupt(QStringLiteral("the server ends"));
    m_loop.quit();
}

} // namespace

// Takes input in pieces of any size. A line may span several calls: {"id" and then :1} with a line
// break make one line, and what follows the break stays pending for the next call.
void RequestLines::feed(const QByteArray &bytes)
{
    int start = 0;
    while (start < bytes.size()) {
        const int end = bytes.indexOf('\n', start);
        // Without a line break the length is -1, which takes the rest of the bytes; the break
        // itself is not part of the piece.
        const QByteArray piece = bytes.mid(start, end < 0 ? -1 : end - start);
        if (!m_too_long) {
            m_pending += piece;
            // A line of exactly the limit still passes. Beyond it the bytes are dropped and the
            // flag stays up until the line break, so an endless line does not fill the memory.
            if (m_pending.size() > console::kServeRequestMaxBytes) {
                m_too_long = true;
                m_pending.clear();
            }
        }
        if (end < 0)
            return;
        // A line that was too long is queued as well, empty but flagged, so its error is answered
        // in its place among the other requests.
        m_lines.push_back(RequestLine{m_pending, m_too_long});
        m_pending.clear();
        m_too_long = false;
        start = end + 1;
    }
}

// Called at the end of input: a last line without a line break still counts as a request. The flag
// is tested as well, because the pending bytes of a line that was too long are empty.
void RequestLines::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_pending.isEmpty() || m_too_long)
        m_lines.push_back(RequestLine{m_pending, m_too_long});
    m_pending.clear();
    m_too_long = false;
}

std::optional<RequestLine> RequestLines::take_line()
{
    if (m_lines.empty())
        return std::nullopt;
    RequestLine line = std::move(m_lines.front());
    m_lines.pop_front();
    return line;
}

ServeRequest parse_serve_request(const QByteArray &line, const ScriptOptions &options,
                                 protocol::KeyVisibility keys)
{
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
    return read_serve_request(document, parse_error, options, keys);
}

// Checks from the outside in: the JSON itself, its shape, the id, the version, the method's type,
// and last the words and the method. The first problem ends it, so an error names one fault even
// if a request has several.
ServeRequest read_serve_request(const QJsonDocument &document, const QJsonParseError &parse_error,
                                const ScriptOptions &options, protocol::KeyVisibility keys)
{
    ServeRequest request;
    if (parse_error.error != QJsonParseError::NoError) {
        // The offset counts from 0, the message from 1: an error at offset 0 is told as byte 1.
        request.error = rpc_error(kRpcParseError, QStringLiteral("Parse error: %1 at byte %2")
                                                      .arg(parse_error.errorString())
                                                      .arg(parse_error.offset + 1));
        return request;
    }
    if (document.isArray()) {
        request.error = rpc_error(kRpcInvalidRequest,
                                  QStringLiteral("Invalid Request: batches are not taken; send one "
                                                 "request a line"));
        return request;
    }
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    // Looks for the member itself, since a missing id and an id of null mean different things: the
    // first makes a notification, the second is answered with id null. An id such as true or [1]
    // is refused.
    if (object.contains(QStringLiteral("id")) && !id.isString() && !id.isDouble() && !id.isNull()) {
        request.error =
            rpc_error(kRpcInvalidRequest, QStringLiteral("Invalid Request: id is a string or a "
                                                         "number"));
        return request;
    }
    request.id = object.contains(QStringLiteral("id")) ? id : QJsonValue(QJsonValue::Null);
    // Compares with the string, so a number 2.0 fails, as does a missing member. An empty object
    // {} ends here, answered with id null.
    if (object.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0"))) {
        request.error = rpc_error(kRpcInvalidRequest,
                                  QStringLiteral("Invalid Request: \"jsonrpc\" must be \"2.0\""));
        return request;
    }
    const QJsonValue method = object.value(QStringLiteral("method"));
    if (!method.isString()) {
        request.error =
            rpc_error(kRpcInvalidRequest, QStringLiteral("Invalid Request: method is the name of a "
                                                         "command, for example \"rf-power\""));
        return request;
    }
    // Only a request that is valid is a notification: a broken one is answered with id null.
    request.notification = !object.contains(QStringLiteral("id"));
    RpcError words_error;
    // From here on an error belongs to a well-formed request, so without an id it is not answered:
    // an unknown method sent as a notification produces no line.
    const std::optional<QStringList> words = request_words(object, words_error);
    if (!words) {
        request.error = words_error;
        return request;
    }
    read_method(request, method.toString(), *words, options);
    // A message may repeat what was sent: a key typed as a method's name or among its words.
    if (request.error && keys == protocol::KeyVisibility::Hidden)
        request.error->message = commands::hide_keys_in_text(request.error->message);
    return request;
}

// Takes the result as a copy, because hiding a key changes its value before the object is built.
// The object is the one --json prints, with the typed member added where kTypedValues has a row
// for the command.
QJsonObject serve_step_object(StepResult result, const Step &step, protocol::KeyVisibility keys)
{
    if (keys == protocol::KeyVisibility::Hidden) {
        // Unlike a one-shot command's value, printed for whom asked, serve's results go into test
        // logs and reports: a key read's value stays hidden there, and so does the value of an
        // expect that a key met (the key typed is hidden in its text).
        for (const ReceivedItem &answer : result.answers) {
            if (!answer.hidden_key_hex.isEmpty())
                result.value = answer.hidden_key_hex;
        }
        // The expectation's text is run through the hiding and compared with itself: a difference
        // means that a key was typed in it, and only then is the value hidden too.
        if (step.kind == StepKind::Expect &&
            commands::hide_keys_in_text(step.expectation.text) != step.expectation.text)
            result.value = commands::hide_keys_in_text(result.value);
    }
    QJsonObject object = json_step_object(result);
    // Only a command that passed and was answered has a value to type; a failed, interrupted or
    // unanswered step keeps the plain object.
    if (result.status != StepStatus::Passed || step.kind != StepKind::Command ||
        result.sent_unanswered)
        return object;
    for (const TypedValue &typed : kTypedValues) {
        if (typed.command != step.command.command)
            continue;
        const QString field = QString::fromLatin1(typed.field);
        if (typed.type == ValueType::Integer) {
            bool number = false;
            const int value = result.value.toInt(&number);
            // A value that is not a whole decimal number leaves the member out, so the client
            // still has the text but no made-up number.
            if (number)
                object.insert(field, value);
        } else {
            QJsonArray addresses;
            // The word none stands for an empty list and gives [], not ["none"]; a value of 0002
            // 0003 gives ["0002", "0003"].
            if (result.value != QLatin1String("none")) {
                for (const QString &word : result.value.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    addresses.append(word);
            }
            object.insert(field, addresses);
        }
    }
    return object;
}

// One object for each catalogue entry, so a command with several forms appears several times under
// the same method, unlike in command_names.
QJsonArray serve_commands()
{
    QJsonArray forms;
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        // The usage begins with the command's name; mid(1) drops it, which leaves the words in the
        // positions that params has them.
        const QStringList usage = command_usage(entry).split(QLatin1Char(' '));
        QJsonObject form{{QStringLiteral("method"), entry.name},
                         {QStringLiteral("usage"), usage.join(QLatin1Char(' '))},
                         {QStringLiteral("words"), QJsonArray::fromStringList(usage.mid(1))},
                         {QStringLiteral("summary"), entry.summary},
                         {QStringLiteral("set"),
                          answer_kind(entry) == protocol::AnswerKind::OptionalAcknowledgement},
                         {QStringLiteral("needs_yes"), !entry.confirmation_words.isEmpty()}};
        for (const TypedValue &typed : kTypedValues) {
            if (typed.command == entry.command)
                form.insert(QStringLiteral("typed_value"), QString::fromLatin1(typed.field));
        }
        forms.append(form);
    }
    return forms;
}

// Returns the first option or argument that does not fit serve, as a message, or an empty string
// when there is none.
QString serve_usage_problem(const Invocation &invocation, int arguments)
{
    if (arguments > 0)
        return QStringLiteral("serve takes no arguments: it reads its requests on standard input");
    if (!invocation.junit_path.isEmpty())
        return QStringLiteral("--junit does not apply to serve");
    if (invocation.keep_going)
        return QStringLiteral("--keep-going does not apply to serve: each request is a step of its "
                              "own");
    return {};
}

// clang-format off
QString serve_help()
{
    // Each arg() replaces the lowest number still in the text, so the three calls must stay in the
    // order of %1, %2 and %3.
    return QStringLiteral(
        "mesh-cli serve [--port PATH] [--baud RATE] [--timeout TIME] [--settle TIME]\n"
        "               [--frame-gap TIME] [--require-answer] [--yes] [--show-keys] [-v]\n"
        "               [--capture FILE.pcapng]\n"
        "    Keeps the port open and speaks JSON-RPC 2.0 on standard input and output, one JSON\n"
        "    object a line, for programs that run many steps (the Python package meshconsole):\n"
        "      {\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"lightness\",\"params\":[\"0003\",\"7\"]}\n"
        "    A method is a command name, or send, expect or wait; params are the step's words\n"
        "    after its name, as in a script line (within TIME and require-answer too). The step\n"
        "    runs as in mesh-cli run, and its result is the object --json prints, with the value\n"
        "    also in its own type (\"level\": 7, \"nodes\": [\"0002\"], \"groups\": [\"C000\"]).\n"
        "      commands        every command form (method, usage, summary, set, typed value)\n"
        "      frames          what arrived since the last frames, as monitor --json prints it\n"
        "      watch on|off    a notification {\"method\":\"frame\",…} for each frame that arrives\n"
        "      shutdown        closes the port and ends\n"
        "    Errors: -32700 a line that is not JSON, -32600 an invalid request (a batch, a line\n"
        "    over %1 bytes), -32601 an unknown method, -32602 bad params (the script check's\n"
        "    message), %2 a step failed, %3 a port error, -32000 interrupted. A request without\n"
        "    id gets no answer. Keys are hidden in results and errors unless --show-keys, a key\n"
        "    read's value too. A port lost between requests is told by a notification\n"
        "    {\"method\":\"port-error\",…}. Exits 0 at shutdown or the end of input, 3 when the\n"
        "    port cannot be opened or is lost.\n")
        .arg(console::kServeRequestMaxBytes)
        .arg(kRpcStepFailed)
        .arg(kRpcPortError);
}
// clang-format on

int run_serve(const Invocation &invocation, const CliOutput &output)
{
    // Lives on this stack frame for the whole session; exec() returns when the server has ended,
    // with the exit code for the process.
    Server server(invocation, output);
    return server.exec();
}

} // namespace cli
