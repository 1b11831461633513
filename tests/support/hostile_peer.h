// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// A telnet server on 127.0.0.1 that breaks the rules, as a lab machine's broken or malicious
// server could: for the tests of the telnet layer and for bench/hostile_peer_bench. Each
// connection is first greeted as ser2net's telnet(rfc2217) accepter greets it, followed by a frame
// of the module's (AA 04 02, the transmit power 0 dBm); polite_ms later the peer turns to its
// kind of trouble and keeps at it, as fast as the connection takes it, until it is closed (or
// rounds are done, where a kind has rounds).

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>

enum class HostileTelnet {
    // IAC SB COM-PORT and then line bytes without end: never IAC SE.
    EndlessSubnegotiation,
    // Subnegotiations of the COM-port option of 100 bytes each, ended as they should be.
    LongSubnegotiations,
    // IAC DONT COM-PORT IAC DO COM-PORT again and again, 200 times a millisecond, never reading
    // what comes back.
    OptionToggler,
    // IAC SB COM-PORT 65 <the baud rate> ended by IAC WILL SGA instead of IAC SE, then the
    // module's frame: rounds times (0: without end).
    SubnegotiationEndedByCommand,
    // No telnet trouble: the module's frame without end, for comparison (the line's bytes flat
    // out).
    PlainFlood,
};

class HostilePeer : public QObject
{
public:
    explicit HostilePeer(HostileTelnet kind, int polite_ms = 200, int rounds = 0);

    // rfc2217://127.0.0.1:PORT
    QString address() const;

    // The greeting and the frame each connection gets first.
    static QByteArray greeting();
    static QByteArray frame();
    // One round of the kind's trouble (after the head: IAC SB COM-PORT for an endless one).
    static QByteArray round(HostileTelnet kind);

    // When each connection came, on clock.
    QElapsedTimer clock;
    QVector<qint64> accepted_at_ms;
    // What the client sent on its newest connection (the toggler reads nothing).
    QByteArray received;
    // The newest connection, while it lasts.
    QPointer<QTcpSocket> last;
    qint64 hostile_bytes_sent = 0;

private:
    void turn_hostile(QTcpSocket *socket);
    void top_up(QTcpSocket *socket);

    HostileTelnet m_kind;
    int m_polite_ms;
    int m_rounds;
    QTcpServer m_server;
};
