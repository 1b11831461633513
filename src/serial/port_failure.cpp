// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/port_failure.h"

#include "serial/network_address.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace serial {

namespace {

// A lock file names its holder in its first line; the rest differs between programs.
constexpr qint64 kMaxLockFileBytes = 256;

// Signal 0 delivers nothing and only asks whether the process exists. EPERM means it exists but
// may not be signalled by this user, so it counts as alive. The pid must be positive, since kill
// takes zero and negative values as groups of processes.
bool process_alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Qt's serial port names its lock after the device path below /dev, '/' made '_'.
QString lock_file_name(const QString &port_name)
{
    // Going through the device path first gives ttyUSB0 and /dev/ttyUSB0 the same lock name,
    // LCK..ttyUSB0. A path outside /dev keeps its leading slash until the replacement, so /tmp/pty
    // becomes LCK.._tmp_pty.
    QString name = port_device_path(port_name);
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

} // namespace

PortFailureReason classify_port_failure(const QString &port_name,
                                        QSerialPort::SerialPortError error, bool accessible)
{
    // An empty name decides the reason whatever error came with it.
    if (port_name.isEmpty())
        return PortFailureReason::NoPortChosen;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return PortFailureReason::NoSuchDevice;
    case QSerialPort::PermissionError:
        // Qt reports a lock held by another program, and the exclusive mode's EBUSY, as a
        // permission error.
        return accessible ? PortFailureReason::Busy : PortFailureReason::PermissionDenied;
    default:
        return PortFailureReason::Other;
    }
}

QString port_failure_reason_text(PortFailureReason reason, const QString &port_name,
                                 const QString &system_message)
{
    switch (reason) {
    case PortFailureReason::NoPortChosen:
        return QCoreApplication::translate("MainWindow", "原因：没有可用的串口，请插入串口设备");
    case PortFailureReason::NoSuchDevice:
        return QCoreApplication::translate("MainWindow", "原因：没有这个设备（%1），可能已拔出")
            .arg(port_device_path(port_name));
    case PortFailureReason::PermissionDenied:
        return QCoreApplication::translate("MainWindow",
                                           "原因：没有权限访问 %1，请把当前用户加入 dialout 组"
                                           "（sudo usermod -aG dialout $USER），重新登录后再试")
            .arg(port_device_path(port_name));
    case PortFailureReason::Busy:
        return QCoreApplication::translate("MainWindow", "原因：%1 正被其他程序占用")
            .arg(port_device_path(port_name));
    // Leaves the switch for the system's own message. With no default label, a compiler can warn
    // when a new reason has no case here.
    case PortFailureReason::Other:
        break;
    }
    return QCoreApplication::translate("MainWindow", "原因：%1").arg(system_message);
}

QString port_device_path(const QString &port_name)
{
    // Absolute paths and network names pass through unchanged, so applying this to its own result
    // is harmless. An empty name gives the bare "/dev/".
    if (port_name.startsWith(QLatin1Char('/')) || is_network_port_name(port_name))
        return port_name;
    return QStringLiteral("/dev/") + port_name;
}

bool device_accessible(const QString &device_path)
{
    // access() checks against the real user and group ids, not the effective ones. Both rights are
    // needed, and a missing path also gives false.
    return ::access(QFile::encodeName(device_path).constData(), R_OK | W_OK) == 0;
}

QStringList port_lock_directories()
{
    // On many Linux systems the first is a link to the second. Searching both is harmless, because
    // the search ends at the first live holder.
    return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")};
}

std::optional<PortHolder> port_lock_holder(const QString &port_name,
                                           const QStringList &lock_directories)
{
    const QString name = lock_file_name(port_name);
    for (const QString &directory : lock_directories) {
        QFile lock(QDir(directory).filePath(name));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // Lock files often pad the pid with spaces, which trimmed() removes: "      1234\n" gives
        // "1234". An empty file gives an empty line, which then fails the number conversion.
        const QByteArray first_line = lock.read(kMaxLockFileBytes).split('\n').value(0).trimmed();
        bool number = false;
        const qint64 pid = first_line.toLongLong(&number);
        // Stale, malformed and own locks are skipped rather than ending the search, so a later
        // directory can still name a holder. The sign test must stay ahead of process_alive.
        if (!number || pid <= 0 || pid == qint64(::getpid()) || !process_alive(pid))
            continue;
        PortHolder holder;
        holder.pid = pid;
        // The kernel ends comm with a newline, hence the trim. If the file can't be opened, the
        // holder is still returned with an empty program, which both text functions handle.
        QFile command(QStringLiteral("/proc/%1/comm").arg(pid));
        if (command.open(QIODevice::ReadOnly))
            holder.program = QString::fromLocal8Bit(command.readAll()).trimmed();
        return holder;
    }
    return std::nullopt;
}

PortFailure explain_port_failure(const QString &port_name, QSerialPort::SerialPortError error,
                                 const QString &system_message)
{
    PortFailure failure;
    failure.port_name = port_name;
    failure.system_message = system_message;
    const QString path = port_device_path(port_name);
    failure.reason = classify_port_failure(port_name, error, device_accessible(path));
    // The reason is already NoPortChosen. Returning here keeps the checks below from replacing it
    // and avoids a search for a lock named just "LCK..".
    if (port_name.isEmpty())
        return failure;
    failure.holder = port_lock_holder(port_name, port_lock_directories());
    // The whole message is compared, so this matches only the bare EBUSY text in the current
    // locale.
    const bool busy_error = system_message == QString::fromLocal8Bit(std::strerror(EBUSY));
    // A live holder outweighs the access rights, so PermissionDenied becomes Busy too. With other
    // errors the holder is recorded but does not change the reason: an unplugged device with a
    // lock left by a live process stays NoSuchDevice.
    if (failure.holder && error == QSerialPort::PermissionError)
        failure.reason = PortFailureReason::Busy;
    else if (busy_error)
        failure.reason = PortFailureReason::Busy;
    return failure;
}

QString port_failure_reason_text(const PortFailure &failure)
{
    const QString text =
        port_failure_reason_text(failure.reason, failure.port_name, failure.system_message);
    // A holder can be present under another reason, so both are tested before it is named.
    if (failure.reason != PortFailureReason::Busy || !failure.holder)
        return text;
    if (failure.holder->program.isEmpty())
        return text +
               QCoreApplication::translate("MainWindow", "（进程 %1）").arg(failure.holder->pid);
    // The program name goes in last, so a percent marker inside it can't be taken for a
    // placeholder.
    return text + QCoreApplication::translate("MainWindow", "（进程 %1，%2）")
                      .arg(failure.holder->pid)
                      .arg(failure.holder->program);
}

QString port_failure_english_text(const PortFailure &failure)
{
    const QString path = port_device_path(failure.port_name);
    switch (failure.reason) {
    case PortFailureReason::Busy: {
        QString text = QStringLiteral("in use by another program");
        if (failure.holder && failure.holder->program.isEmpty())
            text += QStringLiteral(" (pid %1)").arg(failure.holder->pid);
        else if (failure.holder)
            text += QStringLiteral(" (pid %1, %2)")
                        .arg(failure.holder->pid)
                        .arg(failure.holder->program);
        return text + QStringLiteral("; close it, or wait until it ends");
    }
    case PortFailureReason::PermissionDenied:
        return QStringLiteral("no permission to read and write %1: add the user to the dialout "
                              "group (sudo usermod -aG dialout $USER) and log in again")
            .arg(path);
    case PortFailureReason::NoPortChosen:
        return QStringLiteral("no port chosen");
    // Unlike the window's text, this one has no wording of its own for a missing device and passes
    // on the system's message.
    case PortFailureReason::NoSuchDevice:
    case PortFailureReason::Other:
        break;
    }
    return failure.system_message;
}

} // namespace serial
