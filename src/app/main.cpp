#include "app/app_options.h"
#include "app/mainwindow.h"
#include "app/memory_tuning.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    keep_large_blocks_in_process();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mesh-console"));
    QApplication::setApplicationVersion(QStringLiteral(MESH_CONSOLE_VERSION));
    const CommandLineOptions options = parse_command_line(app);

    MainWindow window(options.ports, PortListSource());
    window.start_session_log(options.log_path, options.log_keys);
    window.show();
    return app.exec();
}
