// mesh-cli: the module's commands from a shell, and scripted test runs.

#include "cli/cli_app.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void write_to(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Every line as it comes: a TAP reader follows the run step by step.
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mesh-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MESH_CONSOLE_VERSION));
    const CliOutput output{[](const QString &text) { write_to(stdout, text); },
                           [](const QString &text) { write_to(stderr, text); }};
    return run_cli(QCoreApplication::arguments().mid(1), output);
}
