// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli's script parser: any text as a script file. Either an error that names a line and
// column inside the text, or steps whose frames are ones the window could send, with nothing the
// user did not type and nothing destructive without --yes, blocks nested no deeper than written
// and no more steps than allowed; and the same first line as command-line words. The bytes as
// mesh-cli run reads them (base/text_input.h) give the same check, or an error at the place where
// they stop being text.

#include "base/console_limits.h"
#include "base/text_input.h"
#include "cli/script.h"
#include "cli/value_match.h"
#include "fuzz_support.h"
#include "protocol/frame_parser.h"

#include <QStringList>

namespace {

struct Lines
{
    QStringList lines;
};

Lines lines_of(const QString &text)
{
    Lines lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.lines.append(line);
    }
    return lines;
}

bool is_one_frame(const QByteArray &bytes)
{
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, bytes);
    return items.size() == 1 && items.first().is_frame;
}

// The step's text is a piece of its line, starting at its column; in a for loop's round followed
// by the values it uses, " ($level = 3)".
bool is_text_of(const QString &text, const QString &line, int column)
{
    const QStringView piece = QStringView(line).mid(column - 1);
    if (piece.startsWith(text))
        return true;
    for (int at = text.indexOf(QStringLiteral(" ($")); at >= 0;
         at = text.indexOf(QStringLiteral(" ($"), at + 1)) {
        if (piece.startsWith(QStringView(text).left(at)))
            return true;
    }
    return false;
}

// Counts the steps, checking each on the way; depth: the blocks around them as written (a for
// loop's round is no block of its own).
int check_steps(const std::vector<cli::Step> &steps, const Lines &lines, bool confirmed, int depth,
                const QByteArray &data)
{
    FUZZ_CHECK(depth <= cli::kMaxBlockDepth);
    int count = 0;
    for (const cli::Step &step : steps) {
        ++count;
        FUZZ_CHECK(step.line >= 1 && step.line <= lines.lines.size());
        const QString &line = lines.lines.at(step.line - 1);
        FUZZ_CHECK(step.column >= 1 && step.column <= line.size());
        FUZZ_CHECK(!step.text.isEmpty());
        FUZZ_CHECK(is_text_of(step.text, line, step.column));
        FUZZ_CHECK(!step.within_ms ||
                   (*step.within_ms >= 0 && *step.within_ms <= console::kMaxTimeMs));
        switch (step.kind) {
        case cli::StepKind::Command:
        case cli::StepKind::While: {
            // A $node is filled in with a valid address when the step runs.
            const commands::CommandPlan plan =
                plan_cli_command(step.command, QStringLiteral("0001"));
            FUZZ_CHECK(plan.problem == commands::FieldProblem::None);
            FUZZ_CHECK(is_one_frame(plan.frame));
            FUZZ_CHECK(confirmed || !commands::needs_confirmation(plan.frame));
            FUZZ_CHECK(step.kind != cli::StepKind::While ||
                       step.command.command == commands::Command::StartScan);
            break;
        }
        case cli::StepKind::Send:
            FUZZ_CHECK(!step.bytes.isEmpty());
            // Two hex digits typed for every byte sent.
            FUZZ_CHECK(step.bytes.size() * 2 <= step.text.size());
            FUZZ_CHECK(confirmed || !commands::needs_confirmation(step.bytes));
            break;
        case cli::StepKind::Expect:
            if (step.expectation.kind == cli::Expectation::Kind::Hex) {
                FUZZ_CHECK(!step.expectation.pattern.elements.isEmpty());
                hex_pattern_matches(step.expectation.pattern, data.left(256));
            } else {
                FUZZ_CHECK(!cli::normalized_value(step.expectation.text).isEmpty());
            }
            break;
        case cli::StepKind::Wait:
            FUZZ_CHECK(step.wait_ms >= 0 && step.wait_ms <= console::kMaxTimeMs);
            break;
        case cli::StepKind::Repeat:
            FUZZ_CHECK(step.count >= 0 && step.count <= cli::kMaxRepeatCount);
            break;
        case cli::StepKind::EachNode:
            break;
        case cli::StepKind::For:
            // A round per value, in order.
            FUZZ_CHECK(step.count == int(step.body.size()));
            for (size_t i = 0; i < step.body.size(); ++i) {
                FUZZ_CHECK(step.body[i].kind == cli::StepKind::Round);
                FUZZ_CHECK(step.body[i].round == int(i) + 1 && step.body[i].count == step.count);
                FUZZ_CHECK(step.body[i].variable == step.variable);
            }
            break;
        case cli::StepKind::Round:
            FUZZ_CHECK(step.round >= 1 && step.round <= step.count);
            break;
        }
        if (step.kind == cli::StepKind::Repeat || step.kind == cli::StepKind::While ||
            step.kind == cli::StepKind::EachNode || step.kind == cli::StepKind::For)
            count += check_steps(step.body, lines, confirmed, depth + 1, data);
        else if (step.kind == cli::StepKind::Round)
            count += check_steps(step.body, lines, confirmed, depth, data);
        else
            FUZZ_CHECK(step.body.empty());
    }
    return count;
}

int check_script(const QString &text, bool confirmed, const QByteArray &data)
{
    cli::ScriptOptions options;
    options.confirmed = confirmed;
    const cli::ScriptParse parse = parse_script(text, options);
    const Lines lines = lines_of(text);
    if (parse.error) {
        const cli::ScriptError &error = *parse.error;
        FUZZ_CHECK(error.line >= 1 && error.line <= lines.lines.size());
        FUZZ_CHECK(error.column >= 1 && error.column <= lines.lines.at(error.line - 1).size() + 1);
        FUZZ_CHECK(!error.message.isEmpty());
        FUZZ_CHECK(parse.script.steps.empty());
        FUZZ_CHECK(!parse.errors.empty() && parse.errors.front().line == error.line);
        FUZZ_CHECK(int(parse.errors.size()) <= console::kMaxScriptErrors);
        FUZZ_CHECK(parse.errors_left_out == 0 ||
                   int(parse.errors.size()) == console::kMaxScriptErrors);
        return -1;
    }
    const int steps = check_steps(parse.script.steps, lines, confirmed, 0, data);
    FUZZ_CHECK(steps <= cli::kMaxScriptSteps);
    return steps;
}

// The bytes as a script file: not text, an error where they stop being text; else the check of
// the text, a script without steps refused. Plain UTF-8 with steps is the text checked already,
// not checked a third time.
void check_file_bytes(const QByteArray &bytes, int steps)
{
    QString text;
    console::TextProblem problem;
    const bool is_text = console::decode_text(bytes, text, problem);
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
                        bytes.startsWith("\xFE\xFF");
    if (is_text && !marked)
        FUZZ_CHECK(text == QString::fromUtf8(bytes.constData(), bytes.size()));
    if (is_text && !marked && steps != 0)
        return;
    const cli::ScriptCheck checked = check_script_bytes(bytes, cli::ScriptOptions{});
    if (!is_text) {
        FUZZ_CHECK(checked.parse.error && checked.parse.errors.size() == 1);
        FUZZ_CHECK(checked.parse.error->line == problem.line);
        FUZZ_CHECK(checked.parse.error->column == problem.column);
        FUZZ_CHECK(problem.line >= 1 && problem.line <= bytes.count('\n') + 1);
        return;
    }
    // Valid UTF-8 without a mark reads as QString::fromUtf8 with its whole length does.
    if (!marked)
        FUZZ_CHECK(checked.parse.error && checked.parse.error->line == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // The parser takes any text: invalid bytes as U+FFFD, a NUL as a character.
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());

    const int steps = check_script(text, false, bytes);
    const int confirmed_steps = check_script(text, true, bytes);
    // --yes only lets more scripts through; it changes none that passed without it.
    FUZZ_CHECK(steps < 0 || confirmed_steps == steps);
    check_file_bytes(bytes, steps);

    // The first line as the words a shell would pass.
    const QStringList words =
        text.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const cli::ScriptParse one = parse_command_line_step(words, cli::ScriptOptions{});
    if (!one.error) {
        FUZZ_CHECK(one.script.steps.size() == 1);
        const cli::Step &step = one.script.steps.front();
        FUZZ_CHECK(step.kind == cli::StepKind::Command || step.kind == cli::StepKind::Send);
        FUZZ_CHECK(!step.command.node_from_variable);
    }
    return 0;
}
