// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Memory figures of a process, read from /proc, for the benchmarks' printouts.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace bench {

// VmRSS and VmHWM of a process, in MB; zero when it is gone.
struct Memory
{
    double resident_mb = 0;
    double peak_mb = 0;
};

inline Memory memory_of(qint64 pid)
{
    Memory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const double mb = fields.at(1).toDouble() / 1024.0;
        if (fields.at(0) == "VmRSS:")
            memory.resident_mb = mb;
        else if (fields.at(0) == "VmHWM:")
            memory.peak_mb = mb;
    }
    return memory;
}

// One field of this process's /proc/self/status ("VmRSS:", "VmHWM:", …) in MB; zero when absent.
inline double status_mb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key(field);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace bench
