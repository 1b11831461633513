#pragma once

// Debian's ser2net as a child process, sharing one device (the simulator's pseudo-terminal) on
// 127.0.0.1 as a lab machine shares a board, with a raw TCP or a telnet (RFC 2217) accepter.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

enum class Ser2netAccepter {
    RawTcp,
    Rfc2217,
};

class Ser2netProcess
{
public:
    // Writes the configuration for device_path on a free port; start() runs it.
    Ser2netProcess(const QString &device_path, Ser2netAccepter accepter);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess &) = delete;
    Ser2netProcess &operator=(const Ser2netProcess &) = delete;

    // Starts ser2net and waits until it listens on the port; false (and why in error()) if not.
    bool start();
    // Ends ser2net (SIGTERM) and waits for it; its connections close with it.
    void stop();

    quint16 port() const { return m_port; }
    // tcp://127.0.0.1:PORT or rfc2217://127.0.0.1:PORT.
    QString address() const;
    QString error() const { return m_error; }
    QString config_path() const;

private:
    bool listening() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    Ser2netAccepter m_accepter;
    quint16 m_port = 0;
    QString m_error;
};

// The baud rate a terminal device runs at now (its termios output speed), 0 if it cannot be read.
int terminal_baud_rate(const QString &device_path);
