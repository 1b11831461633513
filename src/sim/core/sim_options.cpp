// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "core/sim_options.h"

#include "base/console_limits.h"
#include "base/option_table.h"
#include "base/time_text.h"

#include <QRegularExpression>

#include <limits>

namespace sim {

namespace {

// A whole number from minimum to maximum into value; why not, or empty.
QString read_int(const QString &text, int minimum, int maximum, int &value)
{
    bool ok = false;
    // The ok flag is needed because toInt returns 0 for text it cannot read, and 0 is itself a
    // valid count for --nodes and --waiting.
    const int parsed = text.toInt(&ok);
    if (!ok || parsed < minimum || parsed > maximum)
        return QStringLiteral("expected a whole number from %1 to %2, got \"%3\"")
            .arg(minimum)
            .arg(maximum)
            .arg(text);
    // Written after the checks have passed, so a refused text leaves the default in place.
    value = parsed;
    // An empty string is how each reader in this file says that the value was accepted; a caller
    // takes other text as the refusal.
    return {};
}

// A time: plain milliseconds (250), or with its unit as mesh-cli takes it (250ms, 2s).
QString read_time(const QString &text, int minimum_ms, int maximum_ms, int &value_ms)
{
    // At most seven digits match, so the toInt below cannot overflow and needs no ok flag. The
    // anchors make the whole text count: "250" matches, while "250ms" and "-5" do not and go to
    // console::parse_time instead. Being static, the pattern is compiled once.
    static const QRegularExpression plain(QStringLiteral("\\A[0-9]{1,7}\\z"));
    const std::optional<int> parsed =
        plain.match(text).hasMatch() ? std::optional<int>(text.toInt()) : console::parse_time(text);
    // Both ways of reading a time meet here, so the limits hold for either notation: with a
    // maximum of 1000, "2000" and "2s" are refused alike.
    if (!parsed || *parsed < minimum_ms || *parsed > maximum_ms)
        return QStringLiteral("expected a time from %1 to %2 ms (250, 250ms or 2s), got \"%3\"")
            .arg(minimum_ms)
            .arg(maximum_ms)
            .arg(text);
    value_ms = *parsed;
    return {};
}

// A percentage that may have a fraction, such as 0.5, for --hop-loss; --drop takes whole numbers
// through read_int.
QString read_percent(const QString &text, double &value)
{
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    // Written as a negated "inside the range" so that a NaN is refused: its comparisons are all
    // false, and a test for "below 0 or above 100" would let it through.
    if (!ok || !(parsed >= 0 && parsed <= 100))
        return QStringLiteral("expected a percentage from 0 to 100, got \"%1\"").arg(text);
    value = parsed;
    return {};
}

// Refuses an empty path because SimOptions uses the empty string for "not given"; accepting one
// would silently switch the option off. Whether the path exists or can be used is not looked at
// here.
QString read_path(const QString &text, QString &path)
{
    if (text.isEmpty())
        return QStringLiteral("the path is empty");
    path = text;
    return {};
}

// Fills in several fields of the stream at once: enabled in either case, then flat_out for "max"
// or bytes_per_second for a number.
QString read_stream(const QString &text, StreamSettings &stream)
{
    // check_together relies on this flag to tell whether --chunk has a flow to apply to.
    stream.enabled = true;
    // With "max" the rate keeps its value, as bytes_per_second has a meaning only when flat_out is
    // false.
    if (text == QLatin1String("max")) {
        stream.flat_out = true;
        return {};
    }
    bool ok = false;
    // Stored before it is checked, so a refused number stays in stream; the error text is what
    // keeps the options from being used. Unreadable text gives 0, which is below the minimum of 1
    // as well.
    stream.bytes_per_second = text.toLongLong(&ok);
    if (!ok || stream.bytes_per_second < 1 || stream.bytes_per_second > kMaxStreamBytesPerSecond)
        return QStringLiteral("expected bytes per second from 1 to %1 or \"max\", got \"%2\"")
            .arg(kMaxStreamBytesPerSecond)
            .arg(text);
    return {};
}

QString read_noise(const QString &text, double &per_second)
{
    bool ok = false;
    per_second = text.toDouble(&ok);
    // As in read_percent, the negated range also refuses a NaN. A rate of 0 is refused too, since
    // the smallest one allowed is 0.1 events per second.
    if (!ok || !(per_second >= kMinNoisePerSecond && per_second <= kMaxNoisePerSecond))
        return QStringLiteral("expected events per second from %1 to %2, got \"%3\"")
            .arg(kMinNoisePerSecond)
            .arg(kMaxNoisePerSecond)
            .arg(text);
    return {};
}

QString read_seed(const QString &text, quint32 &seed)
{
    bool ok = false;
    // The whole range of quint32 is allowed, so toUInt's own check is enough: 4294967295 is
    // accepted, 4294967296 and -1 are not.
    seed = text.toUInt(&ok);
    if (!ok)
        return QStringLiteral("expected a whole number from 0 to %1, got \"%2\"")
            .arg(std::numeric_limits<quint32>::max())
            .arg(text);
    return {};
}

// Every option of mesh-module-sim: its names, its value, its text in --help and how its value is
// read. What options say together is checked after them (parse_options).
// clang-format off
const console::OptionRow<SimOptions> kOptionRows[] = {
    {"--help", "-h", nullptr, [] { return QStringLiteral("Show this help and exit."); }, nullptr},
    {"--version", "-v", nullptr, [] { return QStringLiteral("Show the version and exit."); },
     nullptr},
    {"--nodes", nullptr, "N",
     [] { return QStringLiteral("Nodes provisioned at start (default %1).")
         .arg(kDefaultProvisionedNodes); },
     [](SimOptions &options, const QString &value) {
         // The limit here is for this option alone; the sum with --waiting is checked in
         // check_together, once both values are known.
         return read_int(value, 0, kMaxDevices, options.module.provisioned_nodes);
     }},
    {"--waiting", nullptr, "N",
     [] { return QStringLiteral(
         "Unprovisioned devices waiting to be found by a scan (default %1).")
         .arg(kDefaultWaitingDevices); },
     [](SimOptions &options, const QString &value) {
         return read_int(value, 0, kMaxDevices, options.module.waiting_devices);
     }},
    {"--scan-delay", nullptr, "TIME",
     [] { return QStringLiteral("Time from the start of a scan to its result (default %1 ms).")
         .arg(kDefaultScanDelayMs); },
     [](SimOptions &options, const QString &value) {
         return read_time(value, 0, kMaxScanDelayMs, options.module.scan_delay_ms);
     }},
    {"--answer-delay", nullptr, "TIME",
     [] { return QStringLiteral(
         "Time from a frame to its answer (default %1 ms), so that answers arrive after the "
         "console has reopened its port.")
         .arg(kDefaultAnswerDelayMs); },
     [](SimOptions &options, const QString &value) {
         return read_time(value, 0, kMaxAnswerDelayMs, options.module.answer_delay_ms);
     }},
    {"--link", nullptr, "PATH",
     [] { return QStringLiteral(
         "Also make a symbolic link to the device at PATH; removed on exit."); },
     [](SimOptions &options, const QString &value) {
         return read_path(value, options.link_path);
     }},
    {"--stream", nullptr, "RATE",
     [] { return QStringLiteral(
         "Send a continuous flow of chunks at RATE bytes per second, or \"max\" for as fast as "
         "the device takes them, besides answering."); },
     [](SimOptions &options, const QString &value) {
         return read_stream(value, options.stream);
     }},
    {"--chunk", nullptr, "SIZE",
     [] { return QStringLiteral("Bytes per chunk of the flow (default %1).")
         .arg(kDefaultStreamChunkBytes); },
     [](SimOptions &options, const QString &value) {
         // Read without asking for --stream, which may stand later on the command line;
         // check_together sees to that afterwards.
         return read_int(value, 1, kMaxStreamChunkBytes, options.stream.chunk_bytes);
     }},
    {"--acks", nullptr, "all|none",
     [] { return QStringLiteral(
         "\"all\" (default): the sets are acknowledged; \"none\": only what the module's manual "
         "and the Bluetooth Mesh standard define is answered (the reads, the nodes' status "
         "messages), as by a real module. A --profile whose sets got no acknowledgement means "
         "\"none\"."); },
     [](SimOptions &options, const QString &value) {
         if (value != QLatin1String("all") && value != QLatin1String("none"))
             return QStringLiteral("expected \"all\" or \"none\", got \"%1\"").arg(value);
         // Any word but these two was refused above, so one comparison decides. A profile can
         // still turn true into false later, in SimulatedModule::set_profile; it never turns false
         // into true.
         options.module.acknowledge_sets = value == QLatin1String("all");
         return QString();
     }},
    {"--split-answers", nullptr, nullptr,
     [] { return QStringLiteral(
         "Write every answer in two or three pieces a few ms apart, as a USB adapter's latency "
         "timer hands them over."); },
     [](SimOptions &options, const QString &) {
         // The option takes no value, so the second parameter has no name and being given is all
         // that counts.
         options.shaping.split_answers = true;
         return QString();
     }},
    {"--noise", nullptr, "RATE",
     [] { return QStringLiteral(
         "Unsolicited traffic, RATE events per second on average (%1 to %2): the nodes' status "
         "messages as they publish them, sometimes stray bytes; never within 60 ms of an "
         "answer.")
         .arg(kMinNoisePerSecond)
         .arg(kMaxNoisePerSecond); },
     [](SimOptions &options, const QString &value) {
         return read_noise(value, options.shaping.noise_per_second);
     }},
    {"--jitter", nullptr, "TIME",
     [] { return QStringLiteral(
         "Add a random 0 to TIME (at most %1 ms) to every answer's delay.")
         .arg(kMaxJitterMs); },
     [](SimOptions &options, const QString &value) {
         return read_time(value, 0, kMaxJitterMs, options.shaping.jitter_ms);
     }},
    {"--drop", nullptr, "PERCENT",
     [] { return QStringLiteral(
         "Lose this share of the answers (0 to 100), each decided on its own."); },
     [](SimOptions &options, const QString &value) {
         // Whole percentages only: 0 to 100 with both ends allowed, and "2.5" is refused by toInt.
         return read_int(value, 0, 100, options.shaping.drop_percent);
     }},
    {"--seed", nullptr, "N",
     [] { return QStringLiteral(
         "Seed of every random choice (default %1): the same seed repeats a run.")
         .arg(kDefaultSeed); },
     [](SimOptions &options, const QString &value) {
         return read_seed(value, options.shaping.seed);
     }},
    {"--profile", nullptr, "FILE",
     [] { return QStringLiteral(
         "Answer the frames a module profile holds (written by mesh-cli probe) with the pieces "
         "the real module wrote, at the recorded times: these replace --answer-delay and "
         "--jitter, and --split-answers does not cut them again. The state changes as usual. "
         "Frames the profile does not hold are answered as the other options say, except that a "
         "profile holding sets of which none was acknowledged makes every set unacknowledged, "
         "as --acks none. A piece comes at most %1 s after its frame.")
         .arg(console::kMaxProfilePieceMs / 1000); },
     [](SimOptions &options, const QString &value) {
         // Only the path is kept. The file is not opened while the options are parsed, so a
         // missing or bad profile is not among the errors parse_options reports.
         return read_path(value, options.profile_path);
     }},
    {"--hops", nullptr, "LIST",
     [] { return QStringLiteral(
         "Hops from the gateway to the nodes named, NODE=HOPS separated by commas "
         "(0003=1,0004=3; 0 to %1). With any of --hops, --hop-delay and --hop-loss every other "
         "node is 1 hop away; without them all are next to the gateway. A message to a group "
         "or to all nodes takes each node's own path.")
         .arg(kMaxHops); },
     [](SimOptions &options, const QString &value) {
         QString error;
         // parse_hops writes straight into the path settings and reports a problem through error,
         // which becomes this option's result; an error left empty means the list was accepted.
         parse_hops(value, options.module.paths.hops, error);
         return error;
     }},
    {"--hop-delay", nullptr, "TIME",
     [] { return QStringLiteral(
         "Time each hop takes, each way (0 to %1 ms, default 0), varied by up to %2 % either "
         "way: a node h hops away answers about 2 h hop delays later.")
         .arg(kMaxHopDelayMs)
         .arg(kHopJitterPercent); },
     [](SimOptions &options, const QString &value) {
         return read_time(value, 0, kMaxHopDelayMs, options.module.paths.hop_delay_ms);
     }},
    {"--hop-loss", nullptr, "PERCENT",
     [] { return QStringLiteral(
         "Chance that a hop loses a message, each way (0 to 100, default 0): a node h hops away "
         "answers a read with probability (1 - p)^(2 h). A lost request is not acted on."); },
     [](SimOptions &options, const QString &value) {
         // Kept as a percentage, not as a share of 1. By the formula in the help, 10 for a node 2
         // hops away gives 0.9^4, so about 66 % of the reads are answered.
         return read_percent(value, options.module.paths.hop_loss_percent);
     }},
    {"--answer-gap", nullptr, "TIME",
     [] { return QStringLiteral(
         "Shortest pause between two answers (0 to %1 ms, default %2), so that the console's "
         "window reads each as a chunk of its own; 0 for measurements with a reader that cuts "
         "frames itself (mesh-cli).")
         .arg(kMaxAnswerGapMs)
         .arg(kMinAnswerGapMs); },
     [](SimOptions &options, const QString &value) {
         // kMinAnswerGapMs is the default here and not a lower limit: 0 is accepted and means no
         // enforced pause.
         return read_time(value, 0, kMaxAnswerGapMs, options.module.answer_gap_ms);
     }},
};
// clang-format on

constexpr console::OptionTable<SimOptions> kOptions(kOptionRows);

// The help's label column and its line width, as wide as a terminal's 80 columns take.
constexpr int kHelpLabelWidth = 20;
constexpr int kHelpLineWidth = 79;

// Put together at run time, because the rows fill their defaults and limits into their texts. The
// list comes from kOptions, so a new row appears in the help without a change here. The two widths
// apply to that list; the lines of the introduction are passed on as they are.
QString help_text()
{
    return QStringLiteral(
               "Usage: mesh-module-sim [OPTIONS]\n"
               "Simulated BLE mesh gateway module on a pseudo-terminal, for trying and testing the "
               "mesh console without hardware.\n"
               "Prints the device path as the first line of standard output and logs every "
               "received frame to standard error. Stops on SIGINT or SIGTERM.\n"
               "A TIME is milliseconds (250) or a whole number with its unit, as mesh-cli takes "
               "it (250ms, 2s).\n"
               "\n"
               "Options:\n") +
           kOptions.help_list(kHelpLabelWidth, kHelpLineWidth);
}

// What the options say together; the problem, or empty.
QString check_together(SimOptions &options, const QStringList &given)
{
    ModuleSettings &module = options.module;
    // Each count has passed its own limit by now, but 40 and 30 together make 70 and are refused.
    // A default counts as well: --nodes 63 alone comes to 65 with the 2 devices waiting by
    // default.
    if (module.provisioned_nodes + module.waiting_devices > kMaxDevices)
        return QStringLiteral("--nodes and --waiting together: at most %1 devices")
            .arg(kMaxDevices);
    // Without a flow the size would have no effect, so it is refused rather than ignored.
    if (given.contains(QStringLiteral("--chunk")) && !options.stream.enabled)
        return QStringLiteral("--chunk: only with --stream");
    PathSettings &paths = module.paths;
    // Copied after all options were read, so --seed reaches the paths wherever it stands on the
    // command line.
    paths.seed = options.shaping.seed;
    // What counts is that an option was given, not its value: --hop-delay 0 also turns the paths
    // on, and with them the distance of 1 hop for nodes that --hops does not name.
    paths.enabled = given.contains(QStringLiteral("--hops")) ||
                    given.contains(QStringLiteral("--hop-delay")) ||
                    given.contains(QStringLiteral("--hop-loss"));
    return {};
}

} // namespace

// Goes over the arguments twice: scan finds the layout (which options, which loose words), then
// read converts the values into result.options. Between the two, help and version requests and
// loose words are dealt with. The first problem met ends the parsing and is the one in error.
ParsedOptions parse_options(const QStringList &arguments)
{
    ParsedOptions result;
    // Set before anything can fail, so the caller has the help at hand next to an error too.
    result.help_text = help_text();
    const QStringList options = arguments.mid(1);
    // As the options stand first: an unknown one, or one without its value, before --help.
    const console::OptionWalk layout = kOptions.scan(options);
    if (!layout.error.isEmpty()) {
        result.error = layout.error;
        return result;
    }
    result.help_requested = layout.given.contains(QStringLiteral("--help"));
    // Help wins when both are asked for, so at most one of the two flags is set.
    result.version_requested =
        !result.help_requested && layout.given.contains(QStringLiteral("--version"));
    // Returns before a value is read: "--help --nodes abc" shows the help and does not complain
    // about abc.
    if (result.help_requested || result.version_requested)
        return result;
    // The program takes options only; the first loose word is named and the rest are not
    // mentioned.
    if (!layout.words.isEmpty()) {
        result.error = QStringLiteral("unexpected argument \"%1\"").arg(layout.words.first());
        return result;
    }
    // Values go directly into result.options, so after an error it may hold some of them; callers
    // have to look at error first.
    const console::OptionWalk walk = kOptions.read(options, result.options);
    // A reader does not know which option it reads for, so the name is put in front here:
    // "--nodes: expected a whole number ...". The texts of check_together name their options
    // themselves.
    if (!walk.error.isEmpty())
        result.error = QStringLiteral("%1: %2").arg(walk.refused_by, walk.error);
    else
        result.error = check_together(result.options, walk.given);
    return result;
}

} // namespace sim
