// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>

#include <bitset>
#include <optional>

namespace serial {

// The client's side of telnet with the COM-port option of RFC 2217, as ser2net's
// telnet(rfc2217) accepter speaks it. Binary mode both ways, so the line's bytes pass unchanged
// but for the byte FF, doubled on the wire. The line settings (baud rate, 8 data bits, no parity,
// 1 stop bit, no flow control) go to the server once it accepts the COM-port option and again on
// each change of the baud rate; nothing waits for the server's answers to them, and the modem
// lines are left alone (a pseudo-terminal has none and ser2net does not confirm them). Other
// options are refused.
//
// Against a far end that breaks the rules, what it holds stays bounded: a subnegotiation is kept
// up to console::kTelnetMaxSubnegotiationBytes and a longer one dropped; the answers owed are at
// most console::kNetworkMaxWaitingBytes; each option's change of state is answered once. A
// command that ends a subnegotiation without IAC SE is taken as that command. Past the limits
// the codec reads no more and fault() says why: the connection is to be closed as broken.
enum class TelnetFault {
    None,
    LongSubnegotiations,   // console::kTelnetMaxDroppedSubnegotiations of them dropped
    EndlessSubnegotiation, // one went on past console::kTelnetMaxSkippedSubnegotiationBytes
    RepliesPiledUp,        // more answers owed than console::kNetworkMaxWaitingBytes
};

class TelnetCodec
{
public:
    // The bytes of the option codes used here (RFC 854, 856, 858, 2217).
    static constexpr unsigned char kIac = 255;
    static constexpr unsigned char kDont = 254;
    static constexpr unsigned char kDo = 253;
    static constexpr unsigned char kWont = 252;
    static constexpr unsigned char kWill = 251;
    static constexpr unsigned char kSb = 250;
    static constexpr unsigned char kSe = 240;
    static constexpr unsigned char kBinary = 0;
    static constexpr unsigned char kSuppressGoAhead = 3;
    static constexpr unsigned char kComPort = 44;
    // COM-port commands from the client; the server's answers add kServerOffset.
    static constexpr unsigned char kSetBaudRate = 1;
    static constexpr unsigned char kSetDataSize = 2;
    static constexpr unsigned char kSetParity = 3;
    static constexpr unsigned char kSetStopSize = 4;
    static constexpr unsigned char kSetControl = 5;
    static constexpr unsigned char kServerOffset = 100;
    static constexpr unsigned char kParityNone = 1;
    static constexpr unsigned char kOneStopBit = 1;
    static constexpr unsigned char kNoFlowControl = 1;
    static constexpr unsigned char kEightDataBits = 8;

    // What the client says on connecting; the line settings follow at baud_rate.
    QByteArray start(qint32 baud_rate);
    // Line bytes as they go on the wire: each FF doubled.
    static QByteArray escape(const QByteArray &data);
    // The line's bytes among what the server sent; the answers the client owes it are collected
    // for take_replies(). Once fault() is set, nothing more is read: the bytes before the fault
    // are returned, the rest dropped.
    QByteArray decode(const QByteArray &bytes);
    QByteArray take_replies();
    // The line settings at a new baud rate: the bytes to send now, or nothing while the server
    // has not accepted the COM-port option (they are sent when it does).
    QByteArray change_baud_rate(qint32 baud_rate);

    TelnetFault fault() const { return m_fault; }
    // What is held now: the subnegotiation being read, the answers not yet taken.
    int subnegotiation_bytes() const { return m_sub.size(); }
    int owed_reply_bytes() const { return m_replies.size(); }

    bool com_port_accepted() const { return m_local_enabled[kComPort]; }
    // The baud rate the server last reported for its line.
    std::optional<qint32> server_baud_rate() const { return m_server_baud_rate; }

    // The COM-port commands that set the line to baud_rate, 8N1, no flow control.
    static QByteArray line_settings(qint32 baud_rate);

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    // The byte after an IAC, outside a subnegotiation or ending one.
    void on_command(char raw, QByteArray *data);
    void on_option(unsigned char verb, unsigned char option);
    void on_subnegotiation_byte(char raw);
    void on_subnegotiation();
    void reply(unsigned char verb, unsigned char option);
    void owe(const QByteArray &bytes);

    State m_state = State::Data;
    unsigned char m_verb = 0;
    QByteArray m_sub;
    // The subnegotiation being read was too long: its bytes are skipped up to its end.
    bool m_sub_dropped = false;
    int m_sub_skipped = 0;
    int m_dropped_subnegotiations = 0;
    TelnetFault m_fault = TelnetFault::None;
    QByteArray m_replies;
    std::bitset<256> m_local_offered;  // WILL sent
    std::bitset<256> m_local_enabled;  // the server said DO
    std::bitset<256> m_remote_asked;   // DO sent
    std::bitset<256> m_remote_enabled; // the server said WILL
    qint32 m_baud_rate = 0;
    std::optional<qint32> m_server_baud_rate;
};

} // namespace serial
