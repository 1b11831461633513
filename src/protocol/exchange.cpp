// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/exchange.h"

#include "base/console_limits.h"
#include "protocol/byte_fields.h"
#include "protocol/frames.h"

#include <algorithm>

namespace protocol {

namespace {

// The row of a command to the module.
const ProtocolRow *command_row(const Frame &command)
{
    return command.direction == Direction::ToModule ? row_of(command) : nullptr;
}

// What the module's answers of the row start with: AA code, E9 FF code, E8 FF opcode.
QByteArray answer_head(const ProtocolRow &row)
{
    switch (row.answer_form) {
    case AnswerForm::ModuleAnswer:
        return module_answer(quint8(row.code), {});
    case AnswerForm::GatewayAnswer:
        return gateway_answer(quint8(row.code), {});
    case AnswerForm::MeshAcknowledgement:
        return mesh_acknowledgement(row.code, AckStatus::Done).left(4);
    case AnswerForm::BareKey:
    case AnswerForm::NodeMessage:
        break;
    }
    return {};
}

// The codec an answer's value reads with; a code no row has is acknowledged.
const ValueCodec *answer_codec(const Frame &answer)
{
    if (const ProtocolRow *row = row_of(answer))
        return row->answer_value;
    return answer.family == FrameFamily::NodeMessage ? nullptr : &acknowledgement_codec();
}

} // namespace

AwaitedAnswer awaited_answer(const Frame &command)
{
    AwaitedAnswer awaited;
    const ProtocolRow *row = command_row(command);
    if (!row)
        return awaited;
    awaited.kind = awaited_kind(*row, command.family != FrameFamily::Mesh ||
                                          is_unicast_address(command.address));
    if (row->key_role == KeyRole::Answered)
        awaited.key = row->key;
    return awaited;
}

bool answers(const Frame &command, const Frame &answer)
{
    if (command.direction != Direction::ToModule || answer.direction != Direction::FromModule)
        return false;
    const ProtocolRow *row = row_of(command);
    switch (command.family) {
    case FrameFamily::Module:
        return answer.family == FrameFamily::Module && answer.code == command.code;
    case FrameFamily::Gateway:
        if (row && row->key_role == KeyRole::Answered)
            return answer.family == FrameFamily::KeyAnswer && answer.key == row->key;
        return answer.family == FrameFamily::Gateway && answer.code == command.code;
    case FrameFamily::Mesh:
        if (answer.family == FrameFamily::Mesh)
            return answer.opcode == command.opcode;
        if (answer.family != FrameFamily::NodeMessage || !row || row->status_opcode == 0 ||
            answer.opcode != row->status_opcode)
            return false;
        return !is_unicast_address(command.address) || answer.address == command.address;
    case FrameFamily::NodeMessage:
    case FrameFamily::KeyAnswer:
        break;
    }
    return false;
}

std::optional<QString> answer_value(const Frame &answer)
{
    if (answer.direction != Direction::FromModule)
        return std::nullopt;
    const ValueCodec *codec = answer_codec(answer);
    if (!codec || !codec->value)
        return std::nullopt;
    return codec->value(answer.parameters);
}

bool answer_reports_success(const Frame &answer)
{
    if (answer.direction != Direction::FromModule || !answer_value(answer))
        return false;
    const ValueCodec *codec = answer_codec(answer);
    return !codec->success || codec->success(answer.parameters);
}

ReceivedBytes::ReceivedBytes(const QByteArray &bytes, bool ended)
    : m_bytes(bytes)
    , m_ended(ended)
    , m_lead(lead_of(bytes))
{}

AnswerFit ReceivedBytes::fit(const Frame &command, AnswerKind awaited) const
{
    const ProtocolRow *row = command_row(command);
    if (!row)
        return {};
    if (row->key_role == KeyRole::Answered)
        return fit_key(*row);
    if (row->status_opcode != 0)
        return fit_status(command, *row, awaited);
    if (row->answer.rule == LengthRule::ByStatus)
        return fit_scan_result(command, *row);
    return fit_headed_answer(command, *row);
}

// An answer of a known length headed by its family and code (AA 04 and a power code), whose value
// decodes.
AnswerFit ReceivedBytes::fit_headed_answer(const Frame &command, const ProtocolRow &row) const
{
    if (m_lead.kind == Lead::Whole) {
        const ValueCodec *codec = row.answer_value;
        const bool is_answer = answers(command, m_lead.frame) &&
                               (!codec->value || codec->value(m_lead.frame.parameters));
        return is_answer ? AnswerFit{AnswerFit::Answer, int(m_lead.frame.bytes.size())}
                         : AnswerFit{};
    }
    // Bytes that may still become that answer: its head, or the first bytes of it.
    const QByteArray head = answer_head(row);
    const bool begins = m_bytes.startsWith(head) || head.startsWith(m_bytes);
    if (!m_ended && begins && m_bytes.size() < row.answer.bytes)
        return {AnswerFit::MayBecome, 0};
    return {};
}

// The scan result: the gateway's answer once the scan has run. What begins as a gateway answer
// and is no other whole frame is taken, also cut short by the quiet: the result's length tells
// whether a device was found.
AnswerFit ReceivedBytes::fit_scan_result(const Frame &command, const ProtocolRow &row) const
{
    if (m_lead.kind == Lead::Whole && !answers(command, m_lead.frame))
        return {};
    const QByteArray head = answer_head(row);
    const QByteArray family = head.left(2);
    if (!m_bytes.startsWith(family) && !family.startsWith(m_bytes))
        return {};
    // Nothing found: E9 FF 00 and the status alone.
    const QByteArray nothing = head + char(kScanNoDevice);
    const int length = m_bytes.startsWith(nothing) ? int(nothing.size()) : row.answer.bytes;
    if (m_bytes.size() >= length)
        return {AnswerFit::Answer, length};
    if (m_ended)
        return {AnswerFit::Answer, int(m_bytes.size())};
    return {AnswerFit::MayBecome, 0};
}

// The bare key: 16 bytes that start no other frame.
AnswerFit ReceivedBytes::fit_key(const ProtocolRow &row) const
{
    const int length = row.answer.bytes;
    // The answer of another command (a timed send's, a set's acknowledgement) or a node's status
    // that came just before the key is not the key; neither are bytes that stand before such a
    // frame within the key's length.
    if (m_lead.kind == Lead::Whole ||
        (m_lead.kind == Lead::Unknown && m_lead.frame_follows && m_lead.unknown_length < length))
        return {};
    if (m_bytes.size() >= length)
        return {AnswerFit::Answer, length};
    // Too short for a key once the line is quiet.
    return m_ended ? AnswerFit{} : AnswerFit{AnswerFit::MayBecome, 0};
}

// A node's status message: of the node asked (Single), or of any node (Collection).
AnswerFit ReceivedBytes::fit_status(const Frame &command, const ProtocolRow &row,
                                    AnswerKind awaited) const
{
    const bool collects = awaited == AnswerKind::Collection;
    if (m_lead.kind == Lead::Whole) {
        const Frame &frame = m_lead.frame;
        const bool is_answer =
            frame.family == FrameFamily::NodeMessage &&
            (collects || (frame.opcode == row.status_opcode && frame.address == command.address));
        return is_answer ? AnswerFit{AnswerFit::Answer, int(frame.bytes.size())} : AnswerFit{};
    }
    // Bytes that are no frame at all (stray bytes, however many) hold no status; a collection
    // counts whole statuses only.
    if (m_lead.kind == Lead::Unknown || collects)
        return {};
    if (!m_ended)
        return {AnswerFit::MayBecome, 0};
    // Cut short by the quiet: the node's status goes on as a short answer (it holds no value);
    // the tail of another frame cut in pieces is not the answer.
    const bool from_node = m_bytes.size() >= 2 && word_at(m_bytes, 0) == command.address;
    const bool status = m_bytes.size() < 4 || word_at(m_bytes, 2) == row.status_opcode;
    return from_node && status ? AnswerFit{AnswerFit::Answer, int(m_bytes.size())} : AnswerFit{};
}

void OpenExchanges::open(const Frame &command, int id, qint64 until_ms)
{
    // Without answers nothing closes them before the next take: the oldest give way.
    if (m_open.size() >= console::kMaxOpenExchanges)
        m_open.removeFirst();
    m_open.append(Open{command, id, until_ms});
}

std::optional<int> OpenExchanges::take(const Frame &answer, qint64 now_ms)
{
    // Those whose time has run out are closed first: what comes now is not theirs.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [now_ms](const Open &open) { return open.until_ms < now_ms; }),
                 m_open.end());
    // The oldest match wins, so two identical reads get their answers in the order they were sent.
    // The id is copied before the entry is removed, and each answer closes at most one exchange.
    for (int i = 0; i < m_open.size(); ++i) {
        if (answers(m_open.at(i).command, answer)) {
            const int id = m_open.at(i).id;
            m_open.remove(i);
            return id;
        }
    }
    return std::nullopt;
}

} // namespace protocol
