// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <optional>

namespace serial {

// Why a port could not be opened, in the words the failure report uses.
enum class PortFailureReason {
    NoPortChosen,     // the port list is empty
    NoSuchDevice,     // unplugged, or a name that does not exist
    PermissionDenied, // the device node is not readable and writable for this user
    Busy,             // another program holds the port (its lock or exclusive mode)
    Other,            // anything else: the system's own message is shown
};

// Qt reports a port locked by another program as a permission error; the device's own access
// rights tell the two apart. `accessible`: the device node can be read and written by this user.
PortFailureReason classify_port_failure(const QString &port_name,
                                        QSerialPort::SerialPortError error, bool accessible);

// The failure report's second line: the reason in plain words (Chinese like the window), with the
// hint to join the dialout group for a permission problem.
QString port_failure_reason_text(PortFailureReason reason, const QString &port_name,
                                 const QString &system_message);

// The device path QSerialPort opens for a port name (ttyUSB0 is /dev/ttyUSB0).
QString port_device_path(const QString &port_name);

// Whether this user may read and write the device node.
bool device_accessible(const QString &device_path);

// The program that holds a port, as its lock file tells.
struct PortHolder
{
    qint64 pid = 0;
    QString program; // its command name, when the system tells it
};

// The lock directories that programs holding a serial port write LCK..NAME into.
QStringList port_lock_directories();

// The live process, other than this one, whose lock file holds the port: LCK..ttyUSB0 (for
// /dev/pts/3, LCK..pts_3) in one of lock_directories, its pid in ASCII on the first line.
std::optional<PortHolder> port_lock_holder(const QString &port_name,
                                           const QStringList &lock_directories);

struct PortFailure
{
    PortFailureReason reason = PortFailureReason::Other;
    QString port_name;
    QString system_message;
    std::optional<PortHolder> holder; // Busy: who holds the port, when that can be told
};

// Why the port could not be opened, for the window and mesh-cli alike: a port that another
// program holds (its lock file, or the exclusive mode that makes the open fail as busy) is told
// from a permission problem, with the holder's pid where the lock file names it.
PortFailure explain_port_failure(const QString &port_name, QSerialPort::SerialPortError error,
                                 const QString &system_message);

// The window's words for it (Chinese through tr()).
QString port_failure_reason_text(const PortFailure &failure);

// mesh-cli's words for it, in English: "in use by another program (pid 1234, minicom)".
QString port_failure_english_text(const PortFailure &failure);

} // namespace serial
