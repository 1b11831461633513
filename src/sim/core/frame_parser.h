#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "commands/protocol_codes.h"

namespace sim {

constexpr int kKeyLength = 16;

enum class FrameFamily { Module, Gateway, Mesh };

struct Frame
{
    FrameFamily family = FrameFamily::Module;
    quint8 code = 0;         // module and gateway frames
    quint16 destination = 0; // mesh frames, as written: most significant byte first
    quint16 opcode = 0;      // mesh frames
    QByteArray parameters;   // what follows the code or the opcode
    QByteArray bytes;        // the whole frame
};

// One step of the input: a complete frame, or a run of bytes that belong to no frame.
struct ParsedInput
{
    bool isFrame = false;
    Frame frame;
    QByteArray ignoredBytes;
    QString ignoredReason; // why the first ignored byte could not start a frame
};

// Cuts the byte stream from the console into frames. The frames carry no length field, but each
// family and command has a known length; bytes that cannot start a frame are skipped one at a time
// until a frame start is found again.
class FrameParser
{
public:
    QVector<ParsedInput> feed(const QByteArray &bytes);
    // Gives up the bytes of a frame that has not been completed.
    QVector<ParsedInput> discardIncomplete();
    bool hasIncompleteFrame() const { return !m_pending.isEmpty(); }

private:
    QByteArray m_pending;
};

// Upper-case hex pairs separated by single blanks.
QString hexText(const QByteArray &bytes);
// "0x0A"
QString byteText(quint8 value);
// "0x00AB"
QString addressText(quint16 address);

} // namespace sim
