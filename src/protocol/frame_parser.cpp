// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/frame_parser.h"

#include "protocol/byte_fields.h"
#include "protocol/describe.h"
#include "protocol/protocol_table.h"

namespace protocol {

namespace {

enum class Fit { Complete, NeedMore, Invalid };

// The bytes from one offset on, without a copy: a QByteArray made with fromRawData allocates its
// header, and the parser looks at every byte of a run of garbage as a possible frame start.
struct Bytes
{
    const char *data = nullptr;
    int size = 0;
    QByteArray mid(int from, int length) const
    {
        return QByteArray(data + from, qMax(0, qMin(length, size - from)));
    }
};

// Why bytes cannot start a frame. Made only for the first byte of a skipped run: building the text
// for every byte stepped over cost more than all the rest of the parsing.
using ReasonText = QString (*)(const Bytes &bytes);

struct Measure
{
    Fit fit = Fit::NeedMore;
    int length = 0;
    ReasonText reason = nullptr;
};

Measure complete(int length)
{
    return {Fit::Complete, length, nullptr};
}
Measure need_more()
{
    return {Fit::NeedMore, 0, nullptr};
}
Measure invalid(ReasonText reason)
{
    return {Fit::Invalid, 0, reason};
}
// A frame of a known length: complete once that many bytes are there.
Measure of_length(const Bytes &bytes, int length)
{
    return bytes.size < length ? need_more() : complete(length);
}

quint8 byte_at(const Bytes &bytes, int index)
{
    return quint8(bytes.data[index]);
}

quint16 word_at(const Bytes &bytes, int index)
{
    return quint16(byte_at(bytes, index) << 8 | byte_at(bytes, index + 1));
}

// The same fields of a frame already cut out.
using protocol::byte_at;
using protocol::word_at;

constexpr int kModuleHeader = 2;      // AA code
constexpr int kGatewayHeader = 3;     // E9 FF code
constexpr int kMeshHeader = 6;        // E8 FF destination(2) opcode(2)
constexpr int kNodeMessageHeader = 4; // source(2) opcode(2)

// A frame of a row's length: complete, or how many bytes it still needs. The header, code
// included, is there already.
Measure of_row_length(const Bytes &bytes, const FrameLength &length, int header, bool open_end)
{
    switch (length.rule) {
    case LengthRule::None:
        break;
    case LengthRule::Fixed:
        return of_length(bytes, length.bytes);
    case LengthRule::DataLength:
        if (bytes.size < length.bytes)
            return need_more();
        return of_length(bytes, length.bytes + byte_at(bytes, length.bytes - 1));
    case LengthRule::ByStatus:
        if (bytes.size < header + 1)
            return need_more();
        if (byte_at(bytes, header) == kScanNoDevice)
            return complete(header + 1);
        if (byte_at(bytes, header) == kScanProvisioned)
            return of_length(bytes, length.bytes);
        return invalid([](const Bytes &bytes) {
            return QStringLiteral("unknown scan result %1")
                .arg(byte_text(byte_at(bytes, kGatewayHeader)));
        });
    case LengthRule::PieceEnd: {
        // The groups of a subscription list run to the end of what arrived with it; while more of
        // its piece may still come (open_end) it is not complete yet.
        if (open_end || bytes.size < length.bytes)
            return need_more();
        const int pairs = (bytes.size - length.bytes) / 2;
        return complete(length.bytes + 2 * pairs);
    }
    }
    return invalid([](const Bytes &) { return QStringLiteral("not the start of a frame"); });
}

// The length of a frame of the row in the direction; None when the row has no such frame.
FrameLength row_length(const ProtocolRow *row, Direction direction, AnswerForm form)
{
    if (!row)
        return {};
    if (direction == Direction::ToModule)
        return row->request;
    return row->answer_form == form ? row->answer : FrameLength{};
}

Measure measure_module_frame(const Bytes &bytes, Direction direction)
{
    if (bytes.size < kModuleHeader)
        return need_more();
    const FrameLength length = row_length(protocol_row(FrameFamily::Module, byte_at(bytes, 1)),
                                          direction, AnswerForm::ModuleAnswer);
    if (length.rule == LengthRule::None) {
        return invalid([](const Bytes &bytes) {
            return QStringLiteral("unknown module command %1").arg(byte_text(byte_at(bytes, 1)));
        });
    }
    return of_row_length(bytes, length, kModuleHeader, false);
}

Measure measure_gateway_frame(const Bytes &bytes, Direction direction)
{
    if (bytes.size < 2)
        return need_more();
    if (byte_at(bytes, 1) != kFamilyMarker)
        return invalid([](const Bytes &) { return QStringLiteral("E9 not followed by FF"); });
    if (bytes.size < kGatewayHeader)
        return need_more();
    // A key read's answer is the bare key: E9 FF and its code never come back.
    const FrameLength length = row_length(protocol_row(FrameFamily::Gateway, byte_at(bytes, 2)),
                                          direction, AnswerForm::GatewayAnswer);
    if (length.rule == LengthRule::None) {
        return invalid([](const Bytes &bytes) {
            return QStringLiteral("unknown gateway command %1").arg(byte_text(byte_at(bytes, 2)));
        });
    }
    return of_row_length(bytes, length, kGatewayHeader, false);
}

QString unknown_mesh_opcode(const Bytes &bytes, int opcode_at)
{
    return QStringLiteral("unknown mesh opcode %1").arg(hex_text(bytes.mid(opcode_at, 2)));
}

Measure measure_mesh_frame(const Bytes &bytes, Direction direction)
{
    if (bytes.size < 2)
        return need_more();
    if (byte_at(bytes, 1) != kFamilyMarker)
        return invalid([](const Bytes &) { return QStringLiteral("E8 not followed by FF"); });
    // Commands carry the destination before the opcode; acknowledgements only the opcode.
    const int opcode_at = direction == Direction::ToModule ? 4 : 2;
    if (bytes.size < opcode_at + 2)
        return need_more();
    const FrameLength length =
        row_length(protocol_row(FrameFamily::Mesh, word_at(bytes, opcode_at)), direction,
                   AnswerForm::MeshAcknowledgement);
    if (length.rule == LengthRule::None) {
        if (direction == Direction::ToModule)
            return invalid([](const Bytes &bytes) { return unknown_mesh_opcode(bytes, 4); });
        return invalid([](const Bytes &bytes) { return unknown_mesh_opcode(bytes, 2); });
    }
    return of_row_length(bytes, length, opcode_at + 2, false);
}

// Status messages from nodes: source address, opcode, parameters.
Measure measure_node_message(const Bytes &bytes, bool open_end)
{
    if (bytes.size < kNodeMessageHeader)
        return need_more();
    const FrameLength length = row_length(protocol_row(FrameFamily::Mesh, word_at(bytes, 2)),
                                          Direction::FromModule, AnswerForm::NodeMessage);
    if (length.rule == LengthRule::None) {
        return invalid([](const Bytes &bytes) {
            return QStringLiteral("unknown node message %1").arg(hex_text(bytes.mid(2, 2)));
        });
    }
    return of_row_length(bytes, length, kNodeMessageHeader, open_end);
}

Measure measure_frame(const Bytes &bytes, Direction direction, bool open_end)
{
    const quint8 first = byte_at(bytes, 0);
    switch (first) {
    case kModuleFrameStart:
        return measure_module_frame(bytes, direction);
    case kGatewayFrameStart:
        return measure_gateway_frame(bytes, direction);
    case kMeshFrameStart:
        return measure_mesh_frame(bytes, direction);
    default:
        // A node message starts with its unicast source address.
        if (direction == Direction::FromModule && first <= (kLastUnicastAddress >> 8))
            return measure_node_message(bytes, open_end);
        return invalid([](const Bytes &) { return QStringLiteral("not the start of a frame"); });
    }
}

Frame decode_frame(const QByteArray &bytes, Direction direction)
{
    Frame frame;
    frame.direction = direction;
    frame.bytes = bytes;
    switch (byte_at(bytes, 0)) {
    case kModuleFrameStart:
        frame.family = FrameFamily::Module;
        frame.code = byte_at(bytes, 1);
        frame.parameters = bytes.mid(2);
        break;
    case kGatewayFrameStart:
        frame.family = FrameFamily::Gateway;
        frame.code = byte_at(bytes, 2);
        frame.parameters = bytes.mid(kGatewayHeader);
        if (const ProtocolRow *row = protocol_row(FrameFamily::Gateway, frame.code);
            row && row->key_role == KeyRole::Carried)
            frame.key = row->key;
        break;
    case kMeshFrameStart:
        frame.family = FrameFamily::Mesh;
        if (direction == Direction::ToModule) {
            frame.address = word_at(bytes, 2);
            frame.opcode = word_at(bytes, 4);
            frame.parameters = bytes.mid(kMeshHeader);
        } else {
            frame.opcode = word_at(bytes, 2);
            frame.parameters = bytes.mid(4);
        }
        break;
    default:
        frame.family = FrameFamily::NodeMessage;
        frame.address = word_at(bytes, 0);
        frame.opcode = word_at(bytes, 2);
        frame.parameters = bytes.mid(kNodeMessageHeader);
        break;
    }
    return frame;
}

ParsedItem unknown_item(const QByteArray &bytes, const QString &reason)
{
    ParsedItem item;
    item.unknown_bytes = bytes;
    item.reason = reason;
    return item;
}

ParsedItem frame_item(const Frame &frame)
{
    ParsedItem item;
    item.is_frame = true;
    item.frame = frame;
    return item;
}

} // namespace

FrameParser::FrameParser(Direction direction)
    : m_direction(direction)
{}

void FrameParser::expect_key(KeyKind key)
{
    m_key_expected = m_direction == Direction::FromModule;
    m_expected_key = key;
}

QVector<ParsedItem> FrameParser::feed(const QByteArray &bytes)
{
    m_pending.append(bytes);
    m_last_read_ms.reset();
    return parse_pending(false);
}

QVector<ParsedItem> FrameParser::feed(const QByteArray &bytes, qint64 at_ms)
{
    QVector<ParsedItem> items;
    if (m_last_read_ms && at_ms - *m_last_read_ms >= kPieceGapMs)
        items = end_piece();
    m_pending.append(bytes);
    m_last_read_ms = at_ms;
    items += parse_pending(true);
    return items;
}

std::optional<qint64> FrameParser::piece_ends_at() const
{
    if (m_pending.isEmpty() || !m_last_read_ms)
        return std::nullopt;
    return *m_last_read_ms + kPieceGapMs;
}

QVector<ParsedItem> FrameParser::end_piece()
{
    m_last_read_ms.reset();
    QVector<ParsedItem> items = parse_pending(false);
    // A frame cut short is given up: the next read starts afresh, also when a key is awaited.
    if (!m_pending.isEmpty()) {
        items.append(unknown_item(m_pending, QStringLiteral("incomplete frame")));
        m_pending.clear();
    }
    return items;
}

QVector<ParsedItem> FrameParser::parse_pending(bool open_end)
{
    QVector<ParsedItem> items;
    // A run of skipped bytes is contiguous: it is copied out once, when a frame or the end of the
    // input ends it.
    int skip_start = -1;
    QString skip_reason;
    int offset = 0;
    const auto report_skipped = [&] {
        if (skip_start >= 0)
            items.append(unknown_item(m_pending.mid(skip_start, offset - skip_start), skip_reason));
        skip_start = -1;
    };
    // Read from an offset and drop what was read once at the end: dropping byte by byte from the
    // front would take time growing with the square of a long run of garbage.
    while (offset < m_pending.size()) {
        const Bytes rest{m_pending.constData() + offset, int(m_pending.size()) - offset};
        if (m_key_expected) {
            if (rest.size < kKeyLength)
                break;
            m_key_expected = false;
            report_skipped();
            items.append(
                frame_item(key_answer_frame(QByteArray(rest.data, kKeyLength), m_expected_key)));
            offset += kKeyLength;
            continue;
        }
        const Measure measure = measure_frame(rest, m_direction, open_end);
        if (measure.fit == Fit::NeedMore)
            break;
        if (measure.fit == Fit::Invalid) {
            // Only the first byte is dropped: a frame may start right behind it.
            if (skip_start < 0) {
                skip_start = offset;
                skip_reason = measure.reason(rest);
            }
            ++offset;
            continue;
        }
        report_skipped();
        items.append(frame_item(decode_frame(QByteArray(rest.data, measure.length), m_direction)));
        offset += measure.length;
    }
    report_skipped();
    m_pending.remove(0, offset);
    return items;
}

QVector<ParsedItem> FrameParser::discard_incomplete()
{
    m_key_expected = false;
    m_last_read_ms.reset();
    if (m_pending.isEmpty())
        return {};
    const QVector<ParsedItem> items{unknown_item(m_pending, QStringLiteral("incomplete frame"))};
    m_pending.clear();
    return items;
}

Lead lead_of(const QByteArray &bytes)
{
    FrameParser parser(Direction::FromModule);
    const QVector<ParsedItem> items = parser.feed(bytes);
    Lead lead;
    if (items.isEmpty()) {
        if (parser.has_incomplete_frame())
            lead.kind = Lead::Begun;
        return lead;
    }
    const ParsedItem &first = items.first();
    if (first.is_frame) {
        lead.kind = Lead::Whole;
        lead.frame = first.frame;
        return lead;
    }
    lead.kind = Lead::Unknown;
    lead.unknown_length = int(first.unknown_bytes.size());
    lead.frame_follows = items.size() > 1 && items.at(1).is_frame;
    lead.incomplete_tail = parser.has_incomplete_frame();
    return lead;
}

Frame key_answer_frame(const QByteArray &key, KeyKind kind)
{
    Frame frame;
    frame.direction = Direction::FromModule;
    frame.family = FrameFamily::KeyAnswer;
    frame.key = kind;
    frame.code = quint8(key_read_row(kind).code);
    frame.bytes = key;
    frame.parameters = key;
    return frame;
}

QVector<ParsedItem> parse_frames(Direction direction, const QByteArray &bytes,
                                 std::optional<KeyKind> expected_key)
{
    FrameParser parser(direction);
    if (expected_key)
        parser.expect_key(*expected_key);
    QVector<ParsedItem> items = parser.feed(bytes);
    for (const ParsedItem &rest : parser.discard_incomplete()) {
        // Unknown bytes that run into the end are one run, not two.
        if (!items.isEmpty() && !items.last().is_frame)
            items.last().unknown_bytes += rest.unknown_bytes;
        else
            items.append(rest);
    }
    return items;
}

} // namespace protocol
