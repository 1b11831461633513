#include "cli/script.h"

#include "serial/hex_codec.h"

#include <QRegularExpression>
#include <QVector>

namespace {

struct Word
{
    QString text;
    int column = 0; // 1-based in a script line; the word's index for command-line words
    bool quoted = false;
};

struct LineWords
{
    QVector<Word> words;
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
    LineWords result;
    const int size = line.size();
    int i = 0;
    while (i < size) {
        if (is_blank(line.at(i))) {
            ++i;
            continue;
        }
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

QString time_problem()
{
    return QStringLiteral("a time is a whole number with ms or s, for example 500ms or 2s (at most "
                          "1 hour)");
}

// The script's steps, built line by line. Blocks under construction wait on a stack and are
// appended to their parent when their } comes.
class ScriptParser
{
public:
    ScriptParser(const ScriptOptions &script_options, bool from_command_line)
        : m_options(script_options)
        , m_command_line(from_command_line)
    {}

    // Reads one line's words; false once an error is set.
    bool take_line(const QVector<Word> &words, int line, const QString &text);
    bool finish();

    Script script;
    std::optional<ScriptError> error;

private:
    bool fail(int line, int column, const QString &message)
    {
        error = ScriptError{line, column, message};
        return false;
    }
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
    std::vector<Step> m_open_blocks; // blocks not yet closed, innermost last
    bool m_node_defined = false;
    bool m_node_list_defined = false;
};

bool ScriptParser::take_within(QVector<Word> &words, int line, std::optional<int> &within)
{
    const int count = words.size();
    if (count < 3 || !is_keyword(words.at(count - 2), "within"))
        return true;
    within = parse_time(words.last().text);
    if (!within)
        return fail(line, words.last().column, time_problem());
    words.resize(count - 2);
    return true;
}

// The options at the end of a command or send, in either order: within TIME, require-answer.
bool ScriptParser::take_step_options(QVector<Word> &words, int line, Step &step)
{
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
        return fail(line, words.first().column,
                    QStringLiteral("unknown step \"%1\"; mesh-cli help script lists the steps")
                        .arg(words.first().text));
    }
    if (!parse.command) {
        const int column =
            parse.problem_word >= 0 ? words.at(parse.problem_word).column : words.first().column;
        return fail(line, column, parse.problem);
    }
    step.command = *parse.command;
    if (step.command.command == Command::StartScan)
        m_node_defined = true;
    if (step.command.command == Command::NodeList)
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
        if (word.text.trimmed().isEmpty() || !is_valid_hex_send_text(word.text)) {
            return fail(line, word.column,
                        QStringLiteral("send takes hex digit pairs, for example AA 04 01 or "
                                       "AA0401"));
        }
        groups.append(word.text);
    }
    step.bytes = hex_send_bytes(groups.join(QLatin1Char(' ')));
    if (::needs_confirmation(step.bytes) && !m_options.confirmed) {
        return fail(line, words.first().column,
                    QStringLiteral("these bytes reset the module or clear the gateway's storage: "
                                   "add --yes to send them"));
    }
    return true;
}

bool ScriptParser::parse_expect(const QVector<Word> &words, int line, Step &step)
{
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
        expectation.kind = Expectation::Kind::Value;
        return true;
    }
    expectation.kind = Expectation::Kind::Hex;
    const HexPatternParse parse = parse_hex_pattern(texts_of(rest));
    if (!parse.pattern) {
        const int column =
            parse.bad_word >= 0 ? rest.at(parse.bad_word).column : rest.first().column;
        return fail(line, column,
                    QStringLiteral("a hex pattern is pairs of hex digits, ?? for any byte and * "
                                   "for any run of bytes"));
    }
    expectation.pattern = *parse.pattern;
    return true;
}

bool ScriptParser::open_block(Step step)
{
    if (int(m_open_blocks.size()) >= kMaxBlockDepth) {
        return fail(step.line, step.column,
                    QStringLiteral("blocks nest at most %1 deep").arg(kMaxBlockDepth));
    }
    m_open_blocks.push_back(std::move(step));
    return true;
}

bool ScriptParser::close_block(const QVector<Word> &words, int line)
{
    if (words.size() > 1)
        return fail(line, words.at(1).column, QStringLiteral("} stands alone on its line"));
    if (m_open_blocks.empty())
        return fail(line, words.first().column, QStringLiteral("} closes no block"));
    Step block = std::move(m_open_blocks.back());
    m_open_blocks.pop_back();
    append(std::move(block));
    return true;
}

void ScriptParser::append(Step step)
{
    if (m_open_blocks.empty())
        script.steps.push_back(std::move(step));
    else
        m_open_blocks.back().body.push_back(std::move(step));
}

const ScriptParser::KeywordEntry &ScriptParser::keyword_entry(const Word &first)
{
    static const KeywordEntry command_entry{nullptr, false, Braces::Refused, true,
                                            &ScriptParser::take_command};
    // expect and send read a { as a word of their own.
    static const KeywordEntry keyword_entries[] = {
        {"}", true, Braces::Ignored, false, &ScriptParser::take_close},
        {"repeat", true, Braces::Open, false, &ScriptParser::take_repeat},
        {"each", true, Braces::Open, false, &ScriptParser::take_each},
        {"while", true, Braces::Open, false, &ScriptParser::take_while},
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
    const bool opens_block = words.size() > 1 && is_keyword(words.last(), "{");
    if (entry.braces == Braces::Open) {
        if (!opens_block) {
            return fail(line, words.last().column,
                        QStringLiteral("%1 opens a block: end the line with {").arg(first.text));
        }
        words.removeLast();
    } else if (entry.braces == Braces::Refused && opens_block) {
        return fail(line, words.last().column,
                    QStringLiteral("only repeat, while and each open a block"));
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
        return fail(line, column, QStringLiteral("each takes node: each node {"));
    }
    if (!m_node_list_defined) {
        return fail(line, words.first().column,
                    QStringLiteral("each node goes through the node list: a nodes step must "
                                   "come before it"));
    }
    m_node_defined = true;
    return open_block(std::move(step));
}

bool ScriptParser::take_while(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::While;
    if (!take_within(words, line, step.within_ms))
        return false;
    // Only a scan's answer changes from round to round: with any other command the block would
    // run for ever.
    if (words.size() != 2 || !is_keyword(words.at(1), "scan")) {
        const int column = words.size() > 1 ? words.at(1).column : words.first().column;
        return fail(line, column, QStringLiteral("while takes scan: while scan {"));
    }
    if (!parse_command_step(words.mid(1), line, step))
        return false;
    return open_block(std::move(step));
}

bool ScriptParser::take_wait(QVector<Word> &words, int line, Step &step)
{
    step.kind = StepKind::Wait;
    const std::optional<int> time = words.size() == 2 ? parse_time(words.at(1).text) : std::nullopt;
    if (!time) {
        const int column = words.size() > 1 ? words.at(1).column : words.first().column;
        return fail(line, column, time_problem());
    }
    step.wait_ms = *time;
    append(std::move(step));
    return true;
}

bool ScriptParser::take_expect(QVector<Word> &words, int line, Step &step)
{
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

bool ScriptParser::finish()
{
    if (m_open_blocks.empty())
        return true;
    const Step &block = m_open_blocks.back();
    return fail(block.line, block.column, QStringLiteral("this block is not closed with }"));
}

} // namespace

ScriptParse parse_script(const QString &text, const ScriptOptions &options)
{
    ScriptParser parser(options, false);
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i).toString();
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int number = i + 1;
        const LineWords words = split_line(line, number);
        if (words.error)
            return ScriptParse{{}, words.error};
        if (words.words.isEmpty())
            continue;
        const int start = words.words.first().column - 1;
        QString step_text = line.mid(start, words.end - start);
        // The brace belongs to the block, not to the step's name.
        if (words.words.size() > 1 && is_keyword(words.words.last(), "{"))
            step_text = line.mid(start, words.words.last().column - 1 - start).trimmed();
        if (!parser.take_line(words.words, number, step_text))
            return ScriptParse{{}, parser.error};
    }
    if (!parser.finish())
        return ScriptParse{{}, parser.error};
    return ScriptParse{std::move(parser.script), std::nullopt};
}

ScriptParse parse_command_line_step(const QStringList &arguments, const ScriptOptions &options)
{
    ScriptParser parser(options, true);
    QVector<Word> words;
    for (int i = 0; i < arguments.size(); ++i)
        words.append(Word{arguments.at(i), i, true});
    if (!words.isEmpty()) {
        // The first word names the step; the shell has already taken any quotes off.
        words.first().quoted = false;
    }
    if (words.isEmpty() || !parser.take_line(words, 0, arguments.join(QLatin1Char(' '))))
        return ScriptParse{
            {}, parser.error ? parser.error : ScriptError{0, -1, QStringLiteral("no command")}};
    return ScriptParse{std::move(parser.script), std::nullopt};
}

std::optional<int> parse_time(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{1,7})(ms|s)\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 amount = match.captured(1).toLongLong();
    const qint64 ms = match.captured(2) == QLatin1String("s") ? amount * 1000 : amount;
    if (ms > kMaxTimeMs)
        return std::nullopt;
    return int(ms);
}
