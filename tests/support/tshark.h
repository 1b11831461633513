// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Wireshark's tshark as a real process, reading a capture with the meshuart dissector that the
// build generated (MESHUART_LUA_PATH). Each row is one record's fields, tab-separated as asked.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct TsharkRun
{
    bool ran = false; // tshark started and ended by itself with exit code 0
    QStringList rows; // one per record
    QString err;
};

// tshark -r capture -X lua_script:meshuart.lua -T fields -e field… [-Y filter]. Its settings and
// plugins are those of an empty home, so that a dissector the user installed does not load twice.
// tshark warns on standard error when run as root with Lua scripts; the warning is no failure.
inline TsharkRun run_tshark(const QString &capture, const QStringList &fields,
                            const QString &filter = QString())
{
    TsharkRun run;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (program.isEmpty()) {
        run.err = QStringLiteral("tshark is not installed (scripts/deps.sh installs it)");
        return run;
    }
    static const QTemporaryDir home;
    QStringList arguments{QStringLiteral("-n"),
                          QStringLiteral("-r"),
                          capture,
                          QStringLiteral("-X"),
                          QStringLiteral("lua_script:" MESHUART_LUA_PATH),
                          QStringLiteral("-T"),
                          QStringLiteral("fields"),
                          QStringLiteral("-E"),
                          QStringLiteral("occurrence=f")};
    for (const QString &field : fields)
        arguments << QStringLiteral("-e") << field;
    if (!filter.isEmpty())
        arguments << QStringLiteral("-Y") << filter;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("tshark did not finish");
        return run;
    }
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.rows = out.split(QLatin1Char('\n'));
    if (!run.rows.isEmpty() && run.rows.last().isEmpty())
        run.rows.removeLast();
    return run;
}
