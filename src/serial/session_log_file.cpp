#include "serial/session_log_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool SessionLogFile::open(const QString &path)
{
    close();
    file_path = path;
    // O_APPEND: every line lands at the end, also when two consoles log into one file; and no
    // seek, which a device (or /dev/full) refuses.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        current = State::Failed;
        return false;
    }
    // Unbuffered: each write goes to the system at once, no flush needed.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        ::close(fd);
        return fail();
    }
    current = State::Open;
    return true;
}

bool SessionLogFile::write_line(const QByteArray &line)
{
    if (current != State::Open)
        return false;
    qint64 done = 0;
    // A write cut short (a size limit reached in the middle of the line) is followed by one for
    // the rest, which then fails and says why.
    while (done < line.size()) {
        const qint64 written = file.write(line.constData() + done, line.size() - done);
        if (written <= 0) {
            // The file ends with whole lines: the part written is taken back where that can be.
            if (done > 0) {
                const off_t end = ::lseek(file.handle(), 0, SEEK_CUR);
                if (end >= done) {
                    // A device cannot be cut; there is nothing else to do then.
                    const int cut = ::ftruncate(file.handle(), end - done);
                    Q_UNUSED(cut)
                }
            }
            return fail();
        }
        done += written;
    }
    return true;
}

void SessionLogFile::close()
{
    if (file.isOpen())
        file.close();
    current = State::Closed;
}

bool SessionLogFile::fail()
{
    error = file.errorString();
    if (file.isOpen())
        file.close();
    current = State::Failed;
    return false;
}
