#include "app/app_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

CommandLineOptions parse_command_line(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Test console for a Bluetooth Low Energy mesh gateway module on a serial line."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("port"),
        QStringLiteral("Serial device to list first, e.g. /dev/ttyUSB0 or a pseudo-terminal. "
                       "The first one named is opened at start."),
        QStringLiteral("[PORT...]"));
    const QCommandLineOption log_option(
        QStringLiteral("log"),
        QStringLiteral("Append the session to FILE as it happens: every chunk received, every "
                       "frame sent and the console's notes, one line each with the frames "
                       "decoded. Keys are masked."),
        QStringLiteral("FILE"));
    const QCommandLineOption log_keys_option(
        QStringLiteral("log-keys"),
        QStringLiteral("Write the network and application keys in the clear into the log and "
                       "into saved logs."));
    parser.addOptions({log_option, log_keys_option});
    parser.process(app);
    return CommandLineOptions{parser.positionalArguments(), parser.value(log_option),
                              parser.isSet(log_keys_option)};
}

StartKeys read_start_keys(const StartKeys &defaults)
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    return StartKeys{
        settings.value(QStringLiteral("keys/network"), defaults.network_key).toString(),
        settings.value(QStringLiteral("keys/application"), defaults.application_key).toString(),
    };
}
