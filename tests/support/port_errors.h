// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Counting the errors a port device reported, as a QSignalSpy caught them.

#include <QSerialPort>
#include <QSignalSpy>

// The device-gone errors among those a spy caught (the serial port behind a network port reports
// others, such as NotOpenError, at each close).
inline int losses(const QSignalSpy &errors)
{
    int count = 0;
    for (const QList<QVariant> &arguments : errors)
        count += arguments.at(0).value<QSerialPort::SerialPortError>() == QSerialPort::ResourceError
                     ? 1
                     : 0;
    return count;
}
