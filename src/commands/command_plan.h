// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/response_flags.h"

#include <QByteArray>
#include <QString>

namespace commands {

// The command buttons of the window, one each.
enum class Command {
    StartScan,
    SetAppKey,
    GetAppKey,
    SetNetKey,
    GetNetKey,
    ResetGateway,
    LedOn,
    LedOff,
    AllOn,
    AllOff,
    DeleteNode,
    SetLightness,
    GetLightness,
    GroupOn,
    GroupOff,
    GroupSetLightness,
    SetSubscription,
    DeleteSubscription,
    GetSubscription,
    NodeList,
    GetNodeAddress,
    GetMac,
    GetRfPower,
    SetRfPower,
    GetVersion,
    FactoryReset,
};

// What the command buttons read from the window, at the moment of the click.
struct CommandInputs
{
    QString node_address;  // led_addr
    QString group_address; // group_id
    QString app_key;       // appkey
    QString net_key;       // netkey
    int node_level = 0;    // led_pwm, 0 to 10
    int group_level = 0;   // group_pwm, 0 to 10
    QString rf_power;      // current text of rf_power_box
};

enum class IndicatorChange { None, On, Off };
enum class KeyField { None, AppKey, NetKey };
enum class FieldProblem { None, NodeAddress, GroupAddress, Key };

// Everything one click does, in the order the window applies it: with a field problem only the hint
// is shown and nothing else changes; otherwise take the new flags, empty the key field a read
// fills, write the frame, then the after-write effects.
struct CommandPlan
{
    FieldProblem problem = FieldProblem::None;
    KeyField clears_key_field = KeyField::None;
    QByteArray frame;
    IndicatorChange indicator = IndicatorChange::None;
    bool starts_node_list = false; // the window opens the node-list window: timer, button, table
    QString note_after_write;      // inserted into the receive view at its cursor
    ResponseFlags flags;           // the flags afterwards
};

bool operator==(const CommandPlan &a, const CommandPlan &b);
inline bool operator!=(const CommandPlan &a, const CommandPlan &b)
{
    return !(a == b);
}
char *toString(const CommandPlan &plan);

// What a click on the command's button does, given the fields and the flags at that moment.
CommandPlan plan_command(Command command, const CommandInputs &inputs, const ResponseFlags &flags);

// The hint line shown for a field that is not in the form a frame needs.
QString field_problem_hint(FieldProblem problem);

} // namespace commands
