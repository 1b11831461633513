#include "commands/command_plan.h"

#include "commands/frames.h"
#include "commands/lightness.h"
#include "commands/protocol_codes.h"
#include "commands/rf_power.h"
#include "constants.h"

#include <algorithm>
#include <iterator>
#include <optional>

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
enum class Expectation { None, ScanResult, AppKey, NetKey, Lightness };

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
    {Command::StartScan,          Family::Gateway, gateway_code::StartScan,                Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::ScanResult},
    {Command::SetAppKey,          Family::Gateway, gateway_code::SetApplicationKey,                Destination::None,     Parameters::AppKey,            0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetAppKey,          Family::Gateway, gateway_code::ReadApplicationKey,               Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::AppKey},
    {Command::SetNetKey,          Family::Gateway, gateway_code::SetNetworkKey,                Destination::None,     Parameters::NetKey,            0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetNetKey,          Family::Gateway, gateway_code::ReadNetworkKey,               Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::NetKey},
    {Command::ResetGateway,       Family::Gateway, gateway_code::ClearStorage,             Destination::None,     Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::LedOn,              Family::Mesh,    mesh_opcode::GenericOnOffSetUnacknowledged,     Destination::Node,     Parameters::Byte,              kOn,  kReopen,   IndicatorChange::On,   Expectation::None},
    {Command::LedOff,             Family::Mesh,    mesh_opcode::GenericOnOffSetUnacknowledged,     Destination::Node,     Parameters::Byte,              kOff, kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::AllOn,              Family::Mesh,    mesh_opcode::GenericOnOffSetUnacknowledged,     Destination::AllNodes, Parameters::Byte,              kOn,  kReopen,   IndicatorChange::On,   Expectation::None},
    {Command::AllOff,             Family::Mesh,    mesh_opcode::GenericOnOffSetUnacknowledged,     Destination::AllNodes, Parameters::Byte,              kOff, kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::DeleteNode,         Family::Mesh,    mesh_opcode::ConfigNodeReset,          Destination::Node,     Parameters::None,              0,    kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::SetLightness,       Family::Mesh,    mesh_opcode::LightLightnessSetUnacknowledged,   Destination::Node,     Parameters::NodeLightness,     0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetLightness,       Family::Mesh,    mesh_opcode::LightLightnessGet,        Destination::Node,     Parameters::None,              0,    kKeepPort, IndicatorChange::None, Expectation::Lightness},
    {Command::GroupOn,            Family::Mesh,    mesh_opcode::GenericOnOffSetUnacknowledged,     Destination::Group,    Parameters::Byte,              kOn,  kReopen,   IndicatorChange::On,   Expectation::None},
    {Command::GroupOff,           Family::Mesh,    mesh_opcode::GenericOnOffSetUnacknowledged,     Destination::Group,    Parameters::Byte,              kOff, kReopen,   IndicatorChange::Off,  Expectation::None},
    {Command::GroupSetLightness,  Family::Mesh,    mesh_opcode::LightLightnessSetUnacknowledged,   Destination::Group,    Parameters::GroupLightness,    0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::SetSubscription,    Family::Mesh,    mesh_opcode::ConfigModelSubscriptionAdd,    Destination::Node,     Parameters::GroupSubscription, 0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::DeleteSubscription, Family::Mesh,    mesh_opcode::ConfigModelSubscriptionDelete, Destination::Node,     Parameters::GroupSubscription, 0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetSubscription,    Family::Mesh,    mesh_opcode::ConfigSigModelSubscriptionGet, Destination::Node,     Parameters::SubscriptionList,  0,    kKeepPort, IndicatorChange::None, Expectation::None},
    {Command::NodeList,           Family::Mesh,    mesh_opcode::LightLightnessGet,        Destination::AllNodes, Parameters::None,              0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetNodeAddress,     Family::Module,  module_code::ReadNodeAddress,          Destination::None,     Parameters::Byte,              0x02, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetMac,             Family::Module,  module_code::ReadMac,                  Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetRfPower,         Family::Module,  module_code::ReadRfPower,              Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::SetRfPower,         Family::Module,  module_code::SetRfPower,               Destination::None,     Parameters::RfPowerCode,       0,    kReopen,   IndicatorChange::None, Expectation::None},
    {Command::GetVersion,         Family::Module,  module_code::ReadVersion,              Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
    {Command::FactoryReset,       Family::Module,  module_code::FactoryReset,             Destination::None,     Parameters::Byte,              0x01, kReopen,   IndicatorChange::None, Expectation::None},
};
// clang-format on

const QByteArray kAllNodes = QByteArrayLiteral("\xFF\xFF");
// The Generic OnOff Server model identifier, low byte first as frames carry it.
const QByteArray kOnOffServerModel =
    QByteArray(1, char(kGenericOnOffServerModel & 0xFF)) + char(kGenericOnOffServerModel >> 8);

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
        return fields.node + fields.group + kOnOffServerModel;
    case Parameters::SubscriptionList:
        return fields.node + kOnOffServerModel;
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
        return kAllNodes;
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
    switch (expectation) {
    case Expectation::None:
        break;
    case Expectation::ScanResult:
        plan.sets_scan_pending = true;
        plan.note_after_write = console::scanStartedText();
        break;
    case Expectation::AppKey:
        plan.key_read = KeyField::AppKey;
        break;
    case Expectation::NetKey:
        plan.key_read = KeyField::NetKey;
        break;
    case Expectation::Lightness:
        plan.sets_lightness_pending = true;
        break;
    }
}

} // namespace

CommandPlan plan_command(Command command, const CommandInputs &inputs)
{
    CommandPlan plan;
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
    plan.sets_reopen = entry->reopen;
    plan.indicator = entry->indicator;
    apply_expectation(entry->expectation, plan);
    return plan;
}

QString field_problem_hint(FieldProblem problem)
{
    switch (problem) {
    case FieldProblem::None:
        break;
    case FieldProblem::NodeAddress:
        return console::nodeAddressHint();
    case FieldProblem::GroupAddress:
        return console::groupAddressHint();
    case FieldProblem::Key:
        return console::keyHint();
    }
    return {};
}
