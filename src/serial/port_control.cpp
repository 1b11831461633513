// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/port_control.h"

#include "base/console_limits.h"
#include "serial/port_order.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalBlocker>

#include <poll.h>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
namespace serial {

#endif

namespace {

// Long enough for a USB adapter's tty device to finish appearing or going after its node did.
constexpr qint64 kPortSettleMs = 2000;

// /dev's modification and change times move whenever a node is added, removed or renamed.
QByteArray dev_change_stamp()
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    // An empty stamp makes names() enumerate on every call, so a failed stat costs time but never
    // leaves a stale list.
    if (::stat("/dev", &info) != 0)
        return QByteArray();
    // The device and inode numbers change the stamp when another filesystem is mounted over /dev,
    // even if the times happen to match. All fields are qint64, so no padding bytes enter the
    // comparison.
    const qint64 fields[] = {qint64(info.st_dev),         qint64(info.st_ino),
                             qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                             qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof fields);
#else
    return QByteArray();
#endif
}

} // namespace

PortNameCache::PortNameCache(Enumerate enumerate, ChangeStamp stamp, qint64 settle_ms)
    : m_enumerate(std::move(enumerate))
    , m_stamp(std::move(stamp))
    , m_settle_ms(settle_ms)
{}

QStringList PortNameCache::names(qint64 now_ms)
{
    // Taken before the enumeration: a node added while m_enumerate runs then differs from the
    // stored stamp, and the next call lists again.
    const QByteArray stamp = m_stamp();
    const bool changed = !m_valid || stamp.isEmpty() || stamp != m_last_stamp;
    // The first call opens no settle window. With 2000 ms to settle, a change seen at 10000 makes
    // each call before 12000 enumerate, and a further change moves that end on.
    if (changed && m_valid)
        m_settled_at_ms = now_ms + m_settle_ms;
    if (changed || now_ms < m_settled_at_ms) {
        m_last_stamp = stamp;
        m_valid = true;
        m_names = m_enumerate();
    }
    return m_names;
}

QStringList detected_port_names()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Cache and clock both live as long as the process, since the settle window compares times
    // from separate calls.
    static PortNameCache cache(system_port_names_usb_first, dev_change_stamp, kPortSettleMs);
    return cache.names(clock.elapsed());
}

QStringList merge_port_names(const QStringList &named, const QStringList &detected)
{
    return port_list_names(named, detected, QStringList());
}

QStringList port_list_names(const QStringList &named, const QStringList &detected,
                            const QStringList &network)
{
    // The named ports are kept as given, repeats included; the set only filters what is added
    // after them.
    QStringList names = named;
    QSet<QString> listed(named.cbegin(), named.cend());
    for (const QString &name : detected) {
        // Named "/dev/ttyUSB0" with detected "ttyUSB0" and "ttyUSB1" gives "/dev/ttyUSB0",
        // "ttyUSB1".
        if (listed.contains(name) || listed.contains(QStringLiteral("/dev/") + name))
            continue;
        listed.insert(name);
        names.append(name);
    }
    for (const QString &name : network) {
        if (listed.contains(name))
            continue;
        listed.insert(name);
        names.append(name);
    }
    return names;
}

void drain_and_close(QSerialPort *port, int timeout_ms)
{
    if (port->isOpen()) {
        QDeadlineTimer deadline(timeout_ms);
        while (port->bytesToWrite() > 0 && !deadline.hasExpired()) {
            // The deadline covers the whole loop, so each wait gets only what remains of it, at
            // least 1 ms. A wait that fails ends the draining, and the port is closed all the
            // same.
            if (!port->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
    }
    port->close();
}

bool is_device_gone_error(QSerialPort::SerialPortError error)
{
    // TimeoutError is left out, so a wait that merely ran out does not count as a lost device.
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
           error == QSerialPort::WriteError || error == QSerialPort::DeviceNotFoundError ||
           error == QSerialPort::PermissionError;
}

bool open_serial_port(QSerialPort *port, const QString &path, qint32 baud_rate)
{
    port->setPortName(path);
    port->setBaudRate(baud_rate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    return port->open(QIODevice::ReadWrite);
}

bool device_has_unread_bytes(const QSerialPort *port)
{
    if (!port->isOpen() || port->handle() < 0)
        return false;
    pollfd waiting{port->handle(), POLLIN, 0};
    // The zero timeout asks without blocking. poll also counts a hang-up or error alone, hence the
    // test for POLLIN.
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN);
}

QByteArray take_waiting_bytes(QSerialPort *port)
{
    // A bound against a far end that writes without pause: what comes later is the run's.
    constexpr int kMaxReads = 64;
    const QSignalBlocker quiet(port);
    // Empties QSerialPort's own buffer first, which poll on the handle cannot see.
    QByteArray bytes = port->readAll();
    for (int round = 0; round < kMaxReads && device_has_unread_bytes(port); ++round) {
        // Moves the device's bytes into the port's buffer, where readAll finds them, without
        // running the event loop.
        if (!port->waitForReadyRead(0))
            break;
        bytes += port->readAll();
    }
    return bytes;
}

int timed_send_interval_ms(int box_interval_ms, int frame_gap_ms)
{
    // The largest of the three wins: a box of 0 gives the frame gap or the console minimum,
    // whichever is longer.
    return std::max({box_interval_ms, frame_gap_ms, console::kTimedSendMinIntervalMs});
}

} // namespace serial
