#include "core/sim_options.h"

#include "base/console_limits.h"
#include "base/time_text.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <limits>

namespace sim {

namespace {

bool read_int(const QCommandLineParser &parser, const QCommandLineOption &option, int minimum,
              int maximum, int &value, QString &error)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const QString text = parser.value(option);
    const int parsed = text.toInt(&ok);
    if (!ok || parsed < minimum || parsed > maximum) {
        error = QStringLiteral("--%1: expected a whole number from %2 to %3, got \"%4\"")
                    .arg(option.names().constFirst())
                    .arg(minimum)
                    .arg(maximum)
                    .arg(text);
        return false;
    }
    value = parsed;
    return true;
}

// A time: plain milliseconds (250), or with its unit as mesh-cli takes it (250ms, 2s).
bool read_time(const QCommandLineParser &parser, const QCommandLineOption &option, int minimum_ms,
               int maximum_ms, int &value_ms, QString &error)
{
    if (!parser.isSet(option))
        return true;
    static const QRegularExpression plain(QStringLiteral("\\A[0-9]{1,7}\\z"));
    const QString text = parser.value(option);
    const std::optional<int> parsed =
        plain.match(text).hasMatch() ? std::optional<int>(text.toInt()) : parse_time(text);
    if (!parsed || *parsed < minimum_ms || *parsed > maximum_ms) {
        error = QStringLiteral("--%1: expected a time from %2 to %3 ms (250, 250ms or 2s), got "
                               "\"%4\"")
                    .arg(option.names().constFirst())
                    .arg(minimum_ms)
                    .arg(maximum_ms)
                    .arg(text);
        return false;
    }
    value_ms = *parsed;
    return true;
}

} // namespace

ParsedOptions parse_options(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated BLE mesh gateway module on a pseudo-terminal, for trying and testing the mesh "
        "console without hardware.\nPrints the device path as the first line of standard output "
        "and logs every received frame to standard error. Stops on SIGINT or SIGTERM.\nA TIME is "
        "milliseconds (250) or a whole number with its unit, as mesh-cli takes it (250ms, 2s)."));
    // Our own help option: Qt's adds --help-all, which parse() would leave unhandled.
    const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("Show this help and exit."));
    const QCommandLineOption version_option({QStringLiteral("v"), QStringLiteral("version")},
                                            QStringLiteral("Show the version and exit."));
    const QCommandLineOption nodes_option(
        QStringLiteral("nodes"),
        QStringLiteral("Nodes provisioned at start (default %1).").arg(kDefaultProvisionedNodes),
        QStringLiteral("N"));
    const QCommandLineOption waiting_option(
        QStringLiteral("waiting"),
        QStringLiteral("Unprovisioned devices waiting to be found by a scan (default %1).")
            .arg(kDefaultWaitingDevices),
        QStringLiteral("N"));
    const QCommandLineOption scan_delay_option(
        QStringLiteral("scan-delay"),
        QStringLiteral("Time from the start of a scan to its result (default %1 ms).")
            .arg(kDefaultScanDelayMs),
        QStringLiteral("TIME"));
    const QCommandLineOption answer_delay_option(
        QStringLiteral("answer-delay"),
        QStringLiteral("Time from a frame to its answer (default %1 ms), so that answers arrive "
                       "after the console has reopened its port.")
            .arg(kDefaultAnswerDelayMs),
        QStringLiteral("TIME"));
    const QCommandLineOption link_option(
        QStringLiteral("link"),
        QStringLiteral("Also make a symbolic link to the device at PATH; removed on exit."),
        QStringLiteral("PATH"));
    const QCommandLineOption stream_option(
        QStringLiteral("stream"),
        QStringLiteral("Send a continuous flow of chunks at RATE bytes per second, or \"max\" "
                       "for as fast as the device takes them, besides answering."),
        QStringLiteral("RATE"));
    const QCommandLineOption chunk_option(
        QStringLiteral("chunk"),
        QStringLiteral("Bytes per chunk of the flow (default %1).").arg(kDefaultStreamChunkBytes),
        QStringLiteral("SIZE"));
    const QCommandLineOption acks_option(
        QStringLiteral("acks"),
        QStringLiteral("\"all\" (default): the sets are acknowledged; \"none\": only what the "
                       "module's manual and the Bluetooth Mesh standard define is answered (the "
                       "reads, the nodes' status messages), as by a real module. A --profile "
                       "whose sets got no acknowledgement means \"none\"."),
        QStringLiteral("all|none"));
    const QCommandLineOption split_option(
        QStringLiteral("split-answers"),
        QStringLiteral("Write every answer in two or three pieces a few ms apart, as a USB "
                       "adapter's latency timer hands them over."));
    const QCommandLineOption noise_option(
        QStringLiteral("noise"),
        QStringLiteral("Unsolicited traffic, RATE events per second on average (%1 to %2): the "
                       "nodes' status messages as they publish them, sometimes stray bytes; "
                       "never within 60 ms of an answer.")
            .arg(kMinNoisePerSecond)
            .arg(kMaxNoisePerSecond),
        QStringLiteral("RATE"));
    const QCommandLineOption jitter_option(
        QStringLiteral("jitter"),
        QStringLiteral("Add a random 0 to TIME (at most %1 ms) to every answer's delay.")
            .arg(kMaxJitterMs),
        QStringLiteral("TIME"));
    const QCommandLineOption drop_option(
        QStringLiteral("drop"),
        QStringLiteral("Lose this share of the answers (0 to 100), each decided on its own."),
        QStringLiteral("PERCENT"));
    const QCommandLineOption seed_option(
        QStringLiteral("seed"),
        QStringLiteral("Seed of every random choice (default %1): the same seed repeats a run.")
            .arg(kDefaultSeed),
        QStringLiteral("N"));
    const QCommandLineOption profile_option(
        QStringLiteral("profile"),
        QStringLiteral("Answer the frames a module profile holds (written by mesh-cli probe) "
                       "with the pieces the real module wrote, at the recorded times: these "
                       "replace --answer-delay and --jitter, and --split-answers does not cut "
                       "them again. The state changes as usual. Frames the profile does not hold "
                       "are answered as the other options say, except that a profile holding "
                       "sets of which none was acknowledged makes every set unacknowledged, as "
                       "--acks none. A piece comes at most %1 s after its frame.")
            .arg(console::kMaxProfilePieceMs / 1000),
        QStringLiteral("FILE"));
    const QCommandLineOption hops_option(
        QStringLiteral("hops"),
        QStringLiteral("Hops from the gateway to the nodes named, NODE=HOPS separated by commas "
                       "(0003=1,0004=3; 0 to %1). With any of --hops, --hop-delay and "
                       "--hop-loss every other node is 1 hop away; without them all are next to "
                       "the gateway. A message to a group or to all nodes takes each node's own "
                       "path.")
            .arg(kMaxHops),
        QStringLiteral("LIST"));
    const QCommandLineOption hop_delay_option(
        QStringLiteral("hop-delay"),
        QStringLiteral("Time each hop takes, each way (0 to %1 ms, default 0), varied by up to "
                       "%2 % either way: a node h hops away answers about 2 h hop delays later.")
            .arg(kMaxHopDelayMs)
            .arg(kHopJitterPercent),
        QStringLiteral("TIME"));
    const QCommandLineOption hop_loss_option(
        QStringLiteral("hop-loss"),
        QStringLiteral("Chance that a hop loses a message, each way (0 to 100, default 0): a node "
                       "h hops away answers a read with probability (1 - p)^(2 h). A lost "
                       "request is not acted on."),
        QStringLiteral("PERCENT"));
    const QCommandLineOption answer_gap_option(
        QStringLiteral("answer-gap"),
        QStringLiteral("Shortest pause between two answers (0 to %1 ms, default %2), so that the "
                       "console's window reads each as a chunk of its own; 0 for measurements "
                       "with a reader that cuts frames itself (mesh-cli).")
            .arg(kMaxAnswerGapMs)
            .arg(kMinAnswerGapMs),
        QStringLiteral("TIME"));
    parser.addOptions({help_option,       version_option,      nodes_option,    waiting_option,
                       scan_delay_option, answer_delay_option, link_option,     stream_option,
                       chunk_option,      acks_option,         split_option,    noise_option,
                       jitter_option,     drop_option,         seed_option,     profile_option,
                       hops_option,       hop_delay_option,    hop_loss_option, answer_gap_option});

    ParsedOptions result;
    result.help_text = parser.helpText();
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help_option)) {
        result.help_requested = true;
        return result;
    }
    if (parser.isSet(version_option)) {
        result.version_requested = true;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument \"%1\"")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }

    SimOptions &options = result.options;
    ModuleSettings &module = options.module;
    if (!read_int(parser, nodes_option, 0, kMaxDevices, module.provisioned_nodes, result.error) ||
        !read_int(parser, waiting_option, 0, kMaxDevices, module.waiting_devices, result.error) ||
        !read_time(parser, scan_delay_option, 0, kMaxScanDelayMs, module.scan_delay_ms,
                   result.error) ||
        !read_time(parser, answer_delay_option, 0, kMaxAnswerDelayMs, module.answer_delay_ms,
                   result.error) ||
        !read_int(parser, chunk_option, 1, kMaxStreamChunkBytes, options.stream.chunk_bytes,
                  result.error) ||
        !read_time(parser, jitter_option, 0, kMaxJitterMs, options.shaping.jitter_ms,
                   result.error) ||
        !read_int(parser, drop_option, 0, 100, options.shaping.drop_percent, result.error) ||
        !read_time(parser, answer_gap_option, 0, kMaxAnswerGapMs, module.answer_gap_ms,
                   result.error) ||
        !read_time(parser, hop_delay_option, 0, kMaxHopDelayMs, module.paths.hop_delay_ms,
                   result.error)) {
        return result;
    }
    if (module.provisioned_nodes + module.waiting_devices > kMaxDevices) {
        result.error =
            QStringLiteral("--nodes and --waiting together: at most %1 devices").arg(kMaxDevices);
        return result;
    }

    if (parser.isSet(acks_option)) {
        const QString acks = parser.value(acks_option);
        if (acks != QLatin1String("all") && acks != QLatin1String("none")) {
            result.error =
                QStringLiteral("--acks: expected \"all\" or \"none\", got \"%1\"").arg(acks);
            return result;
        }
        module.acknowledge_sets = acks == QLatin1String("all");
    }

    ShapingSettings &shaping = options.shaping;
    shaping.split_answers = parser.isSet(split_option);
    if (parser.isSet(noise_option)) {
        bool ok = false;
        const QString rate = parser.value(noise_option);
        shaping.noise_per_second = rate.toDouble(&ok);
        if (!ok || !(shaping.noise_per_second >= kMinNoisePerSecond &&
                     shaping.noise_per_second <= kMaxNoisePerSecond)) {
            result.error = QStringLiteral("--noise: expected events per second from %1 to %2, "
                                          "got \"%3\"")
                               .arg(kMinNoisePerSecond)
                               .arg(kMaxNoisePerSecond)
                               .arg(rate);
            return result;
        }
    }
    if (parser.isSet(seed_option)) {
        bool ok = false;
        const QString seed = parser.value(seed_option);
        shaping.seed = seed.toUInt(&ok);
        if (!ok) {
            result.error =
                QStringLiteral("--seed: expected a whole number from 0 to %1, got \"%2\"")
                    .arg(std::numeric_limits<quint32>::max())
                    .arg(seed);
            return result;
        }
    }
    PathSettings &paths = module.paths;
    paths.seed = shaping.seed;
    paths.enabled = parser.isSet(hops_option) || parser.isSet(hop_delay_option) ||
                    parser.isSet(hop_loss_option);
    if (parser.isSet(hops_option) &&
        !parse_hops(parser.value(hops_option), paths.hops, result.error))
        return result;
    if (parser.isSet(hop_loss_option)) {
        bool ok = false;
        const QString loss = parser.value(hop_loss_option);
        paths.hop_loss_percent = loss.toDouble(&ok);
        if (!ok || !(paths.hop_loss_percent >= 0 && paths.hop_loss_percent <= 100)) {
            result.error =
                QStringLiteral("--hop-loss: expected a percentage from 0 to 100, got \"%1\"")
                    .arg(loss);
            return result;
        }
    }

    options.profile_path = parser.value(profile_option);
    if (parser.isSet(profile_option) && options.profile_path.isEmpty()) {
        result.error = QStringLiteral("--profile: the path is empty");
        return result;
    }

    options.link_path = parser.value(link_option);
    if (parser.isSet(link_option) && options.link_path.isEmpty()) {
        result.error = QStringLiteral("--link: the path is empty");
        return result;
    }

    if (parser.isSet(stream_option)) {
        const QString rate = parser.value(stream_option);
        options.stream.enabled = true;
        if (rate == QLatin1String("max")) {
            options.stream.flat_out = true;
        } else {
            bool ok = false;
            options.stream.bytes_per_second = rate.toLongLong(&ok);
            if (!ok || options.stream.bytes_per_second < 1 ||
                options.stream.bytes_per_second > kMaxStreamBytesPerSecond) {
                result.error = QStringLiteral("--stream: expected bytes per second from 1 to %1 "
                                              "or \"max\", got \"%2\"")
                                   .arg(kMaxStreamBytesPerSecond)
                                   .arg(rate);
                return result;
            }
        }
    } else if (parser.isSet(chunk_option)) {
        result.error = QStringLiteral("--chunk: only with --stream");
    }
    return result;
}

} // namespace sim
