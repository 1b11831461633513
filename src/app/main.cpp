#include "app/app_options.h"
#include "app/desktop_start.h"
#include "app/mainwindow.h"
#include "app/memory_tuning.h"
#include "app/window_language.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    keep_large_blocks_in_process();
    QCoreApplication::setApplicationName(QStringLiteral("mesh-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MESH_CONSOLE_VERSION));
    answer_help_or_version(argc, argv);

    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(MESH_CONSOLE_APP_ID));
    const CommandLineOptions options = parse_command_line(app);
    install_window_language(
        choose_window_language(options.language, read_language_setting(), user_interface_locale()));
    install_qt_translations();
    apply_fitting_font();

    MainWindow window(options.ports, PortListSource());
    window.start_session_log(options.log_path, options.log_keys);
    if (options.keep_open)
        window.set_keep_port_open(true);
    window.show();
    return app.exec();
}
