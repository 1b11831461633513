// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/port_device.h"

#include "base/console_limits.h"
#include "serial/port_control.h"
#include "serial/port_failure.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

namespace serial {

namespace {

QString socket_failure_words(QAbstractSocket::SocketError error, const QString &fallback)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("host not found");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("no answer");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("connection closed by the far end");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("network unreachable");
    default:
        return fallback.toLower();
    }
}

// Why a far end that broke the telnet layer's rules is no longer read.
QString telnet_fault_words(TelnetFault fault)
{
    switch (fault) {
    case TelnetFault::LongSubnegotiations:
        return QStringLiteral("the far end sent %1 telnet subnegotiations longer than %2 bytes")
            .arg(console::kTelnetMaxDroppedSubnegotiations)
            .arg(console::kTelnetMaxSubnegotiationBytes);
    case TelnetFault::EndlessSubnegotiation:
        return QStringLiteral("the far end sent a telnet subnegotiation that did not end within "
                              "%1 bytes")
            .arg(console::kTelnetMaxSubnegotiationBytes +
                 console::kTelnetMaxSkippedSubnegotiationBytes);
    case TelnetFault::RepliesPiledUp:
        return QStringLiteral("the far end asked for more than %1 KB of telnet answers at once")
            .arg(console::kNetworkMaxWaitingBytes / 1024);
    case TelnetFault::None:
        break;
    }
    return QString();
}

} // namespace

PortDevice::PortDevice(QObject *parent)
    : QObject(parent)
    , m_serial(new QSerialPort(this))
    , m_socket(new QTcpSocket(this))
    , m_watch_timer(new QTimer(this))
    , m_retry_timer(new QTimer(this))
{
    m_clock.start();
    m_serial->setObjectName(QStringLiteral("serial"));
    m_socket->setObjectName(QStringLiteral("network_port"));
    // The socket holds no more than one read's worth: the rest waits in the system, and the far
    // end with it, while the reader is behind.
    m_socket->setReadBufferSize(console::kNetworkReadBytes);
    // Both wait for times the watch and the back-off name: a coarse timer may come early.
    for (QTimer *timer : {m_watch_timer, m_retry_timer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(m_serial, &QSerialPort::readyRead, this, &PortDevice::ready_read);
    connect(m_serial, &QSerialPort::bytesWritten, this, &PortDevice::bytes_written);
    connect(m_serial, &QSerialPort::errorOccurred, this, &PortDevice::error_occurred);
    connect(m_socket, &QTcpSocket::readyRead, this, &PortDevice::read_socket);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &PortDevice::bytes_written);
    connect(m_socket, &QTcpSocket::disconnected, this, &PortDevice::on_link_ended);
    connect(m_socket, &QTcpSocket::connected, this, &PortDevice::on_connected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        // A connected socket's errors end it with disconnected().
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            on_link_ended();
    });
    connect(m_watch_timer, &QTimer::timeout, this,
            [this] { after_watch(m_watch.advance(m_clock.elapsed())); });
    connect(m_retry_timer, &QTimer::timeout, this, &PortDevice::reconnect_due);
}

bool PortDevice::open(const QString &name, qint32 baud_rate, int connect_timeout_ms)
{
    close();
    m_baud_rate = baud_rate;
    m_network_error = QSerialPort::NoError;
    m_network_failure.clear();
    m_network_name.clear();
    m_broken_reason.clear();
    m_refusal.reset();
    m_backoff = ReconnectBackoff();
    m_retry_timer->stop();
    if (!is_network_port_name(name)) {
        m_address.reset();
        return open_serial_port(m_serial, name, baud_rate);
    }
    m_network_name = name;
    const NetworkAddressParse parse = parse_network_address(name);
    if (!parse.address) {
        m_address.reset();
        m_network_error = QSerialPort::DeviceNotFoundError;
        m_network_failure = parse.error;
        m_socket_error = QAbstractSocket::UnknownSocketError;
        return false;
    }
    return open_network(*parse.address, connect_timeout_ms);
}

bool PortDevice::open_network(const NetworkAddress &address, int connect_timeout_ms)
{
    m_address = address;
    ++m_connection_serial;
    m_telnet = TelnetCodec();
    m_received.clear();
    m_link = Link::Opening;
    m_connect_started_ms = m_clock.elapsed();
    m_socket->connectToHost(address.host, address.port);
    const bool connected = m_socket->waitForConnected(connect_timeout_ms);
    // ser2net's refusal comes a round trip after the connect: until the watch has passed, the
    // connection may still be refused.
    while (connected && m_link == Link::Opening && !m_watch.accepted()) {
        const qint64 now = m_clock.elapsed();
        const qint64 due = m_watch.next_due_ms().value_or(now);
        if (due > now)
            m_socket->waitForReadyRead(int(due - now));
        if (m_link == Link::Opening)
            m_received += m_watch.advance(m_clock.elapsed());
    }
    if (m_link != Link::Opening) {
        // Failed or refused: on_link_ended() has said why.
        m_network_error = QSerialPort::DeviceNotFoundError;
    } else if (!connected) {
        m_link = Link::Idle;
        m_network_error = QSerialPort::DeviceNotFoundError;
        record_failure();
    }
    if (m_network_error != QSerialPort::NoError) {
        m_closing = true;
        m_socket->abort();
        m_closing = false;
        m_received.clear();
        // Tried again like a lost connection, if the caller asks for it.
        m_backoff.lost(m_clock.elapsed());
        start_retry_timer();
        return false;
    }
    become_up();
    start_watch_timer();
    // Bytes that came with the connection are announced once the caller knows it is open.
    if (!m_received.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (is_open() && !m_received.isEmpty())
                emit ready_read();
        });
    }
    return true;
}

void PortDevice::on_connected()
{
    // Commands are a few bytes each: sent at once, not held back for more.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_address && m_address->protocol == NetworkProtocol::Rfc2217)
        m_socket->write(m_telnet.start(m_baud_rate));
    const qint64 now = m_clock.elapsed();
    m_watch.start(now, qMax<qint64>(console::kRefusalSettleMs, 2 * (now - m_connect_started_ms)));
    if (m_link == Link::Reconnecting) {
        m_link = Link::Settling;
        start_watch_timer();
    }
}

void PortDevice::become_up()
{
    const bool reconnect = m_link == Link::Settling;
    m_link = Link::Up;
    m_network_error = QSerialPort::NoError;
    m_network_failure.clear();
    m_refusal.reset();
    m_backoff.connected(m_clock.elapsed());
    m_retry_timer->stop();
    if (reconnect)
        emit reconnected();
}

void PortDevice::after_watch(const QByteArray &received)
{
    m_received += received;
    if (m_link == Link::Settling && m_watch.accepted())
        become_up();
    start_watch_timer();
    if (m_link == Link::Up && !received.isEmpty())
        emit ready_read();
}

void PortDevice::start_watch_timer()
{
    const std::optional<qint64> due = m_watch.next_due_ms();
    if (!due || m_link == Link::Idle) {
        m_watch_timer->stop();
        return;
    }
    m_watch_timer->start(int(qMax<qint64>(0, *due - m_clock.elapsed())));
}

void PortDevice::start_retry_timer()
{
    const std::optional<qint64> due = m_backoff.next_try_ms();
    if (!due) {
        m_retry_timer->stop();
        return;
    }
    m_retry_timer->start(int(qMax<qint64>(0, *due - m_clock.elapsed())));
}

bool PortDevice::start_reconnect()
{
    if (!m_address || m_link != Link::Idle ||
        m_socket->state() != QAbstractSocket::UnconnectedState || !m_backoff.due(m_clock.elapsed()))
        return false;
    m_backoff.trying();
    ++m_connection_serial;
    m_broken_reason.clear();
    m_watch = RefusalWatch();
    m_telnet = TelnetCodec();
    m_received.clear();
    m_link = Link::Reconnecting;
    m_connect_started_ms = m_clock.elapsed();
    emit reconnecting();
    m_socket->connectToHost(m_address->host, m_address->port);
    return true;
}

void PortDevice::close()
{
    m_serial->close();
    m_watch_timer->stop();
    m_watch = RefusalWatch();
    const bool trying = m_link == Link::Reconnecting || m_link == Link::Settling;
    m_link = Link::Idle;
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_closing = true;
        m_socket->abort();
        m_closing = false;
    }
    m_received.clear();
    // A try given up counts as failed: the tries go on after the next wait.
    if (trying) {
        m_backoff.lost(m_clock.elapsed());
        start_retry_timer();
    }
}

bool PortDevice::is_open() const
{
    if (is_network())
        return m_link == Link::Up && m_socket->state() == QAbstractSocket::ConnectedState;
    return m_serial->isOpen();
}

QByteArray PortDevice::read_all()
{
    if (!is_network())
        return m_serial->readAll();
    QByteArray bytes;
    bytes.swap(m_received);
    // Bytes the socket holds while the reader was behind announce themselves no more.
    if (m_link == Link::Up && m_socket->bytesAvailable() > 0) {
        const quint64 connection = m_connection_serial;
        QTimer::singleShot(0, this, [this, connection] {
            if (connection == m_connection_serial)
                read_socket();
        });
    }
    return bytes;
}

void PortDevice::read_socket()
{
    if (!m_address || m_received.size() >= console::kNetworkReadBytes)
        return;
    const QByteArray bytes = m_socket->read(console::kNetworkReadBytes);
    if (bytes.isEmpty())
        return;
    QByteArray line = bytes;
    if (m_address->protocol == NetworkProtocol::Rfc2217) {
        line = m_telnet.decode(bytes);
        if (m_telnet.fault() == TelnetFault::None)
            send_replies();
    }
    // The line's bytes before a fault are the line's all the same.
    after_watch(m_watch.take(line, m_clock.elapsed()));
    if (m_telnet.fault() != TelnetFault::None)
        close_as_broken(telnet_fault_words(m_telnet.fault()));
}

void PortDevice::send_replies()
{
    send_to_network(m_telnet.take_replies());
}

bool PortDevice::send_to_network(const QByteArray &wire)
{
    if (wire.isEmpty())
        return true;
    // What the far end has not taken since the writes before: one that sends and never reads
    // would pile it up here without end.
    if (m_socket->bytesToWrite() > console::kNetworkMaxWaitingBytes) {
        close_as_broken(
            QStringLiteral("the far end does not read: more than %1 KB waited to be sent to it")
                .arg(console::kNetworkMaxWaitingBytes / 1024));
        return false;
    }
    return m_socket->write(wire) == wire.size();
}

void PortDevice::close_as_broken(const QString &reason)
{
    if (m_link == Link::Idle)
        return;
    const Link was = m_link;
    m_link = Link::Idle;
    m_watch_timer->stop();
    const qint64 now = m_clock.elapsed();
    const QByteArray held = m_watch.close(now).released;
    m_closing = true;
    m_socket->abort();
    m_closing = false;
    m_broken_reason = reason;
    m_network_failure = QStringLiteral("closed as broken: %1").arg(reason);
    m_socket_error = QAbstractSocket::UnknownSocketError;
    if (was == Link::Opening)
        return; // open() reports it
    // Counted as a try that failed: the back-off spaces the tries to a far end that keeps at it.
    m_backoff.lost(now);
    start_retry_timer();
    if (was != Link::Up)
        return; // a reconnect that failed: the loss was reported before
    m_network_error = QSerialPort::ResourceError;
    m_received += held;
    // Reported from the event loop: the caller may be in the middle of a write.
    const quint64 connection = m_connection_serial;
    QTimer::singleShot(0, this, [this, connection] {
        if (connection != m_connection_serial || m_link != Link::Idle)
            return;
        if (!m_received.isEmpty())
            emit ready_read();
        emit error_occurred(QSerialPort::ResourceError);
    });
}

qint64 PortDevice::write(const QByteArray &bytes)
{
    if (!is_network())
        return m_serial->write(bytes);
    if (!is_open())
        return -1;
    const bool telnet = m_address->protocol == NetworkProtocol::Rfc2217;
    return send_to_network(telnet ? TelnetCodec::escape(bytes) : bytes) ? bytes.size() : -1;
}

qint64 PortDevice::bytes_to_write() const
{
    return is_network() ? m_socket->bytesToWrite() : m_serial->bytesToWrite();
}

bool PortDevice::wait_for_bytes_written(int timeout_ms)
{
    return is_network() ? m_socket->waitForBytesWritten(timeout_ms)
                        : m_serial->waitForBytesWritten(timeout_ms);
}

void PortDevice::discard_output()
{
    if (!is_network()) {
        m_serial->clear(QSerialPort::Output);
        return;
    }
    // A socket cannot take back its buffer: the connection goes, and with it what was not sent.
    if (is_open()) {
        m_closing = true;
        m_socket->abort();
        m_closing = false;
        m_link = Link::Idle;
        m_watch_timer->stop();
    }
}

bool PortDevice::set_baud_rate(qint32 baud_rate)
{
    if (!is_network()) {
        if (!m_serial->setBaudRate(baud_rate))
            return false;
        m_baud_rate = baud_rate;
        return true;
    }
    m_baud_rate = baud_rate;
    if (m_address->protocol == NetworkProtocol::Rfc2217 && is_open()) {
        send_to_network(m_telnet.change_baud_rate(baud_rate));
    }
    return true;
}

QString PortDevice::port_name() const
{
    return m_network_name.isEmpty() ? m_serial->portName() : m_network_name;
}

QString PortDevice::port_path() const
{
    return port_device_path(port_name());
}

QSerialPort::SerialPortError PortDevice::error() const
{
    return m_network_name.isEmpty() ? m_serial->error() : m_network_error;
}

QString PortDevice::error_string() const
{
    return m_network_name.isEmpty() ? m_serial->errorString() : m_network_failure;
}

QString PortDevice::network_failure() const
{
    return m_network_failure;
}

QString PortDevice::gone_message(const QString &reason) const
{
    if (is_network() && !m_broken_reason.isEmpty())
        return QStringLiteral("the connection to %1 is closed as broken: %2")
            .arg(port_name(), m_broken_reason);
    // A refusal that came after the open had returned is still a connect that failed.
    if (is_network() && m_refusal)
        return QStringLiteral("cannot connect to %1: %2")
            .arg(port_path(), ser2net_refusal_english_text(*m_refusal));
    if (is_network())
        return QStringLiteral("the connection to %1 is lost (%2)").arg(port_path(), reason);
    return QStringLiteral("the port %1 is gone (%2)").arg(port_path(), reason);
}

void PortDevice::record_failure()
{
    m_socket_error = m_socket->error();
    m_network_failure = m_refusal
                            ? ser2net_refusal_english_text(*m_refusal)
                            : socket_failure_words(m_socket->error(), m_socket->errorString());
}

void PortDevice::on_link_ended()
{
    // Once per connection or try, and not for a close of our own.
    if (m_closing || m_link == Link::Idle)
        return;
    const Link was = m_link;
    m_link = Link::Idle;
    m_watch_timer->stop();
    const qint64 now = m_clock.elapsed();
    const RefusalWatch::Close close = m_watch.close(now);
    m_refusal = close.refusal;
    record_failure();
    if (was == Link::Opening)
        return; // open() reports it
    m_backoff.lost(now);
    start_retry_timer();
    if (was != Link::Up) {
        // A reconnect that failed: the loss was reported before.
        if (m_refusal)
            emit refused();
        return;
    }
    m_network_error = QSerialPort::ResourceError;
    // The last bytes, still in the socket while the reader was behind, are the line's too.
    QByteArray rest = m_socket->readAll();
    if (m_address->protocol == NetworkProtocol::Rfc2217)
        rest = m_telnet.decode(rest);
    m_received += close.released + rest;
    if (!close.released.isEmpty() || !rest.isEmpty())
        emit ready_read();
    if (m_refusal)
        emit refused();
    emit error_occurred(QSerialPort::ResourceError);
}

void drain_and_close(PortDevice *port, int timeout_ms)
{
    if (port->is_open()) {
        QDeadlineTimer deadline(timeout_ms);
        while (port->bytes_to_write() > 0 && !deadline.hasExpired()) {
            if (!port->wait_for_bytes_written(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
    }
    port->close();
}

} // namespace serial
