// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/cli_app.h"

#include "base/console_limits.h"
#include "base/stop_signals.h"
#include "cli/cli_options.h"
#include "cli/junit_file.h"
#include "cli/reports.h"
#include "cli/script.h"
#include "cli/step_runner.h"
#include "commands/key_hiding.h"
#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "serial/hex_codec.h"
#include "serial/port_control.h"
#include "serial/port_device.h"
#include "serial/port_failure.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

// Takes mesh-cli from its argument list to its exit code. run_cli has run_action parse the
// arguments and call the function for the chosen action, then lets a failure of standard output
// change the code. A script or a one-shot command goes through StepRun, whose stages read the
// steps, open the capture, the JUnit file and the port, wait in an event loop for the runner, and
// report. Output goes through the callbacks of CliOutput, and the stages share the runner, the
// link and the first stop signal as members of StepRun.
QString port_names(const QVector<serial::SerialPortFacts> &ports)
{
    QStringList names;
    for (const serial::SerialPortFacts &port : ports)
        names.append(port.system_location);
    return names.join(QLatin1String(", "));
}

QString usb_id_text(const serial::SerialPortFacts &port)
{
    if (!port.vendor_id)
        return QStringLiteral("-");
    const QString product =
        port.product_id ? QStringLiteral("%1").arg(*port.product_id, 4, 16, QLatin1Char('0'))
                        : QStringLiteral("????");
    return QStringLiteral("USB %1:%2").arg(*port.vendor_id, 4, 16, QLatin1Char('0')).arg(product);
}

// The message may quote words from the command line, so it passes through typed_text, which hides
// keys unless they are to be shown.
int usage_error(const CliOutput &output, const QString &message, protocol::KeyVisibility keys)
{
    output.err(
        QStringLiteral("mesh-cli: %1\nTry 'mesh-cli --help'.\n").arg(typed_text(message, keys)));
    return kExitUsage;
}

// An unknown USB id is left out of the object, while the text fields are there even when empty.
// The ids are strings of four hex digits, because a JSON number could only be decimal.
QJsonObject port_object(const serial::SerialPortFacts &port)
{
    QJsonObject object;
    object.insert(QStringLiteral("port"), port.system_location);
    object.insert(QStringLiteral("name"), port.port_name);
    if (port.vendor_id)
        object.insert(QStringLiteral("usb_vendor"),
                      QStringLiteral("%1").arg(*port.vendor_id, 4, 16, QLatin1Char('0')));
    if (port.product_id)
        object.insert(QStringLiteral("usb_product"),
                      QStringLiteral("%1").arg(*port.product_id, 4, 16, QLatin1Char('0')));
    object.insert(QStringLiteral("serial_number"), port.serial_number);
    object.insert(QStringLiteral("manufacturer"), port.manufacturer);
    object.insert(QStringLiteral("description"), port.description);
    object.insert(QStringLiteral("usb_adapter"), serial::is_usb_adapter(port));
    return object;
}

// A one-shot command's result: its value on standard output, a failure's reason on standard error.
int report_command(const StepResult &result, const Invocation &invocation, const CliOutput &output,
                   int stop_signal)
{
    // With JSON the step is printed whatever its status. The switch below still writes the reason
    // for a failure to standard error, so standard output holds nothing but the object.
    if (invocation.json)
        output.out(QString::fromUtf8(json_step(result)) + QLatin1Char('\n'));
    else if (!result.value.isEmpty())
        output.out(printable(result.value) + QLatin1Char('\n'));
    switch (result.status) {
    case StepStatus::Passed:
        return kExitPassed;
    case StepStatus::Failed: {
        QString line = QStringLiteral("mesh-cli: %1: %2")
                           .arg(printable(result.text), printable(result.message));
        // The received bytes are added only when no answer was made out of them.
        if (!result.received.isEmpty() && result.answers.isEmpty()) {
            line += QStringLiteral("; received: ");
            // The text already in the line counts towards the limit, so received_line gets only
            // the room that is left.
            line += received_line(result, console::kFailureLineMaxChars - line.size());
        }
        output.err(line + QLatin1Char('\n'));
        return kExitFailed;
    }
    case StepStatus::PortError:
        output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(result.message)));
        return kExitPort;
    case StepStatus::Interrupted:
        output.err(QStringLiteral("mesh-cli: %1: %2\n")
                       .arg(printable(result.text), printable(result.message)));
        return console::exit_code_for_signal(stop_signal);
    }
    // The switch has no default label, so a compiler can warn about a status it does not handle.
    // Such a status counts as a failure.
    return kExitFailed;
}

// A script run or a one-shot command, from its text to the exit code, one stage at a time. A stage
// that ends the run gives its exit code.
class StepRun
{
public:
    StepRun(const Invocation &run_invocation, const CliOutput &run_output)
        : m_invocation(run_invocation)
        , m_output(run_output)
        , m_is_script(run_invocation.action == Action::Run)
    {}

    // The first stage that gives a code ends the run. Steps are read before the signals are
    // watched, so Ctrl-C during parsing keeps the action it had, and a script with errors never
    // gets as far as the port.
    int exec()
    {
        if (const std::optional<int> code = read_steps())
            return *code;
        // From here on Ctrl-C (or a CI server's SIGTERM) ends the step under way and the run with
        // their reports complete: the TAP stream bails out, the JUnit file is written.
        m_stop_signals.emplace();
        if (const std::optional<int> code = open_link())
            return *code;
        run_loop();
        return finish();
    }

private:
    std::optional<int> read_steps();
    std::optional<int> open_junit();
    void make_runner();
    std::optional<int> open_link();
    void run_loop();
    int finish();
    bool finish_junit();
    int outcome_exit_code();

    // Both are held by reference and must outlive the run, which in run_steps lasts no longer than
    // the call.
    const Invocation &m_invocation;
    const CliOutput &m_output;
    const bool m_is_script;
    ScriptParse m_parse;
    std::optional<console::StopSignals> m_stop_signals;
    std::optional<JUnitFile> m_junit;
    ModuleLink m_link;
    // Members are destroyed from the last to the first: the runner goes before the link whose port
    // it points to, and both go before the stop signals whose slot uses them. Keep the
    // declarations in this order.
    std::optional<StepRunner> m_runner;
    // 0 until a signal comes, then the number of the first one; later signals do not replace it.
    int m_stop_signal = 0;
    // Only what the reports need is kept: the counts, the step of a one-shot command, and the
    // test cases that the JUnit file holds on disk.
    QString m_class_name;
    int m_steps_run = 0;
    // Set by step_finished for a one-shot command only. finish takes a value here as the sign to
    // use report_command in place of the script reports.
    std::optional<StepResult> m_command_result;
    QDateTime m_started;
    double m_seconds = 0;
};

// Fills m_parse from the words of the command line or from the script file. Whatever cannot be
// read or parsed ends the run with the usage code, before a report file or the port is opened.
std::optional<int> StepRun::read_steps()
{
    ScriptOptions options;
    options.confirmed = m_invocation.yes;
    if (!m_is_script) {
        m_parse = parse_command_line_step(m_invocation.words, options);
        if (m_parse.error) {
            return usage_error(
                m_output,
                QStringLiteral("%1: %2").arg(m_invocation.words.join(QLatin1Char(' ')),
                                             m_parse.error->message),
                key_visibility(m_invocation));
        }
        return std::nullopt;
    }
    ScriptCheck checked = check_script_file(m_invocation.script_path, options);
    if (!checked.unreadable.isEmpty())
        return usage_error(m_output, checked.unreadable, key_visibility(m_invocation));
    m_parse = std::move(checked.parse);
    if (m_parse.error) {
        // Every error at once: a script is mended in one go, not one run per mistake.
        for (const ScriptError &error : m_parse.errors) {
            // The message can repeat text from the script, keys among it, so it is treated like
            // text typed on the command line.
            m_output.err(QStringLiteral("%1: %2\n")
                             .arg(script_error_place(m_invocation.script_path, error),
                                  typed_text(error.message, key_visibility(m_invocation))));
        }
        // The list may not hold every error, and this count tells the user that more will show up
        // after the ones above are dealt with.
        if (m_parse.errors_left_out > 0) {
            m_output.err(QStringLiteral("%1: %2 more errors\n")
                             .arg(m_invocation.script_path)
                             .arg(m_parse.errors_left_out));
        }
        return kExitUsage;
    }
    return std::nullopt;
}

// Called between the opening of the capture and that of the port, so a report path that cannot be
// written ends the run before any frame is sent.
std::optional<int> StepRun::open_junit()
{
    if (m_invocation.junit_path.isEmpty())
        return std::nullopt;
    m_junit.emplace(m_invocation.junit_path);
    if (!m_junit->open()) {
        m_output.err(QStringLiteral("mesh-cli: cannot write the JUnit report %1: %2\n")
                         .arg(printable(m_invocation.junit_path), m_junit->error()));
        return kExitReport;
    }
    return std::nullopt;
}

// Needs m_stop_signals to be set and the capture to be open already, which exec and open_link see
// to. The port is still closed here: the runner only gets its address, and run_loop starts it once
// the port is open.
void StepRun::make_runner()
{
    RunSettings settings = run_settings(m_invocation);
    settings.capture = m_link.capture_file();
    m_runner.emplace(&m_link.port, settings);
    QObject::connect(&*m_stop_signals, &console::StopSignals::received, [this](int signal_number) {
        // The first signal decides both the message and the exit code. A SIGTERM after a SIGINT is
        // still delivered, as each handler resets only its own signal, but the run goes on being
        // reported as interrupted by SIGINT.
        if (m_stop_signal == 0)
            m_stop_signal = signal_number;
        m_runner->interrupt(
            QStringLiteral("interrupted by %1").arg(console::signal_name(m_stop_signal)));
        // A frame handed to the port and not yet written stays unwritten.
        if (m_link.port.is_open())
            m_link.port.discard_output();
    });
    // A signal that came while the port was being opened is read before the first write.
    QObject::connect(&*m_runner, &StepRunner::about_to_write, &*m_stop_signals,
                     &console::StopSignals::deliver_pending);
}

// The capture first, then the JUnit file, then the runner: a signal that comes while the port is
// being opened is kept for it.
std::optional<int> StepRun::open_link()
{
    // The callback is the step between the capture and the port. A code it returns stops
    // open_module_link there and comes back as that function's own result.
    const std::optional<int> code =
        open_module_link(m_link, m_invocation, m_output, [this]() -> std::optional<int> {
            if (const std::optional<int> junit_code = open_junit())
                return junit_code;
            make_runner();
            return std::nullopt;
        });
    // Nothing ran: no report is left behind that a CI server would read as an empty run.
    if (code == kExitPort && m_junit)
        m_junit->discard();
    return code;
}

// Connects the reports to the runner before starting it, so that no step goes unreported, and then
// waits in a local event loop. The loop is also what lets the notifier of the stop signals run
// while steps are under way.
void StepRun::run_loop()
{
    // Only the last suffix is cut off: "tests/link.slow.txt" gives "link.slow".
    m_class_name = QFileInfo(m_invocation.script_path).completeBaseName();
    QObject::connect(&*m_runner, &StepRunner::step_finished, [this](const StepResult &result) {
        ++m_steps_run;
        if (m_junit)
            m_junit->add(result, m_class_name);
        // The result of a one-shot command is kept for finish, whereas a script's steps are
        // printed as they end, so a long run can be followed.
        if (!m_is_script) {
            m_command_result = result;
            return;
        }
        if (m_invocation.json)
            m_output.out(QString::fromUtf8(json_step(result)) + QLatin1Char('\n'));
        else
            m_output.out(tap_step(result));
    });
    if (m_invocation.verbose) {
        QObject::connect(&*m_runner, &StepRunner::traffic,
                         [this](const QString &line) { m_output.err(line + QLatin1Char('\n')); });
    }
    QEventLoop loop;
    QObject::connect(&*m_runner, &StepRunner::finished, &loop, &QEventLoop::quit);
    m_started = QDateTime::currentDateTime();
    // The start is a date for the report, but the duration comes from an elapsed timer, which a
    // change of the system's date during the run does not distort.
    QElapsedTimer clock;
    clock.start();
    // The header has to be out before the runner can report its first step.
    if (m_is_script && !m_invocation.json)
        m_output.out(tap_header());
    m_runner->start(&m_parse.script);
    loop.exec();
    // Taken before the port is drained and closed, so that wait is not counted. 1,500,000,000 ns
    // become 1.5 s.
    m_seconds = double(clock.nsecsElapsed()) / 1e9;
    if (m_link.port.is_open())
        serial::drain_and_close(&m_link.port, console::kDrainBeforeCloseMs);
}

// Reports the run and gives its exit code. A one-shot command ends with report_command; a script
// gets its footer, then its files are completed, and only then is the code worked out, since a
// file that failed can change it.
int StepRun::finish()
{
    if (m_command_result)
        return report_command(*m_command_result, m_invocation, m_output, m_stop_signal);
    if (m_is_script && !m_invocation.json) {
        // A port problem goes before an interruption as the reason to bail out.
        const QString bail_out_reason = m_runner->port_problem().isEmpty()
                                            ? m_runner->interruption()
                                            : m_runner->port_problem();
        m_output.out(tap_footer(m_steps_run, m_runner->stopped_early(), bail_out_reason));
    }
    // The capture is checked even if the JUnit file has failed, so that the user learns of both
    // problems in one run.
    bool report_written = finish_junit();
    if (capture_failed(m_link.capture, m_invocation, m_output))
        report_written = false;
    const int code = outcome_exit_code();
    return report_written ? code : with_report_problem(code);
}

// Whether the JUnit file, if one was asked for, was written.
bool StepRun::finish_junit()
{
    if (!m_junit)
        return true;
    // The test cases were added step by step in run_loop; what is filled in here could only be
    // known, or only matters, at the end of the run.
    JUnitRun run;
    run.suite_name = m_invocation.script_path;
    run.class_name = m_class_name;
    run.started = m_started;
    run.seconds = m_seconds;
    if (m_junit->finish(run))
        return true;
    m_output.err(QStringLiteral("mesh-cli: cannot write the JUnit report %1: %2\n")
                     .arg(printable(m_invocation.junit_path), m_junit->error()));
    return false;
}

// More than a query: it also prints the port problem or the interruption, so a second call would
// repeat the message.
int StepRun::outcome_exit_code()
{
    switch (m_runner->outcome()) {
    case RunOutcome::Passed:
        return kExitPassed;
    case RunOutcome::Failed:
        return kExitFailed;
    case RunOutcome::PortError:
        m_output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(m_runner->port_problem())));
        return kExitPort;
    case RunOutcome::Interrupted:
        m_output.err(QStringLiteral("mesh-cli: %1\n").arg(m_runner->interruption()));
        // The slot in make_runner stores the signal before it interrupts the runner, so the number
        // is set by now. SIGTERM gives 143.
        return console::exit_code_for_signal(m_stop_signal);
    }
    return kExitFailed;
}

// Opens the port of --port (or the one USB adapter) with --baud, and takes what was waiting in
// it. Empty, or why it could not.
QString open_port(serial::PortDevice *port, const Invocation &invocation, const CliOutput &output)
{
    // The system's ports are enumerated only when no port is named.
    const PortChoice choice = choose_port(
        invocation.port, invocation.port.isEmpty() ? serial::available_port_facts()
                                                   : QVector<serial::SerialPortFacts>());
    if (!choice.error.isEmpty())
        return printable(choice.error);
    if (!port->open(choice.path, invocation.baud, console::kNetworkConnectMs)) {
        if (port->is_network()) {
            return QStringLiteral("cannot connect to %1: %2")
                .arg(printable(choice.path), printable(port->network_failure()));
        }
        // The speed is named only when it is not the default, since a rate chosen by the user may
        // be what the port refused.
        const QString speed = invocation.baud == console::kDefaultBaudRate
                                  ? QString()
                                  : QStringLiteral(" at %1 bit/s").arg(invocation.baud);
        const serial::PortFailure failure =
            serial::explain_port_failure(choice.path, port->error(), port->error_string());
        return QStringLiteral("cannot open %1%2: %3")
            .arg(printable(choice.path), speed, serial::port_failure_english_text(failure));
    }
    // Bytes that came before the run answer none of its frames (an old answer from an earlier
    // run would be taken for a new one), and read together with the first answer they would spoil
    // it (a bare key would take them for its first bytes).
    // A network port has nothing waiting: ser2net opens the line as the connection comes.
    const QByteArray stale =
        port->is_network() ? QByteArray() : serial::take_waiting_bytes(port->serial_port());
    // The bytes have been taken out of the port either way; verbose only decides whether the user
    // hears of it.
    if (invocation.verbose && !stale.isEmpty()) {
        output.err(QStringLiteral("discarded %1 bytes that were waiting in the port:\n")
                       .arg(stale.size()));
        // They are parsed as frames from the module and not dumped as they came, so that keys in
        // them are hidden by the same rule as in answers.
        for (const protocol::ParsedItem &item :
             protocol::parse_frames(protocol::Direction::FromModule, stale)) {
            output.err(
                QStringLiteral("<- %1 (discarded)\n")
                    .arg(printable(item_line(received_item(item, key_visibility(invocation))))));
        }
    }
    return QString();
}

// Opens --capture's file, if one is named. Empty, or why it could not.
QString open_capture(protocol::CaptureFile &capture, const Invocation &invocation)
{
    if (invocation.capture_path.isEmpty())
        return QString();
    // The capture is given the same choice about keys as the terminal output, so a file passed on
    // to others shows them only if --show-keys was given.
    if (capture.open(invocation.capture_path,
                     QStringLiteral("mesh-cli %1").arg(QStringLiteral(MESH_CONSOLE_VERSION)),
                     key_visibility(invocation)))
        return QString();
    return QStringLiteral("cannot write the capture %1: %2")
        .arg(printable(invocation.capture_path), capture.error_text());
}

} // namespace

// Opens the capture, calls before_port if there is one, and opens the port. The first of these to
// fail ends the sequence with its exit code; no value means that the link is ready. Nothing opened
// earlier is undone here: StepRun, for example, discards its JUnit file itself when it gets
// kExitPort.
std::optional<int> open_module_link(ModuleLink &link, const Invocation &invocation,
                                    const CliOutput &output, const BeforePort &before_port)
{
    const QString capture_problem = open_capture(link.capture, invocation);
    if (!capture_problem.isEmpty()) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(capture_problem));
        return kExitReport;
    }
    if (before_port) {
        if (const std::optional<int> code = before_port())
            return code;
    }
    const QString port_problem = open_port(&link.port, invocation, output);
    if (!port_problem.isEmpty()) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(port_problem));
        return kExitPort;
    }
    return std::nullopt;
}

int run_steps(const Invocation &invocation, const CliOutput &output)
{
    StepRun run(invocation, output);
    return run.exec();
}

int list_ports(const Invocation &invocation, const CliOutput &output)
{
    const QVector<serial::SerialPortFacts> ports = serial::available_port_facts();
    // Each port takes one line in either form. With JSON that is one compact object per line and
    // not an array, so a reader can take the output line by line.
    for (const serial::SerialPortFacts &port : ports) {
        if (invocation.json)
            output.out(
                QString::fromUtf8(QJsonDocument(port_object(port)).toJson(QJsonDocument::Compact)) +
                QLatin1Char('\n'));
        else
            output.out(port_line(port) + QLatin1Char('\n'));
    }
    // Finding no port is not a failure: standard output stays empty, the note goes to standard
    // error, and the code is still kExitPassed.
    if (ports.isEmpty())
        output.err(QStringLiteral("mesh-cli: no serial port found\n"));
    return kExitPassed;
}

protocol::KeyVisibility key_visibility(const Invocation &invocation)
{
    return invocation.show_keys ? protocol::KeyVisibility::Shown : protocol::KeyVisibility::Hidden;
}

QString typed_text(const QString &text, protocol::KeyVisibility keys)
{
    // Keys are looked for in the text as it was typed, before printable can change it.
    return printable(keys == protocol::KeyVisibility::Hidden ? commands::hide_keys_in_text(text)
                                                             : text);
}

// A report that could not be written replaces only the codes for passed and failed. A usage error,
// a port problem or a signal keeps its own code, so 130 stays 130.
int with_report_problem(int code)
{
    return code == kExitPassed || code == kExitFailed ? kExitReport : code;
}

// Tells of an error that came up while the capture was being written; one that could not be opened
// has already ended the run in open_module_link. Without a capture path there is nothing to
// report.
bool capture_failed(const protocol::CaptureFile &capture, const Invocation &invocation,
                    const CliOutput &output)
{
    if (invocation.capture_path.isEmpty() || capture.error_text().isEmpty())
        return false;
    output.err(QStringLiteral("mesh-cli: writing the capture %1 failed: %2\n")
                   .arg(printable(invocation.capture_path), capture.error_text()));
    return true;
}

// A port named by the user is taken as given and not looked up in ports, which open_port leaves
// empty in that case. Otherwise there must be exactly one USB adapter: none or several give an
// error and an empty path.
PortChoice choose_port(const QString &requested, const QVector<serial::SerialPortFacts> &ports)
{
    PortChoice choice;
    if (!requested.isEmpty()) {
        choice.path = requested;
        return choice;
    }
    // Other ports do not get in the way: one adapter among three ports is chosen, while two
    // adapters are an error.
    const QVector<serial::SerialPortFacts> adapters = serial::usb_adapters(ports);
    if (adapters.size() == 1) {
        choice.path = adapters.first().system_location;
        return choice;
    }
    if (adapters.size() > 1) {
        choice.error = QStringLiteral("several USB serial adapters: %1; name one with --port")
                           .arg(port_names(adapters));
    } else if (ports.isEmpty()) {
        choice.error = QStringLiteral("no USB serial adapter and no other serial port found; "
                                      "name the port with --port");
    } else {
        // Ports that are no USB adapter are listed for the user to pick from, but none is chosen,
        // even if there is just one.
        choice.error = QStringLiteral("no USB serial adapter found (ports present: %1); name the "
                                      "port with --port")
                           .arg(port_names(ports));
    }
    return choice;
}

QString port_line(const serial::SerialPortFacts &port)
{
    // The negative width pads on the right: "/dev/ttyUSB0" has 12 characters and gets 4 spaces,
    // followed by the 2 of the separator. A longer name is not cut and moves the rest of its line
    // along.
    QStringList parts{QStringLiteral("%1").arg(port.system_location, -16), usb_id_text(port)};
    if (!port.serial_number.isEmpty())
        parts.append(QStringLiteral("serial ") + port.serial_number);
    if (!port.manufacturer.isEmpty())
        parts.append(port.manufacturer);
    if (!port.description.isEmpty())
        parts.append(port.description);
    if (serial::is_usb_adapter(port))
        parts.append(QStringLiteral("(USB adapter)"));
    // Serial number, manufacturer and description are the device's own words, so the line is made
    // printable as a whole.
    return printable(parts.join(QLatin1String("  ")));
}

namespace {

int run_action(const QStringList &arguments, const CliOutput &output)
{
    const InvocationParse parse = parse_invocation(arguments);
    // The search for --show-keys stops at a bare "--", since what follows it is not an option.
    // Without one, indexOf gives -1 and mid(0, -1) takes the whole list.
    if (!parse.error.isEmpty()) {
        // The command line may be wrong before or after --show-keys.
        const bool show_keys =
            parse.invocation.show_keys || arguments.mid(0, arguments.indexOf(QStringLiteral("--")))
                                              .contains(QStringLiteral("--show-keys"));
        return usage_error(output, parse.error,
                           show_keys ? protocol::KeyVisibility::Shown
                                     : protocol::KeyVisibility::Hidden);
    }
    // The functions that action_run gives share one signature, that of run_steps and list_ports,
    // and return the exit code.
    return action_run(parse.invocation.action)(parse.invocation, output);
}

} // namespace

int run_cli(const QStringList &arguments, const CliOutput &output)
{
    const int code = run_action(arguments, output);
    // Asked after the action, when its output has been handed over. A caller that cannot tell may
    // leave the callback unset, and the code then stands.
    const QString problem = output.out_problem ? output.out_problem() : QString();
    if (problem.isEmpty())
        return code;
    output.err(QStringLiteral("mesh-cli: cannot write standard output: %1\n").arg(problem));
    return with_report_problem(code);
}

// Takes what standard input holds right now, without waiting for more. None means that nothing is
// there yet, Ended that no more will come; after Read the caller can ask again.
WaitingInput read_waiting_input(QByteArray &bytes)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // The timeout of 0 makes poll return at once. A closed pipe counts as ready too, so the read
    // below gets to see the end of the input; a failed poll is treated as nothing waiting.
    if (::poll(&input, 1, 0) <= 0)
        return WaitingInput::None;
    // One call takes at most this much: 5000 waiting bytes need two calls.
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
        bytes = QByteArray(buffer, int(count));
        return WaitingInput::Read;
    }
    // EINTR and EAGAIN do not end the input. They give Read with bytes left as it was, so a caller
    // has to pass it in empty to tell that nothing came.
    return count == 0 || (errno != EINTR && errno != EAGAIN) ? WaitingInput::Ended
                                                             : WaitingInput::Read;
}

} // namespace cli
