// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The port scan's cost with many network ports remembered in the settings file: the window's scan
// every 500 ms (offscreen, a settings file of N addresses, one device listed that is not there),
// and the port list merge alone for N network ports, beside the merge the window used before
// (QStringList::contains in a loop). Prints the process's CPU time per scan and per merge.
//   port_scan_bench

#include "app/mainwindow.h"
#include "base/console_limits.h"
#include "serial/port_control.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kRemembered[] = {20, 2000, 20000};

double cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + now.tv_nsec / 1e6;
}

QStringList network_ports(int count)
{
    QStringList ports;
    for (int i = 0; i < count; ++i)
        ports.append(QStringLiteral("rfc2217://10.%1.%2.%3:7001")
                         .arg(i >> 16)
                         .arg((i >> 8) & 255)
                         .arg(i & 255));
    return ports;
}

// The merge as the window wrote it before port_list_names.
QStringList merge_with_contains(const QStringList &detected, const QStringList &network)
{
    QStringList names = serial::merge_port_names(QStringList(), detected);
    for (const QString &name : network) {
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

template <typename Run> double cpu_ms_per_run(int runs, Run run)
{
    const double start = cpu_ms();
    for (int i = 0; i < runs; ++i)
        run();
    return (cpu_ms() - start) / runs;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir settings_folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings_folder.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList detected{QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")};
    std::printf("window: %d network ports kept of any number in the file\n",
                console::kRememberedNetworkPorts);

    std::printf("remembered in the file | window scan, CPU us | merge, CPU us | merge before, CPU "
                "us\n");
    for (const int count : kRemembered) {
        const QStringList ports = network_ports(count);
        QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"))
            .setValue(QStringLiteral("port/network"), ports);
        // The first entry is opened by the first scan: a device that is missing, not an address.
        MainWindow window(QStringList(),
                          [] { return QStringList{QStringLiteral("mesh-bench-none")}; });
        auto *scan = window.findChild<QTimer *>(QStringLiteral("port_scan_timer"));
        scan->stop();
        QMetaObject::invokeMethod(scan, "timeout"); // the first scan fills the list
        const double scan_ms =
            cpu_ms_per_run(100, [scan] { QMetaObject::invokeMethod(scan, "timeout"); });
        const int runs = count >= 20000 ? 3 : 100;
        const double merge_ms = cpu_ms_per_run(
            runs, [&] { return serial::port_list_names(QStringList(), detected, ports).size(); });
        const double before_ms =
            cpu_ms_per_run(runs, [&] { return merge_with_contains(detected, ports).size(); });
        std::printf("%d | %.1f | %.1f | %.0f\n", count, scan_ms * 1e3, merge_ms * 1e3,
                    before_ms * 1e3);
    }
    return 0;
}
