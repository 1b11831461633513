#include "responses/answer_joining.h"

#include "base/console_limits.h"
#include "protocol/answers.h"
#include "protocol/frame_parser.h"
#include "protocol/protocol_codes.h"

namespace {

using protocol::FrameFamily;
using protocol::ParsedItem;

// The answer the dispatch would give the next chunk to, in its order.
enum class Awaiting { Nothing, Key, NodeList, Lightness, Scan, Power };

Awaiting awaiting(const ResponseFlags &flags, const AwaitedReads &awaited)
{
    if (flags.key_read_pending == kKeyReadApplication || flags.key_read_pending == kKeyReadNetwork)
        return Awaiting::Key;
    if (flags.node_list_pending == kFlagSet)
        return Awaiting::NodeList;
    if (flags.lightness_read_pending == kFlagSet)
        return Awaiting::Lightness;
    if (flags.scan_pending == kFlagSet)
        return Awaiting::Scan;
    if (awaited.power)
        return Awaiting::Power;
    return Awaiting::Nothing;
}

constexpr int kPowerAnswerLength = 3; // AA 04 code
constexpr int kScanResultLength = 8;  // E9 FF 00 01 device address
constexpr int kScanNothingLength = 4; // E9 FF 00 00

int item_length(const ParsedItem &item)
{
    return item.is_frame ? item.frame.bytes.size() : item.unknown_bytes.size();
}

bool is_node_message(const ParsedItem &item)
{
    return item.is_frame && item.frame.family == FrameFamily::NodeMessage;
}

// What the bytes held start with, as the protocol library reads them: a whole frame (a node's
// status, an answer of the module), the beginning of one that more bytes may complete, or bytes
// that are no frame, possibly followed by a whole frame.
struct Lead
{
    enum Kind { None, Begun, Whole, Unknown } kind = None;
    protocol::Frame frame;  // Whole
    int unknown_length = 0; // Unknown: the bytes before the next whole frame, if one follows
    bool frame_follows = false;
};

Lead lead_of(const QByteArray &bytes)
{
    protocol::FrameParser parser(protocol::Direction::FromModule);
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
    return lead;
}

// Bytes that are no frame but stand before a whole one inside what would be the answer: they are
// stray bytes, not the answer's beginning (an answer holds no whole frame of another kind).
bool stray_before_frame(const Lead &lead, int answer_length)
{
    return lead.kind == Lead::Unknown && lead.frame_follows && lead.unknown_length < answer_length;
}

// The source of a node message: its first two bytes.
bool from_node_asked(const QByteArray &bytes, const AwaitedReads &awaited)
{
    if (!awaited.lightness_node)
        return true;
    return bytes.size() >= 2 &&
           quint16(quint8(bytes.at(0)) << 8 | quint8(bytes.at(1))) == *awaited.lightness_node;
}

bool begins_status_of_node_asked(const QByteArray &bytes, const AwaitedReads &awaited)
{
    const QByteArray opcode = QByteArray::fromHex("824E");
    return from_node_asked(bytes, awaited) && (bytes.size() < 4 || bytes.mid(2, 2) == opcode);
}

bool is_scan_result(const protocol::Frame &frame)
{
    return frame.family == FrameFamily::Gateway && frame.code == gateway_code::kStartScan;
}

bool is_power_answer(const protocol::Frame &frame)
{
    return frame.family == FrameFamily::Module && frame.code == module_code::kReadRfPower;
}

bool starts_with(const QByteArray &bytes, const char *hex_prefix)
{
    return bytes.startsWith(QByteArray::fromHex(hex_prefix));
}

// Could bytes be, or still become, an answer of the gateway (E9 FF …)?
bool begins_gateway_answer(const QByteArray &bytes)
{
    const QByteArray start = QByteArray::fromHex("E9FF");
    return bytes.startsWith(start) || start.startsWith(bytes);
}

// Could bytes still become a power answer (AA 04 and a code)?
bool begins_power_answer(const QByteArray &bytes)
{
    return bytes.size() < kPowerAnswerLength && QByteArray::fromHex("AA04").startsWith(bytes);
}

} // namespace

bool operator==(const ReceivedGroup &a, const ReceivedGroup &b)
{
    return a.bytes == b.bytes && a.may_answer == b.may_answer;
}

char *toString(const ReceivedGroup &group)
{
    const QByteArray text = "ReceivedGroup{" + group.bytes.toHex(' ').toUpper() +
                            (group.may_answer ? ", may answer}" : ", display}");
    return qstrdup(text.constData());
}

AwaitedReads after_command(const AwaitedReads &awaited, Command command, const QByteArray &frame)
{
    AwaitedReads after = awaited;
    if (command == Command::GetRfPower)
        after.power = true;
    if (command == Command::GetLightness && frame.size() >= 4)
        after.lightness_node = quint16(quint8(frame.at(2)) << 8 | quint8(frame.at(3)));
    return after;
}

int unanswered_read_wait_ms(Command command)
{
    switch (command) {
    case Command::GetRfPower:
    case Command::GetAppKey:
    case Command::GetNetKey:
    case Command::GetLightness:
        return console::kReadAnswerMs;
    case Command::StartScan:
        return console::kScanWindowMs;
    default:
        return 0;
    }
}

bool read_still_awaited(Command command, const ResponseFlags &flags, const AwaitedReads &awaited)
{
    switch (command) {
    case Command::GetRfPower:
        return awaited.power;
    case Command::GetAppKey:
        return flags.key_read_pending == kKeyReadApplication;
    case Command::GetNetKey:
        return flags.key_read_pending == kKeyReadNetwork;
    case Command::GetLightness:
        return flags.lightness_read_pending == kFlagSet;
    case Command::StartScan:
        return flags.scan_pending == kFlagSet;
    default:
        return false;
    }
}

qint64 AnswerJoiner::quiet_at_ms() const
{
    return last_piece_ms + console::kJoinQuietMs;
}

void AnswerJoiner::not_quiet_until(qint64 now_ms)
{
    if (!held.isEmpty())
        last_piece_ms = qMax(last_piece_ms, now_ms);
}

void AnswerJoiner::add(const QByteArray &piece, qint64 now_ms)
{
    if (piece.isEmpty())
        return;
    if (!held.isEmpty() && now_ms - last_piece_ms >= console::kJoinQuietMs)
        settled = held.size();
    held.append(piece);
    last_piece_ms = now_ms;
}

std::optional<ReceivedGroup> AnswerJoiner::next(qint64 now_ms, const ResponseFlags &flags,
                                                const AwaitedReads &awaited)
{
    if (held.isEmpty())
        return std::nullopt;
    const auto hand_on = [this](int length, bool may_answer) {
        length = qMin(length, int(held.size()));
        ReceivedGroup group{held.left(length), may_answer};
        held.remove(0, length);
        settled = qMax(0, settled - length);
        display_due = qMax(0, display_due - length);
        return group;
    };
    if (display_due > 0)
        return hand_on(display_due, false);

    // The bytes before a quiet spell are looked at alone: what came after cannot complete them.
    const bool quiet = settled > 0 || now_ms - last_piece_ms >= console::kJoinQuietMs;
    const QByteArray bytes = settled > 0 ? held.left(settled) : held;
    // The answer is the first bytes; the rest of what came with it is shown.
    const auto answer = [&](int length) {
        const int rest = int(bytes.size()) - length;
        ReceivedGroup group = hand_on(length, true);
        display_due = rest;
        return group;
    };

    const Awaiting answer_awaited = awaiting(flags, awaited);
    // A stream with nothing awaited is handed on untouched: no parse of every chunk.
    if (answer_awaited == Awaiting::Nothing)
        return hand_on(bytes.size(), true);
    const Lead lead = lead_of(bytes);
    switch (answer_awaited) {
    case Awaiting::Nothing:
        break;
    case Awaiting::NodeList: {
        if (lead.kind == Lead::Whole && lead.frame.family == FrameFamily::NodeMessage)
            return hand_on(lead.frame.bytes.size(), true);
        // Bytes that are no node message are shown, up to the next status; what may still become
        // one waits with them.
        protocol::FrameParser parser(protocol::Direction::FromModule);
        int shown = 0;
        bool status_follows = false;
        for (const ParsedItem &item : parser.feed(bytes)) {
            if (is_node_message(item)) {
                status_follows = true;
                break;
            }
            shown += item_length(item);
        }
        if (status_follows || shown == bytes.size() || quiet)
            return hand_on(status_follows ? shown : int(bytes.size()), false);
        return std::nullopt;
    }
    case Awaiting::Key:
        // The answer of another command (a timed send's, a set's acknowledgement) or a node's
        // status that came just before the key: shown, and the key still awaited.
        if (lead.kind == Lead::Whole)
            return hand_on(lead.frame.bytes.size(), false);
        if (stray_before_frame(lead, kKeyLength))
            return hand_on(lead.unknown_length, false);
        if (bytes.size() >= kKeyLength)
            return answer(kKeyLength);
        // Too short for a key once the line is quiet: the read keeps waiting.
        if (quiet)
            return hand_on(bytes.size(), false);
        return std::nullopt;
    case Awaiting::Lightness:
        if (lead.kind == Lead::Whole) {
            const bool asked = lead.frame.family == FrameFamily::NodeMessage &&
                               lead.frame.opcode == mesh_opcode::kLightLightnessStatus &&
                               from_node_asked(lead.frame.bytes, awaited);
            if (asked)
                return answer(lead.frame.bytes.size());
            return hand_on(lead.frame.bytes.size(), false);
        }
        // The answer is a node's Light Lightness Status: bytes that are no frame at all (stray
        // bytes, however many) hold no level.
        if (lead.kind == Lead::Unknown)
            return hand_on(lead.unknown_length, false);
        if (!quiet)
            return std::nullopt;
        // Cut short by a quiet spell: the node's status goes on as a short answer always did
        // (shown, no level); the tail of another frame cut in pieces is not the answer.
        return hand_on(bytes.size(), begins_status_of_node_asked(bytes, awaited));
    case Awaiting::Scan: {
        if (lead.kind == Lead::Whole && !is_scan_result(lead.frame))
            return hand_on(lead.frame.bytes.size(), false);
        // The scan result is the gateway's answer (E9 FF …, the address at bytes 6 and 7); bytes
        // that cannot begin one (stray bytes, the tail of a frame cut in pieces) are shown.
        if (!begins_gateway_answer(bytes)) {
            if (lead.kind == Lead::Unknown)
                return hand_on(lead.unknown_length, false);
            return quiet ? std::optional<ReceivedGroup>(hand_on(bytes.size(), false))
                         : std::nullopt;
        }
        const int length = starts_with(bytes, "E9FF0000") ? kScanNothingLength : kScanResultLength;
        if (bytes.size() >= length)
            return answer(length);
        if (quiet)
            return hand_on(bytes.size(), true);
        return std::nullopt;
    }
    case Awaiting::Power:
        if (lead.kind == Lead::Whole && !is_power_answer(lead.frame))
            return hand_on(lead.frame.bytes.size(), false);
        if (power_answer_code(bytes))
            return answer(kPowerAnswerLength);
        if (!quiet && begins_power_answer(bytes))
            return std::nullopt;
        return hand_on(bytes.size(), true);
    }
    return std::nullopt;
}
