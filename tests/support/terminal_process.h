// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// A program on a pseudo-terminal of its own, as a user's shell runs it: its standard input, output
// and error are the terminal's slave side, which is its controlling terminal (Ctrl-C typed is
// SIGINT). The test types on the master side and reads what the program draws through a small
// screen model that follows the few controls a line editor uses.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// What a terminal shows, kept as lines: printable text is written at the cursor, \r returns to the
// line's start, \b and CSI n D move left, CSI n C right, CSI n G to a column, CSI K clears to the
// line's end, \n starts a new line. Other escape sequences change nothing here.
class TerminalScreen
{
public:
    void feed(const QByteArray &bytes);

    QStringList lines() const; // every line, the current one last
    QString current_line() const { return m_lines.last(); }
    int cursor_column() const { return m_column; }
    QString text() const { return lines().join(QLatin1Char('\n')); }
    int bells() const { return m_bells; } // how often the terminal beeped

private:
    void put(QChar character);

    QStringList m_lines{QString()};
    int m_column = 0;
    int m_bells = 0;
    QByteArray m_pending; // an escape sequence or a UTF-8 character not complete yet
};

class TerminalProcess
{
public:
    // environment: NAME=value entries added to the test's own.
    TerminalProcess(const QString &program, const QStringList &arguments,
                    const QStringList &environment);
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess &) = delete;
    TerminalProcess &operator=(const TerminalProcess &) = delete;

    bool is_started() const { return m_pid > 0; }
    bool type(const QByteArray &keys);

    // Reads what the program writes, running the Qt event loop meanwhile, until the screen
    // satisfies the check or timeout_ms pass; whether it does.
    template <typename Check> bool wait_until(Check check, int timeout_ms = 10000);
    const TerminalScreen &screen() const { return m_screen; }

    // Whether the terminal is in line mode (ICANON), as a program leaves it while not editing.
    bool is_line_mode() const;

    // A line of the screen other than the current one that contains text.
    bool has_line_containing(const QString &text) const;

    // The exit code once the program has ended by itself within timeout_ms; -1 if it has not
    // (then it is killed) or a signal ended it.
    int wait_for_exit(int timeout_ms = 10000);

private:
    bool read_available();
    bool poll_once(int timeout_ms);

    pid_t m_pid = -1;
    int m_master = -1;
    int m_status = 0;
    bool m_ended = false;
    TerminalScreen m_screen;
};

template <typename Check> bool TerminalProcess::wait_until(Check check, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (true) {
        if (check(m_screen))
            return true;
        if (deadline.hasExpired())
            return false;
        poll_once(10);
    }
}
