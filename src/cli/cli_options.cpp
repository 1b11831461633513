// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/cli_options.h"

#include "base/console_limits.h"
#include "base/option_table.h"
#include "base/time_text.h"
#include "cli/cli_app.h"
#include "cli/cli_help.h"
#include "cli/decode.h"
#include "cli/measure_cli.h"
#include "cli/monitor.h"
#include "cli/probe.h"
#include "cli/serve.h"
#include "cli/shell.h"
#include "cli/step_runner.h"
#include "cli/suggest.h"
#include "protocol/protocol_codes.h"
#include "serial/baud_rate.h"

#include <QRegularExpression>

#include <iterator>

namespace cli {

namespace {

// The actions an option goes with, by the kind of their work.
enum class Applies {
    // The values are powers of two so that several fit in one int and can be tested with a bitwise
    // and. A new kind has to take the next free bit, 128; any value that shares a bit with another
    // would let options through to the wrong action.
    Commands = 1,
    Run = 2,
    Decode = 4,
    Ports = 8,
    Probe = 16,
    Monitor = 32,
    Measure = 64,
};

// A scoped enum has no | operator of its own, so the tables below combine these plain ints.
// Options and actions use the same bits: an option's mask says where it may stand, an action's
// says which kinds it takes.
constexpr int kCommands = int(Applies::Commands);
constexpr int kRun = int(Applies::Run);
constexpr int kDecode = int(Applies::Decode);
constexpr int kPorts = int(Applies::Ports);
constexpr int kProbe = int(Applies::Probe);
constexpr int kMonitor = int(Applies::Monitor);
constexpr int kMeasure = int(Applies::Measure);

// Returns the problem, or an empty text when the value was taken, which is the convention of the
// option readers below. The field is written only after the value parsed, so a bad value leaves it
// as it was. The caller passes the whole message, since only it knows the option's name and a
// fitting example.
QString set_time(std::optional<int> &field, const QString &value, const char *error)
{
    const std::optional<int> time = console::parse_time(value);
    if (!time)
        return QString::fromLatin1(error);
    field = time;
    return {};
}

// Stores the text as typed and does not look at the file system, so a missing file or device is
// not noticed here.
QString set_path(QString &field, const QString &value, const char *error)
{
    // An empty value, as in --out "", has to be refused because an empty path means "not given"
    // later on: check_probe, check_decode and check_shell all test their paths with isEmpty.
    if (value.isEmpty())
        return QString::fromLatin1(error);
    field = value;
    return {};
}

// Takes the list whole or not at all: the addresses are gathered in a local vector, and one bad
// word returns before measure.nodes is touched.
QString set_nodes(MeasureOptions &measure, const QString &value)
{
    // Anchored at both ends, so a word must be exactly four hex digits. This keeps out forms that
    // the number conversion alone would accept, such as 0x12 or a bare 3.
    static const QRegularExpression node(QStringLiteral("\\A[0-9A-Fa-f]{4}\\z"));
    QVector<quint16> nodes;
    // split keeps empty parts, so a doubled or trailing comma, as in 0002,,0003, gives an empty
    // word that fails the pattern and is reported.
    for (const QString &word : value.split(QLatin1Char(','))) {
        // The conversion comes before the check, which does no harm: an unreadable word becomes 0
        // and is refused in the next condition. Four hex digits reach at most FFFF, so a word that
        // passes the pattern loses nothing in 16 bits.
        const quint16 address = quint16(word.toUInt(nullptr, 16));
        // Both tests are needed. C000 has the right form but is a group address and fails the
        // second one.
        if (!node.match(word).hasMatch() || !protocol::is_unicast_address(address))
            return QStringLiteral("--nodes takes node addresses separated by commas, "
                                  "for example 0002,0003");
        // A node named twice is measured once and keeps its first place: 0003,0002,0003 gives 0003
        // and 0002. The comparison is on numbers, so 00AB and 00ab are the same node.
        if (!nodes.contains(address))
            nodes.append(address);
    }
    // Assigns instead of appending, so a new list replaces the one held before.
    measure.nodes = nodes;
    return {};
}

QString set_count(MeasureOptions &measure, const QString &value)
{
    // The pattern refuses a sign, which toInt would accept, as in +5. Seven digits at most keep
    // the number below ten million, well inside an int, so an overlong value is refused by its
    // form and not by an overflow.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,7}\\z"));
    // toInt gives 0 for text it cannot read, and 0 is below the lower bound anyway. Leading zeros
    // are harmless: 007 counts as 7, while 0000000 passes the pattern and is refused as less than
    // 1.
    const int count = value.toInt();
    if (!digits.match(value).hasMatch() || count < 1 || count > console::kMaxMeasureCount)
        return QStringLiteral("--count takes a number of requests from 1 to %1")
            .arg(console::kMaxMeasureCount);
    measure.count = count;
    return {};
}

using CliOption = console::OptionRow<Invocation>;

// Every option: its names, its value, its text in --help (none: its action's usage tells of it),
// how its value is read, and the actions it goes with (none: --help and --version, which choose
// the action themselves).
// clang-format off
const CliOption kOptionRows[] = {
    {"--port", nullptr, "PATH",
     [] { return QStringLiteral(
         "the serial device, a pseudo-terminal too, or a port shared by ser2net:\n"
         "tcp://HOST:PORT, rfc2217://HOST:PORT; without it the one USB\n"
         "serial adapter present is used"); },
     [](Invocation &invocation, const QString &value) {
         return set_path(invocation.port, value, "--port needs a device path");
     },
     kCommands | kRun | kProbe | kMonitor | kMeasure},
    {"--baud", nullptr, "RATE",
     [] { return QStringLiteral(
         "line speed in bit/s, default %1 (8 data bits, no parity, 1 stop)")
         .arg(console::kDefaultBaudRate); },
     [](Invocation &invocation, const QString &value) {
         const std::optional<qint32> rate = serial::parse_baud_rate(value);
         if (!rate)
             return QStringLiteral("--baud takes a rate in bit/s, for example 115200");
         invocation.baud = *rate;
         // Written as QString() and not as an empty pair of braces: the lambda's return type is
         // deduced from its return statements, which have to agree on QString, and braces alone
         // have no type.
         return QString();
     },
     kCommands | kRun | kProbe | kMonitor | kMeasure},
    {"--timeout", nullptr, "TIME",
     [] { return QStringLiteral(
         "wait this long for every answer (500ms, 5s); without it %1 s for an\n"
         "answer, %2 s for a scan, and nodes collects for %3 s")
         .arg(console::kReadAnswerMs / 1000)
         .arg(console::kScanWindowMs / 1000)
         .arg(console::kNodeListWindowMs / 1000); },
     [](Invocation &invocation, const QString &value) {
         // The field stays unset without the option, because there is no single default: an
         // answer, a scan and the node list each have their own, as the help text above says.
         return set_time(invocation.timeout_ms, value,
                         "--timeout takes a time with ms or s, for example 500ms or 5s");
     },
     kCommands | kRun | kProbe | kMeasure},
    {"--settle", nullptr, "TIME",
     [] { return QStringLiteral("how long a set waits for an acknowledgement, default %1 ms")
         .arg(console::kDefaultSettleMs); },
     [](Invocation &invocation, const QString &value) {
         return set_time(invocation.settle_ms, value,
                         "--settle takes a time with ms or s, for example 200ms or 1s");
     },
     kCommands | kRun},
    {"--frame-gap", nullptr, "TIME",
     [] { return QStringLiteral(
         "pause between two frames written one after the other (to several\n"
         "nodes, or with no answer between them), default %1 ms")
         .arg(console::kFrameGapMs); },
     [](Invocation &invocation, const QString &value) {
         // set_time checks the form first, and only a time that was read is compared with the
         // upper limit.
         const QString problem = set_time(
             invocation.frame_gap_ms, value,
             "--frame-gap takes a time with ms or s, for example 50ms");
         // The order of the two conditions matters: the field may be unset when there is a
         // problem, and the empty problem text is what makes reading it valid.
         if (problem.isEmpty() && *invocation.frame_gap_ms > console::kMaxFrameGapMs)
             return QStringLiteral("--frame-gap is at most %1 ms").arg(console::kMaxFrameGapMs);
         return problem;
     },
     kCommands | kRun | kMeasure},
    {"--require-answer", nullptr, nullptr,
     [] { return QStringLiteral("a set without an acknowledgement within --timeout fails"); },
     [](Invocation &invocation, const QString &) {
         // The row has nullptr in place of a value name, so the option takes no value and the
         // reader leaves its second parameter unnamed. The other flags below work the same way.
         invocation.require_answer = true;
         return QString();
     },
     kCommands | kRun},
    {"--json", nullptr, nullptr,
     [] { return QStringLiteral("one JSON object per line instead of text or TAP"); },
     [](Invocation &invocation, const QString &) {
         invocation.json = true;
         return QString();
     },
     kCommands | kRun | kDecode | kPorts | kMonitor | kMeasure},
    {"--yes", nullptr, nullptr,
     [] { return QStringLiteral("allow factory-reset and clear-storage"); },
     [](Invocation &invocation, const QString &) {
         // Only records the consent. Whether a command needs it is decided where commands are
         // parsed, through CommandContext::confirmed.
         invocation.yes = true;
         return QString();
     },
     kCommands | kRun},
    {"--verbose", "-v", nullptr,
     [] { return QStringLiteral(
         "every frame sent and received, in hex and decoded, on standard error;\n"
         "also the bytes waiting in the port at the start, which are discarded"); },
     [](Invocation &invocation, const QString &) {
         invocation.verbose = true;
         return QString();
     },
     kCommands | kRun | kMonitor | kMeasure},
    {"--show-keys", nullptr, nullptr,
     [] { return QStringLiteral(
         "key bytes in full: without it the key that net-key set or app-key set\n"
         "sends (or a key-set frame, however long) and the key a read returns\n"
         "read <network key hidden> or <application key hidden> in -v lines,\n"
         "TAP, JUnit, JSON and error messages (a key read's value is printed\n"
         "all the same); probe: keys in the profile instead of zeros"); },
     [](Invocation &invocation, const QString &) {
         // Read through key_visibility, which show_help uses for its error text and run_settings
         // for the steps, so that one flag governs both.
         invocation.show_keys = true;
         return QString();
     },
     kCommands | kRun | kProbe | kMonitor},
    {"--junit", nullptr, "FILE",
     [] { return QStringLiteral(
         "run: also write JUnit XML to FILE, whole at the end (an earlier\n"
         "report stays until then)"); },
     [](Invocation &invocation, const QString &value) {
         // The kRun bit of this row also lets the option through to the actions that borrow run's
         // options. check_shell exists to turn it away again for the shell.
         return set_path(invocation.junit_path, value, "--junit needs a file name");
     },
     kRun | kMeasure},
    {"--keep-going", nullptr, nullptr,
     [] { return QStringLiteral("run: go on after a failed step"); },
     [](Invocation &invocation, const QString &) {
         invocation.keep_going = true;
         return QString();
     },
     kRun},
    {"--out", nullptr, "FILE",
     [] { return QStringLiteral("probe: the profile file to write"); },
     [](Invocation &invocation, const QString &value) {
         return set_path(invocation.out_path, value, "--out needs a file name");
     },
     kProbe},
    {"--capture", nullptr, "FILE",
     [] { return QStringLiteral(
         "write what is sent and received to FILE as a pcapng capture for\n"
         "Wireshark (the meshuart dissector), record by record as it happens;\n"
         "keys zeroed unless --show-keys"); },
     [](Invocation &invocation, const QString &value) {
         return set_path(invocation.capture_path, value, "--capture needs a file name");
     },
     kCommands | kRun | kProbe | kMonitor | kMeasure},
    {"--nodes", nullptr, "LIST",
     [] { return QStringLiteral("measure: the nodes, 4 hex digits each, separated by commas"); },
     [](Invocation &invocation, const QString &value) {
         return set_nodes(invocation.measure, value);
     },
     kMeasure},
    {"--all", nullptr, nullptr,
     [] { return QStringLiteral("measure: every node that answers a node list first"); },
     [](Invocation &invocation, const QString &) {
         // A clash with --nodes is not looked for here, because either option may come first on
         // the line. check_measure compares the two once the whole line is read.
         invocation.measure.all_nodes = true;
         return QString();
     },
     kMeasure},
    {"--count", nullptr, "N",
     [] { return QStringLiteral("measure: requests per node, default %1")
         .arg(console::kDefaultMeasureCount); },
     [](Invocation &invocation, const QString &value) {
         return set_count(invocation.measure, value);
     },
     kMeasure},
    {"--interval", nullptr, "TIME",
     [] { return QStringLiteral("measure: between two requests to a node, default %1ms")
         .arg(console::kDefaultMeasureIntervalMs); },
     [](Invocation &invocation, const QString &value) {
         const std::optional<int> time = console::parse_time(value);
         // Zero is refused along with unreadable text, a lower bound that set_time does not have.
         // The first condition also guards the second, which reads the optional.
         if (!time || *time < 1)
             return QStringLiteral("--interval takes a time with ms or s, for example 50ms");
         invocation.measure.interval_ms = *time;
         return QString();
     },
     kMeasure},
    {"--read", nullptr, "lightness|subscriptions",
     [] { return QStringLiteral("measure: the read each request is, default lightness"); },
     [](Invocation &invocation, const QString &value) {
         if (value != QLatin1String("lightness") && value != QLatin1String("subscriptions"))
             return QStringLiteral("--read takes lightness or subscriptions");
         // Two words fit in a bool, with lightness as false. The test above has already limited
         // the value to these two, spelled in lower case; a third kind of read would need another
         // type of field.
         invocation.measure.subscriptions = value == QLatin1String("subscriptions");
         return QString();
     },
     kMeasure},
    {"--csv", nullptr, "FILE",
     [] { return QStringLiteral("measure: also write one row per request to FILE"); },
     [](Invocation &invocation, const QString &value) {
         return set_path(invocation.measure.csv_path, value, "--csv needs a file name");
     },
     kMeasure},
    {"--plot", nullptr, "FILE",
     [] {
         // The help depends on the build, so --help in a program without mesh-plot says so instead
         // of offering the option. MESH_CONSOLE_PLOTS is used as an expression here and below, so
         // it has to be defined with a value in either build.
         return MESH_CONSOLE_PLOTS
                    ? QStringLiteral("measure: also draw the latencies into FILE (.svg or .png) "
                                     "with\nmesh-plot")
                    : QStringLiteral("measure: not in this build, which has no mesh-plot\n"
                                     "(" MESH_CONSOLE_NO_PLOTS_REASON ")");
     },
     [](Invocation &invocation, const QString &value) {
         // The ending is compared without regard to case, so latency.SVG is accepted. This test
         // comes before the one for the build, so a wrong file name is reported as such even where
         // plots are not available.
         if (!value.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) &&
             !value.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
             return QStringLiteral("--plot takes a file name ending in .svg or .png");
         // Refused before any port is opened: no run is measured for a picture never drawn.
         if (!MESH_CONSOLE_PLOTS)
             return QStringLiteral("--plot is not available: this mesh-cli is " MESH_CONSOLE_NO_PLOTS_REASON);
         invocation.measure.plot_path = value;
         return QString();
     },
     kMeasure},
    {"--max-p90", nullptr, "TIME",
     [] { return QStringLiteral(
         "measure: fail when a node's 90th percentile latency is above TIME"); },
     [](Invocation &invocation, const QString &value) {
         // Stays unset unless the option is given, which keeps "no threshold" apart from a
         // threshold of any size.
         return set_time(invocation.measure.max_p90_ms, value,
                         "--max-p90 takes a time with ms or s, for example 50ms");
     },
     kMeasure},
    {"--min-delivery", nullptr, "PERCENT",
     [] { return QStringLiteral("measure: fail when a node answers fewer of its requests"); },
     [](Invocation &invocation, const QString &value) {
         bool ok = false;
         // The value is const and remove changes the text in place, so it works on a copy. With
         // the percent sign dropped, 95 and 95% both give 95, and fractions such as 99.5 are read
         // too.
         const double percent = QString(value).remove(QLatin1Char('%')).toDouble(&ok);
         if (!ok || percent < 0 || percent > 100)
             return QStringLiteral("--min-delivery takes a percentage from 0 to 100");
         invocation.measure.min_delivery_percent = percent;
         return QString();
     },
     kMeasure},
    {"--provisioning", nullptr, nullptr,
     [] { return QStringLiteral("measure: scan until no device waits, time each provisioning"); },
     [](Invocation &invocation, const QString &) {
         invocation.measure.provisioning = true;
         return QString();
     },
     kMeasure},
    {"--help", "-h", nullptr,
     [] { return QStringLiteral("this text, or with a command its help"); },
     nullptr, 0},
    {"--version", nullptr, nullptr,
     [] { return QStringLiteral("the version"); },
     nullptr, 0},
    {"--from-module", nullptr, nullptr, nullptr,
     [](Invocation &invocation, const QString &) {
         // --from-module and --to-module write the same field, so they do not add up: the one read
         // last stands. With neither given the field is left alone, and decode weighs both
         // readings as its help describes.
         invocation.decode_direction = protocol::Direction::FromModule;
         return QString();
     },
     kDecode},
    {"--to-module", nullptr, nullptr, nullptr,
     [](Invocation &invocation, const QString &) {
         invocation.decode_direction = protocol::Direction::ToModule;
         return QString();
     },
     kDecode},
    {"--log", nullptr, "FILE", nullptr,
     [](Invocation &invocation, const QString &value) {
         return set_path(invocation.decode_log_path, value, "--log needs a file name");
     },
     kDecode},
    {"--key", nullptr, "network|application", nullptr,
     [](Invocation &invocation, const QString &value) {
         // The words are compared exactly. The key only makes sense for bytes from the module, and
         // check_decode refuses it together with --to-module once the direction is known.
         if (value == QLatin1String("network"))
             invocation.decode_key = protocol::KeyKind::Network;
         else if (value == QLatin1String("application"))
             invocation.decode_key = protocol::KeyKind::Application;
         else
             return QStringLiteral("--key takes network or application");
         return QString();
     },
     kDecode},
};
// clang-format on

constexpr console::OptionTable<Invocation> kOptions(kOptionRows);

// What follows an action's name on the command line.
enum class ActionWords {
    None,       // nothing
    Topic,      // help: at most one topic
    ScriptFile, // run: one file, or - for standard input
    Hex,        // decode: hex words, or none for standard input
    Command,    // a command: the command's name and its arguments
};

// One row holds what the parser needs for an action: the name picks the row, words and
// words_problem steer take_words, check tests the action's own rules, options is the mask for
// inapplicable_option, and run is what action_run hands out. A new action is mostly a new row,
// plus its help topic and completion words in cli_help.cpp.
struct ActionRow
{
    const char *name; // the word that names it; nullptr: chosen by an option, or a command
    // The key for action_row, which returns the first match, so an action should stand in one row
    // only.
    Action action;
    int options; // the Applies of the options that go with it
    ActionWords words;
    // May be nullptr only where take_words never needs it: for Hex and Command, which accept any
    // words, and for the rows without a name that an option chooses, since those do not pass
    // through take_words.
    const char *words_problem; // the words after the name do not fit
    // The action's own rules on its options: the problem, or empty. nullptr: it has none.
    QString (*check)(const Invocation &invocation);
    ActionRun run;
};

QString check_decode(const Invocation &invocation)
{
    // Any word counts, so the - for standard input is refused next to --log as well.
    if (!invocation.decode_log_path.isEmpty() && !invocation.words.isEmpty())
        return QStringLiteral("decode --log reads the file's bytes: it takes no hex");
    // Only the explicit --to-module conflicts. No direction, or --from-module, goes with --key.
    if (invocation.decode_key && invocation.decode_direction == protocol::Direction::ToModule)
        return QStringLiteral("--key reads answers from the module: it does not go with "
                              "--to-module");
    return {};
}

// --out is checked as a rule of the action because the option table can only say where an option
// may stand, not that it must be there. set_path never stores an empty path, so empty means the
// option was not given.
QString check_probe(const Invocation &invocation)
{
    if (invocation.out_path.isEmpty())
        return QStringLiteral("probe needs --out FILE, the profile it writes");
    return {};
}

QString check_measure(const Invocation &invocation)
{
    const MeasureOptions &measure = invocation.measure;
    if (measure.provisioning && (measure.all_nodes || !measure.nodes.isEmpty()))
        return QStringLiteral("measure --provisioning takes no --nodes or --all");
    // The comparison is true when both or neither of the two are given. With --all alone it is
    // true == false, with --nodes alone false == true, and both pass. With neither it is false ==
    // false, with both true == true, and either is a problem.
    if (!measure.provisioning && measure.all_nodes == !measure.nodes.isEmpty())
        return QStringLiteral("measure needs --nodes LIST or --all (or --provisioning)");
    return {};
}

QString check_shell(const Invocation &invocation)
{
    // The shell runs steps as run does, but reports each at once: there is no run to report.
    if (!invocation.junit_path.isEmpty())
        return QStringLiteral("--junit does not apply to shell");
    return {};
}

QString check_serve(const Invocation &invocation)
{
    // The wrapper gives the check the form that the table needs, a function of the invocation
    // alone, while serve_usage_problem takes a second argument.
    return serve_usage_problem(invocation, 0);
}

// Every action. A first word that names none is a command's name (the last row).
// clang-format off
const ActionRow kActionRows[] = {
    {"help", Action::Help, 0, ActionWords::Topic, "help takes one topic", nullptr, show_help},
    {nullptr, Action::Version, 0, ActionWords::None, nullptr, nullptr, show_version},
    {nullptr, Action::Words, 0, ActionWords::None, nullptr, nullptr, show_words},
    {"ports", Action::Ports, kPorts, ActionWords::None, "ports takes no arguments", nullptr,
     list_ports},
    {"decode", Action::Decode, kDecode, ActionWords::Hex, nullptr, check_decode, run_decode},
    {"probe", Action::Probe, kProbe, ActionWords::None, "probe takes no arguments", check_probe,
     run_probe},
    {"monitor", Action::Monitor, kMonitor, ActionWords::None, "monitor takes no arguments",
     nullptr, run_monitor},
    {"measure", Action::Measure, kMeasure, ActionWords::None, "measure takes options only",
     check_measure, run_measure},
    {"shell", Action::Shell, kRun, ActionWords::None, "shell takes no arguments", check_shell,
     run_shell},
    {"serve", Action::Serve, kRun, ActionWords::None,
     "serve takes no arguments: it reads its requests on standard input", check_serve, run_serve},
    {"run", Action::Run, kRun, ActionWords::ScriptFile,
     "run takes one script file (- for standard input)", nullptr, run_steps},
    {nullptr, Action::Command, kCommands, ActionWords::Command, nullptr, nullptr, run_steps},
};
// clang-format on

const ActionRow &action_row(Action action)
{
    for (const ActionRow &row : kActionRows) {
        if (row.action == action)
            return row;
    }
    // The last row is the command row, so the function has a row to refer to even for an action
    // the table does not list. That row has to stay last.
    return kActionRows[std::size(kActionRows) - 1];
}

const ActionRow &action_named(const QString &word)
{
    for (const ActionRow &row : kActionRows) {
        // Rows without a name are skipped before the comparison. A null name would otherwise
        // compare as an empty text and match an empty first word.
        if (row.name && word == QLatin1String(row.name))
            return row;
    }
    // A word that is no action is not an error here: rf-power, send and a misspelt action all end
    // up on the command row and are passed on as command words.
    return action_row(Action::Command);
}

// The words after the action's name into the invocation; the problem, or empty.
QString take_words(const ActionRow &row, const QStringList &words, Invocation &invocation)
{
    // The first word is the action's name, so the caller has to make sure there is one. The rest
    // is empty for an action that stands alone.
    const QStringList rest = words.mid(1);
    switch (row.words) {
    case ActionWords::None:
        if (!rest.isEmpty())
            return QString::fromLatin1(row.words_problem);
        break;
    case ActionWords::Topic:
        if (rest.size() > 1)
            return QString::fromLatin1(row.words_problem);
        // value(0) gives an empty string when no topic follows, and topic_help answers that with
        // the overview.
        invocation.help_topic = rest.value(0);
        break;
    case ActionWords::ScriptFile:
        // Refuses a missing file as well as a second one. The - for standard input passes as an
        // ordinary word.
        if (rest.size() != 1)
            return QString::fromLatin1(row.words_problem);
        invocation.script_path = rest.first();
        break;
    case ActionWords::Hex:
        invocation.words = rest;
        break;
    case ActionWords::Command:
        // Takes all the words and not just the rest: for a command the first word is the command's
        // own name, which the command parser needs.
        invocation.words = words;
        break;
    }
    return {};
}

// An option given that does not go with the action: the problem, or empty.
QString inapplicable_option(const ActionRow &row, const QStringList &given,
                            const Invocation &invocation)
{
    for (const QString &name : given) {
        // The pointer is used without a test because the names come from the table's own reading
        // of the line. The masks are then compared bit by bit: --count carries 64 and a command
        // row 1, which share no bit, so the option is refused, while --json carries 111 and passes
        // for ports with its 8.
        const CliOption *option = kOptions.find(name);
        // --help and --version chose the action.
        if (!option->read || (option->scope & row.options))
            continue;
        // The command row has no name of its own, so the message uses the command as typed:
        // --count does not apply to rf-power. This relies on take_words having filled the words
        // before.
        const QString action = row.name ? QString::fromLatin1(row.name) : invocation.words.value(0);
        return QStringLiteral("%1 does not apply to %2").arg(name, action);
    }
    return {};
}

// Tries a missing dash first and only then a similar name, since the first gives a certain answer:
// -port becomes --port, which the table knows.
QString unknown_option_error(const QString &name)
{
    const QString error = QStringLiteral("unknown option %1").arg(name);
    // -port for --port.
    const QString long_form = name.startsWith(QLatin1String("--")) ? name : QLatin1Char('-') + name;
    if (kOptions.find(long_form))
        return error + QStringLiteral("; did you mean %1?").arg(long_form);
    return error + suggestion_text(long_form, kOptions.names());
}

// Handled apart from the option table, which is what keeps --list-words out of --help and out of
// the completion. The kind travels in help_topic, where show_words reads it.
InvocationParse words_invocation(const QStringList &arguments)
{
    InvocationParse parse;
    parse.invocation.action = Action::Words;
    parse.invocation.help_topic = arguments.value(1);
    // The count is tested first, so that the second argument is read only when it exists. Exactly
    // two arguments are allowed, which means that no other option can stand beside it.
    if (arguments.size() != 2 || !completion_words(arguments.at(1)))
        parse.error = QStringLiteral("--list-words takes one of commands, options, powers, topics");
    return parse;
}

} // namespace

// Reads the options first, wherever they stand, then lets --help and --version choose the action,
// and otherwise takes it from the first word. The first problem found ends up in error, and the
// invocation may then be only partly filled, so callers have to look at error before they use it.
InvocationParse parse_invocation(const QStringList &arguments)
{
    if (arguments.value(0) == QLatin1String("--list-words"))
        return words_invocation(arguments);
    InvocationParse parse;
    Invocation &invocation = parse.invocation;
    const console::OptionWalk walk = kOptions.read(arguments, invocation);
    if (!walk.error.isEmpty()) {
        // The table's own message is kept for a bad value. An unknown name gets the text with a
        // suggestion instead.
        parse.error = walk.unknown.isEmpty() ? walk.error : unknown_option_error(walk.unknown);
        return parse;
    }
    const QStringList &words = walk.words;
    const bool version = walk.given.contains(QStringLiteral("--version"));
    // Comes before the checks on words and options, so help is given even on a line that would
    // otherwise be refused. Words after the topic are ignored: rf-power set 4dbm --help asks about
    // rf-power.
    if (walk.given.contains(QStringLiteral("--help"))) {
        // --help with a command is the command's help: mesh-cli scan --help.
        invocation.action = Action::Help;
        // In help run --help the word help is itself the action, so the topic is the word after
        // it. help --help has none and leads to the overview.
        const bool named = words.value(0) == QLatin1String("help");
        invocation.help_topic = words.value(named ? 1 : 0);
        return parse;
    }
    if (words.isEmpty()) {
        // Options without a word are an error unless --version is among them, and then the other
        // options do not matter.
        if (version)
            invocation.action = Action::Version;
        else
            parse.error = QStringLiteral("no command given");
        return parse;
    }
    const ActionRow &row = action_named(words.first());
    invocation.action = row.action;
    // The words have to be in place before the checks below: check_decode looks at them, and
    // inapplicable_option names the command from them.
    parse.error = take_words(row, words, invocation);
    // help takes every option, and --version too.
    if (!parse.error.isEmpty() || row.action == Action::Help)
        return parse;
    // The action's own rules go first, so a line that breaks several rules reports the one closest
    // to the action. Each later step runs only while no problem is known, which keeps the first
    // message from being overwritten.
    if (row.check)
        parse.error = row.check(invocation);
    if (parse.error.isEmpty() && version)
        parse.error = QStringLiteral("--version takes no command");
    if (parse.error.isEmpty())
        parse.error = inapplicable_option(row, walk.given, invocation);
    return parse;
}

ActionRun action_run(Action action)
{
    // run and the single command share run_steps, so that function has to tell them apart by the
    // invocation it is given.
    return action_row(action).run;
}

QString option_list()
{
    // The width of the column for the option names, the counterpart of the 30 characters that
    // command_list gives a usage. The line breaks within the longer option texts are set by hand
    // in the table.
    constexpr int kLabelWidth = 16;
    return kOptions.help_list(kLabelWidth, 0);
}

QStringList option_words()
{
    return kOptions.words();
}

// Turns what was typed into what the steps run with. Choices about output, such as json and
// verbose, are not copied and stay with the invocation.
RunSettings run_settings(const Invocation &invocation)
{
    RunSettings settings;
    // Passed on unset if the option was not given, since the default depends on what a step waits
    // for. The two times below have one default each, which can be filled in here.
    settings.timeout_ms = invocation.timeout_ms;
    settings.settle_ms = invocation.settle_ms.value_or(console::kDefaultSettleMs);
    // value_or replaces only a missing value, so a gap given on the command line stands even when
    // it is shorter than the default.
    settings.frame_gap_ms = invocation.frame_gap_ms.value_or(console::kFrameGapMs);
    settings.require_answer = invocation.require_answer;
    settings.keep_going = invocation.keep_going;
    settings.keys = key_visibility(invocation);
    return settings;
}

} // namespace cli
