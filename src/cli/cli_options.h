#pragma once

// mesh-cli's command line: the action, its words and the options, checked before any port is
// touched; and the manual (--help, help TOPIC).

#include "base/console_limits.h"
#include "protocol/frame_parser.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Exit codes, documented in --help and the README.
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1; // a step failed, or no answer came
constexpr int kExitUsage = 2;  // a usage, field or script error: nothing was sent
constexpr int kExitPort = 3;   // the port cannot be opened or was lost
constexpr int kExitReport = 4; // standard output or the JUnit file could not be written

constexpr int kMaxMeasureCount = 10000000;

enum class Action {
    Help,
    Version,
    Ports,
    Decode,
    Run,
    Command,
    Probe,
    Monitor,
    Words,
    Measure,
    Shell,
    Serve
};

// mesh-cli measure: what to measure and what the run must reach.
struct MeasureOptions
{
    QVector<quint16> nodes; // --nodes; empty with --all
    bool all_nodes = false;
    int count = 100;
    int interval_ms = 200;
    bool subscriptions = false; // --read subscriptions; else the lightness
    QString plot_path;
    QString csv_path;
    std::optional<int> max_p90_ms;
    std::optional<double> min_delivery_percent;
    bool provisioning = false;
};

struct Invocation
{
    Action action = Action::Help;
    QString help_topic;  // Help: empty for the overview; Words: the kind of words
    QStringList words;   // Command: the command and its arguments; Decode: the hex words
    QString script_path; // Run: a file, or - for standard input
    QString port;
    qint32 baud = console::kDefaultBaudRate;
    std::optional<int> timeout_ms;
    std::optional<int> settle_ms;
    std::optional<int> frame_gap_ms; // --frame-gap
    bool require_answer = false;
    QString out_path; // Probe: the profile file
    bool json = false;
    bool yes = false;
    bool keep_going = false;
    bool verbose = false;
    bool show_keys = false; // key bytes in reports and traffic lines
    QString junit_path;
    QString capture_path; // --capture: a pcapng capture of what is sent and received
    std::optional<protocol::Direction> decode_direction;
    std::optional<protocol::KeyKind> decode_key;
    QString decode_log_path; // Decode: a session log to read instead of hex
    MeasureOptions measure;
};

struct InvocationParse
{
    Invocation invocation;
    QString error; // empty when the command line is fine
};

// The arguments after the program name.
InvocationParse parse_invocation(const QStringList &arguments);

// What a run of steps takes from the command line (run, a command, the shell).
struct RunSettings;
RunSettings run_settings(const Invocation &invocation);

QString overview_help();

// The words the shell completion offers, one a line, taken from the tables that the parser and
// --help use, so that the completion never lists a command the program does not know:
//   commands  every command form as in --help ("rf-power set POWER", "run FILE")
//   options   every option, with its value's name ("--port PATH")
//   powers    the transmit powers
//   topics    the help topics
// Asked for by the hidden option --list-words KIND, alone on the command line.
std::optional<QStringList> completion_words(const QString &kind);
// help COMMAND, help run (the script language), help send, help decode, help ports.
std::optional<QString> topic_help(const QString &topic);
