// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/script.h"

#include "base/console_limits.h"
#include "base/text_input.h"
#include "cli/suggest.h"
#include "protocol/rf_power.h"
#include "serial/hex_codec.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <memory>

namespace cli {

namespace {

struct Word
{
    QString text;
    int column = 0; // 1-based in a script line; the word's index for command-line words
    bool quoted = false;
    bool valued = false; // a loop's value is in it: its text is no longer the line's
};

// With error set, words holds only what came before the bad place, and parse_script does not use
// it.
struct LineWords
{
    QVector<Word> words;
    // parse_script uses this to leave a trailing comment out of the step's text.
    int end = 0; // just after the last word
    std::optional<ScriptError> error;
};

bool is_blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Words separated by blanks; "…" keeps blanks inside one word; # at the start of a word begins a
// comment.
LineWords split_line(const QString &line, int line_number)
{
    // For the line on "a b" # x the words are on at column 1 and a b at column 4, and end is 8,
    // just after the closing quote.
    LineWords result;
    const int size = line.size();
    int i = 0;
    while (i < size) {
        if (is_blank(line.at(i))) {
            ++i;
            continue;
        }
        // This is tested only between words, so the # in a#b or inside quotes is plain text.
        if (line.at(i) == QLatin1Char('#'))
            break;
        Word word;
        word.column = i + 1;
        if (line.at(i) == QLatin1Char('"')) {
            const int close = line.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0) {
                result.error =
                    ScriptError{line_number, i + 1, QStringLiteral("the quote is not closed")};
                return result;
            }
            // An empty pair of quotes still gives a word, with empty text; parse_send has its own
            // test for that.
            word.text = line.mid(i + 1, close - i - 1);
            word.quoted = true;
            i = close + 1;
            if (i < size && !is_blank(line.at(i))) {
                result.error = ScriptError{line_number, i + 1,
                                           QStringLiteral("a blank must follow the closing quote")};
                return result;
            }
        } else {
            int end = i;
            while (end < size && !is_blank(line.at(end))) {
                if (line.at(end) == QLatin1Char('"')) {
                    result.error = ScriptError{line_number, end + 1,
                                               QStringLiteral("a quote may only start a word")};
                    return result;
                }
                ++end;
            }
            word.text = line.mid(i, end - i);
            i = end;
        }
        result.words.append(word);
        result.end = i;
    }
    return result;
}

// The comparison is exact, case included, so Repeat is not the keyword repeat.
bool is_keyword(const Word &word, const char *keyword)
{
    return !word.quoted && word.text == QLatin1String(keyword);
}

QStringList texts_of(const QVector<Word> &words)
{
    QStringList texts;
    texts.reserve(words.size());
    for (const Word &word : words)
        texts.append(word.text);
    return texts;
}

QString time_problem(const QString &word = QString())
{
    QString text = QStringLiteral("a time is a whole number with ms or s, for example 500ms or 2s "
                                  "(at most 1 hour)");
    if (const std::optional<QString> time = suggested_time(word))
        text += QStringLiteral("; did you mean %1?").arg(*time);
    return text;
}

// The 1 put before the word makes a complete time of it, so suggested_time can also recognise
// units that parse_time does not accept.
bool is_time_unit(const QString &word)
{
    return word == QLatin1String("ms") || word == QLatin1String("s") ||
           suggested_time(QStringLiteral("1") + word).has_value();
}

bool is_whole_number(const QString &text)
{
    // The anchors tie the match to the whole text, and at least one digit is needed, so an empty
    // word is not a number.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    return digits.match(text).hasMatch();
}

// The words a misspelt step name may have been meant as.
const QStringList &step_names()
{
    static const QStringList names = [] {
        QStringList words{QStringLiteral("repeat"), QStringLiteral("each"),
                          QStringLiteral("while"),  QStringLiteral("for"),
                          QStringLiteral("wait"),   QStringLiteral("expect"),
                          QStringLiteral("send")};
        for (const commands::CommandEntry &entry : commands::command_catalogue()) {
            if (!words.contains(entry.name))
                words.append(entry.name);
        }
        return words;
    }();
    return names;
}

bool is_command_name(const QString &word)
{
    const QVector<commands::CommandEntry> &entries = commands::command_catalogue();
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const commands::CommandEntry &entry) { return entry.name == word; });
}

// The words that may follow a command's name or end a step.
QStringList option_words()
{
    QStringList words{QStringLiteral("set"), QStringLiteral("within"),
                      QStringLiteral("require-answer")};
    words += protocol::rf_power_items();
    return words;
}

// $name in a word: a loop's variable, or $node.
const QRegularExpression &variable_form()
{
    // The name part follows the same rule as name_form in take_for. If the two differed, a loop
    // could define a name that check_variables does not notice when it is left without a value. A
    // $ before a digit is plain text.
    static const QRegularExpression form(QStringLiteral("\\$([A-Za-z_][A-Za-z0-9_]*)"));
    return form;
}

bool is_name_character(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

// The word with value in place of each $name that is not the start of a longer name; false when
// it has none. Written out rather than as a pattern: a laid-out loop puts values into every word
// of every round.
bool put_value(QString &word, const QString &name, const QString &value)
{
    int at = word.indexOf(QLatin1Char('$'));
    if (at < 0)
        return false;
    QString result;
    int copied = 0;
    for (; at >= 0; at = word.indexOf(QLatin1Char('$'), at + 1)) {
        const int end = at + 1 + name.size();
        if (QStringView(word).mid(at + 1, name.size()) != name ||
            (end < word.size() && is_name_character(word.at(end))))
            continue;
        result += QStringView(word).mid(copied, at - copied);
        result += value;
        copied = end;
        at = end - 1;
    }
    if (copied == 0)
        return false;
    result += QStringView(word).mid(copied);
    word = result;
    return true;
}

// A line ending in { opens a block, except for expect and send, which take { as a word of their
// own, and a } line, which closes one. The loop keeper, the layout and the step count read lines
// by this one rule, so they agree on where each block ends.
bool opens_block(const QVector<Word> &words)
{
    return words.size() > 1 && is_keyword(words.last(), "{") && !is_keyword(words.first(), "}") &&
           !is_keyword(words.first(), "expect") && !is_keyword(words.first(), "send");
}

// A for loop's first line: its variable and values, or where and why they cannot be read.
struct LoopHeader
{
    QString name;
    QStringList values;
    std::optional<std::pair<int, QString>> problem; // column and message
};

LoopHeader read_loop_header(const QVector<Word> &words)
{
    LoopHeader header;
    const auto problem = [&header](int column, const QString &message) {
        header.problem = std::make_pair(column, message);
        return header;
    };
    static const QRegularExpression name_form(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*\\z"));
    static const QRegularExpression range_form(
        QStringLiteral("\\A(-?[0-9]{1,9})\\.\\.(-?[0-9]{1,9})\\z"));
    const QString usage =
        QStringLiteral("for takes a name and its values: for level in 0..10 { or for node in "
                       "0002 0003 {");
    if (words.size() < 2)
        return problem(words.first().column, usage);
    const Word &name = words.at(1);
    if (name.text.startsWith(QLatin1Char('$')) && !name.quoted) {
        return problem(
            name.column,
            QStringLiteral("the name goes without $: for %1 in …").arg(name.text.mid(1)));
    }
    if (name.quoted || !name_form.match(name.text).hasMatch())
        return problem(name.column, usage);
    if (words.size() < 4 || !is_keyword(words.at(2), "in")) {
        const int column = words.size() > 2 ? words.at(2).column : name.column;
        const QString meant = words.size() > 2
                                  ? suggestion_text(words.at(2).text, {QStringLiteral("in")})
                                  : QString();
        return problem(column, usage + meant);
    }
    const QString too_many =
        QStringLiteral("a for loop takes at most %1 values").arg(kMaxLoopValues);
    const QRegularExpressionMatch range =
        words.size() == 4 ? range_form.match(words.at(3).text) : QRegularExpressionMatch();
    if (range.hasMatch() && !words.at(3).quoted) {
        const qint64 first = range.captured(1).toLongLong();
        const qint64 last = range.captured(2).toLongLong();
        if (qAbs(last - first) >= kMaxLoopValues)
            return problem(words.at(3).column, too_many);
        const qint64 direction = last >= first ? 1 : -1;
        for (qint64 value = first; value != last + direction; value += direction)
            header.values.append(QString::number(value));
    } else {
        if (words.size() - 3 > kMaxLoopValues)
            return problem(words.at(3).column, too_many);
        for (int i = 3; i < words.size(); ++i)
            header.values.append(words.at(i).text);
    }
    header.name = name.text;
    return header;
}

// A line of a for loop's body as written.
struct KeptLine
{
    QVector<Word> words;
    int line = 0;
    QString text;
};

// A for loop's body, and for each line that opens a block the index of its } line and whether a
// loop head inside the block takes a value ("for b in 1..$a {").
struct KeptLines
{
    std::vector<KeptLine> lines;
    std::vector<int> close_of;
    std::vector<bool> heads_inside_vary;
    bool heads_vary = false; // any loop head of the lines
};

// The lines of a loop's body, each block's } found and the loop heads that take a value marked.
std::shared_ptr<const KeptLines> kept_lines(std::vector<KeptLine> lines)
{
    auto kept = std::make_shared<KeptLines>();
    kept->lines = std::move(lines);
    kept->close_of.assign(kept->lines.size(), int(kept->lines.size()));
    kept->heads_inside_vary.assign(kept->lines.size(), false);
    std::vector<int> open;
    for (int i = 0; i < int(kept->lines.size()); ++i) {
        const QVector<Word> &words = kept->lines[size_t(i)].words;
        if (is_keyword(words.first(), "}") && !open.empty()) {
            kept->close_of[size_t(open.back())] = i;
            open.pop_back();
            continue;
        }
        if (!opens_block(words))
            continue;
        const bool head_varies = is_keyword(words.first(), "for") &&
                                 std::any_of(words.cbegin(), words.cend(), [](const Word &word) {
                                     return word.text.contains(QLatin1Char('$'));
                                 });
        if (head_varies) {
            kept->heads_vary = true;
            for (const int outer : open)
                kept->heads_inside_vary[size_t(outer)] = true;
        }
        open.push_back(i);
    }
    return kept;
}

// A loop's variable with the value of the round under way.
struct LoopValue
{
    QString name; // without $
    QString value;
};

// The words with the values of the loops put in, outermost first; note: " ($level = 3)" for each
// one they use.
QVector<Word> with_values(const QVector<Word> &words, const std::vector<LoopValue> &values,
                          QString &note)
{
    const bool any = std::any_of(words.cbegin(), words.cend(), [](const Word &word) {
        return word.text.contains(QLatin1Char('$'));
    });
    if (!any || values.empty())
        return words;
    QVector<Word> result = words;
    for (const LoopValue &loop : values) {
        bool used = false;
        for (Word &word : result) {
            const bool put = put_value(word.text, loop.name, loop.value);
            word.valued = word.valued || put;
            used = used || put;
        }
        if (used)
            note += QStringLiteral(" ($%1 = %2)").arg(loop.name, loop.value);
    }
    return result;
}

// The script's steps, built line by line. Blocks under construction wait on a stack and are
// appended to their parent when their } comes.
class ScriptParser
{
public:
    ScriptParser(const ScriptOptions &script_options, bool from_command_line)
        : m_options(script_options)
        , m_command_line(from_command_line)
        , m_node_defined(script_options.node_known)
    {}

    // Reads one line's words; false when the line has an error. After an error the next lines
    // are read all the same, so that every error is found in one check.
    bool take_line(const QVector<Word> &words, int line, const QString &text);
    bool finish();

    Script script;
    std::optional<ScriptError> error;
    std::vector<ScriptError> errors;
    int errors_left_out = 0;

    void add_error(const ScriptError &found)
    {
        // A file of nonsense is not listed line by line.
        if (int(errors.size()) < console::kMaxScriptErrors)
            errors.push_back(found);
        else
            ++errors_left_out;
        if (!error)
            error = found;
    }

private:
    bool fail(int line, int column, const QString &message)
    {
        // Every round of a loop reads its lines again: an error is told once, at its place,
        // for the first value that has it. A line outside loops is read once.
        if (m_layout_depth > 0) {
            if (told_at(line, column))
                return false;
            m_errors_told.insert(place_key(line, column));
        }
        add_error(ScriptError{line, column, message + m_value_note});
        return false;
    }
    static quint64 place_key(int line, int column)
    {
        return quint64(quint32(line)) << 32 | quint32(column);
    }
    // An error already told at this place in an earlier round: the words it would suggest are
    // not looked for again.
    bool told_at(int line, int column) const
    {
        return m_layout_depth > 0 && m_errors_told.contains(place_key(line, column));
    }

    // A for loop's body: its lines are kept from its { to its } as written, and a loop inside it
    // is a part of the same lines, laid out from there with the values of the loops around it.
    struct LoopReading
    {
        Step step;
        QStringList values;
        std::vector<KeptLine> lines; // while the lines are being kept
        std::shared_ptr<const KeptLines> kept;
        int begin = 0;
        int end = 0;
        std::vector<LoopValue> around; // the loops around it inside kept, outermost first
        int depth = 1;                 // blocks open in the body, the loop's own included
        bool too_deep = false;         // a block in it nests deeper than kMaxBlockDepth
    };
    bool take_line_checked(const QVector<Word> &words, int line, const QString &text);
    void keep_loop_line(const QVector<Word> &words, int line, const QString &text);
    void follow_braces(const QVector<Word> &words, int line);
    void lay_out_loop(LoopReading loop);
    bool keep_loop(LoopReading &loop);
    void take_kept_lines(const std::shared_ptr<const KeptLines> &kept, int begin, int end,
                         const std::vector<LoopValue> &values);
    int written_depth() const;
    bool check_variables(const QVector<Word> &words, int line);
    bool check_time_words(const QVector<Word> &words, int line);
    // How a line's first word is read: a step keyword, or (no keyword) a command.
    enum class Braces { Ignored, Open, Refused }; // a { ending the line
    using TakeStep = bool (ScriptParser::*)(QVector<Word> &words, int line, Step &step);
    struct KeywordEntry
    {
        const char *keyword;
        bool script_only; // not on mesh-cli's command line
        Braces braces;
        bool step_options; // within TIME and require-answer at the end
        TakeStep take;
    };
    static const KeywordEntry &keyword_entry(const Word &first);

    bool take_close(QVector<Word> &words, int line, Step &step);
    bool take_repeat(QVector<Word> &words, int line, Step &step);
    bool take_each(QVector<Word> &words, int line, Step &step);
    bool take_while(QVector<Word> &words, int line, Step &step);
    bool take_for(QVector<Word> &words, int line, Step &step);
    bool take_wait(QVector<Word> &words, int line, Step &step);
    bool take_expect(QVector<Word> &words, int line, Step &step);
    bool take_send(QVector<Word> &words, int line, Step &step);
    bool take_command(QVector<Word> &words, int line, Step &step);

    bool take_within(QVector<Word> &words, int line, std::optional<int> &within);
    bool take_step_options(QVector<Word> &words, int line, Step &step);
    bool parse_command_step(const QVector<Word> &words, int line, Step &step);
    bool parse_send(const QVector<Word> &words, int line, Step &step);
    bool parse_expect(const QVector<Word> &words, int line, Step &step);
    bool open_block(Step step);
    bool close_block(const QVector<Word> &words, int line);
    void append(Step step);

    ScriptOptions m_options;
    bool m_command_line = false;
    std::vector<Step> m_open_blocks; // blocks not yet closed, innermost last; rounds among them
    bool m_node_defined = false;
    bool m_node_list_defined = false;
    std::optional<LoopReading> m_loop; // a for loop whose lines are being kept
    QString m_value_note;              // " ($level = 3)" while a loop's round is read
    int m_step_count = 0;
    bool m_too_many_steps = false;
    int m_layout_depth = 0;      // for loops being laid out, each counted before it was
    QSet<quint64> m_errors_told; // places, while for loops are laid out
};

// A block whose first line has an error stands in the open blocks as this, so that its } closes it
// and not an outer one; it and its steps are dropped at the }.
constexpr int kPlaceholderCount = -1;

bool is_placeholder(const Step &step)
{
    return step.kind == StepKind::Repeat && step.count == kPlaceholderCount;
}

qint64 count_rounds(const KeptLines &kept, int begin, int end, const LoopHeader &loop,
                    bool heads_vary, std::vector<LoopValue> &values, qint64 limit);

// The steps that lines [begin, end) of kept make once laid out, the for loops in them with every
// value: each line a step (a block's its own and its body's), each for loop one and each of its
// rounds one more. Counting stops once it passes limit, so it never costs more than the steps
// allowed. values: the loops around the lines, outermost first, whose values go into loop heads.
qint64 count_steps(const KeptLines &kept, int begin, int end, std::vector<LoopValue> &values,
                   qint64 limit)
{
    qint64 total = 0;
    int i = begin;
    while (i < end && total <= limit) {
        const QVector<Word> &words = kept.lines[size_t(i)].words;
        if (!opens_block(words)) {
            total += is_keyword(words.first(), "}") ? 0 : 1;
            ++i;
            continue;
        }
        const int close = kept.close_of[size_t(i)];
        ++total;
        if (!is_keyword(words.first(), "for")) {
            total += count_steps(kept, i + 1, close, values, limit - total);
            i = close + 1;
            continue;
        }
        QString note;
        const LoopHeader loop =
            read_loop_header(with_values(words.mid(0, words.size() - 1), values, note));
        if (!loop.problem) {
            total += count_rounds(kept, i + 1, close, loop, kept.heads_inside_vary[size_t(i)],
                                  values, limit - total);
        }
        i = close + 1;
    }
    return total;
}

// The rounds of a for loop whose body is lines [begin, end) of kept: one step each, and the steps
// of the body with the round's value. When no loop head inside takes a value, every round makes
// as many steps as the first.
qint64 count_rounds(const KeptLines &kept, int begin, int end, const LoopHeader &loop,
                    bool heads_vary, std::vector<LoopValue> &values, qint64 limit)
{
    values.push_back(LoopValue{loop.name, QString()});
    qint64 total = 0;
    for (const QString &value : loop.values) {
        values.back().value = value;
        const qint64 round = 1 + count_steps(kept, begin, end, values, limit - total);
        if (!heads_vary) {
            total = qMin(round * loop.values.size(), limit + 1);
            break;
        }
        total += round;
        if (total > limit)
            break;
    }
    values.pop_back();
    return total;
}

bool ScriptParser::take_within(QVector<Word> &words, int line, std::optional<int> &within)
{
    const int count = words.size();
    if (count >= 4 && is_keyword(words.at(count - 3), "within") &&
        is_whole_number(words.at(count - 2).text) && is_time_unit(words.last().text)) {
        return fail(line, words.at(count - 2).column,
                    QStringLiteral("a time is written without a blank before its unit: %1%2")
                        .arg(words.at(count - 2).text, words.last().text));
    }
    if (count >= 3 && !words.at(count - 2).quoted && console::parse_time(words.last().text) &&
        !is_keyword(words.at(count - 2), "within")) {
        const std::optional<QString> meant =
            nearest_word(words.at(count - 2).text, {QStringLiteral("within")});
        if (meant) {
            return fail(line, words.at(count - 2).column,
                        QStringLiteral("unknown word \"%1\"; did you mean within?")
                            .arg(words.at(count - 2).text));
        }
    }
    if (count < 3 || !is_keyword(words.at(count - 2), "within"))
        return true;
    within = console::parse_time(words.last().text);
    if (!within)
        return fail(line, words.last().column, time_problem(words.last().text));
    words.resize(count - 2);
    return true;
}

// The options at the end of a command or send, in either order: within TIME, require-answer.
bool ScriptParser::take_step_options(QVector<Word> &words, int line, Step &step)
{
    // Each round takes at most one option off the end, and two rounds cover both orders. A
    // repeated option stays among the words for the step's own parser to judge, and the size test
    // keeps the step's name.
    for (int round = 0; round < 2 && words.size() > 1; ++round) {
        if (!step.require_answer && is_keyword(words.last(), "require-answer")) {
            step.require_answer = true;
            words.removeLast();
        } else if (!step.within_ms) {
            if (!take_within(words, line, step.within_ms))
                return false;
        }
    }
    return true;
}

bool ScriptParser::parse_command_step(const QVector<Word> &words, int line, Step &step)
{
    CommandContext context;
    context.node_variable_allowed = m_node_defined;
    context.confirmed = m_options.confirmed;
    const CommandParse parse = parse_command(texts_of(words), context);
    if (!parse.known) {
        if (told_at(line, words.first().column))
            return false;
        const std::optional<QString> meant = nearest_word(words.first().text, step_names());
        return fail(line, words.first().column,
                    meant ? QStringLiteral("unknown step \"%1\"; did you mean %2?")
                                .arg(words.first().text, *meant)
                          : QStringLiteral("unknown step \"%1\"; mesh-cli help script lists the "
                                           "steps")
                                .arg(words.first().text));
    }
    if (!parse.command) {
        const int column =
            parse.problem_word >= 0 ? words.at(parse.problem_word).column : words.first().column;
        if (told_at(line, column))
            return false;
        const QString suggestion =
            parse.problem_word >= 0
                ? suggestion_text(words.at(parse.problem_word).text, option_words())
                : QString();
        return fail(line, column, parse.problem + suggestion);
    }
    step.command = *parse.command;
    if (step.command.command == commands::Command::StartScan)
        m_node_defined = true;
    if (step.command.command == commands::Command::NodeList)
        m_node_list_defined = true;
    return true;
}

bool ScriptParser::parse_send(const QVector<Word> &words, int line, Step &step)
{
    if (words.size() < 2) {
        return fail(line, words.first().column,
                    QStringLiteral("send needs hex bytes, for example send AA 04 01"));
    }
    QStringList groups;
    for (int i = 1; i < words.size(); ++i) {
        const Word &word = words.at(i);
        if (word.text.trimmed().isEmpty() || !serial::is_valid_hex_send_text(word.text)) {
            return fail(line, word.column,
                        QStringLiteral("send takes hex digit pairs, for example AA 04 01 or "
                                       "AA0401"));
        }
        groups.append(word.text);
    }
    step.bytes = serial::hex_send_bytes(groups.join(QLatin1Char(' ')));
    if (commands::needs_confirmation(step.bytes) && !m_options.confirmed) {
        return fail(line, words.first().column,
                    QStringLiteral("these bytes reset the module or clear the gateway's storage: "
                                   "add --yes to send them"));
    }
    return true;
}

bool ScriptParser::parse_expect(const QVector<Word> &words, int line, Step &step)
{
    // For expect hex AA 04, first is 2 and the pattern words are AA and 04; for expect 4dbm, first
    // is 1 and the rest is the value.
    const bool hex = words.size() > 1 && is_keyword(words.at(1), "hex");
    const int first = hex ? 2 : 1;
    if (words.size() <= first) {
        return fail(line, words.first().column,
                    hex ? QStringLiteral("expect hex needs a pattern, for example AA 04 ??")
                        : QStringLiteral("expect needs a value, for example expect 4dbm, or a "
                                         "hex pattern, expect hex AA 04 ??"));
    }
    const QVector<Word> rest = words.mid(first);
    Expectation &expectation = step.expectation;
    expectation.text = texts_of(rest).join(QLatin1Char(' '));
    if (!hex) {
        if (normalized_value(expectation.text).isEmpty())
            return fail(line, rest.first().column, QStringLiteral("the value is empty"));
        // "within" alone is a value; beside others it is a time limit gone wrong.
        for (const Word &word : rest) {
            // Reached by expect 4dbm within, where no time follows, and by a second within TIME
            // that take_step_options left in place. Without this the words would become part of
            // the expected value.
            if (rest.size() > 1 && is_keyword(word, "within")) {
                return fail(line, word.column,
                            QStringLiteral("within takes one time and ends the step: expect 4dbm "
                                           "within 2s"));
            }
        }
        expectation.kind = Expectation::Kind::Value;
        return true;
    }
    expectation.kind = Expectation::Kind::Hex;
    const HexPatternParse parse = parse_hex_pattern(texts_of(rest));
    if (!parse.pattern) {
        // bad_word counts from the first pattern word, so it indexes rest and not words.
        const int column =
            parse.bad_word >= 0 ? rest.at(parse.bad_word).column : rest.first().column;
        return fail(line, column,
                    QStringLiteral("a hex pattern is pairs of hex digits, ?? for any byte and * "
                                   "for any run of bytes"));
    }
    expectation.pattern = *parse.pattern;
    return true;
}

int ScriptParser::written_depth() const
{
    // A for loop is one block as written, though laid out as the loop and one of its rounds.
    return int(std::count_if(m_open_blocks.cbegin(), m_open_blocks.cend(),
                             [](const Step &open) { return open.kind != StepKind::Round; }));
}

bool ScriptParser::open_block(Step step)
{
    if (written_depth() >= kMaxBlockDepth) {
        return fail(step.line, step.column,
                    QStringLiteral("blocks nest at most %1 deep").arg(kMaxBlockDepth));
    }
    m_open_blocks.push_back(std::move(step));
    return true;
}

bool ScriptParser::close_block(const QVector<Word> &words, int line)
{
    if (m_open_blocks.empty())
        return fail(line, words.first().column, QStringLiteral("} closes no block"));
    // A } with words after it still closes its block, as it does a kept loop's.
    Step block = std::move(m_open_blocks.back());
    m_open_blocks.pop_back();
    if (!is_placeholder(block))
        append(std::move(block));
    if (words.size() > 1)
        return fail(line, words.at(1).column, QStringLiteral("} stands alone on its line"));
    return true;
}

// Puts a step into the innermost open block, or into the script when none is open. A block comes
// here only once it is closed, so its body is complete by then.
void ScriptParser::append(Step step)
{
    // The flag makes this error appear once. From then on steps are dropped here and take_line
    // skips further lines, which also ends the rounds in lay_out_loop early.
    if (++m_step_count > kMaxScriptSteps && !m_too_many_steps) {
        fail(step.line, step.column,
             QStringLiteral("the for loops make more than %1 steps: repeat runs a block many times "
                            "without that")
                 .arg(kMaxScriptSteps));
        m_too_many_steps = true;
    }
    if (m_too_many_steps)
        return;
    if (m_open_blocks.empty())
        script.steps.push_back(std::move(step));
    else
        m_open_blocks.back().body.push_back(std::move(step));
}

const ScriptParser::KeywordEntry &ScriptParser::keyword_entry(const Word &first)
{
    // Both tables are static because the caller gets a reference into them. A quoted first word
    // matches no keyword and so is read as a command.
    static const KeywordEntry command_entry{nullptr, false, Braces::Refused, true,
                                            &ScriptParser::take_command};
    // expect and send read a { as a word of their own.
    static const KeywordEntry keyword_entries[] = {
        {"}", true, Braces::Ignored, false, &ScriptParser::take_close},
        {"repeat", true, Braces::Open, false, &ScriptParser::take_repeat},
        {"each", true, Braces::Open, false, &ScriptParser::take_each},
        {"while", true, Braces::Open, false, &ScriptParser::take_while},
        {"for", true, Braces::Open, false, &ScriptParser::take_for},
        {"wait", true, Braces::Refused, false, &ScriptParser::take_wait},
        {"expect", true, Braces::Ignored, true, &ScriptParser::take_expect},
        {"send", false, Braces::Ignored, true, &ScriptParser::take_send},
    };
    for (const KeywordEntry &entry : keyword_entries) {
        if (is_keyword(first, entry.keyword))
            return entry;
    }
    return command_entry;
}

bool ScriptParser::take_line(const QVector<Word> &line_words, int line, const QString &text)
{
    if (line_words.isEmpty())
        return true;
    if (m_loop) {
        keep_loop_line(line_words, line, text);
        return true;
    }
    if (m_too_many_steps) {
        follow_braces(line_words, line);
        return true;
    }
    const size_t open_before = m_open_blocks.size();
    if (take_line_checked(line_words, line, text))
        return true;
    // A block whose first line has an error is still a block: its } closes it, not an outer one.
    if (opens_block(line_words) && !m_loop && m_open_blocks.size() == open_before) {
        Step placeholder;
        placeholder.kind = StepKind::Repeat;
        placeholder.count = kPlaceholderCount;
        placeholder.line = line;
        placeholder.column = line_words.first().column;
        m_open_blocks.push_back(std::move(placeholder));
    }
    return false;
}

// Past the step limit the lines are no longer checked, but their blocks still open and close, so
// that the check does not end with blocks it takes for unclosed.
void ScriptParser::follow_braces(const QVector<Word> &words, int line)
{
    if (is_keyword(words.first(), "}")) {
        if (!m_open_blocks.empty())
            m_open_blocks.pop_back();
    } else if (opens_block(words)) {
        Step placeholder;
        placeholder.kind = StepKind::Repeat;
        placeholder.count = kPlaceholderCount;
        placeholder.line = line;
        placeholder.column = words.first().column;
        m_open_blocks.push_back(std::move(placeholder));
    }
}

bool ScriptParser::check_variables(const QVector<Word> &words, int line)
{
    // A for loop's name is checked as a name: "for $level in" is told how to write it.
    const int first = is_keyword(words.first(), "for") ? 2 : 0;
    for (int i = first; i < words.size(); ++i) {
        const Word &word = words.at(i);
        if (!word.text.contains(QLatin1Char('$')))
            continue;
        auto matches = variable_form().globalMatch(word.text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.captured(1) == QLatin1String("node"))
                continue;
            // In a word with a value put in, the place in the line is the word's.
            const int offset = word.valued ? 0 : int(word.quoted) + match.capturedStart();
            return fail(line, word.column + offset,
                        QStringLiteral("%1 has no value here: a for loop gives it one, for "
                                       "%2 in 0..10 {")
                            .arg(match.captured(0), match.captured(1)));
        }
    }
    return true;
}

// Times written with a blank before their unit: wait 2 s.
bool ScriptParser::check_time_words(const QVector<Word> &words, int line)
{
    // wait has its time directly after its name, so take_within, which looks for the word within,
    // would not catch this slip.
    if (words.size() == 3 && is_keyword(words.first(), "wait") &&
        is_whole_number(words.at(1).text) && is_time_unit(words.at(2).text)) {
        return fail(line, words.at(1).column,
                    QStringLiteral("a time is written without a blank before its unit: %1%2")
                        .arg(words.at(1).text, words.at(2).text));
    }
    return true;
}

void ScriptParser::keep_loop_line(const QVector<Word> &words, int line, const QString &text)
{
    LoopReading &loop = *m_loop;
    if (is_keyword(words.first(), "}")) {
        if (--loop.depth == 0) {
            if (words.size() > 1)
                fail(line, words.at(1).column, QStringLiteral("} stands alone on its line"));
            LoopReading finished = std::move(loop);
            m_loop.reset();
            lay_out_loop(std::move(finished));
            return;
        }
    } else if (opens_block(words)) {
        // Told here, as written: a loop refused for its size is never laid out.
        if (written_depth() + ++loop.depth > kMaxBlockDepth) {
            fail(line, words.first().column,
                 QStringLiteral("blocks nest at most %1 deep").arg(kMaxBlockDepth));
            loop.too_deep = true;
        }
    }
    loop.lines.push_back(KeptLine{words, line, text});
}

// The loop as a block of rounds, each the body read with its value in place of $name. A loop
// read from the script's lines is counted first, so that one of millions of steps is refused
// without being laid out; the loops inside it are counted with it.
void ScriptParser::lay_out_loop(LoopReading loop)
{
    if (loop.too_deep || (!loop.kept && !keep_loop(loop)))
        return;
    const QString saved_note = m_value_note;
    Step for_step = std::move(loop.step);
    const QString variable = for_step.variable;
    if (!open_block(std::move(for_step)))
        return;
    ++m_layout_depth;
    std::vector<LoopValue> values = loop.around;
    values.push_back(LoopValue{variable, QString()});
    for (int i = 0; i < loop.values.size() && !m_too_many_steps; ++i) {
        const QString &value = loop.values.at(i);
        values.back().value = value;
        Step round;
        round.kind = StepKind::Round;
        round.line = m_open_blocks.back().line;
        round.column = m_open_blocks.back().column;
        round.text = m_open_blocks.back().text;
        round.round = i + 1;
        round.count = loop.values.size();
        round.variable = variable;
        round.value = value;
        m_open_blocks.push_back(std::move(round));
        const size_t depth = m_open_blocks.size();
        take_kept_lines(loop.kept, loop.begin, loop.end, values);
        m_value_note = saved_note;
        // The body's braces balance, so only the round itself is left to close.
        while (m_open_blocks.size() > depth)
            m_open_blocks.pop_back();
        Step finished = std::move(m_open_blocks.back());
        m_open_blocks.pop_back();
        append(std::move(finished));
    }
    --m_layout_depth;
    Step finished = std::move(m_open_blocks.back());
    m_open_blocks.pop_back();
    append(std::move(finished));
}

// A loop read from the script's lines: its lines kept, and the steps it makes counted with the
// loops inside it; false, told, when they are too many.
bool ScriptParser::keep_loop(LoopReading &loop)
{
    loop.kept = kept_lines(std::move(loop.lines));
    loop.begin = 0;
    loop.end = int(loop.kept->lines.size());
    LoopHeader header;
    header.name = loop.step.variable;
    header.values = loop.values;
    std::vector<LoopValue> values;
    const qint64 limit = qint64(kMaxScriptSteps) - m_step_count;
    const qint64 total = 1 + count_rounds(*loop.kept, loop.begin, loop.end, header,
                                          loop.kept->heads_vary, values, limit - 1);
    if (total <= limit)
        return true;
    fail(loop.step.line, loop.step.column,
         QStringLiteral("the for loops make more than %1 steps: repeat runs a block many times "
                        "without that")
             .arg(kMaxScriptSteps));
    return false;
}

// A round's lines, the values put in. A for loop among them is not kept again: its body is the
// part of the same lines up to its }.
void ScriptParser::take_kept_lines(const std::shared_ptr<const KeptLines> &kept, int begin, int end,
                                   const std::vector<LoopValue> &values)
{
    for (int i = begin; i < end; ++i) {
        const KeptLine &line = kept->lines[size_t(i)];
        QString note;
        const QVector<Word> words = with_values(line.words, values, note);
        m_value_note = note;
        take_line(words, line.line, line.text + note);
        if (!m_loop)
            continue;
        // The line opened a for loop (take_for keeps one whatever its errors).
        LoopReading inner = std::move(*m_loop);
        m_loop.reset();
        const int close = kept->close_of[size_t(i)];
        inner.kept = kept;
        inner.begin = i + 1;
        inner.end = close;
        inner.around = values;
        if (close < end) {
            const QVector<Word> &close_words = kept->lines[size_t(close)].words;
            if (close_words.size() > 1) {
                fail(kept->lines[size_t(close)].line, close_words.at(1).column,
                     QStringLiteral("} stands alone on its line"));
            }
        }
        lay_out_loop(std::move(inner));
        i = close;
    }
}

bool ScriptParser::take_line_checked(const QVector<Word> &line_words, int line, const QString &text)
{
    if (!check_variables(line_words, line) || !check_time_words(line_words, line))
        return false;
    QVector<Word> words = line_words;
    const Word first = words.first();
    Step step;
    step.line = line;
    step.column = first.column;
    step.text = text;

    const KeywordEntry &entry = keyword_entry(first);
    if (m_command_line && entry.script_only) {
        return fail(line, first.column,
                    QStringLiteral("%1 is a script step: put it in a script and run that with "
                                   "mesh-cli run FILE")
                        .arg(first.text));
    }
    const bool ends_in_brace = words.size() > 1 && is_keyword(words.last(), "{");
    if (entry.braces == Braces::Open) {
        if (!ends_in_brace) {
            return fail(line, words.last().column,
                        QStringLiteral("%1 opens a block: end the line with {").arg(first.text));
        }
        words.removeLast();
    } else if (entry.braces == Braces::Refused && ends_in_brace) {
        // A misspelt block keyword is told as such, with the word it may have been meant as.
        if (!entry.keyword && !is_command_name(first.text))
            return take_command(words, line, step);
        return fail(line, words.last().column,
                    QStringLiteral("only repeat, while, each and for open a block"));
    }
    if (entry.step_options && !take_step_options(words, line, step))
        return false;
    return (this->*entry.take)(words, line, step);
}

bool ScriptParser::take_close(QVector<Word> &words, int line, Step &)
{
    return close_block(words, line);
}

bool ScriptParser::take_repeat(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::Repeat;
    static const QRegularExpression count_form(QStringLiteral("\\A[0-9]{1,7}\\z"));
    // At most seven digits are let through, so toInt cannot overflow before the comparison with
    // kMaxRepeatCount. A count of 0 is accepted.
    if (words.size() != 2 || !count_form.match(words.at(1).text).hasMatch() ||
        words.at(1).text.toInt() > kMaxRepeatCount) {
        const int column = words.size() > 1 ? words.at(1).column : words.first().column;
        return fail(
            line, column,
            QStringLiteral("repeat takes a count from 0 to %1: repeat 3 {").arg(kMaxRepeatCount));
    }
    step.count = words.at(1).text.toInt();
    return open_block(std::move(step));
}

bool ScriptParser::take_each(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::EachNode;
    if (words.size() != 2 || !is_keyword(words.at(1), "node")) {
        const int column = words.size() > 1 ? words.at(1).column : words.first().column;
        return fail(line, column,
                    QStringLiteral("each takes node: each node {") +
                        (words.size() > 1
                             ? suggestion_text(words.at(1).text, {QStringLiteral("node")})
                             : QString()));
    }
    if (!m_node_list_defined) {
        return fail(line, words.first().column,
                    QStringLiteral("each node goes through the node list: a nodes step must "
                                   "come before it"));
    }
    // Set before the body's lines are read, so that they may use $node.
    m_node_defined = true;
    return open_block(std::move(step));
}

bool ScriptParser::take_while(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::While;
    // while has no step_options in its entry and takes its time limit here, so require-answer is
    // not accepted on it.
    if (!take_within(words, line, step.within_ms))
        return false;
    // Only a scan's answer changes from round to round: with any other command the block would
    // run for ever.
    if (words.size() != 2 || !is_keyword(words.at(1), "scan")) {
        const int column = words.size() > 1 ? words.at(1).column : words.first().column;
        return fail(line, column,
                    QStringLiteral("while takes scan: while scan {") +
                        (words.size() > 1
                             ? suggestion_text(words.at(1).text, {QStringLiteral("scan")})
                             : QString()));
    }
    // Besides filling in the command, this marks $node as known, so the body may use the scan's
    // node. The words keep their columns although the list now starts at scan.
    if (!parse_command_step(words.mid(1), line, step))
        return false;
    return open_block(std::move(step));
}

bool ScriptParser::take_for(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::For;
    // Whatever its errors, the loop's lines are kept to its }: they are not read as lines of
    // the enclosing block, and a value that cannot be read gives the body no rounds.
    m_loop = LoopReading{};
    m_loop->step = step;
    const LoopHeader header = read_loop_header(words);
    if (header.problem)
        return fail(line, header.problem->first, header.problem->second);
    m_loop->step.variable = header.name;
    m_loop->step.count = header.values.size();
    m_loop->values = header.values;
    return true;
}

bool ScriptParser::take_wait(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::Wait;
    const std::optional<int> time =
        words.size() == 2 ? console::parse_time(words.at(1).text) : std::nullopt;
    if (!time) {
        const int column = words.size() > 1 ? words.at(1).column : words.first().column;
        return fail(line, column, time_problem(words.value(1).text));
    }
    step.wait_ms = *time;
    append(std::move(step));
    return true;
}

bool ScriptParser::take_expect(QVector<Word> &words, int line, Step &step)
{
    // take_step_options serves expect, commands and send alike and has already taken the word, so
    // expect has to refuse it here.
    if (step.require_answer) {
        return fail(line, words.first().column,
                    QStringLiteral("require-answer goes with a command or send: on 0003 "
                                   "require-answer"));
    }
    step.kind = StepKind::Expect;
    if (!parse_expect(words, line, step))
        return false;
    append(std::move(step));
    return true;
}

bool ScriptParser::take_send(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::Send;
    if (!parse_send(words, line, step))
        return false;
    append(std::move(step));
    return true;
}

bool ScriptParser::take_command(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::Command;
    if (!parse_command_step(words, line, step))
        return false;
    append(std::move(step));
    return true;
}

// An open for loop is tested first because it is inside any block still on the stack. Only the
// innermost open block is reported, and the result is false as well when an earlier line had an
// error.
bool ScriptParser::finish()
{
    if (m_loop)
        return fail(m_loop->step.line, m_loop->step.column,
                    QStringLiteral("this block is not closed with }"));
    if (!m_open_blocks.empty()) {
        const Step &block = m_open_blocks.back();
        return fail(block.line, block.column, QStringLiteral("this block is not closed with }"));
    }
    return errors.empty();
}

} // namespace

ScriptParse parse_script(const QString &text, const ScriptOptions &options)
{
    ScriptParser parser(options, false);
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i).toString();
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int number = i + 1;
        const LineWords words = split_line(line, number);
        if (words.error) {
            parser.add_error(*words.error);
            continue;
        }
        if (words.words.isEmpty())
            continue;
        const int start = words.words.first().column - 1;
        QString step_text = line.mid(start, words.end - start);
        // The brace belongs to the block, not to the step's name.
        if (words.words.size() > 1 && is_keyword(words.words.last(), "{"))
            step_text = line.mid(start, words.words.last().column - 1 - start).trimmed();
        parser.take_line(words.words, number, step_text);
    }
    if (!parser.finish())
        return ScriptParse{{}, parser.error, parser.errors, parser.errors_left_out};
    return ScriptParse{std::move(parser.script), std::nullopt, {}};
}

namespace {

// One step from words given one by one; command_line: as mesh-cli's arguments, whose words are
// all values (a shell has taken the quotes off), else as a script line's words.
ScriptParse parse_word_step(const QStringList &arguments, const ScriptOptions &options,
                            bool command_line)
{
    ScriptParser parser(options, command_line);
    QVector<Word> words;
    for (int i = 0; i < arguments.size(); ++i)
        words.append(Word{arguments.at(i), i, command_line});
    if (!words.isEmpty()) {
        // The first word names the step; the shell has already taken any quotes off.
        words.first().quoted = false;
    }
    if (words.isEmpty() || !parser.take_line(words, 0, arguments.join(QLatin1Char(' '))) ||
        !parser.finish()) {
        const ScriptError error =
            parser.error ? *parser.error : ScriptError{0, -1, QStringLiteral("no command")};
        return ScriptParse{{}, error, {error}};
    }
    return ScriptParse{std::move(parser.script), std::nullopt, {}};
}

} // namespace

ScriptParse parse_command_line_step(const QStringList &arguments, const ScriptOptions &options)
{
    return parse_word_step(arguments, options, true);
}

ScriptParse parse_request_step(const QStringList &words, const ScriptOptions &options)
{
    return parse_word_step(words, options, false);
}

QStringList script_step_names()
{
    return step_names();
}

ScriptCheck check_script_bytes(const QByteArray &bytes, const ScriptOptions &options)
{
    ScriptCheck check;
    QString text;
    console::TextProblem problem;
    if (!console::decode_text(bytes, text, problem)) {
        const ScriptError error{problem.line, problem.column, problem.message};
        check.parse = ScriptParse{{}, error, {error}};
        return check;
    }
    check.parse = parse_script(text, options);
    if (!check.parse.error && check.parse.script.steps.empty()) {
        const ScriptError error{0, 0, QStringLiteral("the script has no steps")};
        check.parse = ScriptParse{{}, error, {error}};
    }
    return check;
}

ScriptCheck check_script_file(const QString &path, const ScriptOptions &options)
{
    QFile file;
    const bool opened = path == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        ScriptCheck check;
        check.unreadable = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return check;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ScriptCheck check;
        check.unreadable = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return check;
    }
    return check_script_bytes(bytes, options);
}

QString script_error_place(const QString &path, const ScriptError &error)
{
    if (error.line <= 0)
        return path;
    return QStringLiteral("%1:%2:%3").arg(path).arg(error.line).arg(error.column);
}

} // namespace cli
