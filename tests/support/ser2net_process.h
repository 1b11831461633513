// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Debian's ser2net as a child process, sharing a device (the simulator's pseudo-terminal) on
// 127.0.0.1 as a lab machine shares a board, with a raw TCP or a telnet (RFC 2217) accepter, or
// several ports as in the README's lab setup (one device behind two accepters).

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

enum class Ser2netAccepter {
    RawTcp,
    Rfc2217,
};

// One connection of ser2net's configuration, on a free port of its own.
struct Ser2netPort
{
    Ser2netAccepter accepter = Ser2netAccepter::RawTcp;
    QString device_path;
    // A new connection takes the port from the one before (else ser2net refuses it).
    bool kick_old_user = true;
    // ser2net's remaddr: the addresses allowed to connect ("ipv4,10.1.2.3,0"); empty: any.
    QString allowed_address;
};

class Ser2netProcess
{
public:
    // Writes the configuration for device_path on a free port; start() runs it.
    Ser2netProcess(const QString &device_path, Ser2netAccepter accepter);
    // Writes the configuration of the ports, each on a free port; start() runs it.
    explicit Ser2netProcess(const QVector<Ser2netPort> &ports);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess &) = delete;
    Ser2netProcess &operator=(const Ser2netProcess &) = delete;

    // Starts ser2net and waits until it listens on the port; false (and why in error()) if not.
    bool start();
    // Ends ser2net (SIGTERM) and waits for it; its connections close with it.
    void stop();

    // The TCP port of the configuration's index-th connection.
    quint16 port(int index = 0) const { return m_ports.value(index); }
    // tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT.
    QString address(int index = 0) const;
    QString error() const { return m_error; }
    QString config_path() const;

private:
    bool listening() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    QVector<Ser2netPort> m_config;
    QVector<quint16> m_ports;
    QString m_error;
};

// The baud rate a terminal device runs at now (its termios output speed), 0 if it cannot be read.
int terminal_baud_rate(const QString &device_path);
