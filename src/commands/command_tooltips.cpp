#include "commands/command_tooltips.h"

#include "commands/guide_examples.h"
#include "serial/hex_codec.h"

#include <QVector>

namespace {

QString frame_text(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

QString field_problem_text(Command command, FieldProblem problem)
{
    switch (problem) {
    case FieldProblem::None:
        break;
    case FieldProblem::NodeAddress:
        return QStringLiteral("the node address field needs exactly four hex digits, e.g. 0003");
    case FieldProblem::GroupAddress:
        return QStringLiteral("the group address field needs exactly four hex digits, e.g. C000");
    case FieldProblem::Key:
        return command == Command::SetAppKey
                   ? QStringLiteral("the application key field needs 32 hex digits (16 pairs)")
                   : QStringLiteral("the network key field needs 32 hex digits (16 pairs)");
    }
    return {};
}

QString guide_tooltip(const QStringList &examples, const QVector<const char *> &descriptions,
                      int row)
{
    if (row < 0 || row >= examples.size() || row >= descriptions.size())
        return {};
    return QString::fromLatin1(descriptions.at(row)) + QStringLiteral("\nFrame: ") +
           frame_text(hex_send_bytes(examples.at(row)));
}

} // namespace

QString command_description(Command command)
{
    switch (command) {
    case Command::StartScan:
        return QStringLiteral("Makes the gateway scan for devices waiting to join and provision "
                              "the first one found; its address then fills the node address "
                              "field and the node table.");
    case Command::SetAppKey:
        return QStringLiteral("Sets the gateway's application key to the key in the field above.");
    case Command::GetAppKey:
        return QStringLiteral("Reads the gateway's application key into the field above.");
    case Command::SetNetKey:
        return QStringLiteral("Sets the gateway's network key to the key in the field above.");
    case Command::GetNetKey:
        return QStringLiteral("Reads the gateway's network key into the field above.");
    case Command::ResetGateway:
        return QStringLiteral("Clears the network information stored in the gateway.");
    case Command::LedOn:
        return QStringLiteral("Switches the light of the node in the address field on "
                              "(Generic OnOff Set Unacknowledged).");
    case Command::LedOff:
        return QStringLiteral("Switches the light of the node in the address field off "
                              "(Generic OnOff Set Unacknowledged).");
    case Command::AllOn:
        return QStringLiteral("Switches the lights of all nodes on (destination FFFF).");
    case Command::AllOff:
        return QStringLiteral("Switches the lights of all nodes off (destination FFFF).");
    case Command::DeleteNode:
        return QStringLiteral("Removes the node in the address field from the network "
                              "(Config Node Reset).");
    case Command::SetLightness:
        return QStringLiteral("Sets the brightness of the node in the address field to the level "
                              "beside the button, 0 to 10 (Light Lightness Set Unacknowledged).");
    case Command::GetLightness:
        return QStringLiteral("Reads the brightness of the node in the address field and shows "
                              "it as a level 0 to 10 beside the lamp (Light Lightness Get).");
    case Command::GroupOn:
        return QStringLiteral("Switches the lights of the group in the group field on "
                              "(Generic OnOff Set Unacknowledged).");
    case Command::GroupOff:
        return QStringLiteral("Switches the lights of the group in the group field off "
                              "(Generic OnOff Set Unacknowledged).");
    case Command::GroupSetLightness:
        return QStringLiteral("Sets the brightness of the group in the group field to the level "
                              "below the button, 0 to 10 (Light Lightness Set Unacknowledged).");
    case Command::SetSubscription:
        return QStringLiteral("Subscribes the node in the address field to the group in the group "
                              "field (Config Model Subscription Add).");
    case Command::DeleteSubscription:
        return QStringLiteral("Removes the subscription of the node in the address field to the "
                              "group in the group field (Config Model Subscription Delete).");
    case Command::GetSubscription:
        return QStringLiteral("Reads the groups that the node in the address field subscribes to "
                              "(Config SIG Model Subscription Get).");
    case Command::NodeList:
        return QStringLiteral("Asks all nodes for their brightness and lists every node that "
                              "answers within 4 s in the node table.");
    case Command::GetNodeAddress:
        return QStringLiteral("Reads the module's own node address.");
    case Command::GetMac:
        return QStringLiteral("Reads the module's Bluetooth MAC address.");
    case Command::GetRfPower:
        return QStringLiteral("Reads the module's transmit power and shows it as text.");
    case Command::SetRfPower:
        return QStringLiteral("Sets the module's transmit power to the value chosen beside the "
                              "button.");
    case Command::GetVersion:
        return QStringLiteral("Reads the module's software version.");
    case Command::FactoryReset:
        return QStringLiteral("Restores the module's factory settings.");
    }
    return {};
}

QString command_tooltip(Command command, const CommandInputs &inputs)
{
    const CommandPlan plan = plan_command(command, inputs, ResponseFlags{});
    const QString second_line = plan.problem == FieldProblem::None
                                    ? QStringLiteral("Frame: ") + frame_text(plan.frame)
                                    : QStringLiteral("Nothing is sent as the fields stand: ") +
                                          field_problem_text(command, plan.problem) +
                                          QLatin1Char('.');
    return command_description(command) + QLatin1Char('\n') + second_line;
}

QString module_guide_tooltip(int row)
{
    static const QVector<const char *> descriptions = {
        "Reads the module's own node address.",
        "Passes data through the mesh: the two bytes 11 22 to node 0003.",
        "Sets the module's transmit power to 8 dBm (code 00; 01 to 04 are 4, 0, -4 and -10 dBm).",
        "Reads the module's transmit power.",
        "Reads the module's software version.",
        "Reads the module's Bluetooth MAC address.",
        "Restarts the module.",
        "Sets the module's baud rate to 115200 (six decimal digits in three bytes).",
        "Reads the module's baud rate.",
        "Restores the module's factory settings.",
    };
    return guide_tooltip(module_guide_examples(), descriptions, row);
}

QString gateway_guide_tooltip(int row)
{
    static const QVector<const char *> descriptions = {
        "Reads the gateway's application key.",
        "Sets the gateway's application key to the 16 example bytes after 0B.",
        "Reads the gateway's network key.",
        "Sets the gateway's network key to the 16 example bytes after 09.",
        "Makes the gateway scan for devices waiting to join and provision the first one found.",
        "Removes node 0003 from the network (Config Node Reset).",
        "Sets the brightness of node 0003 to lightness 051F, low byte first "
        "(Light Lightness Set Unacknowledged).",
        "Reads the brightness of node 0003 (Light Lightness Get).",
        "Switches the light of node 0003 off; 01 instead of 00 switches it on "
        "(Generic OnOff Set Unacknowledged).",
        "Sets the brightness of group C000 to lightness 051F, low byte first "
        "(Light Lightness Set Unacknowledged).",
        "Reads the groups that node 0003 subscribes to with its Generic OnOff Server (model 1000, "
        "low byte first) (Config SIG Model Subscription Get).",
        "Subscribes node 0003 to group C000 (Config Model Subscription Add).",
        "Switches the lights of group C000 off (Generic OnOff Set Unacknowledged).",
        "Removes the subscription of node 0003 to group C000 (Config Model Subscription Delete).",
        "Clears the network information stored in the gateway.",
    };
    return guide_tooltip(gateway_guide_examples(), descriptions, row);
}
