// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "hostile_peer.h"

#include <QTimer>

namespace {

// The peer keeps this much on its way to the client, so that it sends as fast as the connection
// takes it without holding more.
constexpr qint64 kPeerQueueBytes = 64 * 1024;
constexpr int kPeerChunkBytes = 16 * 1024;
// The toggler asks for 200 changes a millisecond (1.2 MB a second), in small pieces as a server's
// negotiation comes: so that what piles up is what the client could not send, not the answers
// to one huge read (the telnet layer refuses those sooner).
constexpr int kTogglesPerTick = 200;
constexpr int kToggleTickMs = 1;

QByteArray bytes_of(std::initializer_list<unsigned char> values)
{
    QByteArray out;
    for (const unsigned char value : values)
        out.append(char(value));
    return out;
}

} // namespace

HostilePeer::HostilePeer(HostileTelnet kind, int polite_ms, int rounds)
    : m_kind(kind)
    , m_polite_ms(polite_ms)
    , m_rounds(rounds)
{
    clock.start();
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            accepted_at_ms.append(clock.elapsed());
            received.clear();
            last = socket;
            if (m_kind == HostileTelnet::OptionToggler) {
                // Reads nothing: what the client sends stays in the system's buffers, which
                // fill, and then in the client's.
                socket->setReadBufferSize(1);
                socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            } else {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    if (socket == last)
                        received += bytes;
                });
            }
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(greeting() + frame());
            QTimer::singleShot(m_polite_ms, socket, [this, socket] { turn_hostile(socket); });
        }
    });
}

QString HostilePeer::address() const
{
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_server.serverPort());
}

QByteArray HostilePeer::greeting()
{
    // DO SGA, WILL ECHO, DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT: ser2net's, without its
    // WILL SGA, so that the client has that option still to agree to.
    return bytes_of({0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFE, 0x01, 0xFF, 0xFD, 0x00, 0xFF,
                     0xFB, 0x00, 0xFF, 0xFD, 0x2C});
}

QByteArray HostilePeer::frame()
{
    return bytes_of({0xAA, 0x04, 0x02});
}

QByteArray HostilePeer::round(HostileTelnet kind)
{
    switch (kind) {
    case HostileTelnet::EndlessSubnegotiation:
        return QByteArray(64, 'x');
    case HostileTelnet::LongSubnegotiations:
        return bytes_of({0xFF, 0xFA, 0x2C, 0x64}) + QByteArray(98, 'S') + bytes_of({0xFF, 0xF0});
    case HostileTelnet::OptionToggler:
        return bytes_of({0xFF, 0xFE, 0x2C, 0xFF, 0xFD, 0x2C});
    case HostileTelnet::SubnegotiationEndedByCommand:
        return bytes_of({0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x01, 0xC2, 0x00, 0xFF, 0xFB, 0x03}) +
               frame();
    case HostileTelnet::PlainFlood:
        return frame();
    }
    return QByteArray();
}

void HostilePeer::turn_hostile(QTcpSocket *socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_kind == HostileTelnet::EndlessSubnegotiation)
        socket->write(bytes_of({0xFF, 0xFA, 0x2C}));
    if (m_rounds > 0) {
        QByteArray all;
        for (int i = 0; i < m_rounds; ++i)
            all += round(m_kind);
        hostile_bytes_sent += all.size();
        socket->write(all);
        return;
    }
    if (m_kind == HostileTelnet::OptionToggler) {
        auto *ticks = new QTimer(socket);
        ticks->setTimerType(Qt::PreciseTimer);
        connect(ticks, &QTimer::timeout, socket, [this, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState ||
                socket->bytesToWrite() >= kPeerQueueBytes)
                return;
            const QByteArray toggles =
                round(HostileTelnet::OptionToggler).repeated(kTogglesPerTick);
            hostile_bytes_sent += toggles.size();
            socket->write(toggles);
        });
        ticks->start(kToggleTickMs);
        return;
    }
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { top_up(socket); });
    top_up(socket);
}

void HostilePeer::top_up(QTcpSocket *socket)
{
    const QByteArray one = round(m_kind);
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < kPeerQueueBytes) {
        QByteArray chunk;
        chunk.reserve(kPeerChunkBytes + one.size());
        while (chunk.size() < kPeerChunkBytes)
            chunk += one;
        hostile_bytes_sent += chunk.size();
        socket->write(chunk);
    }
}
