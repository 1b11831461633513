/*
 * Holds one fixed table that ties each command to the object name of its button, built on first
 * use and shared by both functions.
 */
#include "app/command_buttons.h"

const QVector<CommandButton> &command_buttons()
{
    // A row's index must equal the integer value of its command, because command_button() looks
    // rows up by position. A new command needs its row at the matching place.
    static const QVector<CommandButton> buttons = {
        {"startscan", Command::StartScan},
        {"set_app_key", Command::SetAppKey},
        {"get_app_key", Command::GetAppKey},
        {"set_net_key", Command::SetNetKey},
        {"get_net_key", Command::GetNetKey},
        {"reset_gw", Command::ResetGateway},
        {"led1on", Command::LedOn},
        {"led1off", Command::LedOff},
        {"all_on", Command::AllOn},
        {"all_off", Command::AllOff},
        {"del_node", Command::DeleteNode},
        {"set_pwm", Command::SetLightness},
        {"get_led_lig", Command::GetLightness},
        {"group_on", Command::GroupOn},
        {"group_off", Command::GroupOff},
        {"group_set_pwm", Command::GroupSetLightness},
        {"set_sub", Command::SetSubscription},
        {"del_group", Command::DeleteSubscription},
        {"get_group_id", Command::GetSubscription},
        {"get_pr_me", Command::NodeList},
        {"get_node_addr", Command::GetNodeAddress},
        {"get_ble_mac", Command::GetMac},
        {"get_rf_power", Command::GetRfPower},
        {"set_rf_power", Command::SetRfPower},
        {"get_version", Command::GetVersion},
        {"pushButton", Command::FactoryReset},
    };
    return buttons;
}

// Indexes the table without a search. The reference stays valid, since the table is static.
const CommandButton &command_button(Command command)
{
    return command_buttons().at(int(command));
}
