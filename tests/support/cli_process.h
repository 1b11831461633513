// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli as a real process, and the simulator's arguments that make it answer at once, for the
// tests that run both.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Generous: the machine running the tests may be busy.
constexpr int kRunTimeoutMs = 30000;

inline QStringList sim_arguments(const QStringList &extra = {})
{
    return QStringList{QStringLiteral("--answer-delay"), QStringLiteral("0"),
                       QStringLiteral("--scan-delay"), QStringLiteral("50")} +
           extra;
}

struct CliRun
{
    int exit_code = -1; // -1: did not end by itself or ended by a signal
    int signal = 0;     // the signal that ended it
    QString out;
    QString err;
};

inline CliRun finish(QProcess &process, int timeout_ms = kRunTimeoutMs)
{
    CliRun run;
    // waitForFinished is false for a process that has ended already (the event loop of a test that
    // played its line meanwhile saw it end).
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exit_code = process.exitCode();
    } else {
        run.signal = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline CliRun run_cli(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral(MESH_CLI_PATH), arguments);
    if (!process.waitForStarted(kRunTimeoutMs))
        return {};
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    return finish(process);
}

// A script or other input file in the test's folder; its path.
inline QString write_file(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

inline QString read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
