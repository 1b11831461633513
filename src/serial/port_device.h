// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "serial/network_address.h"
#include "serial/reconnect_backoff.h"
#include "serial/ser2net_refusal.h"
#include "serial/telnet_codec.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>

#include <optional>

class QTcpSocket;
class QTimer;

namespace serial {

// The line to the module, whichever way it runs: a serial port, or a port that a lab machine
// shares with ser2net, reached as tcp://HOST:PORT or rfc2217://HOST:PORT. The one place a port is
// opened; the window and mesh-cli use only what is here. Socket failures are reported as the
// serial port errors that mean the same (a lost connection is a device gone), so callers treat an
// unplugged adapter and a lost connection alike. A connection that ser2net refuses (its port busy,
// see ser2net_refusal.h) is told from one it takes before it counts as open: its sentence is the
// reason, never the line's bytes. A connection whose far end breaks the telnet layer's rules, or
// leaves more than console::kNetworkMaxWaitingBytes unread, is closed as broken: a loss like any
// other, with its reason, and tried again on the back-off's schedule.
class PortDevice : public QObject
{
    Q_OBJECT

public:
    explicit PortDevice(QObject *parent);

    // Opens name (a serial port's name or path, or a network address) at baud_rate, 8N1, no flow
    // control. A connection is waited for up to connect_timeout_ms, and then for as long as it
    // takes to tell whether ser2net refuses it (twice the connect time, at least
    // console::kRefusalSettleMs). Whether it opened.
    bool open(const QString &name, qint32 baud_rate, int connect_timeout_ms);
    void close();
    // Connects again to the network port last opened, without waiting (a lab machine that is
    // down would hold the caller for the whole connect timeout): reconnected() follows when it
    // is back and ser2net took it, nothing when it is not (refused() when ser2net refused it).
    // Tries are spaced by ReconnectBackoff from the loss on; reconnect_due() says when the next
    // one may start. False when no attempt was started (no network port, one connected or
    // connecting, or the wait not over).
    bool start_reconnect();
    bool is_open() const;
    bool is_network() const { return m_address.has_value(); }

    QByteArray read_all();
    // The line's bytes written (the telnet layer's doubling not counted), -1 on failure. A write
    // to a network port that finds more than console::kNetworkMaxWaitingBytes still waiting for
    // the far end closes the connection as broken instead (error_occurred follows from the event
    // loop).
    qint64 write(const QByteArray &bytes);
    qint64 bytes_to_write() const;
    bool wait_for_bytes_written(int timeout_ms);
    // Drops what was handed over and not yet written.
    void discard_output();
    // A new baud rate for the line, at once when it is open (for rfc2217 the server is told; raw
    // TCP has none to set) and for every reopen. False when the serial device refuses it: the
    // line keeps its rate, error_string() says why.
    bool set_baud_rate(qint32 baud_rate);
    qint32 baud_rate() const { return m_baud_rate; }

    // The name the port was opened by: the serial port's name, or the address as given.
    QString port_name() const;
    // The port as messages name it, in full: a serial port's device path (/dev/pts/10, where
    // port_name() may be pts/10), or the address.
    QString port_path() const;
    QSerialPort::SerialPortError error() const;
    QString error_string() const;
    // A connection's failure in a few words ("connection refused"); empty for a serial port.
    QString network_failure() const;
    // The socket's error behind it (UnknownSocketError for an address that does not parse).
    QAbstractSocket::SocketError network_error() const { return m_socket_error; }
    // What ser2net refused the last connection with, until a connection is taken or the port
    // opened again.
    const std::optional<Ser2netRefusalText> &refusal() const { return m_refusal; }
    // What mesh-cli says when the device went away while in use; reason: what the port said.
    QString gone_message(const QString &reason) const;
    // Why the last connection was closed as broken, until a connection is made again; empty when
    // it was not.
    QString broken_reason() const { return m_broken_reason; }

    // The serial port behind it; closed while a network port is in use.
    QSerialPort *serial_port() const { return m_serial; }
    // The telnet layer of an rfc2217 port.
    const TelnetCodec &telnet() const { return m_telnet; }

signals:
    void ready_read();
    void reconnected();
    // A reconnect started.
    void reconnecting();
    // The wait before the next reconnect is over.
    void reconnect_due();
    // ser2net refused a connection that open() had not reported: a reconnect, or the connection
    // just opened (error_occurred follows for that one, as for any loss).
    void refused();
    void bytes_written(qint64 bytes);
    // Device-gone errors (ResourceError for a lost connection) and the serial port's others.
    void error_occurred(QSerialPort::SerialPortError error);

private:
    // A network port's connection: Opening while open() waits for it, Reconnecting and Settling
    // while a reconnect does (Settling: connected, the refusal watch not yet passed).
    enum class Link { Idle, Opening, Reconnecting, Settling, Up };

    bool open_network(const NetworkAddress &address, int connect_timeout_ms);
    void read_socket();
    void on_link_ended();
    void on_connected();
    void send_replies();
    // Writes wire bytes to the connection, or closes it as broken when the far end has left too
    // much unread. Whether they were written.
    bool send_to_network(const QByteArray &wire);
    void close_as_broken(const QString &reason);
    void record_failure();
    void become_up();
    // Passes on what the refusal watch gave (received: bytes for the reader) and times it again.
    void after_watch(const QByteArray &received);
    void start_watch_timer();
    void start_retry_timer();

    QSerialPort *m_serial;
    QTcpSocket *m_socket;
    QTimer *m_watch_timer;
    QTimer *m_retry_timer;
    QElapsedTimer m_clock;
    Link m_link = Link::Idle;
    qint64 m_connect_started_ms = 0;
    RefusalWatch m_watch;
    ReconnectBackoff m_backoff;
    std::optional<Ser2netRefusalText> m_refusal;
    std::optional<NetworkAddress> m_address;
    QString m_network_name;
    TelnetCodec m_telnet;
    QByteArray m_received;
    qint32 m_baud_rate = 0;
    QSerialPort::SerialPortError m_network_error = QSerialPort::NoError;
    QString m_network_failure;
    QString m_broken_reason;
    // Counts connections, so that a loss reported later belongs to the one it happened to.
    quint64 m_connection_serial = 0;
    QAbstractSocket::SocketError m_socket_error = QAbstractSocket::UnknownSocketError;
    bool m_closing = false;
};

// Gives the bytes written a bounded time to leave before the port is closed, so that no frame is
// lost to a close.
void drain_and_close(PortDevice *port, int timeout_ms);

} // namespace serial
