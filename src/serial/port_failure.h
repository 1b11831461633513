#pragma once

#include <QSerialPort>
#include <QString>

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
