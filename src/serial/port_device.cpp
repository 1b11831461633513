#include "serial/port_device.h"

#include "serial/port_control.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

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

} // namespace

PortDevice::PortDevice(QObject *parent)
    : QObject(parent)
    , m_serial(new QSerialPort(this))
    , m_socket(new QTcpSocket(this))
{
    m_serial->setObjectName(QStringLiteral("serial"));
    m_socket->setObjectName(QStringLiteral("network_port"));
    connect(m_serial, &QSerialPort::readyRead, this, &PortDevice::ready_read);
    connect(m_serial, &QSerialPort::bytesWritten, this, &PortDevice::bytes_written);
    connect(m_serial, &QSerialPort::errorOccurred, this, &PortDevice::error_occurred);
    connect(m_socket, &QTcpSocket::readyRead, this, &PortDevice::read_socket);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &PortDevice::bytes_written);
    connect(m_socket, &QTcpSocket::disconnected, this, &PortDevice::on_socket_lost);
    connect(m_socket, &QTcpSocket::connected, this, &PortDevice::on_connected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_reconnecting) {
            // Still away: the connection was lost before and has been reported.
            m_reconnecting = false;
            m_socket_error = m_socket->error();
            m_network_failure = socket_failure_words(m_socket->error(), m_socket->errorString());
        } else if (m_socket->state() != QAbstractSocket::ConnectedState) {
            on_socket_lost();
        }
    });
}

bool PortDevice::open(const QString &name, qint32 baud_rate, int connect_timeout_ms)
{
    close();
    m_baud_rate = baud_rate;
    m_network_error = QSerialPort::NoError;
    m_network_failure.clear();
    m_network_name.clear();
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
    m_telnet = TelnetCodec();
    m_received.clear();
    m_socket->connectToHost(address.host, address.port);
    // A connection that never comes up is open()'s to report, not a loss.
    m_connecting = true;
    const bool connected = m_socket->waitForConnected(connect_timeout_ms);
    m_connecting = false;
    if (!connected) {
        m_reconnecting = false;
        m_network_error = QSerialPort::DeviceNotFoundError;
        m_socket_error = m_socket->error();
        m_network_failure = socket_failure_words(m_socket->error(), m_socket->errorString());
        m_closing = true;
        m_socket->abort();
        m_closing = false;
        return false;
    }
    return true;
}

void PortDevice::on_connected()
{
    // Commands are a few bytes each: sent at once, not held back for more.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_address && m_address->protocol == NetworkProtocol::Rfc2217)
        m_socket->write(m_telnet.start(m_baud_rate));
    if (m_reconnecting) {
        m_reconnecting = false;
        m_network_error = QSerialPort::NoError;
        m_network_failure.clear();
        emit reconnected();
    }
}

bool PortDevice::start_reconnect()
{
    if (!m_address || m_socket->state() != QAbstractSocket::UnconnectedState)
        return false;
    m_telnet = TelnetCodec();
    m_received.clear();
    m_reconnecting = true;
    m_socket->connectToHost(m_address->host, m_address->port);
    return true;
}

void PortDevice::close()
{
    m_reconnecting = false;
    m_serial->close();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_closing = true;
        m_socket->abort();
        m_closing = false;
    }
    m_received.clear();
}

bool PortDevice::is_open() const
{
    if (is_network())
        return m_socket->state() == QAbstractSocket::ConnectedState;
    return m_serial->isOpen();
}

QByteArray PortDevice::read_all()
{
    if (!is_network())
        return m_serial->readAll();
    QByteArray bytes;
    bytes.swap(m_received);
    return bytes;
}

void PortDevice::read_socket()
{
    if (!m_address)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (m_address->protocol == NetworkProtocol::RawTcp) {
        m_received += bytes;
    } else {
        m_received += m_telnet.decode(bytes);
        send_replies();
    }
    if (!m_received.isEmpty())
        emit ready_read();
}

void PortDevice::send_replies()
{
    const QByteArray replies = m_telnet.take_replies();
    if (!replies.isEmpty())
        m_socket->write(replies);
}

qint64 PortDevice::write(const QByteArray &bytes)
{
    if (!is_network())
        return m_serial->write(bytes);
    if (!is_open())
        return -1;
    const bool telnet = m_address->protocol == NetworkProtocol::Rfc2217;
    const QByteArray wire = telnet ? TelnetCodec::escape(bytes) : bytes;
    return m_socket->write(wire) == wire.size() ? bytes.size() : -1;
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
        const QByteArray settings = m_telnet.change_baud_rate(baud_rate);
        if (!settings.isEmpty())
            m_socket->write(settings);
    }
    return true;
}

QString PortDevice::port_name() const
{
    return m_network_name.isEmpty() ? m_serial->portName() : m_network_name;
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
    if (is_network())
        return QStringLiteral("the connection to %1 is lost (%2)").arg(port_name(), reason);
    return QStringLiteral("the port %1 is gone (%2)").arg(port_name(), reason);
}

void PortDevice::on_socket_lost()
{
    // Once per connection, and not for a close of our own.
    if (m_closing || m_connecting || !is_network() || m_network_error != QSerialPort::NoError)
        return;
    m_network_error = QSerialPort::ResourceError;
    m_socket_error = m_socket->error();
    m_network_failure = socket_failure_words(m_socket->error(), m_socket->errorString());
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
