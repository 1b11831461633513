// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "responses/answer_joining.h"

#include "base/console_limits.h"
#include "commands/command_catalogue.h"
#include "protocol/exchange.h"
#include "protocol/protocol_codes.h"

namespace responses {

namespace {

using protocol::AnswerFit;

// The reads that await an answer, in the order the dispatch serves them.
QVector<ReadTaker> pending_reads(const commands::ResponseFlags &flags, const AwaitedReads &awaited)
{
    QVector<ReadTaker> reads;
    if (flags.key_read_pending == commands::kKeyReadApplication ||
        flags.key_read_pending == commands::kKeyReadNetwork)
        reads.append(ReadTaker::Key);
    if (flags.node_list_pending == commands::kFlagSet)
        reads.append(ReadTaker::NodeList);
    if (flags.lightness_read_pending == commands::kFlagSet)
        reads.append(ReadTaker::Lightness);
    if (flags.scan_pending == commands::kFlagSet)
        reads.append(ReadTaker::Scan);
    if (awaited.power)
        reads.append(ReadTaker::Power);
    return reads;
}

commands::AnswerWait wait_of(ReadTaker read, const commands::ResponseFlags &flags)
{
    switch (read) {
    case ReadTaker::Key:
        return flags.key_read_pending == commands::kKeyReadNetwork ? commands::AnswerWait::NetKey
                                                                   : commands::AnswerWait::AppKey;
    case ReadTaker::NodeList:
        return commands::AnswerWait::NodeList;
    case ReadTaker::Lightness:
        return commands::AnswerWait::Lightness;
    case ReadTaker::Scan:
        return commands::AnswerWait::ScanResult;
    case ReadTaker::Power:
        return commands::AnswerWait::RfPower;
    case ReadTaker::Any:
    case ReadTaker::None:
        break;
    }
    return commands::AnswerWait::None;
}

// The command whose answer a read awaits, as its catalogue entry sends it (a brightness read to
// the node asked), and what the entry awaits of it.
struct AwaitedCommand
{
    protocol::Frame frame;
    protocol::AnswerKind kind = protocol::AnswerKind::None;
};

AwaitedCommand awaited_command(ReadTaker read, const commands::ResponseFlags &flags,
                               const AwaitedReads &awaited)
{
    const commands::AnswerWait wait = wait_of(read, flags);
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        if (entry.waits_for != wait)
            continue;
        AwaitedCommand command;
        command.kind = answer_kind(entry);
        protocol::Frame &frame = command.frame;
        frame.family = entry.frame.family;
        if (frame.family != protocol::FrameFamily::Mesh) {
            frame.code = quint8(entry.frame.code);
            return command;
        }
        frame.opcode = entry.frame.code;
        frame.address = entry.frame.destination == commands::Destination::Node
                            ? awaited.lightness_node.value_or(protocol::kAllNodesAddress)
                            : protocol::kAllNodesAddress;
        return command;
    }
    return {};
}

} // namespace

bool operator==(const ReceivedGroup &a, const ReceivedGroup &b)
{
    return a.bytes == b.bytes && a.taker == b.taker;
}

char *toString(const ReceivedGroup &group)
{
    const char *const takers[] = {"any read",  "no read", "key",  "node list",
                                  "lightness", "scan",    "power"};
    const QByteArray text =
        "ReceivedGroup{" + group.bytes.toHex(' ').toUpper() + ", " + takers[int(group.taker)] + "}";
    return qstrdup(text.constData());
}

AwaitedReads after_command(const AwaitedReads &awaited, commands::Command command,
                           const QByteArray &frame)
{
    AwaitedReads after = awaited;
    switch (commands::catalogue_entry(command).waits_for) {
    case commands::AnswerWait::RfPower:
        after.power = true;
        break;
    case commands::AnswerWait::Lightness:
        if (frame.size() >= 4)
            after.lightness_node = quint16(quint8(frame.at(2)) << 8 | quint8(frame.at(3)));
        break;
    default:
        break;
    }
    return after;
}

int unanswered_read_wait_ms(commands::Command command)
{
    switch (catalogue_entry(command).waits_for) {
    case commands::AnswerWait::RfPower:
    case commands::AnswerWait::AppKey:
    case commands::AnswerWait::NetKey:
    case commands::AnswerWait::Lightness:
        return console::kReadAnswerMs;
    case commands::AnswerWait::ScanResult:
        return console::kScanWindowMs;
    case commands::AnswerWait::None:
    case commands::AnswerWait::NodeList: // its window says at its end how many answered
        break;
    }
    return 0;
}

bool read_still_awaited(commands::Command command, const commands::ResponseFlags &flags,
                        const AwaitedReads &awaited)
{
    switch (catalogue_entry(command).waits_for) {
    case commands::AnswerWait::RfPower:
        return awaited.power;
    case commands::AnswerWait::AppKey:
        return flags.key_read_pending == commands::kKeyReadApplication;
    case commands::AnswerWait::NetKey:
        return flags.key_read_pending == commands::kKeyReadNetwork;
    case commands::AnswerWait::Lightness:
        return flags.lightness_read_pending == commands::kFlagSet;
    case commands::AnswerWait::ScanResult:
        return flags.scan_pending == commands::kFlagSet;
    case commands::AnswerWait::None:
    case commands::AnswerWait::NodeList:
        break;
    }
    return false;
}

qint64 AnswerJoiner::quiet_at_ms() const
{
    return m_last_piece_ms + console::kJoinQuietMs;
}

void AnswerJoiner::not_quiet_until(qint64 now_ms)
{
    if (!m_held.isEmpty())
        m_last_piece_ms = qMax(m_last_piece_ms, now_ms);
}

void AnswerJoiner::add(const QByteArray &piece, qint64 now_ms)
{
    if (piece.isEmpty())
        return;
    if (!m_held.isEmpty() && now_ms - m_last_piece_ms >= console::kJoinQuietMs)
        m_settled = m_held.size();
    m_held.append(piece);
    m_last_piece_ms = now_ms;
}

std::optional<ReceivedGroup> AnswerJoiner::next(qint64 now_ms, const commands::ResponseFlags &flags,
                                                const AwaitedReads &awaited)
{
    if (m_held.isEmpty())
        return std::nullopt;
    const auto hand_on = [this](int length, ReadTaker taker) {
        length = qMin(length, int(m_held.size()));
        ReceivedGroup group{m_held.left(length), taker};
        m_held.remove(0, length);
        m_settled = qMax(0, m_settled - length);
        m_display_due = qMax(0, m_display_due - length);
        return group;
    };
    if (m_display_due > 0)
        return hand_on(m_display_due, ReadTaker::None);

    // The bytes before a quiet spell are looked at alone: what came after cannot complete them.
    const bool quiet = m_settled > 0 || now_ms - m_last_piece_ms >= console::kJoinQuietMs;
    const QByteArray bytes = m_settled > 0 ? m_held.left(m_settled) : m_held;

    const QVector<ReadTaker> reads = pending_reads(flags, awaited);
    // A stream with nothing awaited is handed on untouched: no parse of every chunk.
    if (reads.isEmpty())
        return hand_on(bytes.size(), ReadTaker::Any);

    // Every awaited read is asked, in the dispatch's order: the first whose answer the bytes are
    // takes them, also when a read before it still waits for an answer that never came.
    const protocol::ReceivedBytes received(bytes, quiet);
    bool someone_waits = false;
    for (const ReadTaker read : reads) {
        const AwaitedCommand command = awaited_command(read, flags, awaited);
        const AnswerFit fit = received.fit(command.frame, command.kind);
        if (fit.kind == AnswerFit::Answer) {
            // The answer is the first bytes; the rest of what came with it is shown (during the
            // node list, each status that came with it is an entry of its own).
            const int rest = int(bytes.size()) - fit.length;
            ReceivedGroup group = hand_on(fit.length, read);
            if (read != ReadTaker::NodeList)
                m_display_due = rest;
            return group;
        }
        someone_waits = someone_waits || fit.kind == AnswerFit::MayBecome;
    }
    if (someone_waits)
        return std::nullopt;

    // No read's answer: shown, one frame or run of stray bytes at a time; bytes that may still
    // become a frame wait for it.
    const protocol::Lead &lead = received.lead();
    switch (lead.kind) {
    case protocol::Lead::Whole:
        return hand_on(lead.frame.bytes.size(), ReadTaker::None);
    case protocol::Lead::Unknown:
        if (lead.frame_follows || !lead.incomplete_tail || quiet)
            return hand_on(lead.frame_follows ? lead.unknown_length : int(bytes.size()),
                           ReadTaker::None);
        return std::nullopt;
    case protocol::Lead::Begun:
    case protocol::Lead::None:
        break;
    }
    return quiet ? std::optional<ReceivedGroup>(hand_on(bytes.size(), ReadTaker::None))
                 : std::nullopt;
}

} // namespace responses
