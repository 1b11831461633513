// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "commands/command_catalogue.h"

#include "protocol/protocol_codes.h"

#include <QStringList>

namespace commands {

namespace {

using A = ArgumentKind;
using protocol::FrameFamily;

// Builds the table of commands once and answers questions about it. Each entry is written as a
// chain on an EntryBuilder, whose frame step also looks up the protocol's row, and the chain is
// copied into a vector that command_catalogue() keeps until the program ends. The lookups by
// command and by parsed frame hand out references and pointers into that vector, so nothing may
// change it after it is built. answer_kind() and command_usage() work on one entry, while
// needs_confirmation() goes the other way, from raw bytes through the parser back to the entry.
constexpr quint8 kOn = 0x01;
constexpr quint8 kOff = 0x00;

// The placeholder that command_usage() puts in place of an argument. The switch has no default, so
// that a compiler with that warning on points here when ArgumentKind gains a value.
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
    // Reached only by a value outside the enumerators. The empty name would still be joined as a
    // word by command_usage() and show as an extra blank.
    return {};
}

// Builds one entry by naming its parts; what is not named keeps the default of CommandEntry (the
// port reopened, the lamp left alone, no wait, no question).
class EntryBuilder
{
public:
    // The command is set before the chain starts, because frame() names it in its message when the
    // protocol has no row for the code.
    explicit EntryBuilder(Command command) { m_entry.command = command; }

    // Only the pointer is kept, not the characters, so the name must live as long as the
    // catalogue. A string literal does.
    EntryBuilder &button(const char *object_name)
    {
        m_entry.object_name = object_name;
        return *this;
    }
    // mesh-cli's name and the words after it.
    EntryBuilder &cli(const QString &name, const QVector<ArgumentKind> &arguments = {})
    {
        m_entry.name = name;
        m_entry.arguments = arguments;
        return *this;
    }
    // The subword is kept apart from the name, so a read and its set share one name: "rf-power"
    // reads and "rf-power set POWER" writes. The brightness commands do without it: "lightness
    // NODE" and "lightness NODE LEVEL" have the same name and an empty subword, and only their
    // arguments tell them apart.
    EntryBuilder &cli_set(const QString &name, const QVector<ArgumentKind> &arguments)
    {
        m_entry.subword = QStringLiteral("set");
        return cli(name, arguments);
    }
    EntryBuilder &summary(const QString &summary)
    {
        m_entry.summary = summary;
        return *this;
    }

    // The frame: AA code and the fixed byte, or what the parameters make.
    EntryBuilder &module(quint8 code, quint8 byte)
    {
        // Parameters::Byte is what makes plan_command() put this byte in the frame; with another
        // value of Parameters the byte would be ignored. Since Parameters is a scoped enum that
        // does not convert to a number, the type of the second argument alone picks between the
        // two overloads.
        return frame(FrameFamily::Module, code, Destination::None, Parameters::Byte, byte);
    }
    EntryBuilder &module(quint8 code, Parameters parameters)
    {
        // The 0 is a filler: the fixed byte is read only for Parameters::Byte, and here the
        // parameter comes from the inputs instead, as the power code does for "rf-power set".
        return frame(FrameFamily::Module, code, Destination::None, parameters, 0);
    }
    EntryBuilder &gateway(quint8 code, Parameters parameters = Parameters::None)
    {
        // Without a second argument the frame ends after the command code, as for the scan and the
        // key reads. The two key sets pass NetKey or AppKey and so add the 16 bytes of the field.
        return frame(FrameFamily::Gateway, code, Destination::None, parameters, 0);
    }
    EntryBuilder &mesh(quint16 opcode, Destination to, Parameters parameters = Parameters::None)
    {
        // The code field of the recipe holds the opcode for mesh messages. That is why it is 16
        // bits wide and why catalogue_entry_for() compares it with the parsed frame's opcode.
        return frame(FrameFamily::Mesh, opcode, to, parameters, 0);
    }
    EntryBuilder &mesh(quint16 opcode, Destination to, quint8 byte)
    {
        // The on and off commands come through here: one opcode, with the destination and this
        // byte making the difference. For example all-off is the opcode with AllNodes and 0x00,
        // and group-on the same opcode with Group and 0x01.
        return frame(FrameFamily::Mesh, opcode, to, Parameters::Byte, byte);
    }

    // What mesh-cli's help says it prints of a Single answer.
    EntryBuilder &prints(const QString &words)
    {
        m_entry.answer_words = words;
        return *this;
    }
    EntryBuilder &explains(const QString &description)
    {
        m_entry.description = description;
        return *this;
    }
    // What the command does for good: mesh-cli and scripts need --yes for it.
    EntryBuilder &needs_yes(const QString &confirmation_words)
    {
        // The words are also the switch: needs_confirmation() tests whether they are empty, so an
        // entry given an empty text here would be written without asking for --yes.
        m_entry.confirmation_words = confirmation_words;
        return *this;
    }
    EntryBuilder &keeps_port()
    {
        // Reopening is the default, so this is the exception. plan_command() then does not ask for
        // a reopen, but it does not cancel one that an earlier command has already asked for.
        m_entry.reopen = false;
        return *this;
    }
    EntryBuilder &lamp(IndicatorChange indicator)
    {
        m_entry.indicator = indicator;
        return *this;
    }
    EntryBuilder &waits_for(AnswerWait wait)
    {
        m_entry.waits_for = wait;
        return *this;
    }
    // The window only: the question before the command is written.
    EntryBuilder &window_question(WindowQuestion question)
    {
        // Independent of needs_yes(): an entry may have both, as the factory reset does, or only
        // this one, as the key sets do.
        m_entry.window_question = question;
        return *this;
    }

    // Left implicit on purpose of the list in make_catalogue(): a chain ends in a reference to a
    // temporary builder, and this conversion copies the entry out before that temporary is gone.
    // With explicit in front, each chain would need a cast.
    operator CommandEntry() const { return m_entry; }

private:
    // The one place where the recipe and the row are set, so the two agree on family and code.
    // Each chain must pass through here by way of module(), gateway() or mesh(): without it the
    // row stays nullptr, and answer_kind() reads the row without a check.
    EntryBuilder &frame(FrameFamily family, quint16 code, Destination to, Parameters parameters,
                        quint8 byte)
    {
        m_entry.frame = CommandFrameRecipe{family, code, to, parameters, byte};
        m_entry.row = protocol::protocol_row(family, code);
        // Ends the program instead of leaving an entry without its row. As the whole table is
        // built on the first use of the catalogue, one wrong code stops the program there,
        // whichever command was wanted, and not later when that command is used.
        if (!m_entry.row)
            qFatal("command %d sends a code the protocol table has no row for",
                   int(m_entry.command));
        return *this;
    }

    // Starts with the defaults of CommandEntry; the steps of the chain overwrite single members,
    // so a step called twice keeps the last value.
    CommandEntry m_entry;
};

EntryBuilder command(Command command)
{
    return EntryBuilder(command);
}

// Order counts beyond the panel: catalogue_entry_for() takes the first entry with the same family
// and code. Six entries share the OnOff opcode, so LedOn stands for all of them there, and
// GetLightness stands for NodeList, which sends the same Get to all nodes. Entries that share a
// code should therefore agree on their confirmation words, as these do by having none. Every
// Command that is planned needs an entry here, or catalogue_entry() ends the program.
QVector<CommandEntry> make_catalogue()
{
    using namespace protocol::module_code;
    using namespace protocol::gateway_code;
    using namespace protocol::mesh_opcode;
    // clang-format off
    return {
        // --- The module's own commands: AA code parameter ---------------------------------------
        command(Command::GetNodeAddress).button("get_node_addr").cli(QStringLiteral("node-address"))
            .summary(QStringLiteral("Read the module's own node address"))
            .module(kReadNodeAddress, protocol::kNodeAddressReadParameter)
            .prints(QStringLiteral("AA 01 and the address; prints it, for example 0001"))
            .explains(QStringLiteral("Reads the module's own node address.")),
        command(Command::GetMac).button("get_ble_mac").cli(QStringLiteral("mac"))
            .summary(QStringLiteral("Read the module's MAC address"))
            .module(kReadMac, protocol::kModuleReadParameter)
            .prints(QStringLiteral("AA 05 and six bytes; prints C0:4D:45:53:48:01"))
            .explains(QStringLiteral("Reads the module's Bluetooth MAC address.")),
        command(Command::GetRfPower).button("get_rf_power").cli(QStringLiteral("rf-power"))
            .summary(QStringLiteral("Read the transmit power"))
            .module(kReadRfPower, protocol::kModuleReadParameter)
            .prints(QStringLiteral("AA 04 and the power code; prints the power, for example 4dbm"))
            .explains(QStringLiteral("Reads the module's transmit power and shows it as text."))
            .waits_for(AnswerWait::RfPower),
        command(Command::SetRfPower).button("set_rf_power").cli_set(QStringLiteral("rf-power"), {A::Power})
            .summary(QStringLiteral("Set the transmit power: 8dbm, 4dbm, 0dbm, -4dbm or -10dbm"))
            .module(kSetRfPower, Parameters::RfPowerCode)
            .explains(QStringLiteral("Sets the module's transmit power to the value chosen beside the button.")),
        command(Command::GetVersion).button("get_version").cli(QStringLiteral("version"))
            .summary(QStringLiteral("Read the module's software version"))
            .module(kReadVersion, protocol::kModuleReadParameter)
            .prints(QStringLiteral("AA 09 and three bytes; prints the version, for example 1.2.0"))
            .explains(QStringLiteral("Reads the module's software version.")),
        command(Command::FactoryReset).button("pushButton").cli(QStringLiteral("factory-reset"))
            .summary(QStringLiteral("Restore the module's factory settings (needs --yes)"))
            .module(kFactoryReset, protocol::kModuleReadParameter)
            .explains(QStringLiteral("Restores the module's factory settings."))
            .needs_yes(QStringLiteral("restores the module's factory settings"))
            .window_question(WindowQuestion::ForgetsSettings),

        // --- The gateway's commands: E9 FF code … ------------------------------------------------
        command(Command::StartScan).button("startscan").cli(QStringLiteral("scan"))
            .summary(QStringLiteral("Scan for a waiting device and provision it"))
            .gateway(kStartScan)
            .explains(QStringLiteral("Makes the gateway scan for devices waiting to join and provision the first "
                                     "one found; its address then fills the node address field and the node "
                                     "table."))
            .waits_for(AnswerWait::ScanResult),
        command(Command::ResetGateway).button("reset_gw").cli(QStringLiteral("clear-storage"))
            .summary(QStringLiteral("Make the gateway forget every node it provisioned (needs --yes)"))
            .gateway(kClearStorage)
            .explains(QStringLiteral("Clears the network information stored in the gateway."))
            .needs_yes(QStringLiteral("makes the gateway forget every node"))
            .window_question(WindowQuestion::ForgetsNodes),
        command(Command::GetNetKey).button("get_net_key").cli(QStringLiteral("net-key"))
            .summary(QStringLiteral("Read the network key"))
            .gateway(kReadNetworkKey)
            .prints(QStringLiteral("the 16 key bytes; prints them as hex pairs"))
            .explains(QStringLiteral("Reads the gateway's network key into the field above."))
            .waits_for(AnswerWait::NetKey),
        command(Command::SetNetKey).button("set_net_key").cli_set(QStringLiteral("net-key"), {A::Key})
            .summary(QStringLiteral("Set the network key: 16 hex pairs"))
            .gateway(kSetNetworkKey, Parameters::NetKey)
            .explains(QStringLiteral("Sets the gateway's network key to the key in the field above."))
            .window_question(WindowQuestion::ReplacesKey),
        command(Command::GetAppKey).button("get_app_key").cli(QStringLiteral("app-key"))
            .summary(QStringLiteral("Read the application key"))
            .gateway(kReadApplicationKey)
            .prints(QStringLiteral("the 16 key bytes; prints them as hex pairs"))
            .explains(QStringLiteral("Reads the gateway's application key into the field above."))
            .waits_for(AnswerWait::AppKey),
        command(Command::SetAppKey).button("set_app_key").cli_set(QStringLiteral("app-key"), {A::Key})
            .summary(QStringLiteral("Set the application key: 16 hex pairs"))
            .gateway(kSetApplicationKey, Parameters::AppKey)
            .explains(QStringLiteral("Sets the gateway's application key to the key in the field above."))
            .window_question(WindowQuestion::ReplacesKey),

        // --- Bluetooth Mesh messages: E8 FF destination opcode … --------------------------------
        command(Command::LedOn).button("led1on").cli(QStringLiteral("on"), {A::Node})
            .summary(QStringLiteral("Switch a node's light on"))
            .mesh(kGenericOnOffSetUnacknowledged, Destination::Node, kOn)
            .explains(QStringLiteral("Switches the light of the node in the address field on (Generic OnOff Set "
                                     "Unacknowledged)."))
            .lamp(IndicatorChange::On),
        command(Command::LedOff).button("led1off").cli(QStringLiteral("off"), {A::Node})
            .summary(QStringLiteral("Switch a node's light off"))
            .mesh(kGenericOnOffSetUnacknowledged, Destination::Node, kOff)
            .explains(QStringLiteral("Switches the light of the node in the address field off (Generic OnOff "
                                     "Set Unacknowledged)."))
            .lamp(IndicatorChange::Off),
        command(Command::AllOn).button("all_on").cli(QStringLiteral("all-on"))
            .summary(QStringLiteral("Switch every node's light on"))
            .mesh(kGenericOnOffSetUnacknowledged, Destination::AllNodes, kOn)
            .explains(QStringLiteral("Switches the lights of all nodes on (destination FFFF)."))
            .lamp(IndicatorChange::On),
        command(Command::AllOff).button("all_off").cli(QStringLiteral("all-off"))
            .summary(QStringLiteral("Switch every node's light off"))
            .mesh(kGenericOnOffSetUnacknowledged, Destination::AllNodes, kOff)
            .explains(QStringLiteral("Switches the lights of all nodes off (destination FFFF)."))
            .lamp(IndicatorChange::Off),
        command(Command::GetLightness).button("get_led_lig").cli(QStringLiteral("lightness"), {A::Node})
            .summary(QStringLiteral("Read a node's brightness level 0 to 10"))
            .mesh(kLightLightnessGet, Destination::Node)
            .prints(QStringLiteral("the node's Light Lightness Status; prints the level 0 to 10"))
            .explains(QStringLiteral("Reads the brightness of the node in the address field and shows it as a "
                                     "level 0 to 10 beside the lamp (Light Lightness Get)."))
            .keeps_port().waits_for(AnswerWait::Lightness),
        command(Command::SetLightness).button("set_pwm").cli(QStringLiteral("lightness"), {A::Node, A::Level})
            .summary(QStringLiteral("Set a node's brightness level 0 to 10"))
            .mesh(kLightLightnessSetUnacknowledged, Destination::Node, Parameters::NodeLightness)
            .explains(QStringLiteral("Sets the brightness of the node in the address field to the level beside "
                                     "the button, 0 to 10 (Light Lightness Set Unacknowledged).")),
        command(Command::DeleteNode).button("del_node").cli(QStringLiteral("remove"), {A::Node})
            .summary(QStringLiteral("Remove a node from the network (Config Node Reset)"))
            .mesh(kConfigNodeReset, Destination::Node)
            .prints(QStringLiteral("the node's Config Node Reset Status; prints \"removed\""))
            .explains(QStringLiteral("Removes the node in the address field from the network (Config Node "
                                     "Reset)."))
            .lamp(IndicatorChange::Off),
        command(Command::GroupOn).button("group_on").cli(QStringLiteral("group-on"), {A::Group})
            .summary(QStringLiteral("Switch the lights of a group on"))
            .mesh(kGenericOnOffSetUnacknowledged, Destination::Group, kOn)
            .explains(QStringLiteral("Switches the lights of the group in the group field on (Generic OnOff Set "
                                     "Unacknowledged)."))
            .lamp(IndicatorChange::On),
        command(Command::GroupOff).button("group_off").cli(QStringLiteral("group-off"), {A::Group})
            .summary(QStringLiteral("Switch the lights of a group off"))
            .mesh(kGenericOnOffSetUnacknowledged, Destination::Group, kOff)
            .explains(QStringLiteral("Switches the lights of the group in the group field off (Generic OnOff "
                                     "Set Unacknowledged)."))
            .lamp(IndicatorChange::Off),
        command(Command::GroupSetLightness).button("group_set_pwm").cli(QStringLiteral("group-lightness"), {A::Group, A::Level})
            .summary(QStringLiteral("Set a group's brightness level 0 to 10"))
            .mesh(kLightLightnessSetUnacknowledged, Destination::Group, Parameters::GroupLightness)
            .explains(QStringLiteral("Sets the brightness of the group in the group field to the level below "
                                     "the button, 0 to 10 (Light Lightness Set Unacknowledged).")),
        command(Command::SetSubscription).button("set_sub").cli(QStringLiteral("subscribe"), {A::Node, A::Group})
            .summary(QStringLiteral("Subscribe a node's light to a group"))
            .mesh(kConfigModelSubscriptionAdd, Destination::Node, Parameters::GroupSubscription)
            .prints(QStringLiteral("the node's Config Model Subscription Status; prints "
                                   "\"success\" or the status, and fails on any other"))
            .explains(QStringLiteral("Subscribes the node in the address field to the group in the group field "
                                     "(Config Model Subscription Add).")),
        command(Command::DeleteSubscription).button("del_group").cli(QStringLiteral("unsubscribe"), {A::Node, A::Group})
            .summary(QStringLiteral("Delete a node's subscription to a group"))
            .mesh(kConfigModelSubscriptionDelete, Destination::Node, Parameters::GroupSubscription)
            .prints(QStringLiteral("the node's Config Model Subscription Status; prints "
                                   "\"success\" or the status, and fails on any other"))
            .explains(QStringLiteral("Removes the subscription of the node in the address field to the group in "
                                     "the group field (Config Model Subscription Delete).")),
        command(Command::GetSubscription).button("get_group_id").cli(QStringLiteral("subscriptions"), {A::Node})
            .summary(QStringLiteral("Read the groups a node's light is subscribed to"))
            .mesh(kConfigSigModelSubscriptionGet, Destination::Node, Parameters::SubscriptionList)
            .prints(QStringLiteral("the node's Config SIG Model Subscription List; prints "
                                   "the groups, or \"none\""))
            .explains(QStringLiteral("Reads the groups that the node in the address field subscribes to (Config "
                                     "SIG Model Subscription Get)."))
            .keeps_port(),
        command(Command::NodeList).button("get_pr_me").cli(QStringLiteral("nodes"))
            .summary(QStringLiteral("List the nodes that answer a brightness query to all nodes"))
            .mesh(kLightLightnessGet, Destination::AllNodes)
            .explains(QStringLiteral("Asks all nodes for their brightness and lists every node that answers "
                                     "within 4 s in the node table."))
            .waits_for(AnswerWait::NodeList),
    };
    // clang-format on
}

} // namespace

const QVector<CommandEntry> &command_catalogue()
{
    // Built on the first call, which C++ makes safe even when two threads arrive together, and
    // then left unchanged. The references and pointers given out by the lookups below rely on
    // this: they stay valid for the rest of the run.
    static const QVector<CommandEntry> catalogue = make_catalogue();
    return catalogue;
}

// Walks the list and returns a reference into the catalogue, not a copy, so callers can keep it.
const CommandEntry &catalogue_entry(Command command)
{
    for (const CommandEntry &entry : command_catalogue()) {
        if (entry.command == command)
            return entry;
    }
    // A command without an entry is a mistake in the table, not bad input, so it ends the program.
    // qFatal() does not return, which is why no value follows.
    qFatal("command %d has no catalogue entry", int(command));
}

// Finds which command a frame on its way to the module belongs to. The result tells the kind of
// command, not the exact one, because destination and parameters are not compared.
const CommandEntry *catalogue_entry_for(const protocol::Frame &frame)
{
    // An answer can carry the same code as its command, so frames from the module are turned away
    // before the codes are compared.
    if (frame.direction != protocol::Direction::ToModule)
        return nullptr;
    // The parser keeps a mesh message's opcode apart from the code of the other families, while
    // the recipe has a single field for both. This picks the side that matches it.
    const quint16 code = frame.family == FrameFamily::Mesh ? frame.opcode : frame.code;
    for (const CommandEntry &entry : command_catalogue()) {
        // The family must match as well, since a module command and a gateway command could use
        // the same number. The first hit wins: a frame that switches a whole group off comes back
        // as the LedOn entry.
        if (entry.frame.family == frame.family && entry.frame.code == code)
            return &entry;
    }
    return nullptr;
}

protocol::AnswerKind answer_kind(const CommandEntry &entry)
{
    // Module and gateway commands have Destination::None and so count as one node. Only a group or
    // all nodes can bring several answers: GetLightness and NodeList send the same opcode and may
    // share a row, and this flag is what tells them apart.
    const bool one_node = entry.frame.destination != Destination::Group &&
                          entry.frame.destination != Destination::AllNodes;
    return protocol::awaited_kind(*entry.row, one_node);
}

// Puts the words in the order they are typed: name, subword, arguments. SetNetKey gives "net-key
// set KEY", SetSubscription gives "subscribe NODE GROUP", and a command without arguments gives
// just its name.
QString command_usage(const CommandEntry &entry)
{
    QStringList words{entry.name};
    // An empty subword is left out, as joining it would put two blanks between the name and the
    // first argument.
    if (!entry.subword.isEmpty())
        words.append(entry.subword);
    for (const ArgumentKind kind : entry.arguments)
        words.append(argument_name(kind));
    return words.join(QLatin1Char(' '));
}

// Works on the bytes and not on a command name, so a frame written as hex meets the same rule as
// the named command. One such frame is enough, wherever it stands among the others.
bool needs_confirmation(const QByteArray &bytes)
{
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::ToModule, bytes)) {
        // Bytes the parser could not read as a frame have no family or code to look up. They are
        // passed over and do not ask for confirmation themselves, but the search goes on behind
        // them.
        if (!item.is_frame)
            continue;
        // nullptr for a frame that no command sends, hence the check before the words are read.
        // Such a frame needs no confirmation.
        const CommandEntry *entry = catalogue_entry_for(item.frame);
        if (entry && !entry->confirmation_words.isEmpty())
            return true;
    }
    return false;
}

} // namespace commands
