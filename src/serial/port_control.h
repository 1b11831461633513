// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QSerialPort>
#include <QStringList>

#include <functional>
#include <limits>

namespace serial {

// Where the port names come from; tests replace it to present pseudo-terminals.
using PortListSource = std::function<QStringList()>;

// The ports the system reports, by QSerialPortInfo::portName(), USB adapters first (port_order.h),
// each group in the system's order. Enumerating every
// tty device costs about 15 ms of CPU and the window asks twice a second, so the list is taken
// again only after /dev has changed (an adapter plugged or pulled adds or removes its node there).
QStringList detected_port_names();

// The cache behind detected_port_names: enumerates when the change stamp differs from the one of
// the last enumeration, and on every call for settle_ms after a change (a device's sysfs entry
// can come or go a moment after its /dev node). An empty stamp means "unknown": always enumerate.
class PortNameCache
{
public:
    using Enumerate = std::function<QStringList()>;
    using ChangeStamp = std::function<QByteArray()>;
    PortNameCache(Enumerate enumerate, ChangeStamp stamp, qint64 settle_ms);

    QStringList names(qint64 now_ms);

private:
    Enumerate m_enumerate;
    ChangeStamp m_stamp;
    qint64 m_settle_ms;
    bool m_valid = false;
    QByteArray m_last_stamp;
    qint64 m_settled_at_ms = std::numeric_limits<qint64>::min();
    QStringList m_names;
};

// Ports named on the command line first, then the detected ones not already named.
QStringList merge_port_names(const QStringList &named, const QStringList &detected);

// The window's port list: the named ports (command line, typed), the detected ones not already
// named (ttyUSB0 and /dev/ttyUSB0 are one), then the network ports not already listed. Linear in
// the number of names: it is taken at every port scan.
QStringList port_list_names(const QStringList &named, const QStringList &detected,
                            const QStringList &network);

// QSerialPort::write only buffers: give the buffered bytes a bounded time to reach the device
// before the console closes the port on its own, so no frame is lost to a reopen.
void drain_and_close(QSerialPort *port, int timeout_ms);

// Whether the device holds bytes the open port has not read yet: the event loop was busy, or the
// port was closed while they came. The line was not quiet however long ago the last read was.
bool device_has_unread_bytes(const QSerialPort *port);

// Reads and gives every byte the device holds now, unread, without waiting for more and without
// emitting readyRead: what the far end wrote before the port was opened.
QByteArray take_waiting_bytes(QSerialPort *port);

// Errors after which the device is gone (cable pulled, far end closed, node removed or taken
// away): reading or writing again only gives the same error.
bool is_device_gone_error(QSerialPort::SerialPortError error);

// The module's line: 8 data bits, no parity, 1 stop bit, no flow control, at baud_rate. Given
// before open, so the device never runs a moment at another setting. Whether it opened.
bool open_serial_port(QSerialPort *port, const QString &path, qint32 baud_rate);

// The timed send's period for the interval in the box: never shorter than the frame gap (the
// module would read two frames as one) nor than console::kTimedSendMinIntervalMs, so that 0 in
// the box means as fast as that allows instead of flooding the module.
int timed_send_interval_ms(int box_interval_ms, int frame_gap_ms);

} // namespace serial
