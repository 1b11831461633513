#pragma once

// SIGINT and SIGTERM delivered through the event loop. A signal handler may only do
// async-signal-safe work, so it writes the signal's number to a pipe that a socket notifier reads.
// The handlers reset themselves: a second signal of the same kind ends the process at once, as
// the user who presses Ctrl-C twice expects. One object at a time; destroying it restores the
// handlers that were there before.

#include <QObject>
#include <QString>

#include <csignal>

class QSocketNotifier;

class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    bool is_installed() const { return m_installed; }
    QString error() const { return m_error; }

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
