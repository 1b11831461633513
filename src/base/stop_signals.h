// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// SIGINT and SIGTERM delivered through the event loop. A signal handler may only do
// async-signal-safe work, so it writes the signal's number to a pipe that a socket notifier reads.
// The handlers reset themselves: a second signal of the same kind ends the process at once, as
// the user who presses Ctrl-C twice expects. One object at a time; destroying it restores the
// handlers that were there before. An interactive session, where Ctrl-C only stops the step under
// way, keeps its handlers: every signal is delivered.

#include <QObject>
#include <QString>

#include <csignal>

class QSocketNotifier;

namespace console {

class StopSignals : public QObject
{
    Q_OBJECT

public:
    enum class Repeat { EndsProcess, Delivered };

    explicit StopSignals(QObject *parent = nullptr, Repeat repeat = Repeat::EndsProcess);
    ~StopSignals() override;

    bool is_installed() const { return m_installed; }
    QString error() const { return m_error; }

    // Emits received() now for a signal that has come and not been read yet, rather than when
    // the event loop next looks: before a write that must not follow the signal.
    void deliver_pending();

signals:
    void received(int signal_number);

private:
    void read_pipe();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
    QString m_error;
    struct sigaction m_previous_interrupt = {};
    struct sigaction m_previous_terminate = {};
};

// "SIGINT", "SIGTERM", or "signal N".
QString signal_name(int signal_number);
// What a shell reports for a process ended by the signal: 128 plus its number.
int exit_code_for_signal(int signal_number);
// SIGINT or SIGTERM for the exit code that stands for it, else 0.
int stop_signal_for_exit_code(int exit_code);
// Ends the process by the signal with its default action, as a shell running it expects of a
// program that was stopped: a script that called it stops too. Standard output is flushed first.
[[noreturn]] void end_by_signal(int signal_number);

} // namespace console
