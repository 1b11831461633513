// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/shell_words.h"

#include "cli/cli_commands.h"
#include "cli/cli_help.h"
#include "cli/script.h"
#include "cli/value_match.h"
#include "protocol/answers.h"
#include "protocol/frame_parser.h"
#include "protocol/values.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace cli {

namespace {

// Config SIG Model Subscription List, and the scan's answer code.
constexpr quint16 kSubscriptionListOpcode = 0x802A;
constexpr quint8 kScanAnswerCode = 0x00;

// The scan for a duplicate keeps first-seen order, which a set would lose. An empty word is
// skipped, so callers can pass a field that was never filled in. The comparison is case-sensitive,
// so callers bring addresses to one case first.
void add_once(QStringList &list, const QString &word)
{
    if (!word.isEmpty() && !list.contains(word))
        list.append(word);
}

QString address_text(quint16 address)
{
    return protocol::format_address(address, protocol::AddressStyle::Digits);
}

// A kind that completion_words does not know gives an empty list, so callers can loop over the
// result without a check.
QStringList words_of(const char *kind)
{
    return completion_words(QString::fromLatin1(kind)).value_or(QStringList());
}

// The command forms of --list-words commands as words: {"rf-power", "set", "POWER"}.
QVector<QStringList> command_forms()
{
    QVector<QStringList> forms;
    const QStringList commands = words_of("commands");
    for (const QString &form : commands)
        forms.append(form.split(QLatin1Char(' ')));
    return forms;
}

// What a form expects at the argument position index (0 is the word after the command), when the
// words already typed fit it; "" when the form has ended there.
std::optional<QString> expected_at(const QStringList &form, const QStringList &typed)
{
    // Each typed word is compared with the form's word one place further on, because the form
    // begins with the command. For {"rf-power", "set", "POWER"}, typed {"set"} matches and the
    // next word is POWER; typed {"get"} gives nullopt; typed {"set", "x"} passes, as POWER stands
    // for a value, and gives "" because the form has ended.
    for (int i = 0; i < typed.size(); ++i) {
        const QString expected = form.value(i + 1);
        // A fixed word of the form (set) must have been typed as it is.
        if (!expected.isEmpty() && expected.at(0).isLower() && expected != typed.at(i))
            return std::nullopt;
    }
    const QString next = form.value(typed.size() + 1);
    // HEX... takes any number of words.
    if (next.isEmpty() && form.last().endsWith(QLatin1String("...")))
        return form.last();
    return next;
}

// Gives all the entries of the folder part and leaves it to shell_completions to filter them by
// partial. For "logs/ru" the folder is "logs/", and it is put back before each name because the
// whole word is replaced. Without a slash the working directory is listed and no "./" is added.
// Folders end in a slash so that the next completion can go on inside them.
QStringList files_for(const QString &partial)
{
    const int slash = partial.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? partial.left(slash + 1) : QString();
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList files;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries)
        files.append(folder + entry.fileName() + (entry.isDir() ? QStringLiteral("/") : QString()));
    return files;
}

// Turns a form's placeholder into the words that may stand there. A lower-case word is a fixed
// part of the form and offers itself; a placeholder with no list, such as HEX..., offers nothing.
QStringList words_for(const QString &placeholder, const QString &partial,
                      const ShellAddresses &known)
{
    if (placeholder == QLatin1String("POWER"))
        return words_of("powers");
    if (placeholder == QLatin1String("TOPIC"))
        return words_of("topics");
    if (placeholder == QLatin1String("NODE"))
        return known.nodes;
    if (placeholder == QLatin1String("GROUP"))
        return known.groups;
    if (placeholder == QLatin1String("FILE"))
        return files_for(partial);
    if (!placeholder.isEmpty() && placeholder.at(0).isLower())
        return {placeholder};
    return {};
}

// The options a command or send step takes after its arguments.
QStringList step_options()
{
    return {QStringLiteral("within"), QStringLiteral("require-answer")};
}

// Needs at least one typed word, which shell_completions checks before calling. A command may have
// several forms, so the words of each form that fits what was typed are gathered, each word once.
QStringList argument_words(const QStringList &typed, const QString &partial,
                           const ShellAddresses &known)
{
    const QString &command = typed.first();
    const QStringList arguments = typed.mid(1);
    // The step options come last: nothing of the command's form follows them.
    for (const QString &word : arguments) {
        if (step_options().contains(word))
            return {};
    }
    if (command == QLatin1String("script") || command == QLatin1String("run"))
        return arguments.isEmpty() ? files_for(partial) : QStringList();
    if (command == QLatin1String("help")) {
        if (!arguments.isEmpty())
            return {};
        return words_of("topics");
    }
    QStringList words;
    bool is_step = false;
    for (const QStringList &form : command_forms()) {
        if (form.first() != command)
            continue;
        is_step = true;
        if (const std::optional<QString> expected = expected_at(form, arguments)) {
            const QStringList found =
                expected->isEmpty() ? step_options() : words_for(*expected, partial, known);
            for (const QString &word : found)
                add_once(words, word);
        }
    }
    // An empty list is the answer here as well: the command is known, but its place takes a free
    // value or no form fits.
    if (is_step)
        return words;
    // A step other than a command: expect and wait take a value, after which within may come.
    if (command == QLatin1String("expect") && !arguments.isEmpty())
        return {QStringLiteral("within")};
    return {};
}

} // namespace

QStringList shell_words()
{
    return {QStringLiteral("help"), QStringLiteral("script"), QStringLiteral("quit"),
            QStringLiteral("exit")};
}

// Parses the item's bytes again to reach the frame fields. A node message always gives its
// sender's address; groups come only from a subscription list that decodes, and a scan answer adds
// a node only when it found one.
void note_addresses(const ReceivedItem &item, ShellAddresses &known)
{
    for (const protocol::ParsedItem &parsed :
         protocol::parse_frames(protocol::Direction::FromModule, item.bytes)) {
        if (!parsed.is_frame)
            continue;
        const protocol::Frame &frame = parsed.frame;
        if (frame.family == protocol::FrameFamily::NodeMessage) {
            add_once(known.nodes, address_text(frame.address));
            if (frame.opcode != kSubscriptionListOpcode)
                continue;
            if (const std::optional<protocol::SubscriptionList> list =
                    protocol::decode_subscription_list(frame.parameters)) {
                for (const quint16 group : list->groups)
                    add_once(known.groups, address_text(group));
            }
        } else if (frame.family == protocol::FrameFamily::Gateway &&
                   frame.code == kScanAnswerCode) {
            const protocol::ScanResult scan = protocol::decode_scan_result(frame.parameters);
            if (scan.found)
                add_once(known.nodes, address_text(scan.address));
        }
    }
}

// With $node the command text names no fixed address, so nothing is noted, its group included.
// Upper case makes a typed 00ab and a received 00AB one entry, and add_once drops the fields the
// command does not use.
void note_addresses(const CliCommand &command, ShellAddresses &known)
{
    if (command.node_from_variable)
        return;
    add_once(known.nodes, command.inputs.node_address.toUpper());
    add_once(known.groups, command.inputs.group_address.toUpper());
}

// Works on the text before the cursor alone. "rf-power se" gives start 9, partial "se" and typed
// {"rf-power"}; "rf-power " also gives start 9, but an empty partial, so all the words for that
// place are offered.
ShellCompletion shell_completions(const QString &before_cursor, const ShellAddresses &known)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    ShellCompletion completion;
    int start = before_cursor.size();
    while (start > 0 && !before_cursor.at(start - 1).isSpace())
        --start;
    completion.start = start;
    const QString partial = before_cursor.mid(start);
    const QStringList typed = before_cursor.left(start).split(blanks, Qt::SkipEmptyParts);
    QStringList words;
    if (typed.isEmpty()) {
        words = script_step_names() + shell_words();
        // run is not among shell_words, so it is added here as a first word; argument_words
        // completes a file after it as it does after script.
        words.append(QStringLiteral("run"));
    } else if (typed.last() == QLatin1String("{")) {
        return completion;
    } else {
        words = argument_words(typed, partial, known);
    }
    QStringList candidates;
    // Letter case is ignored, so 00a finds 00AB. The candidate keeps its own case, and the caller
    // replaces the word from start on.
    for (const QString &word : words) {
        if (word.startsWith(partial, Qt::CaseInsensitive))
            add_once(candidates, word);
    }
    candidates.sort();
    completion.candidates = candidates;
    return completion;
}

// Cuts the first word down against each word in turn: "within" and "wait" leave "w". The
// comparison is case-sensitive although candidates are found without regard to case, so "Abc" and
// "abd", both offered for "a", leave an empty start.
QString common_start(const QStringList &words)
{
    if (words.isEmpty())
        return {};
    QString start = words.first();
    for (const QString &word : words) {
        int same = 0;
        while (same < start.size() && same < word.size() && start.at(same) == word.at(same))
            ++same;
        start.truncate(same);
    }
    return start;
}

} // namespace cli
