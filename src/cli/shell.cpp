// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/shell.h"

#include "base/console_limits.h"
#include "base/stop_signals.h"
#include "base/text_input.h"
#include "cli/cli_help.h"
#include "cli/reports.h"
#include "cli/script.h"
#include "cli/shell_words.h"
#include "cli/step_runner.h"
#include "serial/port_control.h"
#include "serial/port_device.h"
#include "serial/port_failure.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSerialPort>
#include <QSocketNotifier>

#include <histedit.h>

#include <csignal>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

constexpr char kPrompt[] = "mesh> ";
constexpr char kBlockPrompt[] = "...> ";
constexpr char kControlD = 0x04;

// How a line changes the depth of open blocks: +1 for one that opens a block, -1 for its }.
int depth_change(const QString &line)
{
    QString text = line;
    const int comment = text.indexOf(QLatin1Char('#'));
    if (comment >= 0)
        text.truncate(comment);
    text = text.trimmed();
    int change = 0;
    if (text.startsWith(QLatin1Char('}')))
        --change;
    if (text.endsWith(QLatin1Char('{')))
        ++change;
    return change;
}

class Shell : public QObject
{
public:
    Shell(const Invocation &shell_invocation, const CliOutput &shell_output)
        : m_invocation(shell_invocation)
        , m_output(shell_output)
        , m_signals(nullptr, console::StopSignals::Repeat::Delivered)
        , m_interactive(::isatty(STDIN_FILENO) == 1)
    {}
    ~Shell() override { stop_editing(); }
    Shell(const Shell &) = delete;
    Shell &operator=(const Shell &) = delete;

    int exec();

private:
    void make_runner();
    void start_editing();
    void stop_editing();
    void show_prompt();
    void hide_prompt();
    void read_terminal();
    void read_plain();
    void take_plain_lines();
    void take_line(const QString &line);
    void refuse_line(const console::TextProblem &text_problem);
    ScriptOptions script_options() const;
    void run_checked(ScriptParse parse, const QString &origin);
    void start_run(Script script, bool from_file);
    void ready_for_line();
    void on_step(const StepResult &result);
    void on_traffic(const QString &line);
    void on_run_finished();
    void on_signal(int signal_number);
    void on_port_error(QSerialPort::SerialPortError error);
    void print(const QString &text);
    // What was typed, for a message that repeats it: keys hidden unless --show-keys.
    QString typed(const QString &text) const;
    void problem(const QString &text);
    void port_problem(const QString &text);
    void end(int code);
    void load_history();
    void save_history(const QString &line);
    void cancel_line();

    static Shell *of(EditLine *editor);
    static char *prompt(EditLine *editor);
    // libedit calls every editor function with the wide signature.
    static unsigned char complete(EditLine *editor, wint_t key);
    static unsigned char cancel(EditLine *editor, wint_t key);
    unsigned char complete_word();

    const Invocation &m_invocation;
    const CliOutput &m_output;
    console::StopSignals m_signals;
    const bool m_interactive;
    ModuleLink m_link;
    StepRunner *m_runner = nullptr;
    QSocketNotifier *m_input = nullptr;
    QEventLoop m_loop;
    int m_exit_code = kExitPassed;
    bool m_ending = false;

    EditLine *m_editor = nullptr;
    History *m_history = nullptr;
    QString m_history_path;
    bool m_prompt_shown = false;

    console::TextDecoder m_plain_input; // read without a terminal, not yet taken as lines
    bool m_input_ended = false;
    int m_line_number = 0;

    QStringList m_block; // the lines of a block still open
    int m_depth = 0;
    int m_block_spoiled_at = 0; // a line of the open block that was not text: it is not run
    Script m_script;
    bool m_running = false;
    bool m_running_file = false;
    int m_stop_signal = 0;
    bool m_any_failed = false;
    ShellAddresses m_known;
};

int Shell::exec()
{
    // The runner before the port: a signal that comes while the port is being opened is kept.
    const std::optional<int> code =
        open_module_link(m_link, m_invocation, m_output, [this]() -> std::optional<int> {
            make_runner();
            return std::nullopt;
        });
    if (code)
        return *code;
    connect(&m_link.port, &serial::PortDevice::error_occurred, this, &Shell::on_port_error);
    connect(&m_signals, &console::StopSignals::received, this, &Shell::on_signal);
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    if (m_interactive) {
        start_editing();
        connect(m_input, &QSocketNotifier::activated, this, &Shell::read_terminal);
    } else {
        connect(m_input, &QSocketNotifier::activated, this, &Shell::read_plain);
    }
    ready_for_line();
    if (!m_ending)
        m_loop.exec();
    stop_editing();
    if (m_link.port.is_open())
        serial::drain_and_close(&m_link.port, console::kDrainBeforeCloseMs);
    return capture_failed(m_link.capture, m_invocation, m_output) ? with_report_problem(m_exit_code)
                                                                  : m_exit_code;
}

void Shell::make_runner()
{
    RunSettings settings = run_settings(m_invocation);
    settings.between_runs = true;
    settings.capture = m_link.capture_file();
    m_runner = new StepRunner(&m_link.port, settings, this);
    connect(m_runner, &StepRunner::step_finished, this, &Shell::on_step);
    connect(m_runner, &StepRunner::traffic, this, &Shell::on_traffic);
    // The nodes and groups in what arrives are offered by Tab from now on.
    connect(m_runner, &StepRunner::item_received, this,
            [this](const ReceivedItem &item) { note_addresses(item, m_known); });
    connect(m_runner, &StepRunner::finished, this, &Shell::on_run_finished);
    connect(m_runner, &StepRunner::about_to_write, &m_signals,
            &console::StopSignals::deliver_pending);
}

// ---- the terminal

Shell *Shell::of(EditLine *editor)
{
    void *data = nullptr;
    el_get(editor, EL_CLIENTDATA, &data);
    return static_cast<Shell *>(data);
}

char *Shell::prompt(EditLine *editor)
{
    // libedit only reads the prompt; its type is older than const.
    return const_cast<char *>(of(editor)->m_depth > 0 ? kBlockPrompt : kPrompt);
}

unsigned char Shell::complete(EditLine *editor, wint_t)
{
    return of(editor)->complete_word();
}

unsigned char Shell::cancel(EditLine *editor, wint_t)
{
    of(editor)->cancel_line();
    return CC_REDISPLAY;
}

void Shell::start_editing()
{
    m_history = history_init();
    HistEvent event;
    history(m_history, &event, H_SETSIZE, console::kShellHistoryLines);
    history(m_history, &event, H_SETUNIQUE, 1);
    m_editor = el_init("mesh-cli", stdin, stdout, stderr);
    el_set(m_editor, EL_CLIENTDATA, this);
    el_set(m_editor, EL_EDITOR, "emacs");
    el_set(m_editor, EL_PROMPT, &Shell::prompt);
    el_set(m_editor, EL_HIST, history, m_history);
    // Functions are added by their wide names: libedit keeps the pointers given, whereas the narrow
    // call copies the names and never frees the copies.
    el_wset(m_editor, EL_ADDFN, L"mesh-complete", L"complete the word", &Shell::complete);
    el_set(m_editor, EL_BIND, "^I", "mesh-complete", nullptr);
    // Without the terminal's interrupt character (ISIG off) Ctrl-C comes as a key.
    el_wset(m_editor, EL_ADDFN, L"mesh-cancel", L"clear the line", &Shell::cancel);
    el_set(m_editor, EL_BIND, "^C", "mesh-cancel", nullptr);
    load_history();
}

void Shell::stop_editing()
{
    if (m_editor) {
        hide_prompt();
        el_end(m_editor);
        m_editor = nullptr;
    }
    if (m_history) {
        history_end(m_history);
        m_history = nullptr;
    }
}

// Unbuffered, libedit reads a key at a time and keeps the terminal in its editing mode between
// them; switching it on draws the prompt and an empty line.
void Shell::show_prompt()
{
    if (!m_editor || m_prompt_shown)
        return;
    m_prompt_shown = true;
    el_set(m_editor, EL_UNBUFFERED, 1);
}

// The terminal back in its ordinary mode while a step runs: Ctrl-C is a signal again.
void Shell::hide_prompt()
{
    if (!m_editor || !m_prompt_shown)
        return;
    m_prompt_shown = false;
    el_set(m_editor, EL_UNBUFFERED, 0);
}

void Shell::read_terminal()
{
    if (!m_prompt_shown)
        return;
    int count = 0;
    const char *buffer = el_gets(m_editor, &count);
    if (!buffer) {
        // Nothing also comes for a line left empty by a key (a deletion); a terminal that hung up
        // ends the session as the end of input does.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)))
            end(kExitPassed);
        return;
    }
    if (count == 1 && buffer[0] == kControlD) {
        hide_prompt();
        m_output.out(QStringLiteral("\n"));
        end(kExitPassed);
        return;
    }
    if (count <= 0 || buffer[count - 1] != '\n')
        return;
    hide_prompt();
    // The line with its whole length: a NUL byte typed (Ctrl-V Ctrl-@) does not cut it.
    QString line;
    console::TextProblem text_problem;
    if (console::decode_text(QByteArray(buffer, count - 1), line, text_problem)) {
        save_history(line);
        take_line(line);
    } else {
        text_problem.line = m_line_number + 1;
        refuse_line(text_problem);
    }
    ready_for_line();
}

void Shell::cancel_line()
{
    const LineInfo *line = el_line(m_editor);
    el_cursor(m_editor, int(line->lastchar - line->cursor));
    el_deletestr(m_editor, int(line->lastchar - line->buffer));
    m_block.clear();
    m_depth = 0;
    m_block_spoiled_at = 0;
    m_output.out(QStringLiteral("^C\r\n"));
}

unsigned char Shell::complete_word()
{
    const LineInfo *line = el_line(m_editor);
    const QString before = QString::fromLocal8Bit(line->buffer, int(line->cursor - line->buffer));
    const ShellCompletion completion = shell_completions(before, m_known);
    if (completion.candidates.isEmpty())
        return CC_REFRESH_BEEP;
    const QString typed = before.mid(completion.start);
    QString replacement = completion.candidates.size() == 1 ? completion.candidates.first()
                                                            : common_start(completion.candidates);
    if (completion.candidates.size() == 1 && !replacement.endsWith(QLatin1Char('/')))
        replacement += QLatin1Char(' ');
    if (replacement.size() > typed.size()) {
        el_deletestr(m_editor, int(typed.size()));
        el_insertstr(m_editor, replacement.toLocal8Bit().constData());
        return CC_REFRESH;
    }
    // Nothing more to add: the choices, below the line, which is drawn again under them.
    m_output.out(QStringLiteral("\r\n") + completion.candidates.join(QStringLiteral("  ")) +
                 QStringLiteral("\r\n"));
    return CC_REDISPLAY;
}

void Shell::load_history()
{
    m_history_path = shell_history_path();
    if (m_history_path.isEmpty() || !QFileInfo::exists(m_history_path))
        return;
    HistEvent event;
    history(m_history, &event, H_LOAD, QFile::encodeName(m_history_path).constData());
}

void Shell::save_history(const QString &line)
{
    if (line.trimmed().isEmpty() || !m_history)
        return;
    HistEvent event;
    history(m_history, &event, H_ENTER, line.toLocal8Bit().constData());
    if (m_history_path.isEmpty())
        return;
    const QFileInfo file(m_history_path);
    QDir().mkpath(file.absolutePath());
    const QByteArray path = QFile::encodeName(m_history_path);
    // Typed lines may hold keys: the owner's alone, from the first write on.
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    ::fchmod(descriptor, 0600);
    ::close(descriptor);
    history(m_history, &event, H_SAVE, path.constData());
}

// ---- lines

void Shell::read_plain()
{
    // Only what is there: a read that waited would hold the event loop, and with it the watch on
    // the port, until the next line came.
    if (feed_waiting_input(m_plain_input, m_input, m_input_ended))
        take_plain_lines();
}

void Shell::take_plain_lines()
{
    while (!m_running && !m_ending) {
        std::optional<console::TextLine> line = m_plain_input.take_line();
        if (!line) {
            if (m_input_ended)
                end(m_any_failed ? kExitFailed : kExitPassed);
            return;
        }
        if (line->problem) {
            refuse_line(*line->problem);
            continue;
        }
        if (line->text.endsWith(QLatin1Char('\r')))
            line->text.chop(1);
        take_line(line->text);
    }
}

// A line that is not text (a NUL byte, invalid UTF-8) runs nothing, nor does the block it is in.
void Shell::refuse_line(const console::TextProblem &text_problem)
{
    m_line_number = text_problem.line;
    problem(QStringLiteral("column %1: %2").arg(text_problem.column).arg(text_problem.message));
    if (m_depth > 0 && m_block_spoiled_at == 0)
        m_block_spoiled_at = text_problem.line;
}

void Shell::take_line(const QString &line)
{
    ++m_line_number;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString first = words.value(0);
    if (m_depth == 0) {
        if (first == QLatin1String("quit") || first == QLatin1String("exit")) {
            end(m_interactive || !m_any_failed ? kExitPassed : kExitFailed);
            return;
        }
        if (first == QLatin1String("help")) {
            const std::optional<QString> help =
                words.size() > 1 ? topic_help(words.at(1)) : topic_help(QStringLiteral("shell"));
            if (help)
                print(*help);
            else
                problem(QStringLiteral("no help on %1").arg(typed(words.at(1))));
            return;
        }
        if (first == QLatin1String("script") || first == QLatin1String("run")) {
            if (words.size() != 2) {
                problem(QStringLiteral("%1 takes one script file").arg(first));
                return;
            }
            // Standard input is the terminal the lines are typed at, not a script.
            if (words.at(1) == QLatin1String("-")) {
                problem(QStringLiteral("%1 takes a script file, not -").arg(first));
                return;
            }
            ScriptCheck checked = check_script_file(words.at(1), script_options());
            if (!checked.unreadable.isEmpty())
                problem(typed(checked.unreadable));
            else
                run_checked(std::move(checked.parse), words.at(1));
            return;
        }
    }
    m_block.append(line);
    m_depth = qMax(0, m_depth + depth_change(line));
    if (m_depth > 0)
        return;
    const QString text = m_block.join(QLatin1Char('\n'));
    m_block.clear();
    if (m_block_spoiled_at > 0) {
        problem(QStringLiteral("the block is not run: its line %1 is not text")
                    .arg(m_block_spoiled_at));
        m_block_spoiled_at = 0;
        return;
    }
    run_checked(parse_script(text, script_options()), QString());
}

ScriptOptions Shell::script_options() const
{
    ScriptOptions options;
    options.confirmed = m_invocation.yes;
    options.node_known = true;
    return options;
}

// origin: the script file, or empty for lines typed.
void Shell::run_checked(ScriptParse parse, const QString &origin)
{
    if (parse.error) {
        for (const ScriptError &error : parse.errors) {
            const QString place = origin.isEmpty() ? QStringLiteral("column %1").arg(error.column)
                                                   : script_error_place(origin, error);
            problem(QStringLiteral("%1: %2").arg(place, typed(error.message)));
        }
        if (parse.errors_left_out > 0)
            problem(QStringLiteral("%1 more errors").arg(parse.errors_left_out));
        return;
    }
    if (parse.script.steps.empty())
        return;
    start_run(std::move(parse.script), !origin.isEmpty());
}

void Shell::start_run(Script script, bool from_file)
{
    m_script = std::move(script);
    m_running = true;
    m_running_file = from_file;
    m_input->setEnabled(false);
    m_runner->start(&m_script);
}

void Shell::ready_for_line()
{
    if (m_running || m_ending)
        return;
    if (!m_interactive) {
        m_input->setEnabled(!m_input_ended);
        take_plain_lines();
        return;
    }
    m_input->setEnabled(true);
    show_prompt();
}

// ---- what the run and the port report

void Shell::on_step(const StepResult &result)
{
    // A node or group that answered a command typed is one Tab offers from now on.
    if (result.status == StepStatus::Passed && !result.answers.isEmpty()) {
        for (const Step &step : m_script.steps) {
            if (step.kind == StepKind::Command && step.line == result.line &&
                step.column == result.column)
                note_addresses(step.command, m_known);
        }
    }
    if (result.status != StepStatus::Passed)
        m_any_failed = true;
    if (m_invocation.json) {
        print(QString::fromUtf8(json_step(result)) + QLatin1Char('\n'));
        return;
    }
    QString title = m_running_file ? step_title(result) : printable(result.text);
    if (!m_running_file && !result.round.isEmpty())
        title += QStringLiteral(" [%1]").arg(result.round);
    if (result.status == StepStatus::Passed) {
        print(QStringLiteral("ok %1%2\n")
                  .arg(title, result.value.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" => ") + printable(result.value)));
    } else {
        print(QStringLiteral("not ok %1: %2\n").arg(title, printable(result.message)));
    }
}

void Shell::on_traffic(const QString &line)
{
    const bool received = line.startsWith(QLatin1String("<-"));
    if (!received && !m_invocation.verbose)
        return;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    print(time + QLatin1Char(' ') + printable(line) + QLatin1Char('\n'));
}

void Shell::on_run_finished()
{
    m_running = false;
    if (!m_runner->port_problem().isEmpty()) {
        end(kExitPort);
        port_problem(m_runner->port_problem());
        return;
    }
    if (m_stop_signal == SIGTERM || (m_stop_signal != 0 && !m_interactive)) {
        end(console::exit_code_for_signal(m_stop_signal));
        return;
    }
    m_stop_signal = 0;
    ready_for_line();
}

void Shell::on_signal(int signal_number)
{
    if (m_running) {
        // The terminal echoed ^C where the cursor was.
        if (m_interactive)
            m_output.out(QStringLiteral("\n"));
        m_stop_signal = signal_number;
        m_runner->interrupt(
            QStringLiteral("interrupted by %1").arg(console::signal_name(signal_number)));
        if (m_link.port.is_open())
            m_link.port.discard_output();
        return;
    }
    if (signal_number == SIGINT && m_prompt_shown) {
        cancel_line();
        el_set(m_editor, EL_REFRESH);
        return;
    }
    end(console::exit_code_for_signal(signal_number));
}

void Shell::on_port_error(QSerialPort::SerialPortError error)
{
    // While a step runs the runner reports it, and the run's end ends the shell.
    if (m_ending || m_running || !serial::is_device_gone_error(error))
        return;
    const QString reason = m_link.port.gone_message(m_link.port.error_string());
    m_link.port.close();
    end(kExitPort);
    port_problem(reason);
}

// Output while a line is being typed goes above it: the line is cleared, the text printed, and
// the prompt and the line drawn again, the cursor where it was.
void Shell::print(const QString &text)
{
    if (!m_prompt_shown) {
        m_output.out(text);
        return;
    }
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    m_output.out(QStringLiteral("\r\x1b[K") + lines);
    el_set(m_editor, EL_REFRESH);
}

QString Shell::typed(const QString &text) const
{
    return typed_text(text, key_visibility(m_invocation));
}

void Shell::problem(const QString &text)
{
    if (!m_interactive) {
        m_any_failed = true;
        m_output.err(QStringLiteral("mesh-cli: line %1: %2\n").arg(m_line_number).arg(text));
        return;
    }
    if (!m_prompt_shown) {
        m_output.err(QStringLiteral("mesh-cli: %1\n").arg(text));
        return;
    }
    m_output.out(QStringLiteral("\r\x1b[K"));
    m_output.err(QStringLiteral("mesh-cli: %1\r\n").arg(text));
    if (!m_ending)
        el_set(m_editor, EL_REFRESH);
}

// The port going is no line's fault: said without one.
void Shell::port_problem(const QString &text)
{
    if (m_interactive) {
        problem(text);
        return;
    }
    m_any_failed = true;
    m_output.err(QStringLiteral("mesh-cli: %1\n").arg(text));
}

void Shell::end(int code)
{
    if (m_ending)
        return;
    m_ending = true;
    m_exit_code = code;
    m_input->setEnabled(false);
    m_loop.quit();
}

} // namespace

QString shell_history_path()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString state = environment.value(QStringLiteral("XDG_STATE_HOME"));
    // A relative XDG_STATE_HOME is to be ignored, as the XDG base directory rules say.
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return {};
        state = home + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/mesh-cli/history");
}

int run_shell(const Invocation &invocation, const CliOutput &output)
{
    Shell shell(invocation, output);
    return shell.exec();
}

} // namespace cli
