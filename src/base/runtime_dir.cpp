// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "base/runtime_dir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console {

void provide_runtime_dir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t uid = ::geteuid();
    // Called before any thread starts: getpwuid's static result is safe here.
    const passwd *user = ::getpwuid(uid);
    const QByteArray name = user ? QByteArray(user->pw_name) : QByteArray::number(uint(uid));
    const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/runtime-" + name;
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return;
    // The temporary folder is shared: only a real folder (no link) that the user owns will do.
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != uid)
        return;
    if ((status.st_mode & 07777) != S_IRWXU && ::chmod(path.constData(), S_IRWXU) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", path);
}

} // namespace console
