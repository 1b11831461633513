// The simulator's frame parser and the module behind it, fed any byte stream cut into any pieces:
// no byte is lost or counted twice, frames are well-formed, the cut does not change the frames,
// and the module's state and answers stay within their bounds.

#include "core/frame_parser.h"
#include "core/simulated_module.h"
#include "fuzz_support.h"

#include <QSet>
#include <QVector>

namespace {

using namespace sim;

void check_frame(const Frame &frame)
{
    const QByteArray &b = frame.bytes;
    FUZZ_CHECK(b.size() >= 3);
    FUZZ_CHECK(b.endsWith(frame.parameters));
    switch (frame.family) {
    case FrameFamily::Module:
        FUZZ_CHECK(quint8(b[0]) == kModuleFrameStart && quint8(b[1]) == frame.code);
        FUZZ_CHECK(frame.parameters.size() == b.size() - 2);
        break;
    case FrameFamily::Gateway:
        FUZZ_CHECK(quint8(b[0]) == kGatewayFrameStart && quint8(b[1]) == kFamilyMarker);
        FUZZ_CHECK(quint8(b[2]) == frame.code && frame.parameters.size() == b.size() - 3);
        break;
    case FrameFamily::Mesh:
        FUZZ_CHECK(quint8(b[0]) == kMeshFrameStart && quint8(b[1]) == kFamilyMarker);
        FUZZ_CHECK(b.size() >= 6 && frame.parameters.size() == b.size() - 6);
        FUZZ_CHECK(frame.destination == quint16(quint8(b[2]) << 8 | quint8(b[3])));
        FUZZ_CHECK(frame.opcode == quint16(quint8(b[4]) << 8 | quint8(b[5])));
        break;
    }
}

// Appends what the parser gave back, in order, and collects the frames.
void take(const QVector<ParsedInput> &inputs, QByteArray &given_back, QVector<QByteArray> &frames)
{
    for (const ParsedInput &input : inputs) {
        if (input.isFrame) {
            check_frame(input.frame);
            FUZZ_CHECK(input.ignoredBytes.isEmpty());
            given_back.append(input.frame.bytes);
            frames.append(input.frame.bytes);
        } else {
            FUZZ_CHECK(!input.ignoredBytes.isEmpty() && !input.ignoredReason.isEmpty());
            given_back.append(input.ignoredBytes);
        }
    }
}

void check_parser(const QByteArray &stream, const QVector<int> &cuts)
{
    FrameParser whole;
    QByteArray whole_back;
    QVector<QByteArray> whole_frames;
    take(whole.feed(stream), whole_back, whole_frames);

    FrameParser pieces;
    QByteArray pieces_back;
    QVector<QByteArray> pieces_frames;
    int at = 0;
    for (const int length : cuts) {
        take(pieces.feed(stream.mid(at, length)), pieces_back, pieces_frames);
        at += length;
    }
    take(pieces.feed(stream.mid(at)), pieces_back, pieces_frames);

    FUZZ_CHECK(whole_frames == pieces_frames);
    FUZZ_CHECK(whole_back == pieces_back);
    FUZZ_CHECK(whole.hasIncompleteFrame() == pieces.hasIncompleteFrame());
    take(whole.discardIncomplete(), whole_back, whole_frames);
    FUZZ_CHECK(whole_back == stream);
    FUZZ_CHECK(!whole.hasIncompleteFrame());
}

void check_output(const ModuleOutput &output)
{
    for (const Answer &answer : output.answers) {
        FUZZ_CHECK(!answer.bytes.isEmpty() && !answer.meaning.isEmpty());
        FUZZ_CHECK(answer.delayMs >= 0 && answer.delayMs <= kMaxAnswerDelayMs + kNodeListSpreadMs +
                                                                kMinAnswerGapMs * kMaxDevices);
    }
    if (output.scan)
        FUZZ_CHECK(output.scan->delayMs >= 0 && output.scan->delayMs <= kMaxScanDelayMs);
}

void check_module(const SimulatedModule &module)
{
    FUZZ_CHECK(module.rfPowerCode() < kRfPowerCodeCount);
    FUZZ_CHECK(module.networkKey().size() == kKeyLength);
    FUZZ_CHECK(module.applicationKey().size() == kKeyLength);
    const MeshNetwork &network = module.network();
    FUZZ_CHECK(network.nodes().size() + network.waitingDevices().size() <= kMaxDevices);
    QSet<quint16> addresses;
    for (const MeshNode &node : network.nodes()) {
        FUZZ_CHECK(MeshNetwork::isUnicast(node.address) && node.address != kGatewayAddress);
        FUZZ_CHECK(!addresses.contains(node.address));
        addresses.insert(node.address);
        FUZZ_CHECK(node.groups.size() <= kMaxSubscriptionsPerNode);
        for (const quint16 group : node.groups)
            FUZZ_CHECK(MeshNetwork::isGroup(group) && node.groups.count(group) == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    ModuleSettings settings;
    settings.provisionedNodes = data.ConsumeIntegralInRange(0, 8);
    settings.waitingDevices = data.ConsumeIntegralInRange(0, 4);
    QVector<int> cuts;
    const int cut_count = data.ConsumeIntegralInRange(0, 16);
    for (int i = 0; i < cut_count; ++i)
        cuts.append(data.ConsumeIntegralInRange(0, 64));
    const QByteArray stream = fuzz::consume_bytes(data, size);

    check_parser(stream, cuts);

    SimulatedModule module(settings);
    check_module(module);
    int at = 0;
    for (const int length : cuts) {
        const ModuleOutput output = module.receive(stream.mid(at, length));
        check_output(output);
        if (output.scan)
            check_output(module.finishScan(output.scan->scanId));
        check_module(module);
        at += length;
    }
    check_output(module.receive(stream.mid(at)));
    check_output(module.discardIncomplete());
    FUZZ_CHECK(!module.hasIncompleteFrame());
    check_module(module);
    return 0;
}
