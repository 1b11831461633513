// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The telnet layer of an rfc2217 port, fed what a server may send: the line's bytes (FF doubled),
// option negotiations, other commands, subnegotiations of any length ended by IAC SE, by another
// command or not at all, and baud rate changes between them; cut into any pieces. The stream is
// built here element by element, so the line's bytes in it are known without a second decoder.
// Checks that the line's bytes out are the line's bytes in (up to the point where the server
// broke the rules, which the limits say), that nothing held grows past its bound, that the
// answers to each piece are bounded by the negotiations in it, and that a negotiation repeated
// at once changes nothing (no answer, but for an option refused, which is refused again).

#include "base/console_limits.h"
#include "fuzz_support.h"
#include "serial/telnet_codec.h"

#include <vector>

namespace {

constexpr int kMaxDataBytes = 64;
constexpr int kMaxPieceBytes = 300;
// Long enough to pass the cut and the skip after it.
constexpr int kMaxSubnegotiationBytes =
    console::kTelnetMaxSubnegotiationBytes + console::kTelnetMaxSkippedSubnegotiationBytes + 40;

using C = serial::TelnetCodec;

// The most a negotiation is answered with: its answer and the line settings, every byte of the
// rate FF.
int most_answer_bytes()
{
    return 3 + serial::TelnetCodec::line_settings(-1).size();
}

bool client_takes(unsigned char verb, unsigned char option)
{
    if (verb == C::kDo)
        return option == C::kBinary || option == C::kSuppressGoAhead || option == C::kComPort;
    if (verb == C::kWill)
        return option == C::kBinary || option == C::kSuppressGoAhead;
    return true; // DONT and WONT are always agreed to
}

unsigned char consume_option(FuzzedDataProvider &data)
{
    const unsigned char usual[] = {C::kBinary, 1, C::kSuppressGoAhead, 24, C::kComPort};
    return data.ConsumeBool() ? data.PickValueInArray(usual) : data.ConsumeIntegral<uint8_t>();
}

// One piece of the stream and what follows from it.
struct Element
{
    QByteArray wire;
    QByteArray line;       // the line's bytes in it
    int negotiations = 0;  // WILL, WONT, DO, DONT in it
    bool repeated = false; // a negotiation the same as the one just before it
    QByteArray refusal;    // ... and the refusal it gets, if any
    bool open_sub = false; // a subnegotiation not ended by IAC SE: a command must follow
    int sub_bytes = -1;    // the bytes of a subnegotiation, IAC IAC counted once
    std::optional<qint32> baud_change;
};

QByteArray command(unsigned char a, unsigned char b)
{
    QByteArray out;
    out.append(char(C::kIac)).append(char(a)).append(char(b));
    return out;
}

Element negotiation(FuzzedDataProvider &data, unsigned char *last_verb, unsigned char *last_option,
                    bool repeat)
{
    const unsigned char verbs[] = {C::kWill, C::kWont, C::kDo, C::kDont};
    Element e;
    if (repeat && *last_verb != 0) {
        e.repeated = true;
        if (!client_takes(*last_verb, *last_option))
            e.refusal = command(*last_verb == C::kDo ? C::kWont : C::kDont, *last_option);
    } else {
        *last_verb = data.PickValueInArray(verbs);
        *last_option = consume_option(data);
    }
    e.wire = command(*last_verb, *last_option);
    e.negotiations = 1;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    serial::TelnetCodec codec;
    const qint32 start_rate = data.ConsumeIntegral<qint32>();
    codec.start(start_rate);
    const bool pieces_per_element = data.ConsumeBool();

    std::vector<Element> elements;
    unsigned char last_verb = 0;
    unsigned char last_option = 0;
    while (data.remaining_bytes() > 0 && elements.size() < 200) {
        // After a subnegotiation left open only a command may come, else it would be part of it.
        const bool after_open = !elements.empty() && elements.back().open_sub;
        const int kind =
            after_open ? data.ConsumeIntegralInRange(1, 3) : data.ConsumeIntegralInRange(0, 5);
        Element e;
        switch (kind) {
        case 0: { // the line's bytes
            e.line = fuzz::consume_bytes(data, kMaxDataBytes);
            e.wire = serial::TelnetCodec::escape(e.line);
            break;
        }
        case 1:
            e = negotiation(data, &last_verb, &last_option, false);
            break;
        case 2: { // a command with no option: NOP, data mark, go ahead, a stray SE, ...
            const unsigned char plain = data.ConsumeIntegralInRange<unsigned char>(0, 249);
            e.wire.append(char(C::kIac)).append(char(plain));
            break;
        }
        case 3: { // a subnegotiation
            const int length = data.ConsumeIntegralInRange(0, kMaxSubnegotiationBytes);
            const int end = data.ConsumeIntegralInRange(0, 1); // IAC SE, or left open
            const bool baud_answer = data.ConsumeBool();
            QByteArray body;
            if (baud_answer) {
                body.append(char(C::kComPort)).append(char(C::kServerOffset + C::kSetBaudRate));
                const quint32 rate = data.ConsumeIntegral<quint32>();
                for (const int shift : {24, 16, 8, 0})
                    body.append(char(rate >> shift));
            } else {
                const std::string raw = data.ConsumeBytesAsString(size_t(length));
                body = QByteArray(raw.data(), int(raw.size()));
            }
            e.sub_bytes = body.size();
            e.wire =
                QByteArray(1, char(C::kIac)) + char(C::kSb) + serial::TelnetCodec::escape(body);
            if (end == 0)
                e.wire += QByteArray(1, char(C::kIac)) + char(C::kSe);
            else
                e.open_sub = true;
            break;
        }
        case 4:
            e = negotiation(data, &last_verb, &last_option, true);
            break;
        case 5:
            e.baud_change = data.ConsumeIntegral<qint32>();
            break;
        }
        elements.push_back(e);
    }

    // Where the server breaks the rules, by the limits: the index of the element, and the fault.
    // Data elements are never swallowed, so a break lies inside a subnegotiation.
    int dropped = 0;
    int broken_at = -1;
    serial::TelnetFault expected_fault = serial::TelnetFault::None;
    for (size_t i = 0; i < elements.size() && broken_at < 0; ++i) {
        const int sub = elements[i].sub_bytes;
        if (sub <= console::kTelnetMaxSubnegotiationBytes)
            continue;
        if (++dropped == console::kTelnetMaxDroppedSubnegotiations) {
            expected_fault = serial::TelnetFault::LongSubnegotiations;
            broken_at = int(i);
        } else if (sub - console::kTelnetMaxSubnegotiationBytes >
                   console::kTelnetMaxSkippedSubnegotiationBytes) {
            expected_fault = serial::TelnetFault::EndlessSubnegotiation;
            broken_at = int(i);
        }
    }

    QByteArray expected_line;
    QByteArray line;
    // The whole stream, for pieces cut anywhere; the negotiation ends' places in it.
    QByteArray wire;
    std::vector<int> negotiation_ends;
    const int most = most_answer_bytes();
    for (size_t i = 0; i < elements.size(); ++i) {
        const Element &e = elements[i];
        if (broken_at < 0 || int(i) < broken_at)
            expected_line += e.line;
        if (e.baud_change) {
            if (!pieces_per_element)
                continue; // a change needs its place in the stream
            const QByteArray settings = codec.change_baud_rate(*e.baud_change);
            FUZZ_CHECK(settings.isEmpty() != codec.com_port_accepted() ||
                       codec.fault() != serial::TelnetFault::None);
            if (!settings.isEmpty())
                FUZZ_CHECK(settings == serial::TelnetCodec::line_settings(*e.baud_change));
            continue;
        }
        if (!pieces_per_element) {
            if (e.negotiations > 0)
                negotiation_ends.push_back(wire.size() + e.wire.size() - 1);
            wire += e.wire;
            continue;
        }
        // The element in pieces of its own.
        for (int at = 0; at < e.wire.size();) {
            const int piece = data.ConsumeIntegralInRange(1, kMaxPieceBytes);
            line += codec.decode(e.wire.mid(at, piece));
            at += piece;
            FUZZ_CHECK(codec.subnegotiation_bytes() <= console::kTelnetMaxSubnegotiationBytes);
            FUZZ_CHECK(codec.owed_reply_bytes() <= console::kNetworkMaxWaitingBytes);
        }
        const QByteArray replies = codec.take_replies();
        FUZZ_CHECK(replies.size() <= e.negotiations * most);
        if (e.repeated && codec.fault() == serial::TelnetFault::None &&
            (i == 0 || !elements[i - 1].open_sub))
            FUZZ_CHECK(replies == e.refusal);
    }
    if (!pieces_per_element) {
        size_t next_end = 0;
        for (int at = 0; at < wire.size();) {
            const int piece = 1 + int(data.ConsumeIntegralInRange(0, kMaxPieceBytes - 1));
            line += codec.decode(wire.mid(at, piece));
            int completed = 0;
            while (next_end < negotiation_ends.size() && negotiation_ends[next_end] < at + piece) {
                ++completed;
                ++next_end;
            }
            at += piece;
            FUZZ_CHECK(codec.subnegotiation_bytes() <= console::kTelnetMaxSubnegotiationBytes);
            FUZZ_CHECK(codec.owed_reply_bytes() <= console::kNetworkMaxWaitingBytes);
            FUZZ_CHECK(codec.take_replies().size() <= completed * most);
        }
    }

    // The line's bytes out are those in, up to the break; answers owed past the bound stop the
    // codec anywhere, with the line's bytes before that point.
    if (codec.fault() == serial::TelnetFault::RepliesPiledUp) {
        FUZZ_CHECK(expected_line.startsWith(line));
    } else {
        FUZZ_CHECK(codec.fault() == expected_fault);
        FUZZ_CHECK(line == expected_line);
    }
    if (codec.fault() != serial::TelnetFault::None)
        FUZZ_CHECK(codec.decode(QByteArrayLiteral("\x01\xFF\xFF")).isEmpty());
    return 0;
}
