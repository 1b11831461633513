// mesh-cli: the module's commands from a shell, and scripted test runs.

#include "base/stop_signals.h"
#include "cli/cli_app.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Why standard output failed; once it has, nothing more is written to it.
QString output_problem;

void write_to(std::FILE *stream, const QString &text, QString *problem)
{
    if (problem && !problem->isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    // Every line as it comes: a TAP reader follows the run step by step.
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
        std::fflush(stream) == 0;
    if (!written && problem)
        *problem = QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that went away is a write error like any other: the run ends with its reports
    // and exit 4 rather than silently by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mesh-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MESH_CONSOLE_VERSION));
    const CliOutput output{[](const QString &text) { write_to(stdout, text, &output_problem); },
                           [](const QString &text) { write_to(stderr, text, nullptr); },
                           [] { return output_problem; }, ::isatty(STDERR_FILENO) == 1};
    const int code = run_cli(QCoreApplication::arguments().mid(1), output);
    if (const int signal_number = stop_signal_for_exit_code(code))
        end_by_signal(signal_number);
    return code;
}
