// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/command_plan.h"
#include "commands/response_flags.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace responses {

// What the window awaits beyond the response flags: whether it asked for the transmit power, and
// which node a brightness read asked.
struct AwaitedReads
{
    bool power = false;
    std::optional<quint16> lightness_node;
};

// The reads a command starts, from its frame as written.
AwaitedReads after_command(const AwaitedReads &awaited, commands::Command command,
                           const QByteArray &frame);

// How long a read waits for its answer before the view says none came (the node list's window
// says at its end how many answered); 0 for a command that is no such read.
int unanswered_read_wait_ms(commands::Command command);
// Whether the read of command still waits for its answer.
bool read_still_awaited(commands::Command command, const commands::ResponseFlags &flags,
                        const AwaitedReads &awaited);

// Received bytes handled as one chunk. A group that is no awaited answer (a node's status arriving
// while a key is awaited, stray bytes) takes the display path as if nothing were awaited, and the
// reads keep waiting; a group that answers one read is taken by that read alone, also when a read
// served before it still waits.
// Which awaited read may take a group of received bytes.
enum class ReadTaker {
    Any,  // every read awaited, in the dispatch's order
    None, // none: shown as if nothing were awaited
    Key,
    NodeList,
    Lightness,
    Scan,
    Power, // the power answer, recognised by its bytes on the display path
};

struct ReceivedGroup
{
    QByteArray bytes;
    ReadTaker taker = ReadTaker::Any;
};

bool operator==(const ReceivedGroup &a, const ReceivedGroup &b);
char *toString(const ReceivedGroup &group);

// Joins an awaited answer that arrives in pieces (a USB adapter's latency timer cuts a 16-byte key
// in two). Whether the bytes held are an awaited read's answer, may still become it, or are
// something else is the protocol's to say (protocol::ReceivedBytes, asked with the command each
// read's catalogue entry sends); the joiner holds the pieces and times the wait. Pieces less than
// kJoinQuietMs apart that may still be part of the awaited answer are held; the caller runs a
// single-shot timer of that length and asks again when it fires. With nothing awaited every piece
// is handed on at once.
class AnswerJoiner
{
public:
    // A piece read at now_ms.
    void add(const QByteArray &piece, qint64 now_ms);
    // The next group to handle at now_ms, given the flags as they stand after the groups before
    // it; none while the rest is held (or nothing is).
    std::optional<ReceivedGroup> next(qint64 now_ms, const commands::ResponseFlags &flags,
                                      const AwaitedReads &awaited);
    // The line could not be heard until now_ms (the port was closed and opened again, or bytes
    // waited at the device unread): no quiet spell began before.
    void not_quiet_until(qint64 now_ms);
    bool holding() const { return !m_held.isEmpty(); }
    // When the bytes held are handed on if no piece comes before.
    qint64 quiet_at_ms() const;

private:
    QByteArray m_held;
    qint64 m_last_piece_ms = 0;
    // The first bytes held arrived before a quiet spell: no piece to come can complete them.
    int m_settled = 0;
    // The rest of a group whose first bytes were the answer: it takes the display path.
    int m_display_due = 0;
};

} // namespace responses
