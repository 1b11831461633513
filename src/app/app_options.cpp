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
    parser.process(app);
    return CommandLineOptions{parser.positionalArguments()};
}

StartKeys read_start_keys(const StartKeys &defaults)
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    return StartKeys{
        settings.value(QStringLiteral("keys/network"), defaults.network_key).toString(),
        settings.value(QStringLiteral("keys/application"), defaults.application_key).toString(),
    };
}
