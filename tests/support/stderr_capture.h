// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// What the test process itself writes to standard error (the window in process says its errors
// there too), read back at the end.

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Everything the process writes to standard error meanwhile.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (::pipe2(m_fds, O_CLOEXEC) == 0) {
            // Never block the process on a full pipe: the test reads it only at the end.
            ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
            ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
            ::dup2(m_fds[1], STDERR_FILENO);
        }
    }
    ~StderrCapture() { finish(); }

    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
            ::close(m_fds[1]);
            char buffer[4096];
            for (ssize_t n; (n = ::read(m_fds[0], buffer, sizeof buffer)) > 0;)
                m_captured.append(buffer, int(n));
            ::close(m_fds[0]);
        }
        return QString::fromLocal8Bit(m_captured);
    }

private:
    int m_saved = -1;
    int m_fds[2] = {-1, -1};
    QByteArray m_captured;
};
