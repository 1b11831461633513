#include "commands/command_catalogue.h"

#include "protocol/protocol_codes.h"

#include <QStringList>

namespace {

using A = ArgumentKind;
using protocol::AnswerKind;
using protocol::FrameFamily;

constexpr bool kReopen = true;
constexpr bool kKeepPort = false;
constexpr quint8 kOn = 0x01;
constexpr quint8 kOff = 0x00;

QString argument_name(ArgumentKind kind)
{
    switch (kind) {
    case ArgumentKind::Node:
        return QStringLiteral("NODE");
    case ArgumentKind::Group:
        return QStringLiteral("GROUP");
    case ArgumentKind::Level:
        return QStringLiteral("LEVEL");
    case ArgumentKind::Power:
        return QStringLiteral("POWER");
    case ArgumentKind::Key:
        return QStringLiteral("KEY");
    }
    return {};
}

QVector<CommandEntry> make_catalogue()
{
    // Only a Single answer has words of its own; mesh-cli's help says the others from the kind.
    const QString no_words;
    // Commands that change nothing for good need no --yes.
    const QString keeps;
    // clang-format off
    return {
        // --- The module's own commands: AA code parameter ---------------------------------------
        {Command::GetNodeAddress, "get_node_addr",
         QStringLiteral("node-address"), {}, {},
         QStringLiteral("Read the module's own node address"),
         {FrameFamily::Module, module_code::kReadNodeAddress, Destination::None, Parameters::Byte, kNodeAddressReadParameter},
         AnswerKind::Single, QStringLiteral("AA 01 and the address; prints it, for example 0001"),
         QStringLiteral("Reads the module's own node address."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::GetMac, "get_ble_mac",
         QStringLiteral("mac"), {}, {},
         QStringLiteral("Read the module's MAC address"),
         {FrameFamily::Module, module_code::kReadMac, Destination::None, Parameters::Byte, kModuleReadParameter},
         AnswerKind::Single, QStringLiteral("AA 05 and six bytes; prints C0:4D:45:53:48:01"),
         QStringLiteral("Reads the module's Bluetooth MAC address."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::GetRfPower, "get_rf_power",
         QStringLiteral("rf-power"), {}, {},
         QStringLiteral("Read the transmit power"),
         {FrameFamily::Module, module_code::kReadRfPower, Destination::None, Parameters::Byte, kModuleReadParameter},
         AnswerKind::Single, QStringLiteral("AA 04 and the power code; prints the power, for example 4dbm"),
         QStringLiteral("Reads the module's transmit power and shows it as text."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::RfPower},
        {Command::SetRfPower, "set_rf_power",
         QStringLiteral("rf-power"), QStringLiteral("set"), {A::Power},
         QStringLiteral("Set the transmit power: 8dbm, 4dbm, 0dbm, -4dbm or -10dbm"),
         {FrameFamily::Module, module_code::kSetRfPower, Destination::None, Parameters::RfPowerCode, 0},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Sets the module's transmit power to the value chosen beside the button."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::GetVersion, "get_version",
         QStringLiteral("version"), {}, {},
         QStringLiteral("Read the module's software version"),
         {FrameFamily::Module, module_code::kReadVersion, Destination::None, Parameters::Byte, kModuleReadParameter},
         AnswerKind::Single, QStringLiteral("AA 09 and three bytes; prints the version, for example 1.2.0"),
         QStringLiteral("Reads the module's software version."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::FactoryReset, "pushButton",
         QStringLiteral("factory-reset"), {}, {},
         QStringLiteral("Restore the module's factory settings (needs --yes)"),
         {FrameFamily::Module, module_code::kFactoryReset, Destination::None, Parameters::Byte, kModuleReadParameter},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Restores the module's factory settings."),
         QStringLiteral("restores the module's factory settings"),
         kReopen, IndicatorChange::None, AnswerWait::None,
         WindowQuestion::ForgetsSettings},

        // --- The gateway's commands: E9 FF code … ------------------------------------------------
        {Command::StartScan, "startscan",
         QStringLiteral("scan"), {}, {},
         QStringLiteral("Scan for a waiting device and provision it"),
         {FrameFamily::Gateway, gateway_code::kStartScan, Destination::None, Parameters::None, 0},
         AnswerKind::ScanResult, no_words,
         QStringLiteral("Makes the gateway scan for devices waiting to join and provision the first "
                        "one found; its address then fills the node address field and the node "
                        "table."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::ScanResult},
        {Command::ResetGateway, "reset_gw",
         QStringLiteral("clear-storage"), {}, {},
         QStringLiteral("Make the gateway forget every node it provisioned (needs --yes)"),
         {FrameFamily::Gateway, gateway_code::kClearStorage, Destination::None, Parameters::None, 0},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Clears the network information stored in the gateway."),
         QStringLiteral("makes the gateway forget every node"),
         kReopen, IndicatorChange::None, AnswerWait::None,
         WindowQuestion::ForgetsNodes},
        {Command::GetNetKey, "get_net_key",
         QStringLiteral("net-key"), {}, {},
         QStringLiteral("Read the network key"),
         {FrameFamily::Gateway, gateway_code::kReadNetworkKey, Destination::None, Parameters::None, 0},
         AnswerKind::Single, QStringLiteral("the 16 key bytes; prints them as hex pairs"),
         QStringLiteral("Reads the gateway's network key into the field above."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::NetKey},
        {Command::SetNetKey, "set_net_key",
         QStringLiteral("net-key"), QStringLiteral("set"), {A::Key},
         QStringLiteral("Set the network key: 16 hex pairs"),
         {FrameFamily::Gateway, gateway_code::kSetNetworkKey, Destination::None, Parameters::NetKey, 0},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Sets the gateway's network key to the key in the field above."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None,
         WindowQuestion::ReplacesKey},
        {Command::GetAppKey, "get_app_key",
         QStringLiteral("app-key"), {}, {},
         QStringLiteral("Read the application key"),
         {FrameFamily::Gateway, gateway_code::kReadApplicationKey, Destination::None, Parameters::None, 0},
         AnswerKind::Single, QStringLiteral("the 16 key bytes; prints them as hex pairs"),
         QStringLiteral("Reads the gateway's application key into the field above."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::AppKey},
        {Command::SetAppKey, "set_app_key",
         QStringLiteral("app-key"), QStringLiteral("set"), {A::Key},
         QStringLiteral("Set the application key: 16 hex pairs"),
         {FrameFamily::Gateway, gateway_code::kSetApplicationKey, Destination::None, Parameters::AppKey, 0},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Sets the gateway's application key to the key in the field above."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None,
         WindowQuestion::ReplacesKey},

        // --- Bluetooth Mesh messages: E8 FF destination opcode … --------------------------------
        {Command::LedOn, "led1on",
         QStringLiteral("on"), {}, {A::Node},
         QStringLiteral("Switch a node's light on"),
         {FrameFamily::Mesh, mesh_opcode::kGenericOnOffSetUnacknowledged, Destination::Node, Parameters::Byte, kOn},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Switches the light of the node in the address field on (Generic OnOff Set "
                        "Unacknowledged)."),
         keeps, kReopen, IndicatorChange::On, AnswerWait::None},
        {Command::LedOff, "led1off",
         QStringLiteral("off"), {}, {A::Node},
         QStringLiteral("Switch a node's light off"),
         {FrameFamily::Mesh, mesh_opcode::kGenericOnOffSetUnacknowledged, Destination::Node, Parameters::Byte, kOff},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Switches the light of the node in the address field off (Generic OnOff "
                        "Set Unacknowledged)."),
         keeps, kReopen, IndicatorChange::Off, AnswerWait::None},
        {Command::AllOn, "all_on",
         QStringLiteral("all-on"), {}, {},
         QStringLiteral("Switch every node's light on"),
         {FrameFamily::Mesh, mesh_opcode::kGenericOnOffSetUnacknowledged, Destination::AllNodes, Parameters::Byte, kOn},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Switches the lights of all nodes on (destination FFFF)."),
         keeps, kReopen, IndicatorChange::On, AnswerWait::None},
        {Command::AllOff, "all_off",
         QStringLiteral("all-off"), {}, {},
         QStringLiteral("Switch every node's light off"),
         {FrameFamily::Mesh, mesh_opcode::kGenericOnOffSetUnacknowledged, Destination::AllNodes, Parameters::Byte, kOff},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Switches the lights of all nodes off (destination FFFF)."),
         keeps, kReopen, IndicatorChange::Off, AnswerWait::None},
        {Command::GetLightness, "get_led_lig",
         QStringLiteral("lightness"), {}, {A::Node},
         QStringLiteral("Read a node's brightness level 0 to 10"),
         {FrameFamily::Mesh, mesh_opcode::kLightLightnessGet, Destination::Node, Parameters::None, 0},
         AnswerKind::Single, QStringLiteral("the node's Light Lightness Status; prints the level 0 to 10"),
         QStringLiteral("Reads the brightness of the node in the address field and shows it as a "
                        "level 0 to 10 beside the lamp (Light Lightness Get)."),
         keeps, kKeepPort, IndicatorChange::None, AnswerWait::Lightness},
        {Command::SetLightness, "set_pwm",
         QStringLiteral("lightness"), {}, {A::Node, A::Level},
         QStringLiteral("Set a node's brightness level 0 to 10"),
         {FrameFamily::Mesh, mesh_opcode::kLightLightnessSetUnacknowledged, Destination::Node, Parameters::NodeLightness, 0},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Sets the brightness of the node in the address field to the level beside "
                        "the button, 0 to 10 (Light Lightness Set Unacknowledged)."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::DeleteNode, "del_node",
         QStringLiteral("remove"), {}, {A::Node},
         QStringLiteral("Remove a node from the network (Config Node Reset)"),
         {FrameFamily::Mesh, mesh_opcode::kConfigNodeReset, Destination::Node, Parameters::None, 0},
         AnswerKind::Single, QStringLiteral("the node's Config Node Reset Status; prints \"removed\""),
         QStringLiteral("Removes the node in the address field from the network (Config Node "
                        "Reset)."),
         keeps, kReopen, IndicatorChange::Off, AnswerWait::None},
        {Command::GroupOn, "group_on",
         QStringLiteral("group-on"), {}, {A::Group},
         QStringLiteral("Switch the lights of a group on"),
         {FrameFamily::Mesh, mesh_opcode::kGenericOnOffSetUnacknowledged, Destination::Group, Parameters::Byte, kOn},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Switches the lights of the group in the group field on (Generic OnOff Set "
                        "Unacknowledged)."),
         keeps, kReopen, IndicatorChange::On, AnswerWait::None},
        {Command::GroupOff, "group_off",
         QStringLiteral("group-off"), {}, {A::Group},
         QStringLiteral("Switch the lights of a group off"),
         {FrameFamily::Mesh, mesh_opcode::kGenericOnOffSetUnacknowledged, Destination::Group, Parameters::Byte, kOff},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Switches the lights of the group in the group field off (Generic OnOff "
                        "Set Unacknowledged)."),
         keeps, kReopen, IndicatorChange::Off, AnswerWait::None},
        {Command::GroupSetLightness, "group_set_pwm",
         QStringLiteral("group-lightness"), {}, {A::Group, A::Level},
         QStringLiteral("Set a group's brightness level 0 to 10"),
         {FrameFamily::Mesh, mesh_opcode::kLightLightnessSetUnacknowledged, Destination::Group, Parameters::GroupLightness, 0},
         AnswerKind::OptionalAcknowledgement, no_words,
         QStringLiteral("Sets the brightness of the group in the group field to the level below "
                        "the button, 0 to 10 (Light Lightness Set Unacknowledged)."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::SetSubscription, "set_sub",
         QStringLiteral("subscribe"), {}, {A::Node, A::Group},
         QStringLiteral("Subscribe a node's light to a group"),
         {FrameFamily::Mesh, mesh_opcode::kConfigModelSubscriptionAdd, Destination::Node, Parameters::GroupSubscription, 0},
         AnswerKind::Single, QStringLiteral("the node's Config Model Subscription Status; prints "
                                            "\"success\" or the status, and fails on any other"),
         QStringLiteral("Subscribes the node in the address field to the group in the group field "
                        "(Config Model Subscription Add)."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::DeleteSubscription, "del_group",
         QStringLiteral("unsubscribe"), {}, {A::Node, A::Group},
         QStringLiteral("Delete a node's subscription to a group"),
         {FrameFamily::Mesh, mesh_opcode::kConfigModelSubscriptionDelete, Destination::Node, Parameters::GroupSubscription, 0},
         AnswerKind::Single, QStringLiteral("the node's Config Model Subscription Status; prints "
                                            "\"success\" or the status, and fails on any other"),
         QStringLiteral("Removes the subscription of the node in the address field to the group in "
                        "the group field (Config Model Subscription Delete)."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::None},
        {Command::GetSubscription, "get_group_id",
         QStringLiteral("subscriptions"), {}, {A::Node},
         QStringLiteral("Read the groups a node's light is subscribed to"),
         {FrameFamily::Mesh, mesh_opcode::kConfigSigModelSubscriptionGet, Destination::Node, Parameters::SubscriptionList, 0},
         AnswerKind::Single, QStringLiteral("the node's Config SIG Model Subscription List; prints "
                                            "the groups, or \"none\""),
         QStringLiteral("Reads the groups that the node in the address field subscribes to (Config "
                        "SIG Model Subscription Get)."),
         keeps, kKeepPort, IndicatorChange::None, AnswerWait::None},
        {Command::NodeList, "get_pr_me",
         QStringLiteral("nodes"), {}, {},
         QStringLiteral("List the nodes that answer a brightness query to all nodes"),
         {FrameFamily::Mesh, mesh_opcode::kLightLightnessGet, Destination::AllNodes, Parameters::None, 0},
         AnswerKind::Collection, no_words,
         QStringLiteral("Asks all nodes for their brightness and lists every node that answers "
                        "within 4 s in the node table."),
         keeps, kReopen, IndicatorChange::None, AnswerWait::NodeList},
    };
    // clang-format on
}

} // namespace

const QVector<CommandEntry> &command_catalogue()
{
    static const QVector<CommandEntry> catalogue = make_catalogue();
    return catalogue;
}

const CommandEntry &catalogue_entry(Command command)
{
    for (const CommandEntry &entry : command_catalogue()) {
        if (entry.command == command)
            return entry;
    }
    qFatal("command %d has no catalogue entry", int(command));
}

const CommandEntry *catalogue_entry_for(const protocol::Frame &frame)
{
    if (frame.direction != protocol::Direction::ToModule)
        return nullptr;
    const quint16 code = frame.family == FrameFamily::Mesh ? frame.opcode : frame.code;
    for (const CommandEntry &entry : command_catalogue()) {
        if (entry.frame.family == frame.family && entry.frame.code == code)
            return &entry;
    }
    return nullptr;
}

QString command_usage(const CommandEntry &entry)
{
    QStringList words{entry.name};
    if (!entry.subword.isEmpty())
        words.append(entry.subword);
    for (const ArgumentKind kind : entry.arguments)
        words.append(argument_name(kind));
    return words.join(QLatin1Char(' '));
}

bool needs_confirmation(const QByteArray &bytes)
{
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::ToModule, bytes)) {
        if (!item.is_frame)
            continue;
        const CommandEntry *entry = catalogue_entry_for(item.frame);
        if (entry && !entry->confirmation_words.isEmpty())
            return true;
    }
    return false;
}
