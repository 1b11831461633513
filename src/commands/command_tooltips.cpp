// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "commands/command_tooltips.h"

#include "commands/command_catalogue.h"
#include "commands/guide_examples.h"
#include "serial/hex_codec.h"

#include <QVector>

namespace commands {

namespace {

// Each byte becomes two upper-case hex digits with one blank between bytes, so the bytes E8 FF 00
// 03 read "E8 FF 00 03".
QString frame_text(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

// The texts carry no full stop, because command_tooltip sets them into its own sentence and adds
// it.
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
        // FieldProblem::Key does not say which key field failed, so the command's catalogue entry
        // decides: AppKey parameters mean the application key, anything else the network key.
        return catalogue_entry(command).frame.parameters == Parameters::AppKey
                   ? QStringLiteral("the application key field needs 32 hex digits (16 pairs)")
                   : QStringLiteral("the network key field needs 32 hex digits (16 pairs)");
    }
    // Reached for None, which has no text.
    return {};
}

// Pairs examples and descriptions by position: the row indexes both lists, so they must keep the
// same order.
QString guide_tooltip(const QStringList &examples, const QVector<const char *> &descriptions,
                      int row)
{
    // The row is checked against both lists, so a negative row or one past the shorter list gives
    // an empty tooltip instead of an out-of-range access.
    if (row < 0 || row >= examples.size() || row >= descriptions.size())
        return {};
    // The example is turned into bytes and written out again, so the tooltip shows even upper-case
    // pairs whatever spacing or case the example has. The descriptions are read as Latin-1; keep
    // them plain ASCII.
    return QString::fromLatin1(descriptions.at(row)) + QStringLiteral("\nFrame: ") +
           frame_text(serial::hex_send_bytes(examples.at(row)));
}

} // namespace

QString command_description(Command command)
{
    return catalogue_entry(command).description;
}

QString command_tooltip(Command command, const CommandInputs &inputs)
{
    // The tooltip takes its frame from the same function that plans a click, so the two cannot
    // drift apart. Only problem and frame are used; the plan's flags and other effects are
    // dropped, which is why default flags will do here.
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
    // One entry per row of module_guide_examples, in its order. A missing or swapped entry would
    // put the wrong text on a row without any error, since only the range is checked.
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
    // Entries follow the rows of gateway_guide_examples. Neighbouring literals without a comma
    // between them form one entry; a comma there would shift every later description by a row.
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

} // namespace commands
