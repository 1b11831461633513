#pragma once

#include "protocol/protocol_codes.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace protocol {

// Console to module (commands) or module to console (answers).
enum class Direction { ToModule, FromModule };

enum class FrameFamily {
    Module,      // AA code …
    Gateway,     // E9 FF code …
    Mesh,        // E8 FF …: a mesh message, or the module's acknowledgement of one
    NodeMessage, // module to console: a node's status message, source address first
    KeyAnswer,   // module to console: the 16 key bytes a key read returns, with no header
};

enum class KeyKind { Network, Application };

struct Frame
{
    Direction direction = Direction::ToModule;
    FrameFamily family = FrameFamily::Module;
    quint8 code = 0;                // Module and Gateway frames
    quint16 address = 0;            // Mesh: the destination; NodeMessage: the source
    quint16 opcode = 0;             // Mesh (also the acknowledged opcode) and NodeMessage
    KeyKind key = KeyKind::Network; // KeyAnswer
    QByteArray parameters;          // what follows the code, the opcode, or the whole key
    QByteArray bytes;               // the whole frame
};

// One step of the input: a complete frame, or a run of bytes that belong to no frame.
struct ParsedItem
{
    bool is_frame = false;
    Frame frame;
    QByteArray unknown_bytes;
    QString reason; // why the first unknown byte could not start a frame
};

// Cuts a byte stream into frames. The frames carry no length field, but each family and command
// has a known length; bytes that cannot start a frame are skipped one at a time until a frame
// start is found again, and are handed out as unknown.
//
// From the module, two answers carry no header: a key read returns the bare key (expect_key says
// when), and a subscription list has as many groups as the bytes fed together with it hold, since
// the module writes each answer in one piece.
class FrameParser
{
public:
    explicit FrameParser(Direction direction = Direction::ToModule);

    QVector<ParsedItem> feed(const QByteArray &bytes);
    // Gives up the bytes of a frame that has not been completed.
    QVector<ParsedItem> discard_incomplete();
    bool has_incomplete_frame() const { return !m_pending.isEmpty(); }
    // From the module: the next 16 bytes are the key a read asked for.
    void expect_key(KeyKind key);
    Direction direction() const { return m_direction; }

private:
    Direction m_direction;
    QByteArray m_pending;
    bool m_key_expected = false;
    KeyKind m_expected_key = KeyKind::Network;
};

// Every frame and unknown run in bytes that arrived as one piece; with expected_key, answers whose
// first 16 bytes are the key that a read asked for.
QVector<ParsedItem> parse_frames(Direction direction, const QByteArray &bytes,
                                 std::optional<KeyKind> expected_key = std::nullopt);

} // namespace protocol
