#include "commands/command_plan.h"

#include "base/console_texts.h"
#include "commands/fields.h"
#include "protocol/frames.h"
#include "protocol/lightness.h"
#include "protocol/protocol_codes.h"
#include "protocol/rf_power.h"

#include <QByteArray>

#include <algorithm>
#include <iterator>
#include <optional>
#include <tuple>

namespace {

constexpr quint8 kOn = 0x01;
constexpr quint8 kOff = 0x00;

enum class Family { Module, Gateway, Mesh };
enum class Destination { None, Node, Group, AllNodes };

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

// What the answer handling is told to expect besides the reopen.
enum class Expectation { None, ScanResult, AppKey, NetKey, Lightness, NodeList };

struct CatalogueEntry
{
    Command command;
    Family family;
    quint16 code; // command code, or the mesh opcode
    Destination destination;
    Parameters parameters;
    quint8 byte;
    bool reopen;
    IndicatorChange indicator;
    Expectation expectation;
};

constexpr bool kReopen = true;
constexpr bool kKeepPort = false;

// clang-format off
constexpr CatalogueEntry kCatalogue[] = {
    {Command::StartScan,          Family::Gateway, gateway_code::kStartScan,                Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::ScanResult},
    {Command::SetAppKey,          Family::Gateway, gateway_code::kSetApplicationKey,                Destination::None,     Parameters::AppKey,            0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetAppKey,          Family::Gateway, gateway_code::kReadApplicationKey,               Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::AppKey},
    {Command::SetNetKey,          Family::Gateway, gateway_code::kSetNetworkKey,                Destination::None,     Parameters::NetKey,            0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetNetKey,          Family::Gateway, gateway_code::kReadNetworkKey,               Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::NetKey},
    {Command::ResetGateway,       Family::Gateway, gateway_code::kClearStorage,             Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::LedOn,              Family::Mesh,    mesh_opcode::kGenericOnOffSetUnacknowledged,     Destination::Node,     Parameters::Byte,              kOn,  kReopen,   IndicatorChange::On,   Expectation::None},
    {Command::LedOff,             Family::Mesh,    mesh_opcode::kGenericOnOffSetUnacknowledged,     Destination::Node,     Parameters::Byte,              kOff, kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::AllOn,              Family::Mesh,    mesh_opcode::kGenericOnOffSetUnacknowledged,     Destination::AllNodes, Parameters::Byte,              kOn,  kReopen,   IndicatorChange::On,   Expectation::None},
    {Command::AllOff,             Family::Mesh,    mesh_opcode::kGenericOnOffSetUnacknowledged,     Destination::AllNodes, Parameters::Byte,              kOff, kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::DeleteNode,         Family::Mesh,    mesh_opcode::kConfigNodeReset,          Destination::Node,     Parameters::None,              0,    kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::SetLightness,       Family::Mesh,    mesh_opcode::kLightLightnessSetUnacknowledged,   Destination::Node,     Parameters::NodeLightness,     0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetLightness,       Family::Mesh,    mesh_opcode::kLightLightnessGet,        Destination::Node,     Parameters::None,              0,    kKeepPort, IndicatorChange::None, Expectation::Lightness},
    {Command::GroupOn,            Family::Mesh,    mesh_opcode::kGenericOnOffSetUnacknowledged,     Destination::Group,    Parameters::Byte,              kOn,  kReopen,   IndicatorChange::On,   Expectation::None},
    {Command::GroupOff,           Family::Mesh,    mesh_opcode::kGenericOnOffSetUnacknowledged,     Destination::Group,    Parameters::Byte,              kOff, kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::GroupSetLightness,  Family::Mesh,    mesh_opcode::kLightLightnessSetUnacknowledged,   Destination::Group,    Parameters::GroupLightness,    0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::SetSubscription,    Family::Mesh,    mesh_opcode::kConfigModelSubscriptionAdd,    Destination::Node,     Parameters::GroupSubscription, 0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::DeleteSubscription, Family::Mesh,    mesh_opcode::kConfigModelSubscriptionDelete, Destination::Node,     Parameters::GroupSubscription, 0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetSubscription,    Family::Mesh,    mesh_opcode::kConfigSigModelSubscriptionGet, Destination::Node,     Parameters::SubscriptionList,  0,    kKeepPort, IndicatorChange::None, Expectation::None},
    {Command::NodeList,           Family::Mesh,    mesh_opcode::kLightLightnessGet,        Destination::AllNodes, Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::NodeList},
    {Command::GetNodeAddress,     Family::Module,  module_code::kReadNodeAddress,          Destination::None,     Parameters::Byte,              0x02, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetMac,             Family::Module,  module_code::kReadMac,                  Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetRfPower,         Family::Module,  module_code::kReadRfPower,              Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::SetRfPower,         Family::Module,  module_code::kSetRfPower,               Destination::None,     Parameters::RfPowerCode,       0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetVersion,         Family::Module,  module_code::kReadVersion,              Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::FactoryReset,       Family::Module,  module_code::kFactoryReset,             Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
};
// clang-format on

bool needs_node_address(const CatalogueEntry &entry)
{
    return entry.destination == Destination::Node;
}

bool needs_group_address(const CatalogueEntry &entry)
{
    return entry.destination == Destination::Group ||
           entry.parameters == Parameters::GroupSubscription;
}

// The typed fields an entry reads, checked in the order node address, group address, key.
struct Fields
{
    QByteArray node;
    QByteArray group;
    QByteArray key;
};

FieldProblem read_fields(const CatalogueEntry &entry, const CommandInputs &inputs, Fields &fields)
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
    if (entry.parameters == Parameters::AppKey || entry.parameters == Parameters::NetKey) {
        const QString &text =
            entry.parameters == Parameters::AppKey ? inputs.app_key : inputs.net_key;
        const std::optional<QByteArray> key = parse_key_field(text);
        if (!key)
            return FieldProblem::Key;
        fields.key = *key;
    }
    return FieldProblem::None;
}

QByteArray parameter_bytes(const CatalogueEntry &entry, const CommandInputs &inputs,
                           const Fields &fields)
{
    switch (entry.parameters) {
    case Parameters::None:
        return {};
    case Parameters::Byte:
        return QByteArray(1, char(entry.byte));
    case Parameters::RfPowerCode: {
        // The power box is not editable; an unknown item text adds no parameter byte.
        const std::optional<quint8> code = rf_power_code(inputs.rf_power);
        return code ? QByteArray(1, char(*code)) : QByteArray();
    }
    case Parameters::AppKey:
    case Parameters::NetKey:
        return fields.key;
    case Parameters::NodeLightness:
        return lightness_bytes(lightness_for_level(inputs.node_level));
    case Parameters::GroupLightness:
        return lightness_bytes(lightness_for_level(inputs.group_level));
    case Parameters::GroupSubscription:
        return fields.node + fields.group + on_off_server_model_bytes();
    case Parameters::SubscriptionList:
        return fields.node + on_off_server_model_bytes();
    }
    return {};
}

QByteArray destination_bytes(const CatalogueEntry &entry, const Fields &fields)
{
    switch (entry.destination) {
    case Destination::Node:
        return fields.node;
    case Destination::Group:
        return fields.group;
    case Destination::AllNodes:
        return address_bytes(kAllNodesAddress);
    case Destination::None:
        break;
    }
    return {};
}

QByteArray compose_frame(const CatalogueEntry &entry, const QByteArray &parameters,
                         const Fields &fields)
{
    switch (entry.family) {
    case Family::Module:
        if (parameters.size() == 1)
            return module_frame(quint8(entry.code), quint8(parameters.at(0)));
        // Only an unknown power box text leaves the parameter out: AA and the code alone.
        return module_frame(quint8(entry.code), 0).left(2);
    case Family::Gateway:
        return gateway_frame(quint8(entry.code), parameters);
    case Family::Mesh:
        return mesh_frame(destination_bytes(entry, fields), entry.code, parameters);
    }
    return {};
}

void apply_expectation(Expectation expectation, CommandPlan &plan)
{
    ResponseFlags &flags = plan.flags;
    switch (expectation) {
    case Expectation::None:
        break;
    case Expectation::ScanResult:
        flags.scan_pending = kFlagSet;
        plan.note_after_write = console::scan_started_text();
        break;
    case Expectation::AppKey:
        plan.clears_key_field = KeyField::AppKey;
        flags.key_read_pending = kKeyReadApplication;
        break;
    case Expectation::NetKey:
        plan.clears_key_field = KeyField::NetKey;
        flags.key_read_pending = kKeyReadNetwork;
        break;
    case Expectation::Lightness:
        flags.lightness_read_pending = kFlagSet;
        break;
    case Expectation::NodeList:
        plan.starts_node_list = true;
        flags.node_list_pending = kFlagSet;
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

auto plan_fields(const CommandPlan &p)
{
    return std::tie(p.problem, p.clears_key_field, p.frame, p.indicator, p.starts_node_list,
                    p.note_after_write, p.flags);
}

} // namespace

CommandPlan plan_command(Command command, const CommandInputs &inputs, const ResponseFlags &flags)
{
    CommandPlan plan;
    plan.flags = flags;
    const auto entry =
        std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                     [command](const CatalogueEntry &e) { return e.command == command; });
    if (entry == std::end(kCatalogue))
        return plan;

    Fields fields;
    plan.problem = read_fields(*entry, inputs, fields);
    if (plan.problem != FieldProblem::None)
        return plan;

    plan.frame = compose_frame(*entry, parameter_bytes(*entry, inputs, fields), fields);
    if (entry->reopen)
        plan.flags.port_reopen_pending = kFlagSet;
    plan.indicator = entry->indicator;
    apply_expectation(entry->expectation, plan);
    return plan;
}

bool operator==(const CommandPlan &a, const CommandPlan &b)
{
    return plan_fields(a) == plan_fields(b);
}

char *toString(const CommandPlan &plan)
{
    const char *const indicators[] = {"none", "on", "off"};
    const char *const key_fields[] = {"none", "appkey", "netkey"};
    const QByteArray text =
        QByteArrayLiteral("CommandPlan{problem ") + field_problem_name(plan.problem) + ", clears " +
        key_fields[int(plan.clears_key_field)] + ", frame \"" + plan.frame.toHex(' ').toUpper() +
        "\", indicator " + indicators[int(plan.indicator)] + ", node list " +
        (plan.starts_node_list ? "starts" : "no") + ", note \"" + plan.note_after_write.toUtf8() +
        "\", " + flags_text(plan.flags) + "}";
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
