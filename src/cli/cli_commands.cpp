#include "cli/cli_commands.h"

#include "base/console_limits.h"
#include "cli/step_runner.h"

#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "protocol/frame_parser.h"
#include "protocol/lightness.h"
#include "protocol/rf_power.h"

#include <QRegularExpression>

namespace {

using A = ArgumentKind;

QString example_key()
{
    return QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
}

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

std::optional<int> parse_level(const QString &word)
{
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{1,2}\\z"));
    if (!form.match(word).hasMatch())
        return std::nullopt;
    const int level = word.toInt();
    if (level > kMaxLightnessLevel)
        return std::nullopt;
    return level;
}

std::optional<QString> parse_power(const QString &word)
{
    for (const QString &item : rf_power_items()) {
        if (item.compare(word, Qt::CaseInsensitive) == 0)
            return item;
    }
    return std::nullopt;
}

QString power_problem()
{
    return QStringLiteral("the power must be one of %1")
        .arg(rf_power_items().join(QLatin1String(", ")));
}

QString confirmation_problem(Command command)
{
    if (command == Command::FactoryReset) {
        return QStringLiteral("factory-reset restores the module's factory settings: add --yes "
                              "to do it");
    }
    return QStringLiteral("clear-storage makes the gateway forget every node: add --yes to do it");
}

// The forms of one name whose subword the words carry, or else those without a subword.
QVector<const CliCommandEntry *> forms_for(const QStringList &words)
{
    QVector<const CliCommandEntry *> with_subword;
    QVector<const CliCommandEntry *> plain;
    for (const CliCommandEntry &entry : cli_command_entries()) {
        if (entry.name != words.first())
            continue;
        if (entry.subword.isEmpty())
            plain.append(&entry);
        else if (words.size() > 1 && words.at(1) == entry.subword)
            with_subword.append(&entry);
    }
    return with_subword.isEmpty() ? plain : with_subword;
}

bool takes_rest(const CliCommandEntry &entry)
{
    return !entry.arguments.isEmpty() && entry.arguments.last() == ArgumentKind::Key;
}

bool arity_fits(const CliCommandEntry &entry, int count)
{
    if (takes_rest(entry))
        return count >= entry.arguments.size();
    return count == entry.arguments.size();
}

QString usage_of_forms(const QVector<const CliCommandEntry *> &forms)
{
    QStringList usages;
    for (const CliCommandEntry *entry : forms)
        usages.append(command_usage(*entry));
    return usages.join(QLatin1String(" | "));
}

// The word each field of CommandInputs came from, to point at a field the check refused.
struct FieldWords
{
    int node = -1;
    int group = -1;
    int key = -1;
};

} // namespace

const QVector<CliCommandEntry> &cli_command_entries()
{
    // In the order of the window's panel: module, gateway, then mesh messages.
    static const QVector<CliCommandEntry> entries = {
        {QStringLiteral("node-address"),
         {},
         Command::GetNodeAddress,
         {},
         QStringLiteral("Read the module's own node address")},
        {QStringLiteral("mac"),
         {},
         Command::GetMac,
         {},
         QStringLiteral("Read the module's MAC address")},
        {QStringLiteral("rf-power"),
         {},
         Command::GetRfPower,
         {},
         QStringLiteral("Read the transmit power")},
        {QStringLiteral("rf-power"),
         QStringLiteral("set"),
         Command::SetRfPower,
         {A::Power},
         QStringLiteral("Set the transmit power: 8dbm, 4dbm, 0dbm, -4dbm or -10dbm")},
        {QStringLiteral("version"),
         {},
         Command::GetVersion,
         {},
         QStringLiteral("Read the module's software version")},
        {QStringLiteral("factory-reset"),
         {},
         Command::FactoryReset,
         {},
         QStringLiteral("Restore the module's factory settings (needs --yes)")},
        {QStringLiteral("scan"),
         {},
         Command::StartScan,
         {},
         QStringLiteral("Scan for a waiting device and provision it")},
        {QStringLiteral("clear-storage"),
         {},
         Command::ResetGateway,
         {},
         QStringLiteral("Make the gateway forget every node it provisioned (needs --yes)")},
        {QStringLiteral("net-key"),
         {},
         Command::GetNetKey,
         {},
         QStringLiteral("Read the network key")},
        {QStringLiteral("net-key"),
         QStringLiteral("set"),
         Command::SetNetKey,
         {A::Key},
         QStringLiteral("Set the network key: 16 hex pairs")},
        {QStringLiteral("app-key"),
         {},
         Command::GetAppKey,
         {},
         QStringLiteral("Read the application key")},
        {QStringLiteral("app-key"),
         QStringLiteral("set"),
         Command::SetAppKey,
         {A::Key},
         QStringLiteral("Set the application key: 16 hex pairs")},
        {QStringLiteral("on"),
         {},
         Command::LedOn,
         {A::Node},
         QStringLiteral("Switch a node's light on")},
        {QStringLiteral("off"),
         {},
         Command::LedOff,
         {A::Node},
         QStringLiteral("Switch a node's light off")},
        {QStringLiteral("all-on"),
         {},
         Command::AllOn,
         {},
         QStringLiteral("Switch every node's light on")},
        {QStringLiteral("all-off"),
         {},
         Command::AllOff,
         {},
         QStringLiteral("Switch every node's light off")},
        {QStringLiteral("lightness"),
         {},
         Command::GetLightness,
         {A::Node},
         QStringLiteral("Read a node's brightness level 0 to 10")},
        {QStringLiteral("lightness"),
         {},
         Command::SetLightness,
         {A::Node, A::Level},
         QStringLiteral("Set a node's brightness level 0 to 10")},
        {QStringLiteral("remove"),
         {},
         Command::DeleteNode,
         {A::Node},
         QStringLiteral("Remove a node from the network (Config Node Reset)")},
        {QStringLiteral("group-on"),
         {},
         Command::GroupOn,
         {A::Group},
         QStringLiteral("Switch the lights of a group on")},
        {QStringLiteral("group-off"),
         {},
         Command::GroupOff,
         {A::Group},
         QStringLiteral("Switch the lights of a group off")},
        {QStringLiteral("group-lightness"),
         {},
         Command::GroupSetLightness,
         {A::Group, A::Level},
         QStringLiteral("Set a group's brightness level 0 to 10")},
        {QStringLiteral("subscribe"),
         {},
         Command::SetSubscription,
         {A::Node, A::Group},
         QStringLiteral("Subscribe a node's light to a group")},
        {QStringLiteral("unsubscribe"),
         {},
         Command::DeleteSubscription,
         {A::Node, A::Group},
         QStringLiteral("Delete a node's subscription to a group")},
        {QStringLiteral("subscriptions"),
         {},
         Command::GetSubscription,
         {A::Node},
         QStringLiteral("Read the groups a node's light is subscribed to")},
        {QStringLiteral("nodes"),
         {},
         Command::NodeList,
         {},
         QStringLiteral("List the nodes that answer a brightness query to all nodes")},
    };
    return entries;
}

QString command_usage(const CliCommandEntry &entry)
{
    QStringList words{entry.name};
    if (!entry.subword.isEmpty())
        words.append(entry.subword);
    for (const ArgumentKind kind : entry.arguments)
        words.append(argument_name(kind));
    return words.join(QLatin1Char(' '));
}

QString node_variable()
{
    return QStringLiteral("$node");
}

bool needs_confirmation(Command command)
{
    return command == Command::FactoryReset || command == Command::ResetGateway;
}

CommandParse parse_command(const QStringList &words, const CommandContext &context)
{
    CommandParse parse;
    if (words.isEmpty())
        return parse;
    const QVector<const CliCommandEntry *> forms = forms_for(words);
    if (forms.isEmpty())
        return parse;
    parse.known = true;

    const int first_argument = forms.first()->subword.isEmpty() ? 1 : 2;
    const int count = words.size() - first_argument;
    const CliCommandEntry *entry = nullptr;
    for (const CliCommandEntry *form : forms) {
        if (arity_fits(*form, count))
            entry = form;
    }
    if (!entry) {
        int most = 0;
        for (const CliCommandEntry *form : forms)
            most = qMax(most, int(form->arguments.size()));
        const bool too_many = count > most;
        parse.problem_word = too_many ? first_argument + most : -1;
        parse.problem = QStringLiteral("%1 arguments; usage: %2")
                            .arg(too_many ? QStringLiteral("too many") : QStringLiteral("missing"),
                                 usage_of_forms(forms));
        return parse;
    }

    CliCommand command;
    command.command = entry->command;
    command.text = words.join(QLatin1Char(' '));
    FieldWords field_words;
    for (int i = 0; i < entry->arguments.size(); ++i) {
        const int at = first_argument + i;
        const QString &word = words.at(at);
        switch (entry->arguments.at(i)) {
        case ArgumentKind::Node:
            field_words.node = at;
            if (word == node_variable()) {
                if (!context.node_variable_allowed) {
                    parse.problem_word = at;
                    parse.problem = QStringLiteral(
                        "$node has no value here: a scan sets it, and so does each node { }");
                    return parse;
                }
                command.node_from_variable = true;
            } else {
                command.inputs.node_address = word;
            }
            break;
        case ArgumentKind::Group:
            field_words.group = at;
            command.inputs.group_address = word;
            break;
        case ArgumentKind::Level: {
            const std::optional<int> level = parse_level(word);
            if (!level) {
                parse.problem_word = at;
                parse.problem = QStringLiteral("the level must be a whole number from 0 to 10");
                return parse;
            }
            command.inputs.node_level = *level;
            command.inputs.group_level = *level;
            break;
        }
        case ArgumentKind::Power: {
            const std::optional<QString> power = parse_power(word);
            if (!power) {
                parse.problem_word = at;
                parse.problem = power_problem();
                return parse;
            }
            command.inputs.rf_power = *power;
            break;
        }
        case ArgumentKind::Key:
            // The key may be one quoted word or sixteen pairs; the key check sees them joined.
            field_words.key = at;
            command.inputs.net_key = words.mid(at).join(QLatin1Char(' '));
            command.inputs.app_key = command.inputs.net_key;
            break;
        }
    }

    const CommandPlan plan = plan_cli_command(command, QStringLiteral("0000"));
    if (plan.problem != FieldProblem::None) {
        switch (plan.problem) {
        case FieldProblem::NodeAddress:
            parse.problem_word = field_words.node;
            break;
        case FieldProblem::GroupAddress:
            parse.problem_word = field_words.group;
            break;
        case FieldProblem::Key:
            parse.problem_word = field_words.key;
            break;
        case FieldProblem::None:
            break;
        }
        parse.problem = field_problem_text(plan.problem);
        return parse;
    }
    if (needs_confirmation(command.command) && !context.confirmed) {
        parse.problem = confirmation_problem(command.command);
        return parse;
    }
    parse.command = command;
    return parse;
}

CommandPlan plan_cli_command(const CliCommand &command, const QString &node)
{
    CommandInputs inputs = command.inputs;
    if (command.node_from_variable)
        inputs.node_address = node;
    return plan_command(command.command, inputs, ResponseFlags{});
}

QString field_problem_text(FieldProblem problem)
{
    switch (problem) {
    case FieldProblem::None:
        break;
    case FieldProblem::NodeAddress:
        return QStringLiteral("the node address must be 4 hex digits, for example 0003");
    case FieldProblem::GroupAddress:
        return QStringLiteral("the group address must be 4 hex digits, for example C000");
    case FieldProblem::Key:
        return QStringLiteral("the key must be 32 hex digits");
    }
    return {};
}

namespace {

QString answer_text(const protocol::AwaitedAnswer &awaited, Command command)
{
    switch (awaited.kind) {
    case protocol::AnswerKind::None:
        break;
    case protocol::AnswerKind::OptionalAcknowledgement:
        return QStringLiteral(
                   "none defined (a set); waits --settle (%1 ms) for an acknowledgement\n"
                   "             that some firmware sends: \"done\", or a failure (fails);\n"
                   "             without one prints \"sent, no answer\" (fails with "
                   "--require-answer)")
            .arg(kDefaultSettleMs);
    case protocol::AnswerKind::ScanResult:
        return QStringLiteral("the scan result, within %1 s; prints the new node's address, or "
                              "\"none\" (and fails) when no device was found")
            .arg(console::kScanWindowMs / 1000);
    case protocol::AnswerKind::Collection:
        return QStringLiteral("a status from every node, collected for %1 s; prints their "
                              "addresses, and fails when none answered")
            .arg(console::kNodeListWindowMs / 1000);
    case protocol::AnswerKind::Single:
        switch (command) {
        case Command::GetNodeAddress:
            return QStringLiteral("AA 01 and the address; prints it, for example 0001");
        case Command::GetMac:
            return QStringLiteral("AA 05 and six bytes; prints C0:4D:45:53:48:01");
        case Command::GetRfPower:
            return QStringLiteral("AA 04 and the power code; prints the power, for example 4dbm");
        case Command::GetVersion:
            return QStringLiteral("AA 09 and three bytes; prints the version, for example 1.2.0");
        case Command::GetNetKey:
        case Command::GetAppKey:
            return QStringLiteral("the 16 key bytes; prints them as hex pairs");
        case Command::GetLightness:
            return QStringLiteral("the node's Light Lightness Status; prints the level 0 to 10");
        case Command::SetSubscription:
        case Command::DeleteSubscription:
            return QStringLiteral("the node's Config Model Subscription Status; prints "
                                  "\"success\" or the status, and fails on any other");
        case Command::GetSubscription:
            return QStringLiteral("the node's Config SIG Model Subscription List; prints the "
                                  "groups, or \"none\"");
        case Command::DeleteNode:
            return QStringLiteral("the node's Config Node Reset Status; prints \"removed\"");
        default:
            return QStringLiteral("the module's answer; prints its value");
        }
    }
    return QStringLiteral("nothing");
}

CommandInputs example_inputs(const CliCommandEntry &entry, QStringList &words)
{
    CommandInputs inputs;
    words = QStringList{entry.name};
    if (!entry.subword.isEmpty())
        words.append(entry.subword);
    for (const ArgumentKind kind : entry.arguments) {
        switch (kind) {
        case ArgumentKind::Node:
            inputs.node_address = QStringLiteral("0003");
            words.append(inputs.node_address);
            break;
        case ArgumentKind::Group:
            inputs.group_address = QStringLiteral("C000");
            words.append(inputs.group_address);
            break;
        case ArgumentKind::Level:
            inputs.node_level = inputs.group_level = 7;
            words.append(QStringLiteral("7"));
            break;
        case ArgumentKind::Power:
            inputs.rf_power = QStringLiteral("4dbm");
            words.append(inputs.rf_power);
            break;
        case ArgumentKind::Key:
            inputs.net_key = inputs.app_key = example_key();
            words.append(QLatin1Char('"') + example_key() + QLatin1Char('"'));
            break;
        }
    }
    return inputs;
}

} // namespace

std::optional<QString> command_help(const QString &name)
{
    QStringList sections;
    for (const CliCommandEntry &entry : cli_command_entries()) {
        if (entry.name != name)
            continue;
        QStringList example_words;
        const CommandInputs inputs = example_inputs(entry, example_words);
        const CommandPlan plan = plan_command(entry.command, inputs, ResponseFlags{});
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::ToModule, plan.frame);
        QString meaning;
        protocol::AwaitedAnswer awaited;
        if (items.size() == 1 && items.first().is_frame) {
            meaning = protocol::describe(items.first().frame);
            awaited = protocol::awaited_answer(items.first().frame);
        }
        QString section =
            QStringLiteral("mesh-cli %1\n    %2.\n").arg(command_usage(entry), entry.summary);
        // The example must run as shown: a command that needs --yes shows it.
        if (needs_confirmation(entry.command))
            example_words.prepend(QStringLiteral("--yes"));
        section +=
            QStringLiteral("    Example: mesh-cli %1\n").arg(example_words.join(QLatin1Char(' ')));
        section +=
            QStringLiteral("    Sends:   %1 (%2)\n").arg(protocol::hex_text(plan.frame), meaning);
        section += QStringLiteral("    Awaits:  %1\n").arg(answer_text(awaited, entry.command));
        sections.append(section);
    }
    if (sections.isEmpty())
        return std::nullopt;
    QString help = sections.join(QLatin1Char('\n'));
    help +=
        QStringLiteral("\nNODE and GROUP are 4 hex digits (0003, C000), as the console's address "
                       "fields take them;\nLEVEL is 0 to 10; KEY is 16 hex pairs, one quoted "
                       "word or sixteen words.\n");
    return help;
}

protocol::AnswerKind entry_answer_kind(const CliCommandEntry &entry)
{
    QStringList words;
    const CommandPlan plan = plan_command(entry.command, example_inputs(entry, words), {});
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, plan.frame);
    if (items.size() != 1 || !items.first().is_frame)
        return protocol::AnswerKind::None;
    return protocol::awaited_answer(items.first().frame).kind;
}
