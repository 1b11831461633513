// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-plot: draws a measurement run's JSON lines (mesh-cli measure --json) into an SVG or PNG
// file, without a display.

#include "base/console_limits.h"
#include "base/runtime_dir.h"
#include "plot/measure_plots.h"
#include "plot/sample_lines.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>

namespace {

// Turns the JSON lines of a measurement run into a picture file from the command line. main reads
// the arguments, checks the output name, loads the samples and hands them to MeasurePlots, which
// draws and saves them. Every check comes before the save, so a wrong option, unreadable input or
// a run without samples ends the program before the output file is opened.
constexpr int kExitWritten = 0;
constexpr int kExitUsage = 2;
constexpr int kExitCannotWrite = 4;

QByteArray help_text()
{
    // A single arg() replaces both occurrences of %1 with the same number.
    return QStringLiteral(
               "Usage: mesh-plot --output FILE.svg|FILE.png [--title TEXT] [INPUT]\n"
               "Draws a measurement run of a Bluetooth Low Energy mesh into one picture of three\n"
               "panels: latency distribution per node, delivery ratio per node, and latency over\n"
               "time with the unanswered requests marked. INPUT (standard input when absent or -)\n"
               "holds the run as JSON lines, as mesh-cli measure --json writes them. Every sample\n"
               "is drawn; beyond %1 nodes the legends and the delivery bars list the %1 with the\n"
               "lowest delivery and say how many more there are. Needs no display.\n"
               "\n"
               "Options:\n"
               "  --output FILE  the picture to write: SVG or PNG by the file name's suffix\n"
               "  --title TEXT   a line above the panels\n"
               "  --help         this text\n"
               "  --version      the version\n"
               "\n"
               "Exit status: 0 written, 2 usage, unreadable input (the message names the line) or\n"
               "no request in it, 4 the file cannot be written.\n")
        .arg(console::kPlotListedNodes)
        .toUtf8();
}

// Returns the exit status, so that main can report and leave in one return statement. The message
// goes to stderr, apart from the help and version texts on stdout.
int usage_error(const QString &message)
{
    QTextStream(stderr) << "mesh-plot: " << message << "\nTry mesh-plot --help.\n";
    return kExitUsage;
}

} // namespace

int main(int argc, char *argv[])
{
    console::provide_runtime_dir();
    // The picture goes to a file: no window, so no display is needed, whatever the session has.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor chooses the platform plugin, so QT_QPA_PLATFORM has to be set before this
    // line. The application object must also exist before the plots, which are widgets.
    QApplication app(argc, argv);

    QString output;
    QString title;
    QString input;
    QStringList arguments = QApplication::arguments().mid(1);
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        // Takes effect when the loop reaches it, so a wrong argument further left is reported
        // instead.
        if (argument == QLatin1String("--help")) {
            std::fputs(help_text().constData(), stdout);
            return kExitWritten;
        }
        if (argument == QLatin1String("--version")) {
            std::fputs("mesh-plot " MESH_CONSOLE_VERSION "\n", stdout);
            return kExitWritten;
        }
        // The next argument is taken as the value whatever it looks like: --title --help sets the
        // title to "--help". When an option is repeated, the last value wins.
        if (argument == QLatin1String("--output") || argument == QLatin1String("--title")) {
            if (arguments.isEmpty())
                return usage_error(QStringLiteral("%1 needs a value").arg(argument));
            (argument == QLatin1String("--output") ? output : title) = arguments.takeFirst();
        } else if (argument.startsWith(QLatin1String("--output="))) {
            // Everything after the first equals sign is kept, so --output=a=b.svg names the file
            // a=b.svg.
            output = argument.section(QLatin1Char('='), 1);
        } else if (argument.startsWith(QLatin1String("--title="))) {
            title = argument.section(QLatin1Char('='), 1);
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            // A lone - gets past this branch and becomes the input, which stands for standard
            // input.
            return usage_error(QStringLiteral("unknown option %1").arg(argument));
        } else if (!input.isEmpty()) {
            return usage_error(
                QStringLiteral("one INPUT at most, got %1 and %2").arg(input, argument));
        } else {
            input = argument;
        }
    }
    if (output.isEmpty())
        return usage_error(QStringLiteral("--output FILE.svg|FILE.png is needed"));
    // Without a dot, section returns the whole name, so a file called just "svg" would pass the
    // suffix test; the check for a dot below refuses it.
    const QString suffix = output.section(QLatin1Char('.'), -1).toLower();
    if (!output.contains(QLatin1Char('.')) ||
        (suffix != QLatin1String("svg") && suffix != QLatin1String("png")))
        return usage_error(
            QStringLiteral("--output %1: the file name must end in .svg or .png").arg(output));

    QFile file;
    if (input.isEmpty() || input == QLatin1String("-")) {
        file.open(stdin, QIODevice::ReadOnly);
        // Replaced only after the comparison above, so that the error messages below can name the
        // source.
        input = QStringLiteral("standard input");
    } else {
        file.setFileName(input);
        if (!file.open(QIODevice::ReadOnly))
            return usage_error(QStringLiteral("cannot read %1: %2").arg(input, file.errorString()));
    }
    QVector<measure::Sample> samples;
    QString error;
    if (!plot::read_sample_lines(&file, &samples, &error))
        return usage_error(QStringLiteral("%1: %2").arg(input, error));
    // An empty picture would pass for a run in a CI report.
    if (samples.isEmpty())
        return usage_error(
            QStringLiteral("%1: nothing to draw: no request line (mesh-cli measure --json writes "
                           "one per request)")
                .arg(input));

    // Developers read the files in CI reports: English, from the window's catalogue.
    // The catalogue's resource lives in a static library (cmake/translations.cmake).
    Q_INIT_RESOURCE(mesh_translations);
    // Installed before the plots are built, because their constructor already sets translated
    // texts. If the catalogue does not load, the texts stay as they are in the source. The
    // translator is declared before the plots and so outlives them.
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/mesh-console_en.qm")))
        QApplication::installTranslator(&english);
    plot::MeasurePlots plots;
    plots.set_title(title);
    plots.set_samples(samples);
    // save draws the samples anew and picks SVG or PNG by the suffix checked above. A failure here
    // has its own exit status and no hint about --help, since the command line was accepted.
    if (!plots.save(output, &error)) {
        QTextStream(stderr) << "mesh-plot: " << error << '\n';
        return kExitCannotWrite;
    }
    return kExitWritten;
}
