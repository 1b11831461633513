// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/app_options.h"

#include "app/window_language.h"
#include "base/console_limits.h"
#include "serial/baud_rate.h"
#include "serial/port_order.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

namespace {

// Turns the command line and the user's settings file into plain values for the program. The
// command line is read in two passes: settle_command_line_early() works on raw argv without an
// application object and ends the process on an error, a help request or a version request, and
// parse_command_line() later builds the CommandLineOptions. Both take their options from
// describe_options() and run the same two value checks, so an option is added in one place. The
// remaining functions are independent: each opens the same QSettings store for one call, so
// nothing is cached between them.
void describe_options(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Test console for a Bluetooth Low Energy mesh gateway module on a serial line."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("port"),
        QStringLiteral("Serial device to list first, e.g. /dev/ttyUSB0 or a pseudo-terminal. "
                       "The first one named is opened at start."),
        QStringLiteral("[PORT...]"));
    parser.addOption(QCommandLineOption(
        QStringLiteral("log"),
        QStringLiteral("Append the session to FILE as it happens: every chunk received, every "
                       "frame sent and the console's notes, one line each with the frames "
                       "decoded. Keys are masked."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("log-keys"),
        QStringLiteral("Write the network and application keys in the clear into the log and "
                       "into saved logs and captures.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("capture"),
        QStringLiteral("Write the session to FILE as a pcapng capture for Wireshark as it "
                       "happens: one record per frame sent or received (see the meshuart "
                       "dissector). Keys are zeroed unless --log-keys."),
        QStringLiteral("FILE")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("demo"),
        QStringLiteral(
            "Start the simulated module mesh-module-sim (next to this program, else on "
            "PATH) on a pseudo-terminal and open it; it stops when the window closes. "
            "Its log goes to a file in the temporary folder, named on standard error.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("keep-open"),
        QStringLiteral("Keep the port open across commands and sends instead of closing and "
                       "reopening it after each (closing resets many modules through DTR/RTS).")));
    // The limits in this text are filled in from the console constants, so the help follows them
    // when they change.
    parser.addOption(QCommandLineOption(
        QStringLiteral("baud"),
        QStringLiteral("Open ports at RATE bit/s (8 data bits, no parity, 1 stop bit), any rate "
                       "from 1 to %1; default %2, or baud= in the [port] group of the settings "
                       "file. Also for rfc2217:// ports; tcp:// ports keep ser2net's rate.")
            .arg(console::kMaxBaudRate)
            .arg(console::kDefaultBaudRate),
        QStringLiteral("RATE")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("lang"),
        QStringLiteral("The window's language: zh (Chinese) or en (English). By default English "
                       "when the locale's language is English, else Chinese."),
        QStringLiteral("LANG")));
}

// A --lang value other than zh or en, reported as the parser reports an unknown option.
void refuse_unknown_language(const QCommandLineParser &parser)
{
    // An absent option also reads as an empty string, so isSet() is what tells "not given" from
    // "given but wrong". Only the second is refused.
    const QString language = parser.value(QStringLiteral("lang"));
    if (!parser.isSet(QStringLiteral("lang")) || window_language_named(language))
        return;
    // Both texts go into one arg() call, which fills the places in a single pass. A value such as
    // "%1" typed by the user is therefore printed as typed and not replaced in turn.
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("%1: --lang takes zh or en, not '%2'.\nTry '%1 --help' "
                                           "for more information.")
                                .arg(QCoreApplication::applicationName(), language)));
    std::exit(EXIT_FAILURE);
}

// A --baud value that is no rate, reported as the parser reports a missing value.
void refuse_bad_baud_rate(const QCommandLineParser &parser)
{
    const QString rate = parser.value(QStringLiteral("baud"));
    if (!parser.isSet(QStringLiteral("baud")) || serial::parse_baud_rate(rate))
        return;
    // The user's text is inserted by the last arg() of the chain, because a place marker inside it
    // would otherwise be filled by the calls after it.
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("%1: --baud takes a rate in bit/s from 1 to %2, for "
                                           "example 115200, not '%3'.\nTry '%1 --help' for more "
                                           "information.")
                                .arg(QCoreApplication::applicationName())
                                .arg(console::kMaxBaudRate)
                                .arg(rate)));
    std::exit(EXIT_FAILURE);
}

} // namespace

// Walks the words once and copies those that are not the toolkit's, keeping their order. For
// example, "mesh-console -style fusion --baud 9600 /dev/ttyUSB0" becomes "mesh-console --baud 9600
// /dev/ttyUSB0": "style" takes "fusion" with it, while "baud" is in none of the lists and stays.
QStringList without_toolkit_options(const QStringList &arguments)
{
    // The options QApplication and its X11 platform take out of the arguments, with one dash or
    // two; the value follows as the next word, for the style options also after '='.
    static const QStringList with_value{QStringLiteral("platform"),
                                        QStringLiteral("platformpluginpath"),
                                        QStringLiteral("platformtheme"),
                                        QStringLiteral("plugin"),
                                        QStringLiteral("qwindowgeometry"),
                                        QStringLiteral("qwindowicon"),
                                        QStringLiteral("qwindowtitle"),
                                        QStringLiteral("geometry"),
                                        QStringLiteral("title"),
                                        QStringLiteral("icon"),
                                        QStringLiteral("session"),
                                        QStringLiteral("display"),
                                        QStringLiteral("name"),
                                        QStringLiteral("visual"),
                                        QStringLiteral("style"),
                                        QStringLiteral("stylesheet")};
    // These are matched by the part before '=', and only when there is an '='. A bare
    // -qmljsdebugger is in no other list, so it stays for the parser to judge.
    static const QStringList with_equals{QStringLiteral("style"), QStringLiteral("stylesheet"),
                                         QStringLiteral("qmljsdebugger")};
    // These are compared with the whole word after the dashes, so "-sync" is dropped but "-sync=1"
    // is kept.
    static const QStringList switches{QStringLiteral("reverse"),     QStringLiteral("widgetcount"),
                                      QStringLiteral("testability"), QStringLiteral("sync"),
                                      QStringLiteral("nograb"),      QStringLiteral("dograb")};
    // The parser skips the first element as the program's name, so it must stay in place. value(0)
    // yields an empty string for an empty list, so the result has at least one element.
    QStringList kept{arguments.value(0)};
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--" the words are positional even when they begin with a dash. The marker itself
        // is copied too, since the parser needs it to read them the same way.
        if (argument == QLatin1String("--")) {
            kept += arguments.mid(i);
            break;
        }
        // A word without a dash is a port or the value of one of the console's own options. The
        // toolkit's values do not get here, as they are skipped together with their option below.
        if (!argument.startsWith(QLatin1Char('-'))) {
            kept.append(argument);
            continue;
        }
        // For "--style=fusion" the word is "style=fusion" and the name "style"; "-style" gives
        // "style" for both.
        const QString word = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // Without an '=' section() returns the whole word, which is why the test below also asks
        // for the '='.
        const QString name = word.section(QLatin1Char('='), 0, 0);
        if (switches.contains(word) ||
            (with_equals.contains(name) && word.contains(QLatin1Char('='))))
            continue;
        // The extra step skips the value and the loop's own step then moves on. The value is
        // dropped whatever it looks like, even with a leading dash.
        if (with_value.contains(word) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        // Ours, or unknown: the parser decides. A toolkit option without its value is left in,
        // to be reported as the usage error it is.
        kept.append(argument);
    }
    return kept;
}

// Returns only when parsing and both value checks pass and neither help nor version is asked for.
// Errors come first: "--help --baud x" reports the rate and exits with a failure instead of
// printing the help.
void settle_command_line_early(int argc, char *argv[])
{
    // QCoreApplication::arguments() needs an application object, so the words are decoded from
    // argv here, in the local 8-bit encoding.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describe_options(parser);
    // -h and -v as well as --help and --version; -bogus is one unknown option, not five letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // parse() only reports its result, where process() would print and exit by itself. That leaves
    // room to check the values and to create the application object just for help and version.
    if (!parser.parse(without_toolkit_options(arguments))) {
        // This can be read without an application object, but then holds only a name set
        // explicitly beforehand.
        const QString program = QCoreApplication::applicationName();
        std::fprintf(stderr, "%s\n",
                     qPrintable(QStringLiteral("%1: %2\nTry '%1 --help' for more information.")
                                    .arg(program, parser.errorText())));
        std::exit(EXIT_FAILURE);
    }
    refuse_unknown_language(parser);
    refuse_bad_baud_rate(parser);
    // --help-all counts as help too; otherwise a line with it alone would return below as an
    // ordinary start.
    const bool help_all = parser.isSet(QStringLiteral("help-all"));
    const bool help = help_all || parser.isSet(QStringLiteral("help"));
    if (!help && !parser.isSet(QStringLiteral("version")))
        return;
    // The help text takes the program's name from the application object; a core one needs no
    // display. Each of the calls below prints and exits.
    QCoreApplication app(argc, argv);
    // showHelp() prints the plain help only, so the longer one is reached through process(). The
    // list made up for it holds nothing but the program's name and this option.
    if (help_all)
        parser.process(QStringList{arguments.value(0), QStringLiteral("--help-all")});
    if (help)
        parser.showHelp(0);
    // Reached only without a help option, so help wins when both are given.
    parser.showVersion();
}

// Expects a list already freed of the toolkit's options, since process() exits on an option it
// does not know. The value checks run again here because process() looks at option names and
// missing values, not at what a value says.
CommandLineOptions parse_command_line(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe_options(parser);
    parser.process(arguments);
    refuse_unknown_language(parser);
    refuse_bad_baud_rate(parser);
    const QString language = parser.value(QStringLiteral("lang"));
    // The values are matched to the fields of CommandLineOptions by position. Several neighbours
    // share a type, log_keys and keep_open for instance, so a changed field order would still
    // compile and swap them silently. A baud rate that was given has passed refuse_bad_baud_rate()
    // by now.
    return CommandLineOptions{parser.positionalArguments(),
                              parser.value(QStringLiteral("log")),
                              parser.isSet(QStringLiteral("log-keys")),
                              parser.isSet(QStringLiteral("keep-open")),
                              language,
                              parser.isSet(QStringLiteral("demo")),
                              parser.value(QStringLiteral("capture")),
                              serial::parse_baud_rate(parser.value(QStringLiteral("baud")))};
}

// The two keys fall back separately, so a file may set just one. A default applies only where the
// entry is absent: an entry that is present but empty gives an empty key text. The form of a key
// is not checked here.
StartKeys read_start_keys(const StartKeys &defaults)
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    return StartKeys{
        settings.value(QStringLiteral("keys/network"), defaults.network_key).toString(),
        settings.value(QStringLiteral("keys/application"), defaults.application_key).toString(),
    };
}

bool read_keep_open_setting()
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    // For text from the file, toBool() takes "false", "0" and an empty value as false and other
    // text as true.
    return settings.value(QStringLiteral("port/keep_open"), false).toBool();
}

int read_frame_gap_setting()
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    bool valid = false;
    // An absent entry and one that is no number both leave valid false. Zero is a usable gap,
    // which is why the flag is needed. A value out of range, such as -5, gives the default and is
    // not moved to the nearest limit.
    const int gap_ms = settings.value(QStringLiteral("port/frame_gap_ms")).toInt(&valid);
    return valid && gap_ms >= 0 && gap_ms <= console::kMaxFrameGapMs ? gap_ms
                                                                     : console::kFrameGapMs;
}

bool read_confirm_destructive_setting()
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    // The default is true, so the questions are dropped only by an explicit entry.
    return settings.value(QStringLiteral("window/confirm_destructive"), true).toBool();
}

qint32 read_baud_rate_setting()
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    return serial::parse_baud_rate(settings.value(QStringLiteral("port/baud")).toString())
        .value_or(console::kDefaultBaudRate);
}

// Returns the text as it stands in the file; unlike --lang it is not checked here, so a caller
// must expect other words than zh and en.
QString read_language_setting()
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    return settings.value(QStringLiteral("window/language")).toString();
}

QStringList read_network_ports_setting()
{
    const QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    // The stored list passes through remembered_network_ports() on reading, while writing stores
    // its list as given. An absent entry reads as an empty list.
    return serial::remembered_network_ports(
        settings.value(QStringLiteral("port/network")).toStringList(), QString());
}

// Replaces the whole stored list, so callers pass all the ports to keep. The change is written out
// at the latest when the QSettings object is destroyed on return.
void write_network_ports_setting(const QStringList &ports)
{
    QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    settings.setValue(QStringLiteral("port/network"), ports);
}
