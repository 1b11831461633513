// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "ser2net_process.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs ser2net for a test from a configuration written into a temporary directory. The constructor
// picks a TCP port for each connection and writes the file; start() then launches the child and
// polls the kernel's socket table until each port is listened on. m_config and m_ports share their
// index, which is how address() pairs a scheme with a port. stop() ends the child and also runs
// from the destructor. terminal_baud_rate() stands apart: it asks a terminal device for its
// present speed.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;
const char kSer2net[] = "/usr/sbin/ser2net";

// Listening on port 0 lets the system choose an unused port. The listener is closed again so that
// ser2net can bind the number, which is therefore not reserved after the return. 0 means that
// listening failed.
quint16 free_port()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

Ser2netProcess::Ser2netProcess(const QString &device_path, Ser2netAccepter accepter)
    : Ser2netProcess(QVector<Ser2netPort>{{accepter, device_path, true, QString()}})
{}

Ser2netProcess::Ser2netProcess(const QVector<Ser2netPort> &ports)
    : m_config(ports)
{
    QString config;
    for (int i = 0; i < ports.size(); ++i) {
        const Ser2netPort &port = ports.at(i);
        quint16 free = free_port();
        // As free_port() holds nothing, it can return a number already given to an earlier
        // connection. A 0 ends the loop and is stored too, which keeps the indexes aligned;
        // start() then refuses to run.
        while (free != 0 && m_ports.contains(free))
            free = free_port();
        m_ports.append(free);
        const QString stack = port.accepter == Ser2netAccepter::Rfc2217
                                  ? QStringLiteral("telnet(rfc2217),tcp")
                                  : QStringLiteral("tcp");
        // kickolduser: a test's connection that ser2net has not finished closing does not bar
        // the next one.
        config += QStringLiteral("connection: &board%1\n"
                                 "  accepter: %2,127.0.0.1,%3\n"
                                 "  connector: serialdev,%4,115200n81,local\n"
                                 "  options:\n"
                                 "    kickolduser: %5\n")
                      .arg(i)
                      .arg(stack)
                      .arg(m_ports.last())
                      .arg(port.device_path)
                      .arg(port.kick_old_user ? QStringLiteral("true") : QStringLiteral("false"));
        // Continues the options block of the connection just written, so the indent must match
        // that of kickolduser.
        if (!port.allowed_address.isEmpty())
            config += QStringLiteral("    remaddr: %1\n").arg(port.allowed_address);
    }
    QFile file(config_path());
    if (file.open(QIODevice::WriteOnly))
        file.write(config.toUtf8());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Ser2netProcess::~Ser2netProcess()
{
    stop();
}

QString Ser2netProcess::config_path() const
{
    return m_dir.filePath(QStringLiteral("ser2net.yaml"));
}

QString Ser2netProcess::address(int index) const
{
    const QString scheme = m_config.value(index).accepter == Ser2netAccepter::Rfc2217
                               ? QStringLiteral("rfc2217")
                               : QStringLiteral("tcp");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port(index));
}

bool Ser2netProcess::listening() const
{
    // /proc/net/tcp: "sl local_address rem_address st ...", the address as hex IP:PORT, state 0A
    // for LISTEN. Read instead of connecting: a connection would open the device.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const quint16 port : m_ports) {
        // Port 3000 is BB8 in hex and becomes ":0BB8", the table's four-digit form; the colon
        // anchors the match at the start of the port field.
        const QByteArray wanted =
            ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
        bool found = false;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            found = found ||
                    (fields.size() > 3 && fields.at(1).endsWith(wanted) && fields.at(3) == "0A");
        }
        if (!found)
            return false;
    }
    return true;
}

bool Ser2netProcess::start()
{
    if (m_ports.contains(0)) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    m_process.start(QString::fromLatin1(kSer2net),
                    {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"),
                     config_path(), QStringLiteral("-P"),
                     m_dir.filePath(QStringLiteral("ser2net.pid"))});
    if (!m_process.waitForStarted(kStartTimeoutMs)) {
        m_error = m_process.errorString();
        return false;
    }
    // The wait also ends when the child exits, for instance over a configuration it rejects,
    // instead of using up the whole timeout. Hence the second listening() call, which tells the
    // two outcomes apart.
    if (!QTest::qWaitFor([this] { return listening() || m_process.state() != QProcess::Running; },
                         kStartTimeoutMs) ||
        !listening()) {
        m_error = QStringLiteral("ser2net does not listen on port %1").arg(port());
        return false;
    }
    return true;
}

void Ser2netProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A child that does not end within 5 seconds of SIGTERM is killed, and waited for again so
    // that it is reaped.
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

int terminal_baud_rate(const QString &device_path)
{
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int fd =
        ::open(QFile::encodeName(device_path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    termios settings = {};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    if (!read)
        return 0;
    // The B constants are codes that need not equal the rate, so they are mapped one by one; a
    // speed not listed gives 0, as a failed read does.
    switch (cfgetospeed(&settings)) {
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B921600:
        return 921600;
    default:
        return 0;
    }
}
