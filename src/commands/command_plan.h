#pragma once

#include <QByteArray>
#include <QString>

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
// is shown; otherwise set the flags, empty the key field, write the frame, then the after-write
// effects.
struct CommandPlan
{
    FieldProblem problem = FieldProblem::None;
    bool sets_scan_pending = false;
    bool sets_reopen = false;
    KeyField key_read = KeyField::None; // empties that field; key_read_pending 1 (app) or 2 (net)
    QByteArray frame;
    IndicatorChange indicator = IndicatorChange::None;
    bool sets_lightness_pending = false;
    QString note_after_write; // inserted into the receive view at its cursor
};

CommandPlan plan_command(Command command, const CommandInputs &inputs);

// The hint line shown for a field that is not in the form a frame needs.
QString field_problem_hint(FieldProblem problem);
