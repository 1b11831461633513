// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli: the module's commands from a shell, and scripted test runs.

#include "base/stop_signals.h"
#include "base/text_input.h"
#include "cli/cli_app.h"
#include "cli/cli_options.h"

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

// An argument that is not UTF-8 would reach the commands with U+FFFD in place of its bytes: a
// key, a frame or a path that is not the one typed. Said by its place, not its text (it may be a
// key).
bool arguments_are_text(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        QString text;
        console::TextProblem problem;
        if (!console::decode_text(QByteArray(argv[i]), text, problem)) {
            write_to(
                stderr,
                QStringLiteral("mesh-cli: argument %1, column %2: %3\nTry 'mesh-cli --help'.\n")
                    .arg(i)
                    .arg(problem.column)
                    .arg(problem.message),
                nullptr);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!arguments_are_text(argc, argv))
        return cli::kExitUsage;
    // A reader that went away is a write error like any other: the run ends with its reports
    // and exit 4 rather than silently by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mesh-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MESH_CONSOLE_VERSION));
    const cli::CliOutput output{
        [](const QString &text) { write_to(stdout, text, &output_problem); },
        [](const QString &text) { write_to(stderr, text, nullptr); }, [] { return output_problem; },
        ::isatty(STDERR_FILENO) == 1};
    const int code = cli::run_cli(QCoreApplication::arguments().mid(1), output);
    if (const int signal_number = console::stop_signal_for_exit_code(code))
        console::end_by_signal(signal_number);
    return code;
}
