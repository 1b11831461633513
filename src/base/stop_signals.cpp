// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "base/stop_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace console {

namespace {

// Carries SIGINT and SIGTERM from the signal handler into Qt through one process-wide pipe. The
// handler writes the signal's number as a single byte, and read_pipe, run by the notifier or by
// deliver_pending, emits received for each byte it finds. The pipe is shared by the handler and
// the one object that watches, and -1 in its ends means that no object does. The free functions
// turn signal numbers into names and exit codes and back, and end the process by a signal.
int signal_pipe[2] = {-1, -1};

void on_stop_signal(int signal_number)
{
    // write may change errno, and the code that the signal interrupted may be about to read its
    // own value.
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    const ssize_t written = ::write(signal_pipe[1], &byte, 1);
    Q_UNUSED(written)
    errno = saved_errno;
}

void close_pipe()
{
    for (int &end : signal_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace

StopSignals::StopSignals(QObject *parent, Repeat repeat)
    : QObject(parent)
{
    // A refused object has no notifier and is not installed, so its destructor leaves the first
    // object's pipe and handlers alone.
    if (signal_pipe[0] >= 0) {
        m_error = QStringLiteral("stop signals are already watched");
        return;
    }
    // Neither end blocks: a full pipe cannot stall the handler, and the loop in read_pipe stops
    // once the pipe is empty.
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::read_pipe);

    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = repeat == Repeat::EndsProcess ? SA_RESTART | SA_RESETHAND : SA_RESTART;
    if (::sigaction(SIGINT, &action, &m_previous_interrupt) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (::sigaction(SIGTERM, &action, &m_previous_terminate) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::sigaction(SIGINT, &m_previous_interrupt, nullptr);
        return;
    }
    m_installed = true;
}

StopSignals::~StopSignals()
{
    // The handlers go back before the pipe is closed, so no late signal writes to a closed
    // descriptor.
    if (m_installed) {
        ::sigaction(SIGINT, &m_previous_interrupt, nullptr);
        ::sigaction(SIGTERM, &m_previous_terminate, nullptr);
    }
    if (m_notifier) {
        delete m_notifier;
        close_pipe();
    }
}

void StopSignals::deliver_pending()
{
    if (m_notifier)
        read_pipe();
}

void StopSignals::read_pipe()
{
    unsigned char byte = 0;
    while (::read(signal_pipe[0], &byte, 1) == 1)
        emit received(byte);
}

QString signal_name(int signal_number)
{
    switch (signal_number) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    default:
        return QStringLiteral("signal %1").arg(signal_number);
    }
}

int exit_code_for_signal(int signal_number)
{
    return 128 + signal_number;
}

int stop_signal_for_exit_code(int exit_code)
{
    // 130 gives SIGINT (2) and 143 gives SIGTERM (15).
    for (const int signal_number : {SIGINT, SIGTERM}) {
        if (exit_code == exit_code_for_signal(signal_number))
            return signal_number;
    }
    return 0;
}

void end_by_signal(int signal_number)
{
    std::fflush(nullptr);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    // A blocked signal would only stay pending after raise.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal_number);
    // Only if the signal could not end the process.
    std::_Exit(exit_code_for_signal(signal_number));
}

} // namespace console
