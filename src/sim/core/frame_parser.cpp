/*
 * Cuts a byte stream that arrives in chunks of any size into decoded frames and runs of skipped
 * bytes. FrameParser::feed adds each chunk to m_pending and asks measureFrame, which hands over to
 * one function for each family, whether the front is a whole frame, the beginning of one or
 * neither. Whole frames go to decodeFrame, and a beginning stays in m_pending for the next call.
 * Results come out in stream order.
 */
#include "core/frame_parser.h"

namespace sim {

namespace {

enum class Fit { Complete, NeedMore, Invalid };

// length counts only with Complete and reason only with Invalid.
struct Measure
{
    Fit fit = Fit::NeedMore;
    int length = 0;
    QString reason;
};

Measure complete(int length)
{
    return {Fit::Complete, length, {}};
}
Measure needMore()
{
    return {Fit::NeedMore, 0, {}};
}
Measure invalid(const QString &reason)
{
    return {Fit::Invalid, 0, reason};
}

// QByteArray holds plain char, which may be signed; without the cast a byte such as 0xAA could
// come out negative and match no case label.
quint8 byteAt(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

constexpr int kModuleHeader = 2;      // AA code
constexpr int kPassThroughHeader = 5; // AA 02 destination(2) length(1)
constexpr int kBaudRateFrame = 5;     // AA 07 and three digit bytes
constexpr int kShortFrame = 3;
constexpr int kMeshHeader = 6; // E8 FF destination(2) opcode(2)

// Measures from the second byte on; the caller has already matched the first. A code that is not
// listed is refused as soon as it is there, without waiting for more bytes.
Measure measureModuleFrame(const QByteArray &bytes)
{
    if (bytes.size() < kModuleHeader)
        return needMore();
    switch (byteAt(bytes, 1)) {
    case module_code::ReadNodeAddress:
    case module_code::SetRfPower:
    case module_code::ReadRfPower:
    case module_code::ReadMac:
    case module_code::Restart:
    case module_code::ReadBaudRate:
    case module_code::ReadVersion:
    case module_code::FactoryReset:
        return bytes.size() < kShortFrame ? needMore() : complete(kShortFrame);
    case module_code::SetBaudRate:
        return bytes.size() < kBaudRateFrame ? needMore() : complete(kBaudRateFrame);
    case module_code::PassThrough: {
        if (bytes.size() < kPassThroughHeader)
            return needMore();
        // The last header byte gives the payload length: with 3 at index 4 the frame is 5 + 3 = 8
        // bytes long.
        const int length = kPassThroughHeader + byteAt(bytes, kPassThroughHeader - 1);
        return bytes.size() < length ? needMore() : complete(length);
    }
    default:
        return invalid(QStringLiteral("unknown module command %1").arg(byteText(byteAt(bytes, 1))));
    }
}

Measure measureGatewayFrame(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return needMore();
    // Checked before the third byte is asked for, so that a wrong second byte does not hold up the
    // stream.
    if (byteAt(bytes, 1) != kFamilyMarker)
        return invalid(QStringLiteral("E9 not followed by FF"));
    if (bytes.size() < kShortFrame)
        return needMore();
    switch (byteAt(bytes, 2)) {
    case gateway_code::StartScan:
    case gateway_code::ClearStorage:
    case gateway_code::ReadNetworkKey:
    case gateway_code::ReadApplicationKey:
        return complete(kShortFrame);
    case gateway_code::SetNetworkKey:
    case gateway_code::SetApplicationKey:
        // Setting a key needs 3 + 16 = 19 bytes; until then the frame stays pending.
        return bytes.size() < kShortFrame + kKeyLength ? needMore()
                                                       : complete(kShortFrame + kKeyLength);
    default:
        return invalid(
            QStringLiteral("unknown gateway command %1").arg(byteText(byteAt(bytes, 2))));
    }
}

// Parameter bytes of each mesh message, -1 for an opcode the module does not pass on.
int meshParameterLength(quint16 opcode)
{
    switch (opcode) {
    case mesh_opcode::GenericOnOffGet:
    case mesh_opcode::LightLightnessGet:
    case mesh_opcode::ConfigNodeReset:
        return 0;
    case mesh_opcode::GenericOnOffSetUnacknowledged:
        return 1; // OnOff
    case mesh_opcode::LightLightnessSetUnacknowledged:
        return 2; // lightness
    case mesh_opcode::ConfigSigModelSubscriptionGet:
        return 4; // element address, model identifier
    case mesh_opcode::ConfigModelSubscriptionAdd:
    case mesh_opcode::ConfigModelSubscriptionDelete:
        return 6; // element address, group address, model identifier
    default:
        return -1;
    }
}

Measure measureMeshFrame(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return needMore();
    if (byteAt(bytes, 1) != kFamilyMarker)
        return invalid(QStringLiteral("E8 not followed by FF"));
    if (bytes.size() < kMeshHeader)
        return needMore();
    // The high byte comes first: 82 then 02 reads as 0x8202.
    const quint16 opcode = quint16(byteAt(bytes, 4) << 8 | byteAt(bytes, 5));
    const int parameterLength = meshParameterLength(opcode);
    if (parameterLength < 0) {
        return invalid(QStringLiteral("unknown mesh opcode %1").arg(hexText(bytes.mid(4, 2))));
    }
    const int length = kMeshHeader + parameterLength;
    return bytes.size() < length ? needMore() : complete(length);
}

// Needs at least one byte, since the first is read unchecked; the loop in feed sees to that.
Measure measureFrame(const QByteArray &bytes)
{
    switch (byteAt(bytes, 0)) {
    case kModuleFrameStart:
        return measureModuleFrame(bytes);
    case kGatewayFrameStart:
        return measureGatewayFrame(bytes);
    case kMeshFrameStart:
        return measureMeshFrame(bytes);
    default:
        return invalid(QStringLiteral("not the start of a frame"));
    }
}

// Takes exactly the bytes that measureFrame found Complete. The fixed indexes are read without a
// size check, and the default branch can stand for mesh because other start bytes were refused
// before.
Frame decodeFrame(const QByteArray &bytes)
{
    Frame frame;
    frame.bytes = bytes;
    switch (byteAt(bytes, 0)) {
    case kModuleFrameStart:
        frame.family = FrameFamily::Module;
        frame.code = byteAt(bytes, 1);
        frame.parameters = bytes.mid(2);
        break;
    case kGatewayFrameStart:
        frame.family = FrameFamily::Gateway;
        frame.code = byteAt(bytes, 2);
        frame.parameters = bytes.mid(3);
        break;
    default:
        frame.family = FrameFamily::Mesh;
        frame.destination = quint16(byteAt(bytes, 2) << 8 | byteAt(bytes, 3));
        frame.opcode = quint16(byteAt(bytes, 4) << 8 | byteAt(bytes, 5));
        frame.parameters = bytes.mid(kMeshHeader);
        break;
    }
    return frame;
}

ParsedInput ignored(const QByteArray &bytes, const QString &reason)
{
    ParsedInput input;
    input.ignoredBytes = bytes;
    input.ignoredReason = reason;
    return input;
}

} // namespace

// A chunk may end in the middle of a frame or hold several. On return m_pending is empty or starts
// with the beginning of a frame.
QVector<ParsedInput> FrameParser::feed(const QByteArray &bytes)
{
    m_pending.append(bytes);
    QVector<ParsedInput> inputs;
    QByteArray skipped;
    QString skipReason;
    // Turns the collected run into one entry and empties it; does nothing when no byte was
    // skipped.
    const auto reportSkipped = [&] {
        if (!skipped.isEmpty())
            inputs.append(ignored(skipped, skipReason));
        skipped.clear();
    };
    // Read from an offset and drop what was read once at the end: dropping byte by byte from the
    // front would take time growing with the square of a long run of garbage.
    int offset = 0;
    while (offset < m_pending.size()) {
        // fromRawData makes no copy: rest points into m_pending, so m_pending must not change
        // before the loop is done with it.
        const QByteArray rest =
            QByteArray::fromRawData(m_pending.constData() + offset, m_pending.size() - offset);
        const Measure measure = measureFrame(rest);
        // The bytes from offset on stay in m_pending and are measured again, from their start,
        // with the next chunk.
        if (measure.fit == Fit::NeedMore)
            break;
        // E9 00 gives two invalid steps, first "E9 not followed by FF", then "not the start of a
        // frame"; they become one run with the first reason.
        if (measure.fit == Fit::Invalid) {
            // Only the first byte is dropped: a frame may start right behind it.
            if (skipped.isEmpty())
                skipReason = measure.reason;
            skipped.append(rest.at(0));
            ++offset;
            continue;
        }
        // Garbage ahead of the frame must be reported before it, or the order of the stream would
        // be lost.
        reportSkipped();
        ParsedInput input;
        input.isFrame = true;
        // This constructor copies the bytes, so the frame outlives the buffer that rest points
        // into.
        input.frame = decodeFrame(QByteArray(rest.constData(), measure.length));
        inputs.append(input);
        offset += measure.length;
    }
    m_pending.remove(0, offset);
    // Reports garbage at the end of the input at once; a run that goes on in the next chunk
    // becomes a second entry.
    reportSkipped();
    return inputs;
}

// The pending bytes are given up as one run, and the next feed starts afresh. With nothing pending
// the result is empty.
QVector<ParsedInput> FrameParser::discardIncomplete()
{
    if (m_pending.isEmpty())
        return {};
    const QVector<ParsedInput> inputs{ignored(m_pending, QStringLiteral("incomplete frame"))};
    m_pending.clear();
    return inputs;
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString byteText(quint8 value)
{
    // Only the digits are put in upper case, so the x of the prefix stays small; arg then pads
    // them to two places.
    return QStringLiteral("0x%1").arg(QString::number(value, 16).toUpper(), 2, QLatin1Char('0'));
}

QString addressText(quint16 address)
{
    return QStringLiteral("0x%1").arg(QString::number(address, 16).toUpper(), 4, QLatin1Char('0'));
}

} // namespace sim
