#include "ser2net_process.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;
const char kSer2net[] = "/usr/sbin/ser2net";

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
    : m_accepter(accepter)
    , m_port(free_port())
{
    const QString stack = accepter == Ser2netAccepter::Rfc2217
                              ? QStringLiteral("telnet(rfc2217),tcp")
                              : QStringLiteral("tcp");
    // kickolduser: a test's connection that ser2net has not finished closing does not bar the
    // next one.
    const QString config = QStringLiteral("connection: &board\n"
                                          "  accepter: %1,127.0.0.1,%2\n"
                                          "  connector: serialdev,%3,115200n81,local\n"
                                          "  options:\n"
                                          "    kickolduser: true\n")
                               .arg(stack)
                               .arg(m_port)
                               .arg(device_path);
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

QString Ser2netProcess::address() const
{
    const QString scheme =
        m_accepter == Ser2netAccepter::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

bool Ser2netProcess::listening() const
{
    // /proc/net/tcp: "sl local_address rem_address st ...", the address as hex IP:PORT, state 0A
    // for LISTEN. Read instead of connecting: a connection would open the device.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray port = QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
    const QByteArray wanted = ":" + port;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1).endsWith(wanted) && fields.at(3) == "0A")
            return true;
    }
    return false;
}

bool Ser2netProcess::start()
{
    if (m_port == 0) {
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
    if (!QTest::qWaitFor([this] { return listening() || m_process.state() != QProcess::Running; },
                         kStartTimeoutMs) ||
        !listening()) {
        m_error = QStringLiteral("ser2net does not listen on port %1").arg(m_port);
        return false;
    }
    return true;
}

void Ser2netProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopTimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

int terminal_baud_rate(const QString &device_path)
{
    const int fd =
        ::open(QFile::encodeName(device_path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    termios settings = {};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    if (!read)
        return 0;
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
