// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The programs run without a login session, as root from a service, over su or in CI: no
// XDG_RUNTIME_DIR. Qt's platform start asks for the runtime directory; none of the programs may
// print Qt's warning about it, and a runtime folder made for them is the user's alone.

#include "cli_process.h"
#include "plots_built.h"
#include "sim_process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>

class NoSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void no_runtime_dir_warning_data();
    void no_runtime_dir_warning();
};

void NoSessionTest::no_runtime_dir_warning_data()
{
    QTest::addColumn<QString>("program");
    // DEVICE stands for a simulator's device, DIR for the test's folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // Text on standard error after which the program is stopped by SIGTERM; empty: it ends by
    // itself.
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("drawn"); // a picture it writes into DIR, if any

    const QByteArray run =
        QByteArrayLiteral("{\"node\":\"0002\",\"sent_ms\":0,\"latency_ms\":12.5}\n"
                          "{\"node\":\"0002\",\"sent_ms\":200,\"latency_ms\":null}\n");
    QTest::newRow("mesh-plot") << QStringLiteral(MESH_PLOT_PATH)
                               << QStringList{QStringLiteral("--output"),
                                              QStringLiteral("DIR/run.png")}
                               << run << QString() << QStringLiteral("run.png");
    // mesh-cli itself, and mesh-plot started by it, whose standard error is mesh-cli's.
    QTest::newRow("mesh-cli measure --plot")
        << QStringLiteral(MESH_CLI_PATH)
        << QStringList{QStringLiteral("--port"),     QStringLiteral("DEVICE"),
                       QStringLiteral("measure"),    QStringLiteral("--nodes"),
                       QStringLiteral("0002"),       QStringLiteral("--count"),
                       QStringLiteral("2"),          QStringLiteral("--interval"),
                       QStringLiteral("5ms"),        QStringLiteral("--plot"),
                       QStringLiteral("DIR/run.svg")}
        << QByteArray() << QString() << QStringLiteral("run.svg");
    QTest::newRow("mesh-module-sim") << QStringLiteral(MESH_MODULE_SIM_PATH) << QStringList()
                                     << QByteArray() << QStringLiteral("serving ") << QString();
    // The window offscreen, with its simulated module.
    QTest::newRow("mesh-console --demo")
        << QStringLiteral(MESH_CONSOLE_PATH)
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                       QStringLiteral("--demo")}
        << QByteArray() << QStringLiteral("the simulated module is on") << QString();
}

void NoSessionTest::no_runtime_dir_warning()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, running);
    QFETCH(QString, drawn);
    if (program == QLatin1String(MESH_PLOT_PATH) || arguments.contains(QLatin1String("--plot")))
        SKIP_WITHOUT_PLOTS();
    std::optional<SimProcess> sim;
    if (arguments.contains(QStringLiteral("DEVICE"))) {
        sim.emplace(sim_arguments());
        QVERIFY(!sim->device_path().isEmpty());
        arguments.replaceInStrings(QStringLiteral("DEVICE"), sim->device_path());
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // A temporary folder of the test's own: a runtime folder made for the program goes there.
    environment.insert(QStringLiteral("TMPDIR"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // For --demo: the simulator is not beside the console in the build tree.
    environment.insert(QStringLiteral("PATH"),
                       QFileInfo(QStringLiteral(MESH_MODULE_SIM_PATH)).absolutePath() +
                           QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted(kRunTimeoutMs));
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    QString err;
    if (!running.isEmpty()) {
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         err += QString::fromLocal8Bit(process.readAllStandardError());
                         return err.contains(running) || process.state() == QProcess::NotRunning;
                     },
                     kRunTimeoutMs) &&
                     err.contains(running),
                 qPrintable(err));
        QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    }
    QVERIFY(
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kRunTimeoutMs));
    err += QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("XDG_RUNTIME_DIR")) &&
                 !err.contains(QStringLiteral("QStandardPaths")),
             qPrintable(err));
    if (!drawn.isEmpty())
        QVERIFY(QFileInfo(dir.filePath(drawn)).size() > 0);
    // A runtime folder made in the shared temporary folder lets no one else in.
    for (const QFileInfo &folder :
         QDir(dir.path()).entryInfoList({QStringLiteral("runtime-*")}, QDir::Dirs)) {
        QCOMPARE(folder.permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }
}

QTEST_GUILESS_MAIN(NoSessionTest)
#include "tst_no_session.moc"
