// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "responses/set_acknowledgements.h"

#include "base/console_limits.h"
#include "base/console_texts.h"
#include "protocol/answers.h"

namespace responses {

namespace {

// The module's and the gateway's acknowledgements (AA code status, E9 FF code status) and the
// gateway's acknowledgement of a mesh message (E8 FF opcode status); a node's status message
// answers a set too, but is no acknowledgement and has its own decoders.
bool is_acknowledgement(const protocol::Frame &frame)
{
    // Frames of other families are refused here, so they never reach the open sets and cannot
    // close one.
    return frame.family == protocol::FrameFamily::Module ||
           frame.family == protocol::FrameFamily::Gateway ||
           frame.family == protocol::FrameFamily::Mesh;
}

QString acknowledgement_note(const protocol::Frame &frame, const QString &command)
{
    // A mesh acknowledgement speaks of delivery, so it gets the delivered or undelivered wording;
    // the other two families report the set as confirmed or refused.
    const bool done = protocol::answer_reports_success(frame);
    if (frame.family == protocol::FrameFamily::Mesh)
        return done ? console::message_delivered_text(command)
                    : console::message_undelivered_text(command);
    if (done)
        return console::set_confirmed_text(command);
    // The refusal quotes the status as two upper-case hex digits, so 10 reads 0A and 5 reads 05; a
    // question mark stands in when no status can be decoded.
    const std::optional<quint8> status = protocol::decode_acknowledgement(frame.parameters);
    const QString status_text =
        status ? QStringLiteral("%1").arg(*status, 2, 16, QLatin1Char('0')).toUpper()
               : QStringLiteral("?");
    return console::set_refused_text(command, status_text);
}

} // namespace

void AwaitedAcknowledgements::written(commands::Command command, const QByteArray &frame,
                                      qint64 now_ms)
{
    // The written bytes are parsed back into frames, and only those whose expected answer is an
    // optional acknowledgement are opened. The command travels as the int id that take() casts
    // back, and the deadline is absolute, so both methods need now_ms from the same clock.
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::ToModule, frame)) {
        if (item.is_frame && protocol::awaited_answer(item.frame).kind ==
                                 protocol::AnswerKind::OptionalAcknowledgement)
            m_open.open(item.frame, int(command), now_ms + console::kSetAcknowledgementMs);
    }
}

QVector<AwaitedAcknowledgements::Acknowledged>
AwaitedAcknowledgements::take(const QByteArray &bytes, qint64 now_ms,
                              const std::function<QString(commands::Command)> &command_name)
{
    QVector<Acknowledged> acknowledged;
    // With nothing awaited, the received bytes need not be parsed.
    if (m_open.is_empty())
        return acknowledged;
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::FromModule, bytes)) {
        if (!item.is_frame || !is_acknowledgement(item.frame))
            continue;
        // An acknowledgement that matches no open set gives no id and adds no note.
        if (const std::optional<int> id = m_open.take(item.frame, now_ms)) {
            const commands::Command command = commands::Command(*id);
            acknowledged.append({command, acknowledgement_note(item.frame, command_name(command))});
        }
    }
    return acknowledged;
}

} // namespace responses
