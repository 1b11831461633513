// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The frame parser in both directions and the simulated module behind it, fed any byte stream cut
// into any pieces: no byte is lost or counted twice, frames are well-formed and described, the cut
// does not change the commands, and the module's state and answers stay within their bounds.

#include "core/simulated_module.h"
#include "fuzz_support.h"
#include "protocol/describe.h"
#include "protocol/frame_parser.h"
#include "protocol/rf_power.h"

#include <QSet>
#include <QVector>

namespace {

using namespace sim;
using protocol::Direction;
using protocol::Frame;
using protocol::FrameFamily;
using protocol::FrameParser;
using protocol::ParsedItem;

// Reads a big-endian word: 12 34 gives 0x1234. The quint8 casts stop a signed char of 80 or above
// from spreading its sign into the high byte. The caller must know that at + 1 is inside the
// array.
quint16 word_at(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
}

// Works the fields out again from the raw bytes and compares them with what the parser stored, so
// a frame whose code, address or parameters disagree with its own bytes stops the run.
void check_frame(const Frame &frame, Direction direction)
{
    const QByteArray &b = frame.bytes;
    FUZZ_CHECK(frame.direction == direction);
    // Three bytes cover the reads of b[0] to b[2] below. A key answer is exempt because its own
    // case checks its exact length.
    FUZZ_CHECK(b.size() >= 3 || frame.family == FrameFamily::KeyAnswer);
    FUZZ_CHECK(b.endsWith(frame.parameters));
    FUZZ_CHECK(!protocol::describe(frame).isEmpty());
    switch (frame.family) {
    case FrameFamily::Module:
        FUZZ_CHECK(quint8(b[0]) == protocol::kModuleFrameStart && quint8(b[1]) == frame.code);
        // Two header bytes, start and code, so a frame of five bytes has three of parameters.
        FUZZ_CHECK(frame.parameters.size() == b.size() - 2);
        break;
    case FrameFamily::Gateway:
        FUZZ_CHECK(quint8(b[0]) == protocol::kGatewayFrameStart &&
                   quint8(b[1]) == protocol::kFamilyMarker);
        FUZZ_CHECK(quint8(b[2]) == frame.code && frame.parameters.size() == b.size() - 3);
        break;
    case FrameFamily::Mesh:
        FUZZ_CHECK(quint8(b[0]) == protocol::kMeshFrameStart &&
                   quint8(b[1]) == protocol::kFamilyMarker);
        // The two directions differ in layout: towards the module an address stands before the
        // opcode, from the module the opcode follows the marker directly.
        if (direction == Direction::ToModule) {
            // The size is checked first because word_at(b, 4) reads up to b[5].
            FUZZ_CHECK(b.size() >= 6 && frame.parameters.size() == b.size() - 6);
            FUZZ_CHECK(frame.address == word_at(b, 2) && frame.opcode == word_at(b, 4));
        } else {
            FUZZ_CHECK(b.size() == 5 && frame.opcode == word_at(b, 2));
        }
        break;
    case FrameFamily::NodeMessage:
        // There is no start byte here, so the address begins at byte 0 and the opcode at byte 2.
        FUZZ_CHECK(direction == Direction::FromModule && b.size() >= 4);
        FUZZ_CHECK(frame.address == word_at(b, 0) && frame.opcode == word_at(b, 2));
        break;
    case FrameFamily::KeyAnswer:
        FUZZ_CHECK(direction == Direction::FromModule && b.size() == protocol::kKeyLength);
        break;
    }
    // Hidden keys leave no key byte in the text.
    if (protocol::carries_key(frame)) {
        // item_hex takes an item rather than a frame, so the frame is wrapped in one. Both texts
        // are joined to let one search cover them.
        ParsedItem item;
        item.is_frame = true;
        item.frame = frame;
        const QString hidden = protocol::item_hex(item, protocol::KeyVisibility::Hidden) +
                               protocol::describe(frame, protocol::KeyVisibility::Hidden);
        FUZZ_CHECK(!hidden.contains(protocol::hex_text(frame.parameters)));
    }
}

// Appends what the parser gave back, in order, and collects the frames.
void take(const QVector<ParsedItem> &items, Direction direction, QByteArray &given_back,
          QVector<QByteArray> &frames)
{
    for (const ParsedItem &item : items) {
        if (item.is_frame) {
            check_frame(item.frame, direction);
            // An item is either a frame or unknown bytes, never both; otherwise given_back would
            // miss some of the bytes.
            FUZZ_CHECK(item.unknown_bytes.isEmpty());
            given_back.append(item.frame.bytes);
            frames.append(item.frame.bytes);
        } else {
            FUZZ_CHECK(!item.unknown_bytes.isEmpty() && !item.reason.isEmpty());
            FUZZ_CHECK(protocol::describe(item).contains(protocol::hex_text(item.unknown_bytes)));
            given_back.append(item.unknown_bytes);
        }
    }
}

// From the module, every byte is accounted for whatever the cut, though a subscription list ends
// with the piece it came in.
void check_answer_parser(const QByteArray &stream, const QVector<int> &cuts, bool expect_key)
{
    FrameParser parser(Direction::FromModule);
    // Must come before the first feed. A key answer is checked by length alone, so the parser has
    // to be told that one is due.
    if (expect_key)
        parser.expect_key(protocol::KeyKind::Application);
    QByteArray back;
    QVector<QByteArray> frames;
    int at = 0;
    for (const int length : cuts) {
        // mid() gives an empty array once at is past the end, so cuts that add up to more than the
        // stream only feed empty pieces.
        take(parser.feed(stream.mid(at, length)), Direction::FromModule, back, frames);
        at += length;
    }
    take(parser.feed(stream.mid(at)), Direction::FromModule, back, frames);
    // Bytes of an unfinished frame are still held in the parser and have to be flushed before the
    // comparison with the stream.
    take(parser.discard_incomplete(), Direction::FromModule, back, frames);
    // Only the bytes are compared, not the frames, since the cut may change where a list ends.
    FUZZ_CHECK(back == stream);
}

// Runs one parser on the whole stream and another on the pieces, then demands the same frames, the
// same bytes given back and the same unfinished state.
void check_parser(const QByteArray &stream, const QVector<int> &cuts)
{
    const Direction to_module = Direction::ToModule;
    FrameParser whole;
    QByteArray whole_back;
    QVector<QByteArray> whole_frames;
    take(whole.feed(stream), to_module, whole_back, whole_frames);

    FrameParser pieces;
    QByteArray pieces_back;
    QVector<QByteArray> pieces_frames;
    int at = 0;
    for (const int length : cuts) {
        take(pieces.feed(stream.mid(at, length)), to_module, pieces_back, pieces_frames);
        at += length;
    }
    take(pieces.feed(stream.mid(at)), to_module, pieces_back, pieces_frames);

    FUZZ_CHECK(whole_frames == pieces_frames);
    // Compared before anything is discarded, so both parsers must also be holding back the same
    // number of bytes at the end.
    FUZZ_CHECK(whole_back == pieces_back);
    FUZZ_CHECK(whole.has_incomplete_frame() == pieces.has_incomplete_frame());
    // Flushing appends the held tail to whole_back, which makes the comparison with the full
    // stream possible.
    take(whole.discard_incomplete(), to_module, whole_back, whole_frames);
    FUZZ_CHECK(whole_back == stream);
    FUZZ_CHECK(!whole.has_incomplete_frame());
}

void check_output(const ModuleOutput &output)
{
    for (const Answer &answer : output.answers) {
        FUZZ_CHECK(!answer.bytes.isEmpty() && !answer.meaning.isEmpty());
        // The upper bound adds the longest single delay, the spread of a node list and one minimum
        // gap for each possible device.
        FUZZ_CHECK(answer.delay_ms >= 0 && answer.delay_ms <= kMaxAnswerDelayMs +
                                                                  kNodeListSpreadMs +
                                                                  kMinAnswerGapMs * kMaxDevices);
    }
    if (output.scan)
        FUZZ_CHECK(output.scan->delay_ms >= 0 && output.scan->delay_ms <= kMaxScanDelayMs);
}

// Holds after construction and after every piece received, so a broken state is caught at the
// piece that caused it.
void check_module(const SimulatedModule &module)
{
    FUZZ_CHECK(protocol::rf_power_dbm(module.rf_power_code()).has_value());
    FUZZ_CHECK(module.network_key().size() == protocol::kKeyLength);
    FUZZ_CHECK(module.application_key().size() == protocol::kKeyLength);
    const MeshNetwork &network = module.network();
    // Nodes and waiting devices share one limit, so moving a device from one list to the other
    // leaves the sum unchanged.
    FUZZ_CHECK(network.nodes().size() + network.waiting_devices().size() <= kMaxDevices);
    QSet<quint16> addresses;
    for (const MeshNode &node : network.nodes()) {
        FUZZ_CHECK(protocol::is_unicast_address(node.address) && node.address != kGatewayAddress);
        // Checked before the insert, so a second node with the same address is found.
        FUZZ_CHECK(!addresses.contains(node.address));
        addresses.insert(node.address);
        FUZZ_CHECK(node.groups.size() <= kMaxSubscriptionsPerNode);
        for (const quint16 group : node.groups)
            FUZZ_CHECK(protocol::is_group_address(group) && node.groups.count(group) == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    ModuleSettings settings;
    settings.provisioned_nodes = data.ConsumeIntegralInRange(0, 8);
    settings.waiting_devices = data.ConsumeIntegralInRange(0, 4);
    QVector<int> cuts;
    const int cut_count = data.ConsumeIntegralInRange(0, 16);
    // Up to 16 cuts of 0 to 64 bytes reach at most 1024 bytes; whatever lies beyond goes in as one
    // last piece. A cut of 0 tests an empty feed.
    for (int i = 0; i < cut_count; ++i)
        cuts.append(data.ConsumeIntegralInRange(0, 64));
    const QByteArray stream = fuzz::consume_bytes(data, size);

    check_parser(stream, cuts);
    // The parity of the input size decides whether a key is expected, which takes no bytes from
    // the stream.
    check_answer_parser(stream, cuts, size % 2 == 0);

    SimulatedModule module(settings);
    check_module(module);
    int at = 0;
    for (const int length : cuts) {
        const ModuleOutput output = module.receive(stream.mid(at, length));
        check_output(output);
        // The scan is finished at once by its id instead of after its delay, so no real time
        // passes and the next piece meets the state the scan left.
        if (output.scan)
            check_output(module.finish_scan(output.scan->scan_id));
        check_module(module);
        at += length;
    }
    check_output(module.receive(stream.mid(at)));
    // Comes after the last piece, because a frame cut off by the end of the stream would otherwise
    // still be held at the next check.
    check_output(module.discard_incomplete());
    FUZZ_CHECK(!module.has_incomplete_frame());
    check_module(module);
    return 0;
}
