// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/describe.h"

#include "protocol/protocol_table.h"
#include "protocol/values.h"

namespace protocol {

namespace {

// Turns frames and parsed items into one-line English text or hex. A frame is first matched to its
// protocol table row; its direction then selects the command or the answer wording, and the row's
// codec appends the parameters or value to a head made of the name and, for mesh traffic, the
// address. A code or opcode without a row still gets a line, built from its hex value. Key
// visibility travels to the codecs in the ValueContext, while the hex dump does its own
// replacement of key bytes. Nothing here keeps state between calls.
QString key_name(KeyKind key)
{
    return key == KeyKind::Network ? QStringLiteral("network") : QStringLiteral("application");
}

// A command to the module: its name (and destination), then its parameters.
QString describe_command(const Frame &frame, const ProtocolRow *row, const ValueContext &context)
{
    switch (frame.family) {
    case FrameFamily::Module:
        // A code no row has reads like a read: its parameter is named unless it is 01.
        return (row ? *row->parameters : fixed_parameter_codec())
            .describe(module_command_name(frame.code), frame.parameters, context);
    case FrameFamily::Gateway:
        // Without a row there is no codec to read the parameters, so the line is the name alone
        // and the parameter bytes are left out.
        if (!row)
            return gateway_command_name(frame.code);
        return row->parameters->describe(gateway_command_name(frame.code), frame.parameters,
                                         context);
    case FrameFamily::Mesh: {
        const QString head = QStringLiteral("%1 to %2")
                                 .arg(mesh_message_name(frame.opcode),
                                      format_address(frame.address, AddressStyle::Prefixed));
        return row ? row->parameters->describe(head, frame.parameters, context) : head;
    }
    case FrameFamily::NodeMessage:
    case FrameFamily::KeyAnswer:
        break;
    }
    return {};
}

// An answer of the module: its words and value, or an acknowledgement naming the command.
QString describe_answer(const Frame &frame, const ProtocolRow *row, const ValueContext &context)
{
    if (frame.family == FrameFamily::NodeMessage) {
        const QString head = QStringLiteral("%1 from %2")
                                 .arg(mesh_message_name(frame.opcode),
                                      format_address(frame.address, AddressStyle::Prefixed));
        return row ? row->answer_value->describe(head, frame.parameters, context) : head;
    }
    if (row && row->answer_words)
        return row->answer_value->describe(QString::fromLatin1(row->answer_words), frame.parameters,
                                           context);
    // An acknowledgement names the command it answers.
    const QString command = frame.family == FrameFamily::Module ? module_command_name(frame.code)
                            : frame.family == FrameFamily::Gateway
                                ? gateway_command_name(frame.code)
                                : mesh_message_name(frame.opcode);
    // With no row the value reads as an acknowledgement, the same fallback answer_value() uses for
    // such frames.
    return (row ? *row->answer_value : acknowledgement_codec())
        .describe(command, frame.parameters, context);
}

} // namespace

QString module_command_name(quint8 code)
{
    if (const ProtocolRow *row = protocol_row(FrameFamily::Module, code))
        return QString::fromLatin1(row->name);
    return QStringLiteral("Module command %1").arg(byte_text(code));
}

QString gateway_command_name(quint8 code)
{
    if (const ProtocolRow *row = protocol_row(FrameFamily::Gateway, code))
        return QString::fromLatin1(row->name);
    return QStringLiteral("Gateway command %1").arg(byte_text(code));
}

QString mesh_message_name(quint16 opcode)
{
    // Node messages are looked up here too: their status opcodes have rows in the Mesh family.
    if (const ProtocolRow *row = protocol_row(FrameFamily::Mesh, opcode))
        return QString::fromLatin1(row->name);
    // Padded to four digits: opcode 0x824 gives "824", then "Mesh message 0x0824".
    return QStringLiteral("Mesh message 0x%1")
        .arg(QString::number(opcode, 16).toUpper(), 4, QLatin1Char('0'));
}

QString describe(const Frame &frame, KeyVisibility keys)
{
    const ProtocolRow *row = row_of(frame);
    ValueContext context;
    // A frame without a row and a row without a fixed parameter of its own both fall back to the
    // module's read parameter.
    context.fixed_parameter =
        row && row->fixed_parameter ? *row->fixed_parameter : kModuleReadParameter;
    context.key = frame.key;
    context.keys = keys;
    // One row holds the codecs for both directions, so the direction has to decide which is used.
    if (frame.direction == Direction::ToModule)
        return describe_command(frame, row, context);
    return describe_answer(frame, row, context);
}

QString describe(const ParsedItem &item, KeyVisibility keys)
{
    if (item.is_frame)
        return describe(item.frame, keys);
    return QStringLiteral("Unknown bytes: %1 (%2)").arg(hex_text(item.unknown_bytes), item.reason);
}

QString hidden_key_text(KeyKind key)
{
    return QStringLiteral("<%1 key hidden>").arg(key_name(key));
}

bool carries_key(const Frame &frame)
{
    if (frame.family == FrameFamily::KeyAnswer)
        return true;
    // The direction test matters: the acknowledgement of a key set has the same family and code,
    // hence the same row, but holds no key.
    const ProtocolRow *row = row_of(frame);
    return frame.family == FrameFamily::Gateway && frame.direction == Direction::ToModule && row &&
           row->key_role == KeyRole::Carried;
}

QString item_hex(const ParsedItem &item, KeyVisibility keys)
{
    if (!item.is_frame)
        return hex_text(item.unknown_bytes);
    const Frame &frame = item.frame;
    if (keys == KeyVisibility::Shown || !carries_key(frame))
        return hex_text(frame.bytes);
    // The parameters are the tail of the frame's bytes. A key set of 19 bytes with a 16-byte key
    // leaves the head E9 FF and the code; a key answer is all parameters, so its head is empty and
    // no blank is written before the placeholder.
    const QByteArray head = frame.bytes.left(frame.bytes.size() - frame.parameters.size());
    const QString key = hidden_key_text(frame.key);
    return head.isEmpty() ? key : hex_text(head) + QLatin1Char(' ') + key;
}

QString hex_text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString byte_text(quint8 value)
{
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper(), 2, QLatin1Char('0'));
}

QString subscription_status_text(quint8 status)
{
    // There is no default case: a byte that matches no enumerator drops out of the switch and is
    // shown as a number, 7 as "status 0x07".
    switch (SubscriptionStatus(status)) {
    case SubscriptionStatus::Success:
        return QStringLiteral("success");
    case SubscriptionStatus::InvalidAddress:
        return QStringLiteral("invalid address");
    case SubscriptionStatus::InvalidModel:
        return QStringLiteral("invalid model");
    case SubscriptionStatus::InsufficientResources:
        return QStringLiteral("insufficient resources");
    }
    return QStringLiteral("status %1").arg(byte_text(status));
}

} // namespace protocol
