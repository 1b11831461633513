#include "serial/port_control.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>

QStringList detected_port_names()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    names.reserve(ports.size());
    for (const QSerialPortInfo &info : ports)
        names.append(info.portName());
    return names;
}

QStringList merge_port_names(const QStringList &named, const QStringList &detected)
{
    QStringList merged = named;
    for (const QString &name : detected) {
        const bool already =
            merged.contains(name) || merged.contains(QStringLiteral("/dev/") + name);
        if (!already)
            merged.append(name);
    }
    return merged;
}

void drain_and_close(QSerialPort *port, int timeoutMs)
{
    if (port->isOpen()) {
        QDeadlineTimer deadline(timeoutMs);
        while (port->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!port->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
    }
    port->close();
}

bool is_device_gone_error(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
}
