#include "cli/cli_options.h"

#include "base/console_limits.h"
#include "cli/cli_commands.h"
#include "cli/script.h"
#include "cli/serve.h"
#include "cli/shell.h"
#include "cli/step_runner.h"
#include "cli/suggest.h"
#include "protocol/protocol_codes.h"
#include "protocol/rf_power.h"
#include "serial/baud_rate.h"

#include <QRegularExpression>

#include <vector>

namespace {

enum class Applies {
    Commands = 1,
    Run = 2,
    Decode = 4,
    Ports = 8,
    Probe = 16,
    Monitor = 32,
    Measure = 64,
};

constexpr int kCommands = int(Applies::Commands);
constexpr int kRun = int(Applies::Run);
constexpr int kDecode = int(Applies::Decode);
constexpr int kPorts = int(Applies::Ports);
constexpr int kProbe = int(Applies::Probe);
constexpr int kMonitor = int(Applies::Monitor);
constexpr int kMeasure = int(Applies::Measure);

// Reads the option's value (empty for a switch) into the invocation; an error text, or empty.
using SetOption = QString (*)(Invocation &invocation, const QString &value);

struct OptionEntry
{
    const char *name;
    const char *short_name;  // or nullptr
    const char *value_name;  // nullptr for a switch
    const char *description; // the --help lines; nullptr: described in its action's usage only
    int applies;             // the Applies the option goes with; 0 for --help and --version
    SetOption set;           // nullptr for --help and --version, which choose the action
};

QString set_time(std::optional<int> &field, const QString &value, const char *error)
{
    const std::optional<int> time = parse_time(value);
    if (!time)
        return QString::fromLatin1(error);
    field = time;
    return {};
}

QString set_path(QString &field, const QString &value, const char *error)
{
    if (value.isEmpty())
        return QString::fromLatin1(error);
    field = value;
    return {};
}

// clang-format off
const std::vector<OptionEntry> &option_entries()
{
    static const std::vector<OptionEntry> entries{
        {"--port", nullptr, "PATH",
         "the serial device, a pseudo-terminal too, or a port shared by ser2net:\n"
         "tcp://HOST:PORT, rfc2217://HOST:PORT; without it the one USB\n"
         "serial adapter present is used",
         kCommands | kRun | kProbe | kMonitor | kMeasure,
         [](Invocation &invocation, const QString &value) {
             return set_path(invocation.port, value, "--port needs a device path");
         }},
        {"--baud", nullptr, "RATE",
         "line speed in bit/s, default 115200 (8 data bits, no parity, 1 stop)",
         kCommands | kRun | kProbe | kMonitor | kMeasure,
         [](Invocation &invocation, const QString &value) {
             const std::optional<qint32> rate = parse_baud_rate(value);
             if (!rate)
                 return QStringLiteral("--baud takes a rate in bit/s, for example 115200");
             invocation.baud = *rate;
             return QString();
         }},
        {"--timeout", nullptr, "TIME",
         "wait this long for every answer (500ms, 5s); without it %1 s for an\n"
         "answer, %2 s for a scan, and nodes collects for %3 s",
         kCommands | kRun | kProbe | kMeasure,
         [](Invocation &invocation, const QString &value) {
             return set_time(invocation.timeout_ms, value,
                             "--timeout takes a time with ms or s, for example 500ms or 5s");
         }},
        {"--settle", nullptr, "TIME",
         "how long a set waits for an acknowledgement, default %4 ms",
         kCommands | kRun,
         [](Invocation &invocation, const QString &value) {
             return set_time(invocation.settle_ms, value,
                             "--settle takes a time with ms or s, for example 200ms or 1s");
         }},
        {"--frame-gap", nullptr, "TIME",
         "pause between two frames written one after the other (to several\n"
         "nodes, or with no answer between them), default %5 ms",
         kCommands | kRun | kMeasure,
         [](Invocation &invocation, const QString &value) {
             const QString problem = set_time(
                 invocation.frame_gap_ms, value,
                 "--frame-gap takes a time with ms or s, for example 50ms");
             if (problem.isEmpty() && *invocation.frame_gap_ms > console::kMaxFrameGapMs)
                 return QStringLiteral("--frame-gap is at most %1 ms").arg(console::kMaxFrameGapMs);
             return problem;
         }},
        {"--require-answer", nullptr, nullptr,
         "a set without an acknowledgement within --timeout fails",
         kCommands | kRun,
         [](Invocation &invocation, const QString &) {
             invocation.require_answer = true;
             return QString();
         }},
        {"--json", nullptr, nullptr,
         "one JSON object per line instead of text or TAP",
         kCommands | kRun | kDecode | kPorts | kMonitor | kMeasure,
         [](Invocation &invocation, const QString &) {
             invocation.json = true;
             return QString();
         }},
        {"--yes", nullptr, nullptr,
         "allow factory-reset and clear-storage",
         kCommands | kRun,
         [](Invocation &invocation, const QString &) {
             invocation.yes = true;
             return QString();
         }},
        {"--verbose", "-v", nullptr,
         "every frame sent and received, in hex and decoded, on standard error;\n"
         "also the bytes waiting in the port at the start, which are discarded",
         kCommands | kRun | kMonitor | kMeasure,
         [](Invocation &invocation, const QString &) {
             invocation.verbose = true;
             return QString();
         }},
        {"--show-keys", nullptr, nullptr,
         "key bytes in full: without it the key that net-key set or app-key set\n"
         "sends (or a key-set frame, however long) and the key a read returns\n"
         "read <network key hidden> or <application key hidden> in -v lines,\n"
         "TAP, JUnit, JSON and error messages (a key read's value is printed\n"
         "all the same); probe: keys in the profile instead of zeros",
         kCommands | kRun | kProbe | kMonitor,
         [](Invocation &invocation, const QString &) {
             invocation.show_keys = true;
             return QString();
         }},
        {"--junit", nullptr, "FILE",
         "run: also write JUnit XML to FILE, whole at the end (an earlier\n"
         "report stays until then)",
         kRun | kMeasure,
         [](Invocation &invocation, const QString &value) {
             return set_path(invocation.junit_path, value, "--junit needs a file name");
         }},
        {"--keep-going", nullptr, nullptr,
         "run: go on after a failed step",
         kRun,
         [](Invocation &invocation, const QString &) {
             invocation.keep_going = true;
             return QString();
         }},
        {"--out", nullptr, "FILE",
         "probe: the profile file to write",
         kProbe,
         [](Invocation &invocation, const QString &value) {
             return set_path(invocation.out_path, value, "--out needs a file name");
         }},
        {"--capture", nullptr, "FILE",
         "write what is sent and received to FILE as a pcapng capture for\n"
         "Wireshark (the meshuart dissector), record by record as it happens;\n"
         "keys zeroed unless --show-keys",
         kCommands | kRun | kProbe | kMonitor | kMeasure,
         [](Invocation &invocation, const QString &value) {
             return set_path(invocation.capture_path, value, "--capture needs a file name");
         }},
        {"--nodes", nullptr, "LIST",
         "measure: the nodes, 4 hex digits each, separated by commas",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             static const QRegularExpression node(QStringLiteral("\\A[0-9A-Fa-f]{4}\\z"));
             QVector<quint16> nodes;
             for (const QString &word : value.split(QLatin1Char(','))) {
                 const quint16 address = quint16(word.toUInt(nullptr, 16));
                 if (!node.match(word).hasMatch() || address == 0 || address > kLastUnicastAddress)
                     return QStringLiteral("--nodes takes node addresses separated by commas, "
                                           "for example 0002,0003");
                 if (!nodes.contains(address))
                     nodes.append(address);
             }
             invocation.measure.nodes = nodes;
             return QString();
         }},
        {"--all", nullptr, nullptr,
         "measure: every node that answers a node list first",
         kMeasure,
         [](Invocation &invocation, const QString &) {
             invocation.measure.all_nodes = true;
             return QString();
         }},
        {"--count", nullptr, "N",
         "measure: requests per node, default 100",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,7}\\z"));
             const int count = value.toInt();
             if (!digits.match(value).hasMatch() || count < 1 || count > kMaxMeasureCount)
                 return QStringLiteral("--count takes a number of requests from 1 to %1")
                     .arg(kMaxMeasureCount);
             invocation.measure.count = count;
             return QString();
         }},
        {"--interval", nullptr, "TIME",
         "measure: between two requests to a node, default 200ms",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             const std::optional<int> time = parse_time(value);
             if (!time || *time < 1)
                 return QStringLiteral("--interval takes a time with ms or s, for example 50ms");
             invocation.measure.interval_ms = *time;
             return QString();
         }},
        {"--read", nullptr, "lightness|subscriptions",
         "measure: the read each request is, default lightness",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             if (value != QLatin1String("lightness") && value != QLatin1String("subscriptions"))
                 return QStringLiteral("--read takes lightness or subscriptions");
             invocation.measure.subscriptions = value == QLatin1String("subscriptions");
             return QString();
         }},
        {"--csv", nullptr, "FILE",
         "measure: also write one row per request to FILE",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             return set_path(invocation.measure.csv_path, value, "--csv needs a file name");
         }},
        {"--plot", nullptr, "FILE",
         "measure: also draw the latencies into FILE (.svg or .png) with\n"
         "mesh-plot",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             if (!value.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) &&
                 !value.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                 return QStringLiteral("--plot takes a file name ending in .svg or .png");
             invocation.measure.plot_path = value;
             return QString();
         }},
        {"--max-p90", nullptr, "TIME",
         "measure: fail when a node's 90th percentile latency is above TIME",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             return set_time(invocation.measure.max_p90_ms, value,
                             "--max-p90 takes a time with ms or s, for example 50ms");
         }},
        {"--min-delivery", nullptr, "PERCENT",
         "measure: fail when a node answers fewer of its requests",
         kMeasure,
         [](Invocation &invocation, const QString &value) {
             bool ok = false;
             const double percent = QString(value).remove(QLatin1Char('%')).toDouble(&ok);
             if (!ok || percent < 0 || percent > 100)
                 return QStringLiteral("--min-delivery takes a percentage from 0 to 100");
             invocation.measure.min_delivery_percent = percent;
             return QString();
         }},
        {"--provisioning", nullptr, nullptr,
         "measure: scan until no device waits, time each provisioning",
         kMeasure,
         [](Invocation &invocation, const QString &) {
             invocation.measure.provisioning = true;
             return QString();
         }},
        {"--help", "-h", nullptr,
         "this text, or with a command its help",
         0, nullptr},
        {"--version", nullptr, nullptr,
         "the version",
         0, nullptr},
        {"--from-module", nullptr, nullptr, nullptr,
         kDecode,
         [](Invocation &invocation, const QString &) {
             invocation.decode_direction = protocol::Direction::FromModule;
             return QString();
         }},
        {"--to-module", nullptr, nullptr, nullptr,
         kDecode,
         [](Invocation &invocation, const QString &) {
             invocation.decode_direction = protocol::Direction::ToModule;
             return QString();
         }},
        {"--log", nullptr, "FILE", nullptr,
         kDecode,
         [](Invocation &invocation, const QString &value) {
             return set_path(invocation.decode_log_path, value, "--log needs a file name");
         }},
        {"--key", nullptr, "network|application", nullptr,
         kDecode,
         [](Invocation &invocation, const QString &value) {
             if (value == QLatin1String("network"))
                 invocation.decode_key = protocol::KeyKind::Network;
             else if (value == QLatin1String("application"))
                 invocation.decode_key = protocol::KeyKind::Application;
             else
                 return QStringLiteral("--key takes network or application");
             return QString();
         }},
    };
    return entries;
}
// clang-format on

const OptionEntry *find_option(const QString &name)
{
    for (const OptionEntry &entry : option_entries()) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

const OptionEntry *find_short_option(const QString &argument)
{
    for (const OptionEntry &entry : option_entries()) {
        if (entry.short_name && argument == QLatin1String(entry.short_name))
            return &entry;
    }
    return nullptr;
}

// A dash and a letter start an option; a dash and a digit a value (-4dbm is a power), and a dash
// alone is standard input.
bool looks_like_option(const QString &argument)
{
    return argument.size() >= 2 && argument.at(0) == QLatin1Char('-') && argument.at(1).isLetter();
}

QString unknown_option_error(const QString &name)
{
    QStringList names;
    for (const OptionEntry &entry : option_entries())
        names.append(QString::fromLatin1(entry.name));
    const QString error = QStringLiteral("unknown option %1").arg(name);
    // -port for --port.
    const QString long_form = name.startsWith(QLatin1String("--")) ? name : QLatin1Char('-') + name;
    if (find_option(long_form))
        return error + QStringLiteral("; did you mean %1?").arg(long_form);
    return error + suggestion_text(long_form, names);
}

// The Options part of --help: the label in a column of its own, the description beside it.
QString option_list()
{
    constexpr int kLabelWidth = 16;
    const QString indent(2 + kLabelWidth + 1, QLatin1Char(' '));
    QString list;
    for (const OptionEntry &entry : option_entries()) {
        if (!entry.description)
            continue;
        QString label = QString::fromLatin1(entry.name);
        if (entry.short_name)
            label = QString::fromLatin1(entry.short_name) + QStringLiteral(", ") + label;
        if (entry.value_name)
            label += QLatin1Char(' ') + QString::fromLatin1(entry.value_name);
        const QStringList lines = QString::fromLatin1(entry.description).split(QLatin1Char('\n'));
        list += QStringLiteral("  ") + label.leftJustified(kLabelWidth) + QLatin1Char(' ') +
                lines.first() + QLatin1Char('\n');
        for (int i = 1; i < lines.size(); ++i)
            list += indent + lines.at(i) + QLatin1Char('\n');
    }
    return list;
}

Applies action_kind(Action action)
{
    switch (action) {
    case Action::Run:
    case Action::Shell:
    case Action::Serve:
        return Applies::Run;
    case Action::Decode:
        return Applies::Decode;
    case Action::Ports:
        return Applies::Ports;
    case Action::Probe:
        return Applies::Probe;
    case Action::Monitor:
        return Applies::Monitor;
    case Action::Measure:
        return Applies::Measure;
    case Action::Command:
    case Action::Help:
    case Action::Version:
    case Action::Words:
        break;
    }
    return Applies::Commands;
}

QString action_name(const Invocation &invocation)
{
    switch (invocation.action) {
    case Action::Run:
        return QStringLiteral("run");
    case Action::Decode:
        return QStringLiteral("decode");
    case Action::Ports:
        return QStringLiteral("ports");
    case Action::Probe:
        return QStringLiteral("probe");
    case Action::Monitor:
        return QStringLiteral("monitor");
    case Action::Measure:
        return QStringLiteral("measure");
    case Action::Shell:
        return QStringLiteral("shell");
    case Action::Serve:
        return QStringLiteral("serve");
    case Action::Command:
        return invocation.words.value(0);
    case Action::Help:
    case Action::Version:
    case Action::Words:
        break;
    }
    return {};
}

QString command_list()
{
    QString list;
    for (const CommandEntry &entry : command_catalogue()) {
        const bool set = entry.answer == protocol::AnswerKind::OptionalAcknowledgement;
        list += QStringLiteral("%1 %2%3\n")
                    .arg(set ? QStringLiteral(" *") : QStringLiteral("  "))
                    .arg(command_usage(entry), -30)
                    .arg(entry.summary);
    }
    return list;
}

} // namespace

InvocationParse parse_invocation(const QStringList &arguments)
{
    InvocationParse parse;
    Invocation &invocation = parse.invocation;
    if (arguments.value(0) == QLatin1String("--list-words")) {
        if (arguments.size() != 2 || !completion_words(arguments.at(1)))
            parse.error = QStringLiteral("--list-words takes one of commands, options, powers, "
                                         "topics");
        invocation.action = Action::Words;
        invocation.help_topic = arguments.value(1);
        return parse;
    }
    QStringList positional;
    QStringList options_used;
    bool help = false;
    bool version = false;
    bool options_ended = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Single-dash words: -h, -v, or an unknown option; -4dbm and - are arguments.
        if (options_ended || !argument.startsWith(QLatin1String("--"))) {
            const OptionEntry *entry = options_ended ? nullptr : find_short_option(argument);
            if (!entry && !options_ended && looks_like_option(argument)) {
                parse.error = unknown_option_error(argument);
                return parse;
            }
            if (!entry) {
                positional.append(argument);
            } else if (!entry->set) {
                help = true;
            } else {
                entry->set(invocation, QString());
                options_used.append(QString::fromLatin1(entry->name));
            }
            continue;
        }
        if (argument == QLatin1String("--")) {
            options_ended = true;
            continue;
        }
        QString name = argument;
        QString value;
        bool has_value = false;
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
            has_value = true;
        }
        const OptionEntry *entry = find_option(name);
        if (!entry) {
            parse.error = unknown_option_error(name);
            return parse;
        }
        if (name == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (name == QLatin1String("--version")) {
            version = true;
            continue;
        }
        const bool takes_value = entry->value_name != nullptr;
        if (takes_value && !has_value) {
            if (i + 1 >= arguments.size()) {
                parse.error = QStringLiteral("%1 needs a value").arg(name);
                return parse;
            }
            value = arguments.at(++i);
        } else if (!takes_value && has_value) {
            parse.error = QStringLiteral("%1 takes no value").arg(name);
            return parse;
        }
        parse.error = entry->set(invocation, value);
        if (!parse.error.isEmpty())
            return parse;
        options_used.append(name);
    }

    if (help) {
        invocation.action = Action::Help;
        const QString first = positional.value(0);
        invocation.help_topic = first == QLatin1String("help") ? positional.value(1) : first;
        return parse;
    }
    if (version && positional.isEmpty()) {
        invocation.action = Action::Version;
        return parse;
    }
    if (positional.isEmpty()) {
        parse.error = QStringLiteral("no command given");
        return parse;
    }

    const QString &first = positional.first();
    if (first == QLatin1String("help")) {
        if (positional.size() > 2) {
            parse.error = QStringLiteral("help takes one topic");
            return parse;
        }
        invocation.action = Action::Help;
        invocation.help_topic = positional.value(1);
        return parse;
    }
    if (first == QLatin1String("ports")) {
        invocation.action = Action::Ports;
        if (positional.size() > 1) {
            parse.error = QStringLiteral("ports takes no arguments");
            return parse;
        }
    } else if (first == QLatin1String("decode")) {
        invocation.action = Action::Decode;
        invocation.words = positional.mid(1);
        if (!invocation.decode_log_path.isEmpty() && !invocation.words.isEmpty()) {
            parse.error = QStringLiteral("decode --log reads the file's bytes: it takes no hex");
            return parse;
        }
        if (invocation.decode_key && invocation.decode_direction == protocol::Direction::ToModule) {
            parse.error = QStringLiteral("--key reads answers from the module: it does not go "
                                         "with --to-module");
            return parse;
        }
    } else if (first == QLatin1String("probe")) {
        invocation.action = Action::Probe;
        if (positional.size() > 1) {
            parse.error = QStringLiteral("probe takes no arguments");
            return parse;
        }
        if (invocation.out_path.isEmpty()) {
            parse.error = QStringLiteral("probe needs --out FILE, the profile it writes");
            return parse;
        }
    } else if (first == QLatin1String("monitor")) {
        invocation.action = Action::Monitor;
        if (positional.size() > 1) {
            parse.error = QStringLiteral("monitor takes no arguments");
            return parse;
        }
    } else if (first == QLatin1String("measure")) {
        invocation.action = Action::Measure;
        const MeasureOptions &measure = invocation.measure;
        if (positional.size() > 1)
            parse.error = QStringLiteral("measure takes options only");
        else if (measure.provisioning && (measure.all_nodes || !measure.nodes.isEmpty()))
            parse.error = QStringLiteral("measure --provisioning takes no --nodes or --all");
        else if (!measure.provisioning && measure.all_nodes == !measure.nodes.isEmpty())
            parse.error = QStringLiteral("measure needs --nodes LIST or --all (or --provisioning)");
        if (!parse.error.isEmpty())
            return parse;
    } else if (first == QLatin1String("shell")) {
        invocation.action = Action::Shell;
        if (positional.size() > 1) {
            parse.error = QStringLiteral("shell takes no arguments");
            return parse;
        }
        if (!invocation.junit_path.isEmpty()) {
            parse.error = QStringLiteral("--junit does not apply to shell");
            return parse;
        }
    } else if (first == QLatin1String("serve")) {
        invocation.action = Action::Serve;
        parse.error = serve_usage_problem(invocation, positional.size() - 1);
        if (!parse.error.isEmpty())
            return parse;
    } else if (first == QLatin1String("run")) {
        invocation.action = Action::Run;
        if (positional.size() != 2) {
            parse.error = QStringLiteral("run takes one script file (- for standard input)");
            return parse;
        }
        invocation.script_path = positional.at(1);
    } else {
        invocation.action = Action::Command;
        invocation.words = positional;
    }
    if (version) {
        parse.error = QStringLiteral("--version takes no command");
        return parse;
    }
    const int kind = int(action_kind(invocation.action));
    for (const QString &name : options_used) {
        if (!(find_option(name)->applies & kind)) {
            parse.error =
                QStringLiteral("%1 does not apply to %2").arg(name, action_name(invocation));
            return parse;
        }
    }
    return parse;
}

// clang-format off
QString overview_help()
{
    return QStringLiteral(
        "mesh-cli: the mesh gateway module's commands from a shell, and scripted test runs.\n"
        "\n"
        "Usage:\n"
        "  mesh-cli [OPTIONS] COMMAND [ARGUMENTS]   send one command, print its answer's value\n"
        "  mesh-cli [OPTIONS] send HEX...           send any frame, strict hex pairs\n"
        "  mesh-cli [OPTIONS] run FILE              run a test script, report TAP\n"
        "  mesh-cli decode [--from-module|--to-module] [--key network|application] [HEX...|-]\n"
        "                                           describe frames, no port needed\n"
        "  mesh-cli decode --log FILE               describe a session log's frames\n"
        "  mesh-cli monitor                         print every frame that arrives, until Ctrl-C\n"
        "  mesh-cli [OPTIONS] shell                 type commands and script steps at a prompt\n"
        "  mesh-cli [OPTIONS] serve                 JSON-RPC on standard input and output, one\n"
        "                                           port open for many steps (Python, pytest)\n"
        "  mesh-cli ports                           list the serial ports\n"
        "  mesh-cli probe --out FILE                record what the module answers to every\n"
        "                                           command that changes nothing\n"
        "  mesh-cli measure --nodes LIST|--all [--count N] [--interval TIME]\n"
        "                                           latency and delivery per node\n"
        "  mesh-cli help [COMMAND|run|send|decode|monitor|ports|probe|measure|shell|serve]\n"
        "                                           a command's or a topic's help\n"
        "\n"
        "Commands, one for each of the console's command buttons:\n")
        + command_list() + QStringLiteral(
        "\n"
        "NODE and GROUP are 4 hex digits (0003, C000); LEVEL 0 to 10; POWER 8dbm, 4dbm, 0dbm,\n"
        "-4dbm or -10dbm; KEY 16 hex pairs, quoted or as 16 words.\n"
        "\n"
        "A command waits for the module's answer and prints its value (4dbm, 7, 0005). The\n"
        "commands marked * are sets: the module's manual defines no answer for them. They wait\n"
        "--settle for an acknowledgement that some firmware sends: \"done\", a failure (exit 1),\n"
        "or nothing, which prints \"sent, no answer\" and passes. A field that fails its check\n"
        "sends nothing.\n"
        "\n"
        "Options stand before or after the command and its words, and -- ends them. A word that\n"
        "starts with a dash and a letter is an option (an unknown one is an error), one with a\n"
        "dash and a digit a value (-4dbm).\n"
        "\n"
        "Options:\n")
        + option_list()
              .arg(kDefaultAnswerTimeoutMs / 1000)
              .arg(console::kScanWindowMs / 1000)
              .arg(console::kNodeListWindowMs / 1000)
              .arg(kDefaultSettleMs)
              .arg(console::kFrameGapMs)
        + QStringLiteral(
        "\n"
        "Exit codes:\n"
        "  0  passed: the answer came and reports success (a set: or nothing came within\n"
        "     --settle), or every step passed\n"
        "  1  a step failed: no answer, an answer that reports a failure, an expectation not met\n"
        "  2  usage, field or script error: nothing was sent\n"
        "  3  port error: the port cannot be opened, or it was lost during the run\n"
        "  4  a report cannot be written: standard output (a full disk, a closed pipe) or the\n"
        "     JUnit file; a line on standard error names it. Instead of 0 or 1 only\n"
        "  SIGINT (Ctrl-C), SIGTERM: the step under way is reported as interrupted, TAP ends with\n"
        "     \"Bail out!\", the JUnit file is written, and mesh-cli ends by the same signal: a\n"
        "     shell reports 130 or 143, and on Ctrl-C a calling shell script stops too. Nothing\n"
        "     is sent after the signal\n");
}

namespace {

QString run_help()
{
    return QStringLiteral(
        "mesh-cli run [--port PATH] [--junit FILE] [--keep-going] [--json] [--yes]\n"
        "             [--capture FILE.pcapng] FILE\n"
        "\n"
        "Runs a test script, one step per line, and prints TAP (version 13) on standard output.\n"
        "The whole script is checked first: every error is listed with its line and column (and\n"
        "the nearest known word for a misspelt one), and nothing is sent. The run stops at the\n"
        "first failed step unless --keep-going is given. FILE - reads the script from standard\n"
        "input. Inside loops each step's name carries its round: line 5 [3/11]: ...\n"
        "A script is UTF-8 text, or UTF-16 with its byte order mark; a NUL byte, bytes that are\n"
        "not UTF-8 and a script without steps are errors too.\n"
        "\n"
        "Steps:\n"
        "  COMMAND [within TIME] [require-answer]\n"
        "                             any command, as on the command line; waits for its answer\n"
        "                             and fails when none comes or it reports a failure. A set\n"
        "                             (no answer defined) waits --settle, or TIME, for an\n"
        "                             acknowledgement and passes without one (\"sent, no\n"
        "                             answer\"); with require-answer it fails without one\n"
        "                             within --timeout, or TIME: on 0003 require-answer\n"
        "  send HEX [within TIME] [require-answer]\n"
        "                             any bytes; a known frame waits for its answer, whatever it\n"
        "                             says, as a command does\n"
        "  expect VALUE [within TIME] an answer with this value (4dbm, 7, 0005, done, success,\n"
        "                             \"no node reached\"); case and blanks do not matter\n"
        "  expect hex PATTERN [within TIME]\n"
        "                             a frame or a run of unknown bytes that the pattern covers:\n"
        "                             hex pairs, ?? for any byte, * for any run of bytes\n"
        "  wait TIME                  let time pass (answers that come meanwhile are kept)\n"
        "  repeat N {                 the steps up to } N times\n"
        "  while scan {               a scan; while it provisions a device, the steps up to },\n"
        "                             then the next scan\n"
        "  each node {                the steps up to } once for every node that answered the\n"
        "                             last nodes step\n"
        "  for NAME in FIRST..LAST {  the steps up to } once for each whole number from FIRST to\n"
        "                             LAST, $NAME standing for it: for level in 0..10 {\n"
        "  for NAME in WORD... {      … once for each word: for node in 0002 0003 {\n"
        "  }                          ends a block\n"
        "  # text                     a comment, also at the end of a line\n"
        "\n"
        "TIME is a whole number with ms or s, without a blank: 500ms, 2s. Words with blanks go\n"
        "in double quotes.\n"
        "$node stands for a node address: the one the last scan provisioned, or inside each\n"
        "node { } the node of the round.\n"
        "\n"
        "expect looks at what has arrived since the last command or send and has not yet met an\n"
        "expectation (the newest %2 items, %3 KB of bytes at most), then waits (default %1 s)\n"
        "for more. An answer that comes after its step ended is shown with -v and goes to that\n"
        "step, never to a later one.\n"
        "\n"
        "Example:\n"
        "  rf-power set 4dbm\n"
        "  rf-power\n"
        "  expect 4dbm\n"
        "  lightness 0003 7\n"
        "  lightness 0003\n"
        "  expect 7 within 500ms\n"
        "  for level in 0..10 {\n"
        "    lightness 0003 $level\n"
        "  }\n"
        "  send AA 04 01\n"
        "  expect hex AA 04 01\n")
        .arg(kDefaultAnswerTimeoutMs / 1000)
        .arg(console::kStepReceivedMaxItems)
        .arg(console::kStepReceivedMaxBytes / 1024);
}

QString send_help()
{
    return QStringLiteral(
        "mesh-cli send HEX...\n"
        "    Sends the bytes as typed: hex digit pairs, in groups separated by blanks (AA 04 01,\n"
        "    AA0401). Anything else sends nothing. When the bytes are one frame the module\n"
        "    answers, waits for that answer and prints its value; otherwise only sends.\n"
        "    A factory reset or storage clear frame needs --yes.\n");
}

QString decode_help()
{
    return QStringLiteral(
        "mesh-cli decode [--from-module|--to-module] [--key network|application] [HEX...|-]\n"
        "mesh-cli decode --log FILE\n"
        "    Describes frames without a port, one line each: -> for frames to the module, <- for\n"
        "    answers. Without a direction the bytes are read both ways when both readings are\n"
        "    frames that say different things (AA 04 00 is a power read and an 8 dBm answer),\n"
        "    else the way that finds only frames. --key reads a bare 16-byte key answer.\n"
        "    Without HEX, or with -, reads hex from standard input, each line on its own\n"
        "    (# starts a comment). --log reads a session log of the console (its --log or\n"
        "    \"save log\"): each line with bytes, with its time; hidden keys stay hidden.\n"
        "    Exits 1 when some bytes belong to no frame, 2 when the input is not hex.\n");
}

QString probe_help()
{
    return QStringLiteral(
        "mesh-cli probe --out FILE [--port PATH] [--baud RATE] [--timeout TIME] [--show-keys]\n"
        "               [--capture FILE.pcapng]\n"
        "    For new firmware on the desk: sends once every command that changes nothing (the\n"
        "    reads, the node list, the first node's lightness and subscriptions) and sets back\n"
        "    to the value just read (transmit power, both keys, the node's lightness, the baud\n"
        "    rate), and records for each every piece that came back with its time. Writes FILE\n"
        "    (mode 0600, keys zeroed unless --show-keys) and prints a table. mesh-module-sim\n"
        "    --profile FILE then answers as that module did. Each exchange ends 300 ms after its\n"
        "    answer, or after --timeout (default 3 s; the node list 4 s). Exits 1 when nothing\n"
        "    came back at all (the file is written all the same), 3 when the port fails.\n");
}

QString monitor_help()
{
    return QStringLiteral(
        "mesh-cli monitor [--port PATH] [--baud RATE] [--json] [--show-keys] [-v]\n"
        "                 [--capture FILE.pcapng]\n"
        "    Sends nothing: prints every frame that arrives, decoded, one line each with the time\n"
        "    to the millisecond (12:00:01.234 <- AA 04 00 | Transmit power answer: 8 dBm); --json\n"
        "    prints one object per frame (time, hex, decoded, value). Bytes that were waiting in\n"
        "    the port before it started are discarded (-v shows them). Runs until Ctrl-C or\n"
        "    SIGTERM, and then exits 0; 3 when the port cannot be opened or is lost.\n");
}

QString measure_help()
{
    return QStringLiteral(
        "mesh-cli measure --nodes LIST|--all [--count N] [--interval TIME] [--timeout TIME]\n"
        "                 [--read lightness|subscriptions] [--csv FILE] [--plot FILE]\n"
        "                 [--max-p90 TIME] [--min-delivery PERCENT] [--json] [--junit FILE]\n"
        "mesh-cli measure --provisioning [--json]\n"
        "    Sends the read (Light Lightness Get, or Config SIG Model Subscription Get) to each\n"
        "    node --count times, every --interval (default 100 requests, 200ms), at most one\n"
        "    request per node at a time: a node whose answer is still due is held until it\n"
        "    comes or --timeout (default 3 s) passes, which counts the request as lost. The\n"
        "    requests go out one at a time, %1 ms apart (a round of N nodes takes N x %1 ms),\n"
        "    each timed from its own write. --all measures the nodes that answer a node list\n"
        "    first (collected for 4 s).\n"
        "    Prints a table per node and overall: requests, answers, delivery, latency p50, p90,\n"
        "    p99 and max in ms. --json: one object per request in the order sent\n"
        "    ({\"node\":\"0003\",\"sent_ms\":120,\"latency_ms\":14.2}, latency null when lost), then\n"
        "    one {\"summary\":{…}} object. --csv FILE: node,sent_ms,latency_ms, one row per\n"
        "    request. --plot FILE runs mesh-plot on those lines, found beside mesh-cli, in the\n"
        "    build tree (../plot/mesh-plot), where the build installs it (%2) or on PATH.\n"
        "    --max-p90 and --min-delivery fail the run (exit 1) when a node misses them: a TAP\n"
        "    line per node after the table, a JUnit test case per node with the figures.\n"
        "    While standard error is a terminal, a line there shows how far the run is\n"
        "    (measure: 120/400 requests, 3 lost), rewritten in place and gone at the end.\n"
        "    Ctrl-C ends the run early and reports what was measured; requests still within\n"
        "    their timeout are left out.\n"
        "    --provisioning: scans again and again until no device waits, and prints the time\n"
        "    from each scan's start to the new node's address.\n"
        "    Exits 1 when a threshold is missed or nothing answered, 2 when mesh-plot is\n"
        "    missing (checked before anything is sent), 3 on a port error, 4 when a report, the\n"
        "    CSV or the plot cannot be written.\n")
        .arg(console::kFrameGapMs)
        .arg(QStringLiteral(MESH_CONSOLE_INSTALL_BINDIR));
}

QString ports_help()
{
    return QStringLiteral(
        "mesh-cli ports [--json]\n"
        "    Lists the serial ports with what the system knows of them: USB vendor and product,\n"
        "    serial number, manufacturer, description. USB adapters are marked; without --port\n"
        "    the one present is used.\n");
}

QString shell_help()
{
    return QStringLiteral(
        "mesh-cli shell [--port PATH] [--baud RATE] [--timeout TIME] [--settle TIME]\n"
        "               [--frame-gap TIME] [--yes] [-v]\n"
        "    An interactive session on one open port. At the prompt (mesh> ) every line is a\n"
        "    step as in a script (mesh-cli help run): a command, send, expect, wait, or a block\n"
        "    (repeat 3 {, for level in 0..10 {) whose lines follow until its }. Each step's\n"
        "    result is printed (ok rf-power => 8dbm, not ok ... with the reason), and every frame\n"
        "    that arrives is printed decoded, as monitor prints it, also while a line is being\n"
        "    typed: the line is drawn again below it.\n"
        "      script FILE   runs a script file's steps (run FILE too)\n"
        "      help [TOPIC]  this overview, or a command's or topic's help\n"
        "      quit, exit    ends the session; so does Ctrl-D on an empty line\n"
        "    Tab completes commands and steps, their words, powers, the step options within and\n"
        "    require-answer, file names, and the node and group addresses seen this session (in\n"
        "    answers, the node list, subscriptions). Ctrl-C stops the step under way, or at the\n"
        "    prompt clears the line. The history is kept in $XDG_STATE_HOME/mesh-cli/history\n"
        "    (~/.local/state without it), the last %1 lines, readable by its owner only.\n"
        "    When standard input is not a terminal the lines are read as they come, without\n"
        "    editing: mesh-cli shell < FILE runs FILE and prints each step's result; it exits 1\n"
        "    when a step failed or a line was not understood. Exits 3 when the port cannot be\n"
        "    opened or is lost.\n")
        .arg(kShellHistoryLines);
}

} // namespace
// clang-format on

namespace {

// The help topics besides the command names: the actions that are not commands.
struct HelpTopic
{
    const char *name;
    QString (*help)();
};
constexpr HelpTopic kHelpTopics[] = {
    {"run", run_help},       {"script", run_help},      {"send", send_help},
    {"decode", decode_help}, {"ports", ports_help},     {"monitor", monitor_help},
    {"probe", probe_help},   {"measure", measure_help}, {"shell", shell_help},
    {"serve", serve_help},
};

QStringList topic_names()
{
    QStringList names;
    for (const HelpTopic &topic : kHelpTopics)
        names.append(QString::fromLatin1(topic.name));
    return names;
}

} // namespace

std::optional<QStringList> completion_words(const QString &kind)
{
    QStringList words;
    if (kind == QLatin1String("commands")) {
        for (const CommandEntry &entry : command_catalogue())
            words.append(command_usage(entry));
        words << QStringLiteral("send HEX...") << QStringLiteral("run FILE")
              << QStringLiteral("decode HEX...") << QStringLiteral("monitor")
              << QStringLiteral("ports") << QStringLiteral("probe") << QStringLiteral("help TOPIC")
              << QStringLiteral("measure") << QStringLiteral("shell") << QStringLiteral("serve");
    } else if (kind == QLatin1String("options")) {
        for (const OptionEntry &entry : option_entries()) {
            QString word = QString::fromLatin1(entry.name);
            if (entry.value_name)
                word += QLatin1Char(' ') + QString::fromLatin1(entry.value_name);
            words.append(word);
            if (entry.short_name)
                words.append(QString::fromLatin1(entry.short_name));
        }
    } else if (kind == QLatin1String("powers")) {
        words = rf_power_items();
    } else if (kind == QLatin1String("topics")) {
        words = topic_names();
        for (const CommandEntry &entry : command_catalogue()) {
            if (!words.contains(entry.name))
                words.append(entry.name);
        }
    } else {
        return std::nullopt;
    }
    return words;
}

std::optional<QString> topic_help(const QString &topic)
{
    if (topic.isEmpty())
        return overview_help();
    for (const HelpTopic &entry : kHelpTopics) {
        if (topic == QLatin1String(entry.name))
            return entry.help();
    }
    return command_help(topic);
}

RunSettings run_settings(const Invocation &invocation)
{
    RunSettings settings;
    settings.timeout_ms = invocation.timeout_ms;
    settings.settle_ms = invocation.settle_ms.value_or(kDefaultSettleMs);
    settings.frame_gap_ms = invocation.frame_gap_ms.value_or(console::kFrameGapMs);
    settings.require_answer = invocation.require_answer;
    settings.keep_going = invocation.keep_going;
    settings.keys =
        invocation.show_keys ? protocol::KeyVisibility::Shown : protocol::KeyVisibility::Hidden;
    return settings;
}
