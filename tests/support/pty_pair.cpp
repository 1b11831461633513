// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "pty_pair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <climits>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B115200);
    cfsetospeed(&raw, B115200);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A program the test starts must not inherit the ends: holding them, it would keep the line
    // up after hang_up().
    fcntl(m_master, F_SETFD, fcntl(m_master, F_GETFD) | FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, fcntl(m_slave, F_GETFD) | FD_CLOEXEC);
    m_slave_path = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    hang_up();
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

void PtyPair::hang_up()
{
    // Closing the master hangs the line up and removes its name. The test's slave descriptor is
    // kept until the pair goes: while one is open the kernel does not give the pseudo-terminal's
    // number to a new pair, so a console still reopening the vanished name cannot come upon
    // another test's line of the same name.
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PtyPair::write(const QByteArray &data)
{
    qsizetype done = 0;
    QElapsedTimer clock;
    clock.start();
    while (done < data.size() && m_master >= 0) {
        const ssize_t n = ::write(m_master, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            // Counted from the start of the call, but looked at only when the line takes no bytes.
            if (clock.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    return done == data.size();
}

QByteArray PtyPair::read_at_least(int min_bytes, int timeout_ms)
{
    QByteArray result;
    QElapsedTimer clock;
    clock.start();
    while (m_master >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            result.append(buffer, int(n));
        }
        // Checked after draining, so a timeout of 0 still returns the bytes already waiting.
        if (result.size() >= min_bytes || clock.elapsed() >= timeout_ms)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        pollfd pfd{m_master, POLLIN, 0};
        ::poll(&pfd, 1, 2);
    }
    return result;
}

QByteArray PtyPair::read_for(int window_ms)
{
    // The minimum is out of reach, so the clock ends the wait.
    return read_at_least(INT_MAX, window_ms);
}
