// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QObject>
#include <QTimer>

class QSerialPort;

namespace serial {

// Fewer wake-ups while chunks come faster than anyone reads them. Read one by one, a stream of
// small chunks (a pseudo-terminal fed 20 bytes at a time, 576 a second at 115 200 baud) wakes the
// console for each, and the wake-up costs more than the chunk. Once reads keep coming less than
// gap_ms apart, the pacer limits the port's read buffer to one byte, so that the port stops
// watching the device as soon as a chunk begins, and lets the rest in every interval_ms: the chunks
// of that time are read together, as a slower adapter would deliver them; when more is waiting
// after a read (flat out), it reads on at once. A tick that finds
// nothing waiting, or a read made while an answer is awaited, ends it: a chunk after a quiet spell
// is read at once, and answers are read as they come.
class ReceivePacer : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int gap_ms;      // reads closer than this are quick
        int quick_reads; // this many quick reads in a row start the pacing
        int interval_ms; // while pacing, the longest a chunk waits
    };
    ReceivePacer(QSerialPort *port, const Settings &settings, QObject *parent);

    // After each read of bytes from the port, at now_ms; may_pace is false while an answer is
    // awaited.
    void after_read(qint64 now_ms, int bytes, bool may_pace);
    // Before the port is closed (a reopen discards what the device holds): ends the pacing and
    // takes what is held into the port's buffer at once, announced by readyRead or read_due.
    void take_held();
    // While true, the reader leaves what the port announces for the next tick.
    bool holding() const { return m_holding; }
    bool pacing() const { return m_pacing; }

signals:
    // The bytes held are due and the device will not announce them again: read them now.
    void read_due();

private:
    void tick();
    void stop();

    QSerialPort *m_port;
    Settings m_settings;
    QTimer m_timer;
    qint64 m_last_read_ms = -1;
    int m_quick_reads = 0;
    bool m_pacing = false;
    bool m_holding = false;
};

} // namespace serial
