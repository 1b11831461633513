// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

namespace console {

// A file written whole or not at all: written beside its path and put in its place by commit()
// (QSaveFile), every write checked to its last byte. Qt's buffered write keeps what a full disk or
// a file size limit refuses in its buffer, and the file was committed cut short without a word
// (mesh-cli probe --out once wrote 1 024 bytes of a profile and exited 0). A path that names no
// regular file (/dev/null, /dev/stdout, a pipe) is written in place: a file put over it would
// replace the device.
class WholeFile
{
public:
    enum class Access { Anyone, OwnerOnly };
    explicit WholeFile(const QString &path, Access access = Access::Anyone);

    bool open();
    // False when not every byte could be written; error() says why.
    bool write(const QByteArray &bytes);
    // Puts the file in place; false (the old file, if any, left as it was) after a failed write.
    bool commit();
    // Gives up: a regular file keeps what it held.
    void cancel();
    // Why the last step failed, in the system's words ("No space left on device").
    QString error() const { return m_error; }

private:
    QFileDevice &device();
    bool fail();

    QSaveFile m_saved;
    QFile m_in_place;
    bool m_writes_in_place = false;
    Access m_access;
    QString m_error;
};

// Writes contents to path as a whole file; false with error (if given) when it could not be.
bool write_whole_file(const QString &path, const QByteArray &contents, QString *error = nullptr,
                      WholeFile::Access access = WholeFile::Access::Anyone);

} // namespace console
