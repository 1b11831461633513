// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/app_options.h"
#include "app/demo_module.h"
#include "app/desktop_start.h"
#include "app/mainwindow.h"
#include "app/memory_tuning.h"
#include "app/window_language.h"
#include "base/runtime_dir.h"
#include "base/stop_signals.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    console::provide_runtime_dir();
    keep_large_blocks_in_process();
    QCoreApplication::setApplicationName(QStringLiteral("mesh-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MESH_CONSOLE_VERSION));
    settle_command_line_early(argc, argv);

    // Qt reads its high-DPI attributes when the application object is constructed, so this has to
    // stay ahead of it.
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(MESH_CONSOLE_APP_ID));
    CommandLineOptions options = parse_command_line(QCoreApplication::arguments());
    // Language, translations and font are settled before the MainWindow below is constructed.
    install_window_language(
        choose_window_language(options.language, read_language_setting(), user_interface_locale()));
    install_qt_translations();
    apply_fitting_font();

    DemoModule *demo = nullptr;
    if (options.demo) {
        // Owned by the application object, so it is also deleted on the early return below.
        demo = new DemoModule(&app);
        if (!demo->start(find_simulator_program())) {
            std::fprintf(stderr, "mesh-console: --demo: %s\n", qPrintable(demo->error()));
            return 1;
        }
        std::fprintf(stderr,
                     "mesh-console: the simulated module is on %s; its log (every frame it "
                     "receives): %s\n",
                     qPrintable(demo->device_path()), qPrintable(demo->log_path()));
        // Puts the simulated device ahead of any ports given on the command line.
        options.ports.prepend(demo->device_path());
        // aboutToQuit is emitted as the event loop ends, so the simulator is stopped on a normal
        // exit.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, demo, &DemoModule::stop);
        // Ctrl-C or a kill closes the window as the user would, so the simulator does not outlive
        // the console.
        auto *stop_signals = new console::StopSignals(&app);
        QObject::connect(stop_signals, &console::StopSignals::received, &app,
                         &QApplication::closeAllWindows);
    }

    // Declared after app and therefore destroyed before it, as Qt requires of widgets.
    MainWindow window(options.ports, serial::PortListSource());
    if (demo)
        window.set_demo_port(demo->device_path(), demo->log_path());
    window.start_session_log(options.log_path, options.log_keys, options.capture_path);
    if (options.keep_open)
        window.set_keep_port_open(true);
    // Without a rate among the options, the window keeps the one it has.
    if (options.baud)
        window.set_baud_rate(*options.baud);
    window.show();
    // By default Qt ends this loop when the last window closes, which is how closeAllWindows above
    // leads to an exit.
    return app.exec();
}
