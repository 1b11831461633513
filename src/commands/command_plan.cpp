// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "commands/command_plan.h"

#include "base/console_texts.h"
#include "commands/command_catalogue.h"
#include "commands/fields.h"
#include "protocol/frames.h"
#include "protocol/lightness.h"
#include "protocol/protocol_codes.h"
#include "protocol/rf_power.h"

#include <QByteArray>

#include <optional>
#include <tuple>

namespace commands {

namespace {

// Turns a command and the contents of the window's fields into a CommandPlan, without writing to
// the port or touching the window. plan_command() takes the command's entry from the catalogue,
// has the needed fields checked, composes the frame from them and then adds the flags and notes
// for the awaited answer. The order matters: the frame is composed only after read_fields() has
// succeeded, because the later steps use the parsed bytes without checking them again. The
// comparison and the text form at the end serve to compare plans and show them.
bool needs_node_address(const CommandEntry &entry)
{
    return entry.frame.destination == Destination::Node;
}

// The subscription commands are sent to a node but carry the group as a parameter, so the
// destination alone does not tell. For them this and needs_node_address() are both true.
bool needs_group_address(const CommandEntry &entry)
{
    return entry.frame.destination == Destination::Group ||
           entry.frame.parameters == Parameters::GroupSubscription;
}

// The typed fields an entry reads, checked in the order node address, group address, key.
struct Fields
{
    QByteArray node;
    QByteArray group;
    QByteArray key;
};

// Stops at the first bad field, so with both addresses wrong the node address is reported. Fields
// the entry does not use are not looked at, and wrong text in them does not block the command.
FieldProblem read_fields(const CommandEntry &entry, const CommandInputs &inputs, Fields &fields)
{
    if (needs_node_address(entry)) {
        const std::optional<QByteArray> node = parse_address_field(inputs.node_address);
        if (!node)
            return FieldProblem::NodeAddress;
        fields.node = *node;
    }
    if (needs_group_address(entry)) {
        const std::optional<QByteArray> group = parse_address_field(inputs.group_address);
        if (!group)
            return FieldProblem::GroupAddress;
        fields.group = *group;
    }
    if (entry.frame.parameters == Parameters::AppKey ||
        entry.frame.parameters == Parameters::NetKey) {
        const QString &text =
            entry.frame.parameters == Parameters::AppKey ? inputs.app_key : inputs.net_key;
        const std::optional<QByteArray> key = parse_key_field(text);
        if (!key)
            return FieldProblem::Key;
        fields.key = *key;
    }
    return FieldProblem::None;
}

QByteArray parameter_bytes(const CommandEntry &entry, const CommandInputs &inputs,
                           const Fields &fields)
{
    switch (entry.frame.parameters) {
    case Parameters::None:
        return {};
    case Parameters::Byte:
        // A byte of 0x00, as for switching off, still gives an array of size 1. Size 0 means no
        // parameter, and compose_frame() tells the two apart for module frames.
        return QByteArray(1, char(entry.frame.byte));
    case Parameters::RfPowerCode: {
        // The power box is not editable; an unknown item text adds no parameter byte.
        const std::optional<quint8> code = protocol::rf_power_code(inputs.rf_power);
        return code ? QByteArray(1, char(*code)) : QByteArray();
    }
    case Parameters::AppKey:
    case Parameters::NetKey:
        return fields.key;
    case Parameters::NodeLightness:
        return protocol::lightness_bytes(protocol::lightness_for_level(inputs.node_level));
    case Parameters::GroupLightness:
        return protocol::lightness_bytes(protocol::lightness_for_level(inputs.group_level));
    case Parameters::GroupSubscription:
        // The node address goes into the message twice: here as the element address and in
        // destination_bytes() as the destination.
        return fields.node + fields.group + protocol::on_off_server_model_bytes();
    case Parameters::SubscriptionList:
        return fields.node + protocol::on_off_server_model_bytes();
    }
    return {};
}

QByteArray destination_bytes(const CommandEntry &entry, const Fields &fields)
{
    switch (entry.frame.destination) {
    case Destination::Node:
        return fields.node;
    case Destination::Group:
        return fields.group;
    case Destination::AllNodes:
        return protocol::address_bytes(protocol::kAllNodesAddress);
    case Destination::None:
        break;
    }
    return {};
}

QByteArray compose_frame(const CommandEntry &entry, const QByteArray &parameters,
                         const Fields &fields)
{
    switch (entry.frame.family) {
    case protocol::FrameFamily::Module:
        // A module frame has room for exactly one parameter byte, so the size is checked before
        // at(0) is read.
        if (parameters.size() == 1)
            return protocol::module_frame(quint8(entry.frame.code), quint8(parameters.at(0)));
        // Only an unknown power box text leaves the parameter out: AA and the code alone.
        return protocol::module_frame(quint8(entry.frame.code), 0).left(2);
    case protocol::FrameFamily::Gateway:
        return protocol::gateway_frame(quint8(entry.frame.code), parameters);
    case protocol::FrameFamily::Mesh:
        return protocol::mesh_frame(destination_bytes(entry, fields), entry.frame.code, parameters);
    case protocol::FrameFamily::NodeMessage:
    case protocol::FrameFamily::KeyAnswer:
        break; // the module's, never a command
    }
    return {};
}

// Sets only what belongs to the one wait. Other flags keep the values plan_command() copied in, so
// an answer still awaited from an earlier command is not forgotten.
void apply_wait(AnswerWait wait, CommandPlan &plan)
{
    ResponseFlags &flags = plan.flags;
    switch (wait) {
    case AnswerWait::None:
    case AnswerWait::RfPower: // known from its bytes at any time: no flag
        break;
    case AnswerWait::ScanResult:
        flags.scan_pending = kFlagSet;
        plan.note_after_write = console::scan_started_text();
        break;
    case AnswerWait::AppKey:
        plan.clears_key_field = KeyField::AppKey;
        // One flag serves both keys and its value says which is awaited, so a later key read
        // replaces an earlier one that is still pending.
        flags.key_read_pending = kKeyReadApplication;
        break;
    case AnswerWait::NetKey:
        plan.clears_key_field = KeyField::NetKey;
        flags.key_read_pending = kKeyReadNetwork;
        break;
    case AnswerWait::Lightness:
        flags.lightness_read_pending = kFlagSet;
        break;
    case AnswerWait::NodeList:
        plan.starts_node_list = true;
        flags.node_list_pending = kFlagSet;
        // Back to the first row, so a repeated query does not go on from where the previous list
        // stopped.
        flags.node_list_row = 0;
        break;
    }
}

const char *field_problem_name(FieldProblem problem)
{
    switch (problem) {
    case FieldProblem::None:
        return "none";
    case FieldProblem::NodeAddress:
        return "node address";
    case FieldProblem::GroupAddress:
        return "group address";
    case FieldProblem::Key:
        return "key";
    }
    return "";
}

// The members that make two plans equal; a member added to CommandPlan is not compared until it is
// named here. The tuple holds references, so it must not outlive the plan.
auto plan_fields(const CommandPlan &p)
{
    return std::tie(p.problem, p.clears_key_field, p.frame, p.indicator, p.starts_node_list,
                    p.note_after_write, p.flags);
}

} // namespace

CommandPlan plan_command(Command command, const CommandInputs &inputs, const ResponseFlags &flags)
{
    CommandPlan plan;
    // The plan starts from the flags as they are now. When a field is bad it is returned with
    // these unchanged and an empty frame.
    plan.flags = flags;
    const CommandEntry &entry = catalogue_entry(command);
    Fields fields;
    plan.problem = read_fields(entry, inputs, fields);
    if (plan.problem != FieldProblem::None)
        return plan;

    plan.frame = compose_frame(entry, parameter_bytes(entry, inputs, fields), fields);
    // Only ever set here, not cleared: reading the brightness after another command leaves that
    // command's reopen pending.
    if (entry.reopen)
        plan.flags.port_reopen_pending = kFlagSet;
    plan.indicator = entry.indicator;
    apply_wait(entry.waits_for, plan);
    return plan;
}

bool operator==(const CommandPlan &a, const CommandPlan &b)
{
    return plan_fields(a) == plan_fields(b);
}

char *toString(const CommandPlan &plan)
{
    // Indexed by the enum's number, as is the list below, so the order must follow IndicatorChange
    // and KeyField. A new value there needs a word here, or the index runs past the end.
    const char *const indicators[] = {"none", "on", "off"};
    const char *const key_fields[] = {"none", "appkey", "netkey"};
    const QByteArray text =
        QByteArrayLiteral("CommandPlan{problem ") + field_problem_name(plan.problem) + ", clears " +
        key_fields[int(plan.clears_key_field)] + ", frame \"" + plan.frame.toHex(' ').toUpper() +
        "\", indicator " + indicators[int(plan.indicator)] + ", node list " +
        (plan.starts_node_list ? "starts" : "no") + ", note \"" + plan.note_after_write.toUtf8() +
        "\", " + flags_text(plan.flags) + "}";
    // The copy is made with new[] and belongs to the caller, as Qt Test expects of a toString()
    // function.
    return qstrdup(text.constData());
}

QString field_problem_hint(FieldProblem problem)
{
    switch (problem) {
    case FieldProblem::None:
        break;
    case FieldProblem::NodeAddress:
        return console::node_address_hint();
    case FieldProblem::GroupAddress:
        return console::group_address_hint();
    case FieldProblem::Key:
        return console::key_hint();
    }
    return {};
}

} // namespace commands
