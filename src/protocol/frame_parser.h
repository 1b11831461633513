// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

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
// when), and a subscription list has as many groups as the bytes of its piece hold.
//
// A serial line may cut an answer into several reads. Fed with the time of each read, the parser
// joins reads that come less than kPieceGapMs apart into one piece: a frame of known length is
// complete as soon as its last byte is there, whatever the reads; a subscription list ends with
// its piece, so it is complete only once kPieceGapMs of quiet follow; and a frame still incomplete
// after that quiet is given up as unknown bytes, never joined with what comes later.
class FrameParser
{
public:
    static constexpr int kPieceGapMs = 50;

    explicit FrameParser(Direction direction = Direction::ToModule);

    // Bytes that are a whole piece: a subscription list ends with them, an incomplete frame waits
    // for the next feed.
    QVector<ParsedItem> feed(const QByteArray &bytes);
    // One read at a time in ms of a steady clock; a read kPieceGapMs or more after the last one
    // first ends the piece before it.
    QVector<ParsedItem> feed(const QByteArray &bytes, qint64 at_ms);
    // When the piece of the timed reads ends if nothing more comes: call end_piece then. Nothing
    // when no bytes are held.
    std::optional<qint64> piece_ends_at() const;
    // The quiet after a piece: a held subscription list completes, an incomplete frame is given
    // up. A key still awaited stays awaited.
    QVector<ParsedItem> end_piece();
    // Gives up the bytes of a frame that has not been completed.
    QVector<ParsedItem> discard_incomplete();
    bool has_incomplete_frame() const { return !m_pending.isEmpty(); }
    // From the module: the next 16 bytes are the key a read asked for.
    void expect_key(KeyKind key);
    Direction direction() const { return m_direction; }

private:
    QVector<ParsedItem> parse_pending(bool open_end);

    Direction m_direction;
    QByteArray m_pending;
    std::optional<qint64> m_last_read_ms;
    bool m_key_expected = false;
    KeyKind m_expected_key = KeyKind::Network;
};

// What bytes from the module start with, as the parser reads them: a whole frame, the beginning
// of one that more bytes may complete, or bytes that are no frame, possibly followed by a whole
// frame.
struct Lead
{
    enum Kind { None, Begun, Whole, Unknown } kind = None;
    Frame frame;            // Whole
    int unknown_length = 0; // Unknown: the bytes before the next whole frame, if one follows
    bool frame_follows = false;
    bool incomplete_tail = false; // Unknown: the last bytes may still begin a frame
};

Lead lead_of(const QByteArray &bytes);

// The frame of a key read's answer: the bare key bytes (16, or fewer of a key cut short).
Frame key_answer_frame(const QByteArray &key, KeyKind kind);

// Every frame and unknown run in bytes that arrived as one piece; with expected_key, answers whose
// first 16 bytes are the key that a read asked for.
QVector<ParsedItem> parse_frames(Direction direction, const QByteArray &bytes,
                                 std::optional<KeyKind> expected_key = std::nullopt);

} // namespace protocol
