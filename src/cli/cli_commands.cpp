// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/cli_commands.h"

#include "base/console_limits.h"
#include "cli/step_runner.h"

#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "protocol/frame_parser.h"
#include "protocol/lightness.h"
#include "protocol/rf_power.h"

#include <QRegularExpression>

namespace cli {

namespace {

// The key that example_inputs puts in the help: sixteen hex pairs with spaces between them, the
// form that the closing note of command_help describes for KEY.
QString example_key()
{
    return QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
}

// Takes one or two decimal digits and nothing around them, so "+5", " 5" and "100" are refused by
// the pattern alone; "07" is 7. A two-digit number such as "12" gets past the pattern and is
// stopped by the limit. After the match toInt cannot fail, so its 0 for bad input never passes for
// a level.
std::optional<int> parse_level(const QString &word)
{
    // \A and \z hold the whole word; $ in place of \z would let a trailing newline through.
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{1,2}\\z"));
    if (!form.match(word).hasMatch())
        return std::nullopt;
    const int level = word.toInt();
    if (level > protocol::kMaxLightnessLevel)
        return std::nullopt;
    return level;
}

// Letter case is ignored, but the list's own spelling is returned, so the rest of the program sees
// one form of each power: "4DBM" comes back as "4dbm" if the list has it so.
std::optional<QString> parse_power(const QString &word)
{
    for (const QString &item : protocol::rf_power_items()) {
        if (item.compare(word, Qt::CaseInsensitive) == 0)
            return item;
    }
    return std::nullopt;
}

// Built from the same list that parse_power searches, so the message and the check cannot drift
// apart.
QString power_problem()
{
    return QStringLiteral("the power must be one of %1")
        .arg(protocol::rf_power_items().join(QLatin1String(", ")));
}

QString confirmation_problem(const commands::CommandEntry &entry)
{
    return QStringLiteral("%1 %2: add --yes to do it").arg(entry.name, entry.confirmation_words);
}

// The forms of one name whose subword the words carry, or else those without a subword.
QVector<const commands::CommandEntry *> forms_for(const QStringList &words)
{
    // Both lists hold pointers into the catalogue, not copies, so its entries must outlive the
    // parse. Since words.first() is read below, the caller must pass at least one word.
    QVector<const commands::CommandEntry *> with_subword;
    QVector<const commands::CommandEntry *> plain;
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        if (entry.name != words.first())
            continue;
        if (entry.subword.isEmpty())
            plain.append(&entry);
        else if (words.size() > 1 && words.at(1) == entry.subword)
            with_subword.append(&entry);
    }
    // The two kinds are never mixed: once a subword matches, the plain forms of that name are out,
    // even if only they would fit the number of words. parse_command relies on this when it takes
    // the first argument's place from the first form alone.
    return with_subword.isEmpty() ? plain : with_subword;
}

// Only a key in last place makes a form open-ended, because take_argument joins every word from
// there to the end.
bool takes_rest(const commands::CommandEntry &entry)
{
    return !entry.arguments.isEmpty() && entry.arguments.last() == commands::ArgumentKind::Key;
}

bool arity_fits(const commands::CommandEntry &entry, int count)
{
    // A form with a key alone accepts 1 word (quoted) and 16 (pairs), but also 5 or 20; a wrong
    // number of digits is left to the key check in check_fields.
    if (takes_rest(entry))
        return count >= entry.arguments.size();
    return count == entry.arguments.size();
}

QString usage_of_forms(const QVector<const commands::CommandEntry *> &forms)
{
    QStringList usages;
    for (const commands::CommandEntry *entry : forms)
        usages.append(command_usage(*entry));
    return usages.join(QLatin1String(" | "));
}

// The word each field of CommandInputs came from, to point at a field the check refused.
struct FieldWords
{
    // An index into the typed words; -1 while the command has no such argument, which refuse reads
    // as the command as a whole.
    int node = -1;
    int group = -1;
    int key = -1;
};

// A problem in the word at (-1: the command as a whole); false, to end the parse.
bool refuse(CommandParse &parse, int at, const QString &problem)
{
    parse.problem_word = at;
    parse.problem = problem;
    return false;
}

// The form whose arguments count words fit, the last of them; nullptr and the problem when none
// does.
const commands::CommandEntry *fitting_form(const QVector<const commands::CommandEntry *> &forms,
                                           int count, int first_argument, CommandParse &parse)
{
    const commands::CommandEntry *entry = nullptr;
    for (const commands::CommandEntry *form : forms) {
        // No break here, so a later form in the catalogue wins over an earlier one that fits too.
        if (arity_fits(*form, count))
            entry = form;
    }
    if (entry)
        return entry;
    int most = 0;
    for (const commands::CommandEntry *form : forms)
        most = qMax(most, int(form->arguments.size()));
    // Any count up to the longest form's is called missing: with forms of 1 and 3 arguments, 2
    // words give "missing" and 4 give "too many". When there are too many, the problem points at
    // the first surplus word: with first_argument 1 and most 2, that is word 3, right after words
    // 1 and 2.
    const bool too_many = count > most;
    refuse(parse, too_many ? first_argument + most : -1,
           QStringLiteral("%1 arguments; usage: %2")
               .arg(too_many ? QStringLiteral("too many") : QStringLiteral("missing"),
                    usage_of_forms(forms)));
    return nullptr;
}

// The argument word at into the command's fields; false with the problem.
bool take_argument(commands::ArgumentKind kind, const QStringList &words, int at,
                   const CommandContext &context, CliCommand &command, FieldWords &field_words,
                   CommandParse &parse)
{
    const QString &word = words.at(at);
    switch (kind) {
    case commands::ArgumentKind::Node:
        field_words.node = at;
        // Addresses are only stored here; check_fields finds out later whether they are well
        // formed. For $node the address field stays unset and a flag is kept, so that
        // plan_cli_command can fill in the node of the moment.
        if (word != node_variable()) {
            command.inputs.node_address = word;
        } else if (context.node_variable_allowed) {
            command.node_from_variable = true;
        } else {
            return refuse(parse, at,
                          QStringLiteral("$node has no value here: a scan sets it, and so does "
                                         "each node { }"));
        }
        break;
    case commands::ArgumentKind::Group:
        field_words.group = at;
        command.inputs.group_address = word;
        break;
    case commands::ArgumentKind::Level: {
        const std::optional<int> level = parse_level(word);
        if (!level)
            return refuse(parse, at,
                          QStringLiteral("the level must be a whole number from 0 to 10"));
        // Node and group level are both set, as are both keys below: the word's kind does not say
        // which field the command reads, and the plan picks by command.
        command.inputs.node_level = *level;
        command.inputs.group_level = *level;
        break;
    }
    case commands::ArgumentKind::Power: {
        const std::optional<QString> power = parse_power(word);
        if (!power)
            return refuse(parse, at, power_problem());
        command.inputs.rf_power = *power;
        break;
    }
    case commands::ArgumentKind::Key:
        // The key may be one quoted word or sixteen pairs; the key check sees them joined.
        field_words.key = at;
        command.inputs.net_key = words.mid(at).join(QLatin1Char(' '));
        command.inputs.app_key = command.inputs.net_key;
        break;
    }
    return true;
}

// The window's checks of the fields, and --yes for what the module keeps for good; false with
// the problem.
bool check_fields(const CliCommand &command, const commands::CommandEntry &entry,
                  const FieldWords &field_words, const CommandContext &context, CommandParse &parse)
{
    // $node has no value while parsing, so the plan is made with 0000, which has the four hex
    // digits that the address message asks for. This plan serves the checks only; its frame is not
    // kept.
    const commands::CommandPlan plan = plan_cli_command(command, QStringLiteral("0000"));
    switch (plan.problem) {
    case commands::FieldProblem::NodeAddress:
        return refuse(parse, field_words.node, field_problem_text(plan.problem));
    case commands::FieldProblem::GroupAddress:
        return refuse(parse, field_words.group, field_problem_text(plan.problem));
    case commands::FieldProblem::Key:
        return refuse(parse, field_words.key, field_problem_text(plan.problem));
    case commands::FieldProblem::None:
        break;
    }
    // Asked after the switch, since only a plan without a field problem gets this far. The
    // question is put to the frame itself, not to the command's name.
    if (commands::needs_confirmation(plan.frame) && !context.confirmed)
        return refuse(parse, -1, confirmation_problem(entry));
    return true;
}

} // namespace

QString node_variable()
{
    return QStringLiteral("$node");
}

// Three outcomes: known not set when no form has the name, known with a problem when the words do
// not fit, or known with a command. The steps run in this order: pick the forms by name, pick one
// by word count, take the arguments from left to right, then check the fields as a whole. So a bad
// level is reported before a bad address, even when the address comes first.
CommandParse parse_command(const QStringList &words, const CommandContext &context)
{
    CommandParse parse;
    if (words.isEmpty())
        return parse;
    const QVector<const commands::CommandEntry *> forms = forms_for(words);
    if (forms.isEmpty())
        return parse;
    parse.known = true;

    // Word 0 is the name; with a subword, word 1 is taken as well and the arguments start at 2.
    // forms_for matched that word, so the count passed on is never negative.
    const int first_argument = forms.first()->subword.isEmpty() ? 1 : 2;
    const commands::CommandEntry *entry =
        fitting_form(forms, words.size() - first_argument, first_argument, parse);
    if (!entry)
        return parse;
    CliCommand command;
    command.command = entry->command;
    // This text holds a key just as it was typed, so a message that prints it has to go through
    // typed_text.
    command.text = words.join(QLatin1Char(' '));
    FieldWords field_words;
    for (int i = 0; i < entry->arguments.size(); ++i) {
        if (!take_argument(entry->arguments.at(i), words, first_argument + i, context, command,
                           field_words, parse))
            return parse;
    }
    // The command is handed over only here, after every check, so a caller never sees one that is
    // half filled.
    if (check_fields(command, *entry, field_words, context, parse))
        parse.command = command;
    return parse;
}

commands::CommandPlan plan_cli_command(const CliCommand &command, const QString &node)
{
    // Works on a copy, so the same command can be planned again for another node, as in a node { }
    // block.
    commands::CommandInputs inputs = command.inputs;
    if (command.node_from_variable)
        inputs.node_address = node;
    return plan_command(command.command, inputs, commands::ResponseFlags{});
}

QString field_problem_text(commands::FieldProblem problem)
{
    switch (problem) {
    case commands::FieldProblem::None:
        break;
    case commands::FieldProblem::NodeAddress:
        return QStringLiteral("the node address must be 4 hex digits, for example 0003");
    case commands::FieldProblem::GroupAddress:
        return QStringLiteral("the group address must be 4 hex digits, for example C000");
    case commands::FieldProblem::Key:
        return QStringLiteral("the key must be 32 hex digits");
    }
    // Reached for None: no problem gives an empty text.
    return {};
}

namespace {

QString answer_text(const commands::CommandEntry &entry)
{
    switch (commands::answer_kind(entry)) {
    case protocol::AnswerKind::None:
        break;
    case protocol::AnswerKind::OptionalAcknowledgement:
        return QStringLiteral(
                   "none defined (a set); waits --settle (%1 ms) for an acknowledgement\n"
                   "             that some firmware sends: \"done\", or a failure (fails);\n"
                   "             without one prints \"sent, no answer\" (fails with "
                   "--require-answer)")
            .arg(console::kDefaultSettleMs);
    case protocol::AnswerKind::ScanResult:
        // Whole seconds by integer division: a window of 2500 ms would be shown as 2 s.
        return QStringLiteral("the scan result, within %1 s; prints the new node's address, or "
                              "\"none\" (and fails) when no device was found")
            .arg(console::kScanWindowMs / 1000);
    case protocol::AnswerKind::Collection:
        return QStringLiteral("a status from every node, collected for %1 s; prints their "
                              "addresses, and fails when none answered")
            .arg(console::kNodeListWindowMs / 1000);
    case protocol::AnswerKind::Single:
        return entry.answer_words;
    }
    // Reached from None, the one case that breaks instead of returning.
    return QStringLiteral("nothing");
}

// Fills the fields and the words side by side, so that the frame in the help is the one its
// example line would send. What words held before is replaced.
commands::CommandInputs example_inputs(const commands::CommandEntry &entry, QStringList &words)
{
    commands::CommandInputs inputs;
    words = QStringList{entry.name};
    if (!entry.subword.isEmpty())
        words.append(entry.subword);
    for (const commands::ArgumentKind kind : entry.arguments) {
        switch (kind) {
        case commands::ArgumentKind::Node:
            inputs.node_address = QStringLiteral("0003");
            words.append(inputs.node_address);
            break;
        case commands::ArgumentKind::Group:
            inputs.group_address = QStringLiteral("C000");
            words.append(inputs.group_address);
            break;
        case commands::ArgumentKind::Level:
            inputs.node_level = inputs.group_level = 7;
            words.append(QStringLiteral("7"));
            break;
        case commands::ArgumentKind::Power:
            inputs.rf_power = QStringLiteral("4dbm");
            words.append(inputs.rf_power);
            break;
        case commands::ArgumentKind::Key:
            inputs.net_key = inputs.app_key = example_key();
            // Quoted in the words only, so that a shell passes the key on as one argument; the
            // fields get it without the quotes.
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
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        if (entry.name != name)
            continue;
        QStringList example_words;
        const commands::CommandInputs inputs = example_inputs(entry, example_words);
        const commands::CommandPlan plan =
            plan_command(entry.command, inputs, commands::ResponseFlags{});
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::ToModule, plan.frame);
        QString meaning;
        // The planned frame is read back by the parser to describe it. If it does not come back as
        // exactly one frame, the meaning stays empty and "Sends" ends in "()".
        if (items.size() == 1 && items.first().is_frame)
            meaning = protocol::describe(items.first().frame);
        QString section =
            QStringLiteral("mesh-cli %1\n    %2.\n").arg(command_usage(entry), entry.summary);
        // The example must run as shown: a command that needs --yes shows it.
        if (commands::needs_confirmation(plan.frame))
            example_words.prepend(QStringLiteral("--yes"));
        section +=
            QStringLiteral("    Example: mesh-cli %1\n").arg(example_words.join(QLatin1Char(' ')));
        // Both texts go into one arg call, which fills the places in a single pass; with chained
        // calls, a "%2" inside the first text would be replaced as well.
        section +=
            QStringLiteral("    Sends:   %1 (%2)\n").arg(protocol::hex_text(plan.frame), meaning);
        section += QStringLiteral("    Awaits:  %1\n").arg(answer_text(entry));
        sections.append(section);
    }
    // No catalogue entry has this name; the caller has to tell that apart from a help text.
    if (sections.isEmpty())
        return std::nullopt;
    QString help = sections.join(QLatin1Char('\n'));
    help +=
        QStringLiteral("\nNODE and GROUP are 4 hex digits (0003, C000), as the console's address "
                       "fields take them;\nLEVEL is 0 to 10; KEY is 16 hex pairs, one quoted "
                       "word or sixteen words.\n");
    return help;
}

} // namespace cli
