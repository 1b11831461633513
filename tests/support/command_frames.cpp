// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "command_frames.h"

#include "hex.h"

#include <QtGlobal>

using commands::Command;

// Builds the expected bytes that tests compare with what the program sends and receives. Two sets
// of field values come first, the second laid over the first. The second set fills the table of
// button frames, which a lookup by command searches; a separate table pairs requests with answers.
// Both tables are built on the first call and kept until the process ends, so callers hold
// references into them instead of copies. The expected bytes are literals and never computed from
// the field values, so a changed input needs its frames changed by hand.
commands::CommandInputs start_inputs()
{
    // Fields not set below keep the defaults of CommandInputs, and the node address and both
    // levels rely on that.
    commands::CommandInputs inputs;
    inputs.group_address = QStringLiteral("C000");
    // The spaced text form of the key goes into the fields, while the tables take their expected
    // bytes from kStartKeyHex. The two constants must spell the same key or the key frames no
    // longer match.
    inputs.app_key = kStartKey;
    inputs.net_key = kStartKey;
    inputs.rf_power = QStringLiteral("8dbm");
    return inputs;
}

// Starts from start_inputs() and overwrites four fields, so the group address and both keys are
// the same in the two sets.
commands::CommandInputs typed_inputs()
{
    commands::CommandInputs inputs = start_inputs();
    // Shows up as the bytes 00 03, high byte first: led1on expects E8 FF 00 03 82 03 01. The
    // subscription frames carry it twice.
    inputs.node_address = QStringLiteral("0003");
    // The two levels differ so that a command reading the wrong one is caught: level 5 gives 11 80
    // in set_pwm, level 10 gives FF FF in group_set_pwm.
    inputs.node_level = 5;
    inputs.group_level = 10;
    // Replaces the 8dbm taken from start_inputs() and gives the last byte of set_rf_power, AA 03
    // 03.
    inputs.rf_power = QStringLiteral("-4dbm");
    return inputs;
}

// The initialising lambda runs once, even if several threads make the first call together.
const QVector<CommandFrame> &command_frames()
{
    static const QVector<CommandFrame> frames = [] {
        // Each row gets the same inputs, including commands that read no field, such as startscan,
        // whose frame must not change with them.
        const commands::CommandInputs typed = typed_inputs();
        // 32 hex digits make 16 bytes, so a key-setting frame is 3 + 16 = 19 bytes long.
        const QByteArray key = hex_bytes(kStartKeyHex);
        // clang-format off
        return QVector<CommandFrame>{
            {"startscan",     Command::StartScan,          typed, hex_bytes("E9 FF 00")},
            {"set_app_key",   Command::SetAppKey,          typed, hex_bytes("E9 FF 0B") + key},
            {"get_app_key",   Command::GetAppKey,          typed, hex_bytes("E9 FF AB")},
            {"set_net_key",   Command::SetNetKey,          typed, hex_bytes("E9 FF 09") + key},
            {"get_net_key",   Command::GetNetKey,          typed, hex_bytes("E9 FF AA")},
            {"reset_gw",      Command::ResetGateway,       typed, hex_bytes("E9 FF 02")},
            {"led1on",        Command::LedOn,              typed, hex_bytes("E8 FF 00 03 82 03 01")},
            {"led1off",       Command::LedOff,             typed, hex_bytes("E8 FF 00 03 82 03 00")},
            {"all_on",        Command::AllOn,              typed, hex_bytes("E8 FF FF FF 82 03 01")},
            {"all_off",       Command::AllOff,             typed, hex_bytes("E8 FF FF FF 82 03 00")},
            {"del_node",      Command::DeleteNode,         typed, hex_bytes("E8 FF 00 03 80 49")},
            {"set_pwm",       Command::SetLightness,       typed, hex_bytes("E8 FF 00 03 82 4D 11 80")},
            {"get_led_lig",   Command::GetLightness,       typed, hex_bytes("E8 FF 00 03 82 4B")},
            {"group_on",      Command::GroupOn,            typed, hex_bytes("E8 FF C0 00 82 03 01")},
            {"group_off",     Command::GroupOff,           typed, hex_bytes("E8 FF C0 00 82 03 00")},
            {"group_set_pwm", Command::GroupSetLightness,  typed, hex_bytes("E8 FF C0 00 82 4D FF FF")},
            {"set_sub",       Command::SetSubscription,    typed, hex_bytes("E8 FF 00 03 80 1B 00 03 C0 00 00 10")},
            {"del_group",     Command::DeleteSubscription, typed, hex_bytes("E8 FF 00 03 80 1C 00 03 C0 00 00 10")},
            {"get_group_id",  Command::GetSubscription,    typed, hex_bytes("E8 FF 00 03 80 29 00 03 00 10")},
            {"get_pr_me",     Command::NodeList,           typed, hex_bytes("E8 FF FF FF 82 4B")},
            {"get_node_addr", Command::GetNodeAddress,     typed, hex_bytes("AA 01 02")},
            {"get_ble_mac",   Command::GetMac,             typed, hex_bytes("AA 05 01")},
            {"get_rf_power",  Command::GetRfPower,         typed, hex_bytes("AA 04 01")},
            {"set_rf_power",  Command::SetRfPower,         typed, hex_bytes("AA 03 03")},
            {"get_version",   Command::GetVersion,         typed, hex_bytes("AA 09 01")},
            {"pushButton",    Command::FactoryReset,       typed, hex_bytes("AA 0A 01")},
        };
        // clang-format on
    }();
    return frames;
}

// Searches the table from the top; the result refers to the table's own row and stays valid as
// long as the table does.
const CommandFrame &command_frame(commands::Command command)
{
    // The row must be taken by reference: a copy would be gone on return and leave the caller with
    // a dangling reference.
    for (const CommandFrame &row : command_frames()) {
        if (row.command == command)
            return row;
    }
    // qFatal does not return, so no return statement follows. A command without a row ends the
    // whole test process, not just one test.
    qFatal("no expected frame for command %d", int(command));
}

// A request does not identify a row, since both scan rows send E9 FF 00 and differ only in the
// answer; tell rows apart by name.
const QVector<LineExchange> &line_exchanges()
{
    static const QVector<LineExchange> exchanges = [] {
        using protocol::AnswerKind;
        using protocol::KeyKind;
        // Used also where a failure comes back: the lightness get to node 00 09 is answered by E8
        // FF 82 4B 01, without a node address in front, yet its class stays that of the request.
        const AnswerKind single = AnswerKind::Single;
        // In these rows the answer repeats the code or opcode and ends in 00, as AA 03 03 gets AA
        // 03 00. Node reset and the subscription changes are not among them: their answers begin
        // with the node's address and count as Single.
        const AnswerKind set = AnswerKind::OptionalAcknowledgement;
        const AnswerKind scan = AnswerKind::ScanResult;
        // For gets sent to a group or to all nodes, where several nodes may answer; the row holds
        // the answer of one, such as 00 05 for group C0 00.
        const AnswerKind collection = AnswerKind::Collection;
        // Both key reads expect these same bytes with no header, so only the KeyKind in the last
        // column tells the network key from the application key.
        const QByteArray key = hex_bytes(kStartKeyHex);
        // Left empty on purpose: it marks the rows whose answer is not a bare key.
        const std::optional<KeyKind> bare;
        // clang-format off
        return QVector<LineExchange>{
            {"node address read",    hex_bytes("AA 01 02"), hex_bytes("AA 01 00 01"), single, bare},
            {"pass-through",         hex_bytes("AA 02 00 03 02 68 69"), hex_bytes("AA 02 00"), set, bare},
            {"power set",            hex_bytes("AA 03 03"), hex_bytes("AA 03 00"), set, bare},
            {"power read",           hex_bytes("AA 04 01"), hex_bytes("AA 04 00"), single, bare},
            {"MAC read",             hex_bytes("AA 05 01"), hex_bytes("AA 05 C0 4D 45 53 48 01"), single, bare},
            {"restart",              hex_bytes("AA 06 01"), hex_bytes("AA 06 00"), set, bare},
            {"baud rate set",        hex_bytes("AA 07 11 52 00"), hex_bytes("AA 07 00"), set, bare},
            {"baud rate read",       hex_bytes("AA 08 01"), hex_bytes("AA 08 11 52 00"), single, bare},
            {"version read",         hex_bytes("AA 09 01"), hex_bytes("AA 09 01 02 00"), single, bare},
            {"factory reset",        hex_bytes("AA 0A 01"), hex_bytes("AA 0A 00"), set, bare},
            {"scan, a device found", hex_bytes("E9 FF 00"), hex_bytes("E9 FF 00 01 D0 04 00 05"), scan, bare},
            {"scan, none waiting",   hex_bytes("E9 FF 00"), hex_bytes("E9 FF 00 00"), scan, bare},
            {"storage clear",        hex_bytes("E9 FF 02"), hex_bytes("E9 FF 02 00"), set, bare},
            {"network key set",      hex_bytes("E9 FF 09") + key, hex_bytes("E9 FF 09 00"), set, bare},
            {"application key set",  hex_bytes("E9 FF 0B") + key, hex_bytes("E9 FF 0B 00"), set, bare},
            {"network key read",     hex_bytes("E9 FF AA"), key, single, KeyKind::Network},
            {"application key read", hex_bytes("E9 FF AB"), key, single, KeyKind::Application},
            {"OnOff get",            hex_bytes("E8 FF 00 03 82 01"), hex_bytes("00 03 82 04 01"), single, bare},
            {"OnOff get to a group", hex_bytes("E8 FF C0 00 82 01"), hex_bytes("00 05 82 04 00"), collection, bare},
            {"OnOff set",            hex_bytes("E8 FF 00 03 82 03 01"), hex_bytes("E8 FF 82 03 00"), set, bare},
            {"lightness get",        hex_bytes("E8 FF 00 03 82 4B"), hex_bytes("00 03 82 4E 80 11"), single, bare},
            {"lightness get, no such node", hex_bytes("E8 FF 00 09 82 4B"), hex_bytes("E8 FF 82 4B 01"), single, bare},
            {"lightness get to all nodes", hex_bytes("E8 FF FF FF 82 4B"), hex_bytes("00 02 82 4E FF FF"), collection, bare},
            {"lightness set",        hex_bytes("E8 FF 00 03 82 4D 11 80"), hex_bytes("E8 FF 82 4D 00"), set, bare},
            {"node reset",           hex_bytes("E8 FF 00 03 80 49"), hex_bytes("00 03 80 4A"), single, bare},
            {"subscription add",     hex_bytes("E8 FF 00 03 80 1B 00 03 C0 00 00 10"), hex_bytes("00 03 80 1F 00"), single, bare},
            {"subscription delete",  hex_bytes("E8 FF 00 03 80 1C 00 03 C0 00 00 10"), hex_bytes("00 03 80 1F 00"), single, bare},
            {"subscription get",     hex_bytes("E8 FF 00 03 80 29 00 03 00 10"), hex_bytes("00 03 80 2A 00 C0 00 C0 01"), single, bare},
        };
        // clang-format on
    }();
    return exchanges;
}
