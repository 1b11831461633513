// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Everything about each command in one place: its button, its mesh-cli words, how its frame is
// made from the fields (and so the protocol row that says what it awaits), the words that explain
// it and what it leaves the window waiting for. The window, its tooltips, the answer handling and
// mesh-cli all read this table; adding a command whose frame the protocol knows is one entry here
// and its button in the form.

#include "commands/command_plan.h"
#include "protocol/exchange.h"
#include "protocol/frame_parser.h"
#include "protocol/protocol_table.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace commands {

// The words of a mesh-cli command after its name.
enum class ArgumentKind {
    Node,  // a node address, as the window's address field takes it
    Group, // a group address
    Level, // brightness level 0 to 10
    Power, // a transmit power box item: 8dbm … -10dbm
    Key,   // the rest of the words: 16 hex pairs
};

// Where a mesh message goes.
enum class Destination { None, Node, Group, AllNodes };

// What follows the command code or the opcode.
enum class Parameters {
    None,
    Byte,        // the entry's fixed byte: a module parameter or the OnOff value
    RfPowerCode, // code of the power box item
    AppKey,
    NetKey,
    NodeLightness,     // lightness of the node level, low byte first
    GroupLightness,    // lightness of the group level, low byte first
    GroupSubscription, // element address, group address, model identifier
    SubscriptionList,  // element address, model identifier
};

// What the window waits for after the command: the read flags it sets, the answer it holds pieces
// for, and the note when no answer comes.
enum class AnswerWait { None, RfPower, ScanResult, AppKey, NetKey, Lightness, NodeList };

// What the window asks before it writes the command, so that one click does not wipe or rewrite
// the module. mesh-cli has rules of its own (confirmation_words).
enum class WindowQuestion {
    None,
    ForgetsSettings, // the module returns to its factory settings
    ForgetsNodes,    // the gateway forgets every node it provisioned
    ReplacesKey,     // the key the module holds is replaced by the one shown
};

struct CommandFrameRecipe
{
    protocol::FrameFamily family = protocol::FrameFamily::Module; // Module, Gateway or Mesh
    quint16 code = 0; // command code, or the mesh opcode
    Destination destination = Destination::None;
    Parameters parameters = Parameters::None;
    quint8 byte = 0; // for Parameters::Byte
};

// One command. The catalogue builds its entries by name (command_catalogue.cpp), and each names
// the protocol's row of its frame rather than saying again what the frame awaits.
struct CommandEntry
{
    Command command = Command::StartScan;
    const char *object_name = ""; // the button in the form

    // mesh-cli: "rf-power set POWER"
    QString name;
    QString subword; // "set", or empty
    QVector<ArgumentKind> arguments;
    QString summary; // one line of the command list

    CommandFrameRecipe frame;
    // The protocol's row of the frame: its answer, its words, its lengths.
    const protocol::ProtocolRow *row = nullptr;
    // For a Single answer, what mesh-cli prints of it, as its help says.
    QString answer_words;

    QString description; // what the command does, in one English sentence (tooltip, help)
    // What the command does for good, for the refusal without --yes; empty when it needs no --yes.
    QString confirmation_words;

    bool reopen = true; // the port is closed and opened again at the next reopen tick
    IndicatorChange indicator = IndicatorChange::None;
    AnswerWait waits_for = AnswerWait::None;
    WindowQuestion window_question = WindowQuestion::None;
};

// Every command, in the order of the window's panel: module, gateway, then mesh messages.
const QVector<CommandEntry> &command_catalogue();

// The entry of a command.
const CommandEntry &catalogue_entry(Command command);

// The entry whose frame the parsed frame is, by family and code (opcode for mesh messages);
// nullptr for a frame no command sends.
const CommandEntry *catalogue_entry_for(const protocol::Frame &frame);

// The answer the module's manual (or the mesh standard) defines for the entry's frame, from its
// protocol row: a read of one node awaits a Single answer, a read of all nodes a Collection.
protocol::AnswerKind answer_kind(const CommandEntry &entry);

// "rf-power set POWER"
QString command_usage(const CommandEntry &entry);

// Whether the bytes hold a frame of a command that changes what the module keeps for good
// (factory reset, clearing the gateway's storage): those need --yes from a script or mesh-cli.
bool needs_confirmation(const QByteArray &bytes);

} // namespace commands
