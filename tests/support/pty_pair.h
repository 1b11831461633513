// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>
#include <QString>

// A real pseudo-terminal pair for tests: the console opens slavePath() through QSerialPort, the
// test plays the far end on the master side. The pair starts in raw mode, and the test keeps its
// own slave descriptor open so the line survives the console's close-and-reopen cycles.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool is_open() const { return m_master >= 0; }
    QString slave_path() const { return m_slave_path; }
    int master_fd() const { return m_master; }

    // Writes all of data to the master side; false on error.
    bool write(const QByteArray &data);
    // Collects what arrives on the master side, running the Qt event loop meanwhile, until at least
    // minBytes have come or timeoutMs has passed.
    QByteArray read_at_least(int min_bytes, int timeout_ms);
    // Collects everything that arrives within windowMs, running the Qt event loop meanwhile.
    QByteArray read_for(int window_ms);
    // Closes the far end, as an unplugged cable would: the line hangs up and its name is gone.
    void hang_up();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slave_path;
};
