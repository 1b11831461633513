// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/receive_pacer.h"

#include <QSerialPort>

#include <sys/ioctl.h>

namespace serial {

namespace {

// Bytes waiting at the device, not yet taken into the port's buffer.
int bytes_at_device(const QSerialPort *port)
{
    int count = 0;
    if (!port->isOpen() || port->handle() < 0 || ::ioctl(port->handle(), FIONREAD, &count) != 0)
        return 0;
    return count;
}

// A read this large comes from a line running flat out (at 115 200 baud 20 ms bring 230 bytes):
// the next is read as soon as it comes, since the terminal's buffer holds only a few kilobytes.
constexpr int kReadOnBytes = 2048;

} // namespace

ReceivePacer::ReceivePacer(QSerialPort *port, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_settings(settings)
{
    m_timer.setObjectName(QStringLiteral("receive_pace_timer"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(settings.interval_ms);
    connect(&m_timer, &QTimer::timeout, this, &ReceivePacer::tick);
}

void ReceivePacer::after_read(qint64 now_ms, int bytes, bool may_pace)
{
    const bool quick = m_last_read_ms >= 0 && now_ms - m_last_read_ms < m_settings.gap_ms;
    m_last_read_ms = now_ms;
    if (!may_pace) {
        if (m_pacing)
            stop();
        m_quick_reads = 0;
        return;
    }
    if (!m_pacing) {
        m_quick_reads = quick ? m_quick_reads + 1 : 0;
        if (m_quick_reads < m_settings.quick_reads)
            return;
        m_pacing = true;
    }
    if (bytes >= kReadOnBytes || bytes_at_device(m_port) > 0) {
        // More than a read takes is waiting (flat out): read on at once, as fast as it comes.
        m_holding = false;
        m_timer.stop();
        if (m_port->readBufferSize() != 0)
            m_port->setReadBufferSize(0);
        return;
    }
    // Full at one byte, the port reads that byte and stops watching the device until the tick
    // lifts the limit: no wake-up for the chunks in between.
    m_port->setReadBufferSize(1);
    m_holding = true;
    m_timer.start();
}

void ReceivePacer::tick()
{
    m_holding = false;
    m_port->setReadBufferSize(0);
    if (bytes_at_device(m_port) > 0)
        return; // the port announces them, and the read comes back through after_read
    if (m_port->isOpen() && m_port->bytesAvailable() > 0) {
        emit read_due();
        return;
    }
    // A quiet interval: the next chunk is read as it comes.
    stop();
}

void ReceivePacer::take_held()
{
    if (!m_pacing)
        return;
    const bool at_device = bytes_at_device(m_port) > 0;
    stop();
    if (at_device)
        m_port->waitForReadyRead(0);
}

void ReceivePacer::stop()
{
    m_timer.stop();
    m_pacing = false;
    m_quick_reads = 0;
    if (m_holding || m_port->readBufferSize() != 0) {
        m_holding = false;
        m_port->setReadBufferSize(0);
        // What the port kept while holding is not announced again.
        if (m_port->isOpen() && m_port->bytesAvailable() > 0 && bytes_at_device(m_port) == 0)
            emit read_due();
    }
}

} // namespace serial
