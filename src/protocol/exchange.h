// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Which answer a command frame awaits from the module, whether a frame (or bytes still being
// joined) from the module is that answer, and the value an answer carries. The window, the
// command-line tool and scripted test runs read these, and these read the protocol table, instead
// of knowing each command themselves.

#include "protocol/frame_parser.h"
#include "protocol/protocol_table.h"

#include <QString>

#include <optional>

namespace protocol {

struct AwaitedAnswer
{
    AnswerKind kind = AnswerKind::None;
    // The answer is the bare key, which only a parser told to expect it recognises.
    std::optional<KeyKind> key;
};

// What a frame to the module (Direction::ToModule) awaits.
AwaitedAnswer awaited_answer(const Frame &command);

// Whether a frame from the module answers the command: the module's answer with the same code,
// the key a read asked for, the acknowledgement of the mesh message, or the status message of
// the node it went to (of any node for a group or all-nodes destination).
bool answers(const Frame &command, const Frame &answer);

// The value an answer carries, in one short form that tools print and scripts compare:
// "4dbm" (a power box item), "7" (a brightness level 0 to 10), "0005" (an address: node address,
// scan result), "none" (a scan that found no device), "7D 2E … 19" (a key), "C0:4D:45:53:48:01",
// "1.2.0", "115200", "on"/"off", "C000 C001" (subscribed groups, "none" when there are none),
// "removed" (node reset), "done" / "no node reached" (acknowledgements), "success" / "invalid
// address" / … (subscription status). Nothing for a value outside its range (a power code above
// 04, baud rate bytes that are not decimal digits) and for frames that are no answer.
std::optional<QString> answer_value(const Frame &answer);

// What bytes received while a command awaits its answer are to it.
struct AnswerFit
{
    enum Kind {
        Answer,    // the answer is the first length bytes
        MayBecome, // the start of the answer, or of something else: more bytes will tell
        Other,     // not the answer
    } kind = Other;
    int length = 0;
};

// Bytes from the module, read once and asked whether they are the answer of one command or
// another (the window joins the pieces of an answer, and asks for each read it awaits).
class ReceivedBytes
{
public:
    // ended: no more bytes join these (the line has been quiet for the join's time).
    ReceivedBytes(const QByteArray &bytes, bool ended);

    // Whether the bytes are the answer the command awaits. awaited is what the caller waits for
    // (the window's brightness read waits for one node's answer whatever address was typed):
    // for a mesh message with a status, Single takes the status of the node at the destination
    // only, Collection the status message of any node. A value of the module must decode; a key
    // is 16 bytes that start no frame; a scan result is what begins as a gateway answer, also
    // when the quiet cuts it short (it then found nothing).
    AnswerFit fit(const Frame &command, AnswerKind awaited) const;
    // What the bytes start with.
    const Lead &lead() const { return m_lead; }

private:
    AnswerFit fit_headed_answer(const Frame &command, const ProtocolRow &row) const;
    AnswerFit fit_scan_result(const Frame &command, const ProtocolRow &row) const;
    AnswerFit fit_key(const ProtocolRow &row) const;
    AnswerFit fit_status(const Frame &command, const ProtocolRow &row, AnswerKind awaited) const;

    QByteArray m_bytes;
    bool m_ended;
    Lead m_lead;
};

// Whether the answer says that the command did what it asked: false for an acknowledgement with a
// failure status, a subscription status other than success, and a scan that found no device.
bool answer_reports_success(const Frame &answer);

// Commands whose wait has ended but whose answer may still come (a set that settled without an
// acknowledgement): each stays open until its time runs out or one answer has come for it. An
// answer goes to the oldest open command it answers, so that a late answer is never taken for the
// answer of a command sent after it.
class OpenExchanges
{
public:
    // The command written as exchange id; open until until_ms (a steady clock in ms).
    void open(const Frame &command, int id, qint64 until_ms);
    // The oldest command still open at now_ms that the answer answers, which is then closed.
    std::optional<int> take(const Frame &answer, qint64 now_ms);
    bool is_empty() const { return m_open.isEmpty(); }

private:
    struct Open
    {
        Frame command;
        int id = 0;
        qint64 until_ms = 0;
    };
    QVector<Open> m_open; // oldest first
};

} // namespace protocol
