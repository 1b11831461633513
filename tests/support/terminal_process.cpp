// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "terminal_process.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs a program on a pseudo-terminal and keeps a simple picture of what it prints. The
// constructor forks the child and keeps the master end, which type() writes keys to. Output
// travels from poll_once() through read_available() into TerminalScreen::feed(), which applies
// cursor movements and stores text as lines. Nothing reads in the background: the picture advances
// only while these methods are called. wait_for_exit() collects the child's status and sets
// m_ended, which tells the destructor that no process is left to kill.
constexpr char kEscape = '\x1b';

// The numbers of a CSI sequence's parameters, 1 when absent.
int first_parameter(const QByteArray &sequence)
{
    // Drops the leading ESC [ and the final letter: "ESC[12;5G" leaves "12;5" and gives 12, while
    // "ESC[C" leaves nothing and gives 1. An explicit 0 also counts as 1.
    const QByteArray digits = sequence.mid(2, sequence.size() - 3);
    bool ok = false;
    const int value = digits.split(';').value(0).toInt(&ok);
    return ok && value > 0 ? value : 1;
}

// The length of the escape sequence at the start of bytes, 0 while it is incomplete.
int escape_length(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return 0;
    const char kind = bytes.at(1);
    if (kind == '[') {
        for (int i = 2; i < bytes.size(); ++i) {
            const char c = bytes.at(i);
            // Digits and semicolons lie below 0x40, so the first byte in this range ends the
            // sequence.
            if (c >= 0x40 && c <= 0x7e)
                return i + 1;
        }
        return 0;
    }
    if (kind == ']') { // OSC, ended by BEL or ESC backslash
        for (int i = 2; i < bytes.size(); ++i) {
            if (bytes.at(i) == '\a')
                return i + 1;
            if (bytes.at(i) == kEscape && i + 1 < bytes.size())
                return i + 2;
        }
        return 0;
    }
    if (kind == '(' || kind == ')')
        return bytes.size() >= 3 ? 3 : 0;
    return 2;
}

} // namespace

void TerminalScreen::put(QChar character)
{
    QString &line = m_lines.last();
    // A cursor movement can leave the column past the end of the text: with "ab" and column 5,
    // three blanks are added and the character lands at index 5.
    if (line.size() < m_column)
        line += QString(m_column - line.size(), QLatin1Char(' '));
    if (m_column < line.size())
        line[m_column] = character;
    else
        line += character;
    ++m_column;
}

void TerminalScreen::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    int i = 0;
    while (i < m_pending.size()) {
        const char c = m_pending.at(i);
        if (c == kEscape) {
            const QByteArray rest = m_pending.mid(i);
            const int length = escape_length(rest);
            // Leaves i on the ESC, so that the start of the sequence stays in m_pending until a
            // later call brings the rest.
            if (length == 0)
                break;
            const QByteArray sequence = rest.left(length);
            if (sequence.startsWith("\x1b[")) {
                const char command = sequence.at(sequence.size() - 1);
                const int n = first_parameter(sequence);
                // The terminal counts columns from 1, m_column from 0.
                if (command == 'G')
                    m_column = n - 1;
                else if (command == 'C')
                    m_column += n;
                else if (command == 'D')
                    m_column = qMax(0, m_column - n);
                else if (command == 'K')
                    m_lines.last().truncate(m_column);
            }
            i += length;
            continue;
        }
        if (c == '\r') {
            m_column = 0;
        } else if (c == '\n') {
            // Text and erasing apply to the last line only, so earlier lines no longer change, and
            // m_lines must never be empty.
            m_lines.append(QString());
            m_column = 0;
        } else if (c == '\a') {
            ++m_bells;
        } else if (c == '\b') {
            m_column = qMax(0, m_column - 1);
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            // A UTF-8 character whole, or wait for the rest of it.
            int length = 1;
            const auto lead = static_cast<unsigned char>(c);
            if (lead >= 0xf0)
                length = 4;
            else if (lead >= 0xe0)
                length = 3;
            else if (lead >= 0xc0)
                length = 2;
            // If E2 82 arrives without its AC, the lead byte asks for 3 bytes and only 2 are
            // there, so both wait for the next call.
            if (i + length > m_pending.size())
                break;
            for (const QChar character : QString::fromUtf8(m_pending.mid(i, length)))
                put(character);
            i += length;
            continue;
        }
        ++i;
    }
    m_pending.remove(0, i);
}

QStringList TerminalScreen::lines() const
{
    return m_lines;
}

TerminalProcess::TerminalProcess(const QString &program, const QStringList &arguments,
                                 const QStringList &environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : environment) {
        const int equals = entry.indexOf(QLatin1Char('='));
        variables.insert(entry.left(equals), entry.mid(equals + 1));
    }
    // Everything the child needs is made before the fork: after it only exec may allocate.
    std::vector<QByteArray> argument_bytes{program.toLocal8Bit()};
    for (const QString &argument : arguments)
        argument_bytes.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environment_bytes;
    for (const QString &entry : variables.toStringList())
        environment_bytes.push_back(entry.toLocal8Bit());
    // These pointers lead into argument_bytes, which must not change or go away before the exec.
    std::vector<char *> argv;
    for (QByteArray &argument : argument_bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &entry : environment_bytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Wide enough that no line the tests type wraps.
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 50;
    m_pid = forkpty(&m_master, nullptr, nullptr, &size);
    // execve() does not search PATH, and returns only on failure. _exit() then ends the child
    // without running the exit handlers copied from the test, and wait_for_exit() reports 127.
    if (m_pid == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (m_pid < 0) {
        m_master = -1;
        return;
    }
    // read_available() reads until nothing is left, and would hang there on a blocking descriptor.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_master, F_SETFD, fcntl(m_master, F_GETFD) | FD_CLOEXEC);
}

TerminalProcess::~TerminalProcess()
{
    // Once the child has been waited for, its number may belong to another process, so it is not
    // signalled again.
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
}

bool TerminalProcess::type(const QByteArray &keys)
{
    qint64 done = 0;
    while (done < keys.size()) {
        const ssize_t written =
            ::write(m_master, keys.constData() + done, size_t(keys.size() - done));
        if (written < 0) {
            if (errno != EAGAIN && errno != EINTR)
                return false;
            // The terminal's input is full. Reading output meanwhile lets a child that is stuck
            // writing go on and take its keys.
            poll_once(10);
            continue;
        }
        done += written;
    }
    return true;
}

bool TerminalProcess::read_available()
{
    char buffer[4096];
    bool got = false;
    while (true) {
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count <= 0)
            break;
        m_screen.feed(QByteArray(buffer, int(count)));
        got = true;
    }
    return got;
}

bool TerminalProcess::poll_once(int timeout_ms)
{
    QCoreApplication::processEvents();
    if (m_master < 0)
        return false;
    pollfd watched{m_master, POLLIN, 0};
    if (::poll(&watched, 1, timeout_ms) > 0)
        return read_available();
    return false;
}

bool TerminalProcess::has_line_containing(const QString &text) const
{
    const QStringList lines = m_screen.lines();
    // Leaves out the last line, which no newline has ended yet, so text still being typed at a
    // prompt does not count.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).contains(text))
            return true;
    }
    return false;
}

bool TerminalProcess::is_line_mode() const
{
    // The master side reads the settings the slave side was given.
    termios settings{};
    return m_master >= 0 && ::tcgetattr(m_master, &settings) == 0 &&
           (settings.c_lflag & ICANON) != 0;
}

int TerminalProcess::wait_for_exit(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (!m_ended && m_pid > 0) {
        // WNOHANG returns at once while the child runs, so the loop can keep draining its output;
        // otherwise a full terminal could keep it from ever exiting.
        const pid_t ended = ::waitpid(m_pid, &m_status, WNOHANG);
        if (ended == m_pid) {
            m_ended = true;
            break;
        }
        if (deadline.hasExpired()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
            m_ended = true;
            return -1;
        }
        poll_once(10);
    }
    // What it wrote last.
    read_available();
    // A child ended by a signal gives -1, as a timeout does. A repeated call skips the loop and
    // works from the stored status.
    return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}
