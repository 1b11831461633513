// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/telnet_codec.h"

#include "base/console_limits.h"

namespace serial {

namespace {

// Separates a telnet stream into line bytes, which decode() returns, and commands, which it acts
// on. decode() feeds a state machine byte by byte, and the state lives in members, so a command
// cut between two reads goes on in the next call. Answers gather in m_replies through owe() until
// take_replies() fetches them. start() comes first: it notes what was offered and the baud rate,
// on which on_option() later relies. A fault is never cleared, and from then on decode() and owe()
// do nothing.
bool client_may_enable(unsigned char option)
{
    return option == TelnetCodec::kBinary || option == TelnetCodec::kSuppressGoAhead ||
           option == TelnetCodec::kComPort;
}

// The COM-port option is missing here because only the client offers it; a server's WILL for it is
// answered with DONT.
bool server_may_enable(unsigned char option)
{
    return option == TelnetCodec::kBinary || option == TelnetCodec::kSuppressGoAhead;
}

// The value is escaped because an FF in it would read as a command. A rate of 115200 goes out as
// FF FA 2C 01 00 01 C2 00 FF F0.
void append_command(QByteArray *out, unsigned char command, const QByteArray &value)
{
    out->append(char(TelnetCodec::kIac));
    out->append(char(TelnetCodec::kSb));
    out->append(char(TelnetCodec::kComPort));
    out->append(char(command));
    out->append(TelnetCodec::escape(value));
    out->append(char(TelnetCodec::kIac));
    out->append(char(TelnetCodec::kSe));
}

} // namespace

QByteArray TelnetCodec::start(qint32 baud_rate)
{
    m_baud_rate = baud_rate;
    QByteArray out;
    for (const unsigned char option : {kBinary, kComPort}) {
        // Remembered so that the server's DO is taken as the answer to this offer and not answered
        // with another WILL.
        m_local_offered.set(option);
        out.append(char(kIac)).append(char(kWill)).append(char(option));
    }
    // Likewise, the server's WILL then needs no second DO.
    m_remote_asked.set(kBinary);
    out.append(char(kIac)).append(char(kDo)).append(char(kBinary));
    return out;
}

QByteArray TelnetCodec::escape(const QByteArray &data)
{
    // 41 FF 42 becomes 41 FF FF 42; data without an FF is returned as it is.
    if (!data.contains(char(kIac)))
        return data;
    QByteArray out;
    out.reserve(data.size() + 8);
    for (const char byte : data) {
        out.append(byte);
        if (byte == char(kIac))
            out.append(byte);
    }
    return out;
}

QByteArray TelnetCodec::line_settings(qint32 baud_rate)
{
    QByteArray out;
    const quint32 rate = quint32(baud_rate);
    // Highest byte first, as RFC 2217 wants it: 115200 is 00 01 C2 00.
    const char rate_bytes[] = {char(rate >> 24), char(rate >> 16), char(rate >> 8), char(rate)};
    append_command(&out, kSetBaudRate, QByteArray(rate_bytes, sizeof rate_bytes));
    append_command(&out, kSetDataSize, QByteArray(1, char(kEightDataBits)));
    append_command(&out, kSetParity, QByteArray(1, char(kParityNone)));
    append_command(&out, kSetStopSize, QByteArray(1, char(kOneStopBit)));
    append_command(&out, kSetControl, QByteArray(1, char(kNoFlowControl)));
    return out;
}

QByteArray TelnetCodec::change_baud_rate(qint32 baud_rate)
{
    // Stored even when nothing can be sent yet, since on_option() reads it when the server accepts
    // the option.
    m_baud_rate = baud_rate;
    return com_port_accepted() ? line_settings(baud_rate) : QByteArray();
}

QByteArray TelnetCodec::take_replies()
{
    // The swap empties m_replies, so each answer is handed out once.
    QByteArray out;
    out.swap(m_replies);
    return out;
}

void TelnetCodec::reply(unsigned char verb, unsigned char option)
{
    const char answer[] = {char(kIac), char(verb), char(option)};
    owe(QByteArray(answer, sizeof answer));
}

void TelnetCodec::owe(const QByteArray &bytes)
{
    // An answer that would pass the limit is left out whole, so no half command is ever queued.
    if (m_fault != TelnetFault::None)
        return;
    // A far end that asks faster than it reads: what it would be owed has no end.
    if (m_replies.size() + bytes.size() > console::kNetworkMaxWaitingBytes) {
        m_fault = TelnetFault::RepliesPiledUp;
        return;
    }
    m_replies.append(bytes);
}

QByteArray TelnetCodec::decode(const QByteArray &bytes)
{
    QByteArray data;
    if (m_fault != TelnetFault::None)
        return data;
    data.reserve(bytes.size());
    for (const char raw : bytes) {
        const auto byte = static_cast<unsigned char>(raw);
        switch (m_state) {
        case State::Data:
            if (byte == kIac)
                m_state = State::Iac;
            else
                data.append(raw);
            break;
        case State::Iac:
            on_command(raw, &data);
            break;
        case State::Option:
            on_option(m_verb, byte);
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == kIac)
                m_state = State::SubIac;
            else
                on_subnegotiation_byte(raw);
            break;
        case State::SubIac:
            // A doubled FF inside a subnegotiation is one data byte FF, so the subnegotiation goes
            // on.
            if (byte == kIac) {
                on_subnegotiation_byte(raw);
                m_state = State::Sub;
                break;
            }
            // Has to run before on_command(), which clears m_sub when the ending command is itself
            // an SB.
            on_subnegotiation();
            // IAC SE ends it; any other command ends it too and is taken as that command, so
            // that neither the command nor its option byte is lost or read as the line's.
            if (byte == kSe)
                m_state = State::Data;
            else
                on_command(raw, &data);
            break;
        }
        // Tested after each byte, outside the switch, because a break in a case leaves only the
        // switch.
        if (m_fault != TelnetFault::None)
            break;
    }
    return data;
}

void TelnetCodec::on_command(char raw, QByteArray *data)
{
    const auto byte = static_cast<unsigned char>(raw);
    // The default for commands of two bytes; the branches below override it where more bytes
    // belong to the command.
    m_state = State::Data;
    if (byte == kIac) {
        data->append(raw);
    } else if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
        m_verb = byte;
        m_state = State::Option;
    } else if (byte == kSb) {
        // Each subnegotiation starts afresh, but m_dropped_subnegotiations keeps counting over the
        // codec's whole life.
        m_sub.clear();
        m_sub_dropped = false;
        m_sub_skipped = 0;
        m_state = State::Sub;
    }
    // NOP, go ahead, data mark, a stray SE...: nothing to do.
}

void TelnetCodec::on_subnegotiation_byte(char raw)
{
    if (m_sub_dropped) {
        if (++m_sub_skipped > console::kTelnetMaxSkippedSubnegotiationBytes)
            m_fault = TelnetFault::EndlessSubnegotiation;
        return;
    }
    if (m_sub.size() < console::kTelnetMaxSubnegotiationBytes) {
        m_sub.append(raw);
        return;
    }
    // Too long for anything the client reads: dropped whole, its rest skipped.
    m_sub = QByteArray();
    m_sub_dropped = true;
    // The byte that did not fit is the first one skipped.
    m_sub_skipped = 1;
    if (++m_dropped_subnegotiations >= console::kTelnetMaxDroppedSubnegotiations)
        m_fault = TelnetFault::LongSubnegotiations;
}

// Answers only changes of state for options it may enable, which keeps two ends from confirming
// each other forever. After start(), DO 44 enables the option and queues the line settings without
// a WILL; DO 3, never offered, is answered with WILL 3, and a second DO 3 with nothing.
void TelnetCodec::on_option(unsigned char verb, unsigned char option)
{
    switch (verb) {
    case kDo:
        if (!client_may_enable(option)) {
            reply(kWont, option);
        } else if (!m_local_enabled[option]) {
            m_local_enabled.set(option);
            if (!m_local_offered[option]) {
                m_local_offered.set(option);
                reply(kWill, option);
            }
            // Comes after the WILL above, so the server sees the option agreed before its first
            // commands.
            if (option == kComPort && m_baud_rate > 0)
                owe(line_settings(m_baud_rate));
        }
        break;
    case kDont:
        // True for a refused offer as well as for an option switched off. Clearing both bits keeps
        // a repeated DONT unanswered and lets a later DO start over.
        if (m_local_enabled[option] || m_local_offered[option]) {
            m_local_enabled.reset(option);
            m_local_offered.reset(option);
            reply(kWont, option);
        }
        break;
    case kWill:
        if (!server_may_enable(option)) {
            reply(kDont, option);
        } else if (!m_remote_enabled[option]) {
            m_remote_enabled.set(option);
            if (!m_remote_asked[option]) {
                m_remote_asked.set(option);
                reply(kDo, option);
            }
        }
        break;
    case kWont:
        if (m_remote_enabled[option] || m_remote_asked[option]) {
            m_remote_enabled.reset(option);
            m_remote_asked.reset(option);
            reply(kDont, option);
        }
        break;
    default:
        break;
    }
}

void TelnetCodec::on_subnegotiation()
{
    if (m_sub_dropped)
        return;
    // The server's answer to SET-BAUDRATE: the rate its line now runs at.
    constexpr int kBaudAnswerSize = 6;
    // Six bytes are the option, the command and four bytes of rate, counted after doubled FFs were
    // reduced to one.
    if (m_sub.size() == kBaudAnswerSize && static_cast<unsigned char>(m_sub.at(0)) == kComPort &&
        static_cast<unsigned char>(m_sub.at(1)) == kServerOffset + kSetBaudRate) {
        // Without the cast to unsigned char a byte such as C2 could be sign-extended and spoil the
        // higher bytes. 2C 65 00 01 C2 00 gives 115200.
        const auto at = [this](int i) { return quint32(static_cast<unsigned char>(m_sub.at(i))); };
        m_server_baud_rate = qint32(at(2) << 24 | at(3) << 16 | at(4) << 8 | at(5));
    }
}

} // namespace serial
