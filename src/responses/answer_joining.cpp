#include "responses/answer_joining.h"

#include "base/console_limits.h"
#include "commands/command_catalogue.h"
#include "protocol/answers.h"
#include "protocol/frame_parser.h"
#include "protocol/protocol_codes.h"

namespace {

using protocol::FrameFamily;
using protocol::ParsedItem;

// The reads that await an answer, in the order the dispatch serves them.
QVector<ReadTaker> pending_reads(const ResponseFlags &flags, const AwaitedReads &awaited)
{
    QVector<ReadTaker> reads;
    if (flags.key_read_pending == kKeyReadApplication || flags.key_read_pending == kKeyReadNetwork)
        reads.append(ReadTaker::Key);
    if (flags.node_list_pending == kFlagSet)
        reads.append(ReadTaker::NodeList);
    if (flags.lightness_read_pending == kFlagSet)
        reads.append(ReadTaker::Lightness);
    if (flags.scan_pending == kFlagSet)
        reads.append(ReadTaker::Scan);
    if (awaited.power)
        reads.append(ReadTaker::Power);
    return reads;
}

constexpr int kPowerAnswerLength = 3; // AA 04 code
constexpr int kScanResultLength = 8;  // E9 FF 00 01 device address
constexpr int kScanNothingLength = 4; // E9 FF 00 00

// What the bytes held start with, as the protocol library reads them: a whole frame (a node's
// status, an answer of the module), the beginning of one that more bytes may complete, or bytes
// that are no frame, possibly followed by a whole frame.
struct Lead
{
    enum Kind { None, Begun, Whole, Unknown } kind = None;
    protocol::Frame frame;  // Whole
    int unknown_length = 0; // Unknown: the bytes before the next whole frame, if one follows
    bool frame_follows = false;
    bool incomplete_tail = false; // Unknown: the last bytes may still begin a frame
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
    lead.incomplete_tail = parser.has_incomplete_frame();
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

AwaitedReads after_command(const AwaitedReads &awaited, Command command, const QByteArray &frame)
{
    AwaitedReads after = awaited;
    switch (catalogue_entry(command).waits_for) {
    case AnswerWait::RfPower:
        after.power = true;
        break;
    case AnswerWait::Lightness:
        if (frame.size() >= 4)
            after.lightness_node = quint16(quint8(frame.at(2)) << 8 | quint8(frame.at(3)));
        break;
    default:
        break;
    }
    return after;
}

int unanswered_read_wait_ms(Command command)
{
    switch (catalogue_entry(command).waits_for) {
    case AnswerWait::RfPower:
    case AnswerWait::AppKey:
    case AnswerWait::NetKey:
    case AnswerWait::Lightness:
        return console::kReadAnswerMs;
    case AnswerWait::ScanResult:
        return console::kScanWindowMs;
    case AnswerWait::None:
    case AnswerWait::NodeList: // its window says at its end how many answered
        break;
    }
    return 0;
}

bool read_still_awaited(Command command, const ResponseFlags &flags, const AwaitedReads &awaited)
{
    switch (catalogue_entry(command).waits_for) {
    case AnswerWait::RfPower:
        return awaited.power;
    case AnswerWait::AppKey:
        return flags.key_read_pending == kKeyReadApplication;
    case AnswerWait::NetKey:
        return flags.key_read_pending == kKeyReadNetwork;
    case AnswerWait::Lightness:
        return flags.lightness_read_pending == kFlagSet;
    case AnswerWait::ScanResult:
        return flags.scan_pending == kFlagSet;
    case AnswerWait::None:
    case AnswerWait::NodeList:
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

namespace {

// What one awaited read makes of the bytes held: its answer is their first `length` bytes, it
// waits for more, or they are not its answer.
struct Verdict
{
    enum Kind { Take, Wait, NotMine } kind = NotMine;
    int length = 0;
};

Verdict take(int length)
{
    return {Verdict::Take, length};
}

Verdict verdict_of(ReadTaker read, const QByteArray &bytes, const Lead &lead, bool quiet,
                   const AwaitedReads &awaited)
{
    const Verdict wait{Verdict::Wait, 0};
    const Verdict not_mine;
    switch (read) {
    case ReadTaker::Any:
    case ReadTaker::None:
        break;
    case ReadTaker::Key:
        // The answer of another command (a timed send's, a set's acknowledgement) or a node's
        // status that came just before the key is not the key.
        if (lead.kind == Lead::Whole || stray_before_frame(lead, kKeyLength))
            return not_mine;
        if (bytes.size() >= kKeyLength)
            return take(kKeyLength);
        // Too short for a key once the line is quiet.
        return quiet ? not_mine : wait;
    case ReadTaker::NodeList:
        if (lead.kind == Lead::Whole && lead.frame.family == FrameFamily::NodeMessage)
            return take(lead.frame.bytes.size());
        return not_mine;
    case ReadTaker::Lightness:
        if (lead.kind == Lead::Whole) {
            const bool asked = lead.frame.family == FrameFamily::NodeMessage &&
                               lead.frame.opcode == mesh_opcode::kLightLightnessStatus &&
                               from_node_asked(lead.frame.bytes, awaited);
            return asked ? take(lead.frame.bytes.size()) : not_mine;
        }
        // The answer is a node's Light Lightness Status: bytes that are no frame at all (stray
        // bytes, however many) hold no level.
        if (lead.kind == Lead::Unknown)
            return not_mine;
        if (!quiet)
            return wait;
        // Cut short by a quiet spell: the node's status goes on as a short answer always did
        // (shown, no level); the tail of another frame cut in pieces is not the answer.
        return begins_status_of_node_asked(bytes, awaited) ? take(bytes.size()) : not_mine;
    case ReadTaker::Scan: {
        if (lead.kind == Lead::Whole && !is_scan_result(lead.frame))
            return not_mine;
        // The scan result is the gateway's answer (E9 FF …, the address at bytes 6 and 7); bytes
        // that cannot begin one (stray bytes, the tail of a frame cut in pieces) are not.
        if (!begins_gateway_answer(bytes))
            return not_mine;
        const int length = starts_with(bytes, "E9FF0000") ? kScanNothingLength : kScanResultLength;
        if (bytes.size() >= length)
            return take(length);
        return quiet ? take(bytes.size()) : wait;
    }
    case ReadTaker::Power:
        if (lead.kind == Lead::Whole && !is_power_answer(lead.frame))
            return not_mine;
        if (protocol::power_answer_code(bytes))
            return take(kPowerAnswerLength);
        return !quiet && begins_power_answer(bytes) ? wait : not_mine;
    }
    return not_mine;
}

} // namespace

std::optional<ReceivedGroup> AnswerJoiner::next(qint64 now_ms, const ResponseFlags &flags,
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
    const Lead lead = lead_of(bytes);
    bool someone_waits = false;
    for (const ReadTaker read : reads) {
        const Verdict verdict = verdict_of(read, bytes, lead, quiet, awaited);
        if (verdict.kind == Verdict::Take) {
            // The answer is the first bytes; the rest of what came with it is shown (during the
            // node list, each status that came with it is an entry of its own).
            const int rest = int(bytes.size()) - verdict.length;
            ReceivedGroup group = hand_on(verdict.length, read);
            if (read != ReadTaker::NodeList)
                m_display_due = rest;
            return group;
        }
        someone_waits = someone_waits || verdict.kind == Verdict::Wait;
    }
    if (someone_waits)
        return std::nullopt;

    // No read's answer: shown, one frame or run of stray bytes at a time; bytes that may still
    // become a frame wait for it.
    switch (lead.kind) {
    case Lead::Whole:
        return hand_on(lead.frame.bytes.size(), ReadTaker::None);
    case Lead::Unknown:
        if (lead.frame_follows || !lead.incomplete_tail || quiet)
            return hand_on(lead.frame_follows ? lead.unknown_length : int(bytes.size()),
                           ReadTaker::None);
        return std::nullopt;
    case Lead::Begun:
    case Lead::None:
        break;
    }
    return quiet ? std::optional<ReceivedGroup>(hand_on(bytes.size(), ReadTaker::None))
                 : std::nullopt;
}
