// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "base/whole_file.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace console {

WholeFile::WholeFile(const QString &path, Access access)
    : m_saved(path)
    , m_in_place(path)
    , m_access(access)
{}

QFileDevice &WholeFile::device()
{
    if (m_writes_in_place)
        return m_in_place;
    return m_saved;
}

bool WholeFile::open()
{
    struct stat status = {};
    m_writes_in_place = ::stat(QFile::encodeName(m_saved.fileName()).constData(), &status) == 0 &&
                        !S_ISREG(status.st_mode);
    // Unbuffered: each write reaches the file at once, so a short one is seen where it happens.
    if (!device().open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    // A device's own access rights are not the file's to change.
    if (!m_writes_in_place && m_access == Access::OwnerOnly &&
        !m_saved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail();
    return true;
}

bool WholeFile::write(const QByteArray &bytes)
{
    qint64 done = 0;
    // A write cut short tells no reason; the write of the rest then fails and says why.
    while (done < bytes.size()) {
        errno = 0;
        const qint64 written = device().write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return fail();
        done += written;
    }
    return true;
}

bool WholeFile::commit()
{
    if (!m_error.isEmpty()) {
        cancel();
        return false;
    }
    if (m_writes_in_place) {
        m_in_place.close();
        return true;
    }
    return m_saved.commit() || fail();
}

void WholeFile::cancel()
{
    if (m_writes_in_place)
        m_in_place.close();
    else
        m_saved.cancelWriting();
}

bool WholeFile::fail()
{
    const int error_number = errno;
    QFileDevice &file = device();
    m_error = file.error() != QFileDevice::NoError && !file.errorString().isEmpty()
                  ? file.errorString()
                  : QString::fromLocal8Bit(std::strerror(error_number ? error_number : EIO));
    cancel();
    return false;
}

bool write_whole_file(const QString &path, const QByteArray &contents, QString *error,
                      WholeFile::Access access)
{
    WholeFile file(path, access);
    const bool written = file.open() && file.write(contents) && file.commit();
    if (!written && error)
        *error = file.error();
    return written;
}

} // namespace console
