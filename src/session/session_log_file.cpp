// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "session/session_log_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace session {

bool SessionLogFile::open(const QString &path)
{
    close();
    m_file_path = path;
    // O_APPEND: every line lands at the end, and no seek, which a device (or /dev/full) refuses.
    // Keys may be in it (--log-keys): readable by the owner only.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_current = State::Failed;
        return false;
    }
    // One console per file: the rollback of a half-written line must never cut another's lines.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno == EWOULDBLOCK ? QStringLiteral("another console logs into this file")
                                       : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        m_current = State::Failed;
        return false;
    }
    // Unbuffered: each write goes to the system at once, no flush needed.
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        ::close(fd);
        return fail();
    }
    m_current = State::Open;
    return true;
}

bool SessionLogFile::write_line(const QByteArray &line)
{
    if (m_current != State::Open)
        return false;
    qint64 done = 0;
    // A write cut short (a size limit reached in the middle of the line) is followed by one for
    // the rest, which then fails and says why.
    while (done < line.size()) {
        const qint64 written = m_file.write(line.constData() + done, line.size() - done);
        if (written <= 0) {
            // The file ends with whole lines: the line written in part is taken back, but only
            // while it is still the end of the file (a writer outside the lock may have appended
            // since). Whole lines before it stay.
            const qint64 whole = done > 0 ? line.lastIndexOf('\n', int(done) - 1) + 1 : 0;
            const qint64 partial = done - whole;
            if (partial > 0) {
                const off_t end = ::lseek(m_file.handle(), 0, SEEK_CUR);
                struct stat now = {};
                if (end >= partial && ::fstat(m_file.handle(), &now) == 0 && now.st_size == end) {
                    // A device cannot be cut; there is nothing else to do then.
                    const int cut = ::ftruncate(m_file.handle(), end - partial);
                    Q_UNUSED(cut)
                }
            }
            return fail();
        }
        done += written;
    }
    return true;
}

bool SessionLogFile::still_at_path() const
{
    if (m_current != State::Open)
        return true;
    struct stat open_file = {};
    struct stat at_path = {};
    if (::fstat(m_file.handle(), &open_file) != 0)
        return true;
    // A device (/dev/full, a FIFO) is not a log that rotates.
    if (!S_ISREG(open_file.st_mode))
        return true;
    if (::stat(QFile::encodeName(m_file_path).constData(), &at_path) != 0)
        return false;
    return open_file.st_dev == at_path.st_dev && open_file.st_ino == at_path.st_ino;
}

void SessionLogFile::close()
{
    // Closing the descriptor releases the lock.
    if (m_file.isOpen())
        m_file.close();
    m_current = State::Closed;
}

bool SessionLogFile::fail()
{
    m_error = m_file.errorString();
    if (m_file.isOpen())
        m_file.close();
    m_current = State::Failed;
    return false;
}

} // namespace session
