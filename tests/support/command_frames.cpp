/*
 * Builds the table of expected frames once and hands it out by reference. Its rows are filled from
 * typed_inputs(), which starts from start_inputs() and replaces the fields whose start values
 * would not show in a frame. The first call of command_frames() makes the table, and
 * command_frame() searches the same table for one command. Both therefore give references that
 * hold until the program ends.
 */
#include "command_frames.h"

#include "hex.h"

#include <QtGlobal>

CommandInputs start_inputs()
{
    CommandInputs inputs;
    inputs.group_address = QStringLiteral("C000");
    // Both keys hold the same text, so the set_app_key and set_net_key frames differ only in their
    // third byte, 0B against 09.
    inputs.app_key = kStartKey;
    inputs.net_key = kStartKey;
    inputs.rf_power = QStringLiteral("8dbm");
    return inputs;
}

CommandInputs typed_inputs()
{
    CommandInputs inputs = start_inputs();
    // Shows as 00 03 in the node frames; the group address stays C000, which already shows as C0
    // 00.
    inputs.node_address = QStringLiteral("0003");
    // The two levels differ so that a mix-up of the fields is caught: 5 gives 11 80 in set_pwm, 10
    // gives FF FF in group_set_pwm.
    inputs.node_level = 5;
    inputs.group_level = 10;
    inputs.rf_power = QStringLiteral("-4dbm");
    return inputs;
}

const QVector<CommandFrame> &command_frames()
{
    // The lambda runs once, at the first call; the vector is const afterwards, so references to
    // its rows stay valid.
    static const QVector<CommandFrame> frames = [] {
        const CommandInputs typed = typed_inputs();
        // Taken from the hex constant, not from typed.app_key, so that the expected bytes do not
        // depend on reading the field's text. Three bytes of prefix and sixteen of key make a
        // frame of 19.
        const QByteArray key = hex_bytes(kStartKeyHex);
        using protocol::AnswerKind;
        using protocol::KeyKind;
        const protocol::AwaitedAnswer single{AnswerKind::Single, std::nullopt};
        const protocol::AwaitedAnswer set{AnswerKind::OptionalAcknowledgement, std::nullopt};
        const protocol::AwaitedAnswer scan{AnswerKind::ScanResult, std::nullopt};
        const protocol::AwaitedAnswer collection{AnswerKind::Collection, std::nullopt};
        // The key reads name their kind because a key answer is the bare sixteen bytes, with
        // nothing in it that tells which key it is.
        const protocol::AwaitedAnswer app_key{AnswerKind::Single, KeyKind::Application};
        const protocol::AwaitedAnswer net_key{AnswerKind::Single, KeyKind::Network};
        // clang-format off
        return QVector<CommandFrame>{
            {"startscan",     Command::StartScan,          typed, hex_bytes("E9 FF 00"), scan},
            {"set_app_key",   Command::SetAppKey,          typed, hex_bytes("E9 FF 0B") + key, set},
            {"get_app_key",   Command::GetAppKey,          typed, hex_bytes("E9 FF AB"), app_key},
            {"set_net_key",   Command::SetNetKey,          typed, hex_bytes("E9 FF 09") + key, set},
            {"get_net_key",   Command::GetNetKey,          typed, hex_bytes("E9 FF AA"), net_key},
            {"reset_gw",      Command::ResetGateway,       typed, hex_bytes("E9 FF 02"), set},
            {"led1on",        Command::LedOn,              typed, hex_bytes("E8 FF 00 03 82 03 01"), set},
            {"led1off",       Command::LedOff,             typed, hex_bytes("E8 FF 00 03 82 03 00"), set},
            {"all_on",        Command::AllOn,              typed, hex_bytes("E8 FF FF FF 82 03 01"), set},
            {"all_off",       Command::AllOff,             typed, hex_bytes("E8 FF FF FF 82 03 00"), set},
            {"del_node",      Command::DeleteNode,         typed, hex_bytes("E8 FF 00 03 80 49"), single},
            {"set_pwm",       Command::SetLightness,       typed, hex_bytes("E8 FF 00 03 82 4D 11 80"), set},
            {"get_led_lig",   Command::GetLightness,       typed, hex_bytes("E8 FF 00 03 82 4B"), single},
            {"group_on",      Command::GroupOn,            typed, hex_bytes("E8 FF C0 00 82 03 01"), set},
            {"group_off",     Command::GroupOff,           typed, hex_bytes("E8 FF C0 00 82 03 00"), set},
            {"group_set_pwm", Command::GroupSetLightness,  typed, hex_bytes("E8 FF C0 00 82 4D FF FF"), set},
            {"set_sub",       Command::SetSubscription,    typed, hex_bytes("E8 FF 00 03 80 1B 00 03 C0 00 00 10"), single},
            {"del_group",     Command::DeleteSubscription, typed, hex_bytes("E8 FF 00 03 80 1C 00 03 C0 00 00 10"), single},
            {"get_group_id",  Command::GetSubscription,    typed, hex_bytes("E8 FF 00 03 80 29 00 03 00 10"), single},
            {"get_pr_me",     Command::NodeList,           typed, hex_bytes("E8 FF FF FF 82 4B"), collection},
            {"get_node_addr", Command::GetNodeAddress,     typed, hex_bytes("AA 01 02"), single},
            {"get_ble_mac",   Command::GetMac,             typed, hex_bytes("AA 05 01"), single},
            {"get_rf_power",  Command::GetRfPower,         typed, hex_bytes("AA 04 01"), single},
            {"set_rf_power",  Command::SetRfPower,         typed, hex_bytes("AA 03 03"), set},
            {"get_version",   Command::GetVersion,         typed, hex_bytes("AA 09 01"), single},
            {"pushButton",    Command::FactoryReset,       typed, hex_bytes("AA 0A 01"), set},
        };
        // clang-format on
    }();
    return frames;
}

const CommandFrame &command_frame(Command command)
{
    for (const CommandFrame &row : command_frames()) {
        if (row.command == command)
            return row;
    }
    // qFatal() does not return, so a command without a row ends the test program and no return
    // statement is needed here.
    qFatal("no expected frame for command %d", int(command));
}
