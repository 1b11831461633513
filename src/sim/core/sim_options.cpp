#include "core/sim_options.h"

#include <QCommandLineParser>

namespace sim {

namespace {

bool readInt(const QCommandLineParser &parser, const QCommandLineOption &option, int minimum,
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

} // namespace

ParsedOptions parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated BLE mesh gateway module on a pseudo-terminal, for trying and testing the mesh "
        "console without hardware.\nPrints the device path as the first line of standard output "
        "and logs every received frame to standard error. Stops on SIGINT or SIGTERM."));
    // Our own help option: Qt's adds --help-all, which parse() would leave unhandled.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption nodesOption(
        QStringLiteral("nodes"),
        QStringLiteral("Nodes provisioned at start (default %1).").arg(kDefaultProvisionedNodes),
        QStringLiteral("N"));
    const QCommandLineOption waitingOption(
        QStringLiteral("waiting"),
        QStringLiteral("Unprovisioned devices waiting to be found by a scan (default %1).")
            .arg(kDefaultWaitingDevices),
        QStringLiteral("N"));
    const QCommandLineOption scanDelayOption(
        QStringLiteral("scan-delay"),
        QStringLiteral("Time from the start of a scan to its result (default %1 ms).")
            .arg(kDefaultScanDelayMs),
        QStringLiteral("MS"));
    const QCommandLineOption answerDelayOption(
        QStringLiteral("answer-delay"),
        QStringLiteral("Time from a frame to its answer (default %1 ms), so that answers arrive "
                       "after the console has reopened its port.")
            .arg(kDefaultAnswerDelayMs),
        QStringLiteral("MS"));
    const QCommandLineOption linkOption(
        QStringLiteral("link"),
        QStringLiteral("Also make a symbolic link to the device at PATH; removed on exit."),
        QStringLiteral("PATH"));
    const QCommandLineOption streamOption(
        QStringLiteral("stream"),
        QStringLiteral("Send a continuous flow of chunks at RATE bytes per second, or \"max\" "
                       "for as fast as the device takes them, besides answering."),
        QStringLiteral("RATE"));
    const QCommandLineOption chunkOption(
        QStringLiteral("chunk"),
        QStringLiteral("Bytes per chunk of the flow (default %1).").arg(kDefaultStreamChunkBytes),
        QStringLiteral("SIZE"));
    parser.addOptions({helpOption, nodesOption, waitingOption, scanDelayOption, answerDelayOption,
                       linkOption, streamOption, chunkOption});

    ParsedOptions result;
    result.helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(helpOption)) {
        result.helpRequested = true;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument \"%1\"")
                           .arg(parser.positionalArguments().constFirst());
        return result;
    }

    SimOptions &options = result.options;
    ModuleSettings &module = options.module;
    if (!readInt(parser, nodesOption, 0, kMaxDevices, module.provisionedNodes, result.error) ||
        !readInt(parser, waitingOption, 0, kMaxDevices, module.waitingDevices, result.error) ||
        !readInt(parser, scanDelayOption, 0, kMaxScanDelayMs, module.scanDelayMs, result.error) ||
        !readInt(parser, answerDelayOption, 0, kMaxAnswerDelayMs, module.answerDelayMs,
                 result.error) ||
        !readInt(parser, chunkOption, 1, kMaxStreamChunkBytes, options.stream.chunkBytes,
                 result.error)) {
        return result;
    }
    if (module.provisionedNodes + module.waitingDevices > kMaxDevices) {
        result.error =
            QStringLiteral("--nodes and --waiting together: at most %1 devices").arg(kMaxDevices);
        return result;
    }

    options.linkPath = parser.value(linkOption);
    if (parser.isSet(linkOption) && options.linkPath.isEmpty()) {
        result.error = QStringLiteral("--link: the path is empty");
        return result;
    }

    if (parser.isSet(streamOption)) {
        const QString rate = parser.value(streamOption);
        options.stream.enabled = true;
        if (rate == QLatin1String("max")) {
            options.stream.flatOut = true;
        } else {
            bool ok = false;
            options.stream.bytesPerSecond = rate.toLongLong(&ok);
            if (!ok || options.stream.bytesPerSecond < 1 ||
                options.stream.bytesPerSecond > kMaxStreamBytesPerSecond) {
                result.error = QStringLiteral("--stream: expected bytes per second from 1 to %1 "
                                              "or \"max\", got \"%2\"")
                                   .arg(kMaxStreamBytesPerSecond)
                                   .arg(rate);
                return result;
            }
        }
    } else if (parser.isSet(chunkOption)) {
        result.error = QStringLiteral("--chunk: only with --stream");
    }
    return result;
}

} // namespace sim
