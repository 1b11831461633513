// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The module's protocol as one table: a row per module command code, gateway command code and
// Bluetooth Mesh opcode, with everything the console knows of it: its name, how long its frames
// are, what it awaits, the words that describe it and how its values read. The frame parser,
// describe(), the exchange rules, the simulated module and the Wireshark dissector read the rows;
// a new code is a new row (protocol_table.cpp).

#include "protocol/describe.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace protocol {

enum class AnswerKind {
    None,   // the frame is not one the module knows
    Single, // one answer the module's manual or the mesh standard defines: a value read, or the
            // status message of the node asked
    // A set: the manual defines no answer. Some firmware acknowledges (done, or a failure such as
    // no node reached), some says nothing; a tool may not count on either.
    OptionalAcknowledgement,
    ScanResult, // one answer once the scan has run, seconds later
    Collection, // a status from every node the destination reaches, for as long as one waits
};

// How long a frame is; bytes count the whole frame, header included.
enum class LengthRule {
    None,       // there is no such frame
    Fixed,      // bytes long
    DataLength, // a header of bytes whose last byte counts the data bytes after it
    ByStatus,   // bytes long; only up to its status byte when that says nothing was found
    PieceEnd,   // at least bytes; two bytes more for each pair that arrived in the same piece
};

struct FrameLength
{
    LengthRule rule = LengthRule::None;
    int bytes = 0;
};

// What the module writes with the row's code or opcode.
enum class AnswerForm {
    ModuleAnswer,        // AA code value
    GatewayAnswer,       // E9 FF code value
    BareKey,             // the key read, without a header
    MeshAcknowledgement, // E8 FF opcode status: the module's own answer to a mesh message
    NodeMessage,         // source opcode parameters: a node's status message
};

enum class KeyRole {
    None,
    Carried,  // the command carries the key it sets
    Answered, // the answer is the key read
};

// What the words and values of a row's value need besides its bytes.
struct ValueContext
{
    quint8 fixed_parameter = kModuleReadParameter;
    KeyKind key = KeyKind::Network;
    KeyVisibility keys = KeyVisibility::Shown;
};

// How the value of a frame reads: the parameters of a command, or what an answer carries.
struct ValueCodec
{
    const char *name; // the dissector formats the value by this name
    // The frame's description: head ("Transmit power answer") and the value's words.
    QString (*describe)(const QString &head, const QByteArray &value, const ValueContext &context);
    // mesh-cli's short form of an answer's value ("4dbm"); nothing out of range. nullptr: none.
    std::optional<QString> (*value)(const QByteArray &value);
    // Whether the answer says the command did what it asked; nullptr: any value says so.
    bool (*success)(const QByteArray &value);
};

struct ProtocolRow
{
    FrameFamily family = FrameFamily::Module; // Module, Gateway, or Mesh for every opcode
    quint16 code = 0;                         // command code, or the opcode
    const char *name = nullptr;               // "Transmit power read", "Light Lightness Status"

    // The frame to the module; None for a status message, which only nodes send.
    FrameLength request;
    std::optional<quint8> fixed_parameter; // the one parameter byte of a read or reset
    const ValueCodec *parameters = nullptr;

    AnswerForm answer_form = AnswerForm::ModuleAnswer;
    FrameLength answer;
    AnswerKind awaits = AnswerKind::None;
    bool collects = false;     // to a group or all nodes it awaits a Collection
    quint16 status_opcode = 0; // the status message a node answers the mesh message with
    KeyRole key_role = KeyRole::None;
    KeyKind key = KeyKind::Network;
    // The answer's words ("Transmit power answer"); nullptr: an acknowledgement, which names the
    // command.
    const char *answer_words = nullptr;
    const ValueCodec *answer_value = nullptr;
};

// Every row: module codes, gateway codes, mesh messages, then the status messages of nodes.
const QVector<ProtocolRow> &protocol_table();

// The row of a code (FrameFamily::Mesh for any opcode); nullptr for a code no row has.
const ProtocolRow *protocol_row(FrameFamily family, quint16 code);

// The row whose frame this is: a command by family and code (opcode), an answer by the form the
// row's answers take, a node message by its opcode, a key answer by its key; nullptr for none.
const ProtocolRow *row_of(const Frame &frame);

// The row of the read whose answer is the key.
const ProtocolRow &key_read_row(KeyKind key);

// What a command of the row awaits; one_node: a mesh message goes to one node's address.
AnswerKind awaited_kind(const ProtocolRow &row, bool one_node);

// How frames of codes no row has read: an answer as an acknowledgement, a module command as a
// read whose parameter is 01.
const ValueCodec &acknowledgement_codec();
const ValueCodec &fixed_parameter_codec();

} // namespace protocol
