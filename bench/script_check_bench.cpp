// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli's script check on the worst scripts it may be given: loops nested deep, scripts of
// 1 MB built to be slow (the most steps, the most errors, long lines, loops whose bodies make
// millions of steps). Each case is read and checked as mesh-cli run reads and checks a script
// file, in process, and the wall time is printed with what the check said.
//   script_check_bench [CASE...]   (all cases when none is named; --list names them)

#include "cli/script.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kMegabyte = 1024 * 1024;
// Each case is timed this many times, and main() reports the slowest run.
constexpr int kRuns = 3;

struct Case
{
    const char *name;
    // A function and not the bytes, so that --list or a run of one case doesn't build the large
    // texts of the others.
    std::function<QByteArray()> make;
};

// Lines repeated up to (not beyond) size bytes.
QByteArray filled(const QByteArray &unit, int size = kMegabyte)
{
    QByteArray text;
    text.reserve(size);
    // Units are added whole, so the text may end short of size: "wait 0ms\n" is 9 bytes, and
    // 116508 of them make 1048572. A unit longer than size gives an empty text; an empty unit
    // would never end the loop.
    while (text.size() + unit.size() <= size)
        text += unit;
    return text;
}

// Puts the body once, inside the innermost of depth loops. The number in v0, v1 and so on gives
// each loop its own variable. The body has to end in a line break because the closing braces
// follow it directly.
QByteArray nested_loops(int depth, const QByteArray &values,
                        const QByteArray &body = QByteArray("wait 0ms\n"))
{
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += QByteArray(size_t(i) * 2, ' ') + "for v" + QByteArray::number(i) + " in " + values +
                " {\n";
    text += QByteArray(size_t(depth) * 2, ' ') + body;
    for (int i = depth - 1; i >= 0; --i)
        text += QByteArray(size_t(i) * 2, ' ') + "}\n";
    return text;
}

// One loop around as many lines as fit into 1 MB.
QByteArray loop_around(const QByteArray &header, const QByteArray &line)
{
    const QByteArray head = header + " {\n";
    // The 2 is the length of the closing "}\n", so header, lines and brace together stay within 1
    // MB.
    return head + filled(line, kMegabyte - head.size() - 2) + "}\n";
}

std::vector<Case> cases()
{
    // In the nested cases a short text stands for very many rounds: twenty loops of two values
    // make 2^20 = 1048576, 24 make 16777216, and 32 more than four thousand million.
    return {
        {"for-2-nested-20", [] { return nested_loops(20, "1..2"); }},
        {"for-2-nested-24", [] { return nested_loops(24, "1..2"); }},
        {"for-2-nested-32", [] { return nested_loops(32, "1..2"); }},
        {"for-10000-nested-32", [] { return nested_loops(32, "1..10000"); }},
        {"for-1-nested-32", [] { return nested_loops(32, "1"); }},
        // The most rounds that fit, each reading a line that is no step again.
        {"for-2-nested-15-errors",
         [] { return nested_loops(15, "1..2", "frobnicate\n  lightnes 0003\n"); }},
        {"repeat-nested-32-filled",
         [] {
             // An opening line is 11 bytes and a closing one 2, so 32 * 11 and 64 bytes hold
             // exactly 32 of each and the braces balance.
             QByteArray text = filled("repeat 2 {\n", 32 * 11);
             text += filled("wait 0ms\n", kMegabyte - 32 * 11 - 64);
             return text + filled("}\n", 64);
         }},
        {"steps-1mb-wait", [] { return filled("wait 0ms\n"); }},
        {"steps-1mb-mac", [] { return filled("mac\n"); }},
        {"steps-1mb-lightness", [] { return filled("lightness 0003 7 within 2s\n"); }},
        {"errors-1mb-unknown", [] { return filled("x\n"); }},
        {"errors-1mb-misspelt", [] { return filled("lightnes 0003\n"); }},
        {"errors-1mb-braces", [] { return filled("}\n"); }},
        {"errors-1mb-open-blocks", [] { return filled("repeat x {\n"); }},
        {"errors-1mb-quotes", [] { return filled("expect \"a\n"); }},
        {"line-1mb-send", [] { return "send " + filled("AA ", kMegabyte - 6) + "\n"; }},
        {"line-1mb-expect-hex",
         [] { return "expect hex " + filled("?? ", kMegabyte - 12) + "\n"; }},
        {"line-1mb-word", [] { return filled("a", kMegabyte); }},
        {"line-1mb-for-values",
         [] { return "for v in " + filled("a ", kMegabyte - 16) + "{\n}\n"; }},
        {"loop-10000-values-1mb-body",
         [] { return loop_around("for v in 1..10000", "on 0003\n"); }},
        {"loop-10000-values-18-lines",
         [] { return "for v in 1..10000 {\n" + filled("expect $v\n", 18 * 10) + "}\n"; }},
        {"loop-10000-values-19-lines",
         [] { return "for v in 1..10000 {\n" + filled("lightness 0003 7\n", 19 * 17) + "}\n"; }},
        {"for-1-nested-32-1mb-body",
         [] {
             const QByteArray open = nested_loops(32, "1");
             const int middle = open.indexOf("wait 0ms\n");
             // The 9 is the length of the one "wait 0ms\n" in open, which the filling replaces;
             // the loops around it stay as they are.
             return open.left(middle) + filled("wait 0ms\n", kMegabyte - open.size()) +
                    open.mid(middle + 9);
         }},
        {"loop-10000-values-errors",
         [] { return loop_around("for v in 1..10000", "lightness 0003 $v\n"); }},
        {"loop-10000-values-many-uses",
         [] {
             // A line is 33 bytes and uses $v eight times, so 19 * 35 = 665 bytes hold twenty of
             // them.
             return "for v in 1..10000 {\n" +
                    filled("expect \"$v $v $v $v $v $v $v $v\"\n", 19 * 35) + "}\n";
         }},
        {"loops-1mb-small", [] { return filled("for v in 1..2 {\n  wait 0ms\n}\n"); }},
        {"loops-dependent",
         [] {
             // The inner ranges end at an outer variable, so their length changes from round to
             // round. With both ends counted, the waits come to 400 * 401 * 402 / 6 = 10746800.
             return QByteArray("for a in 1..400 {\n  for b in 1..$a {\n    for c in 1..$b {\n"
                               "      wait 0ms\n    }\n  }\n}\n");
         }},
    };
}

struct Outcome
{
    double ms = 0;
    QString said;
};

Outcome check(const QByteArray &bytes)
{
    QElapsedTimer clock;
    clock.start();
    const cli::ScriptCheck checked = cli::check_script_bytes(bytes, cli::ScriptOptions{});
    Outcome outcome;
    // Read before the text below is put together, so that formatting isn't part of the time.
    outcome.ms = double(clock.nsecsElapsed()) / 1e6;
    if (!checked.parse.error) {
        outcome.said =
            QStringLiteral("accepted, %1 steps at the top").arg(checked.parse.script.steps.size());
    } else {
        const cli::ScriptError &first = *checked.parse.error;
        // The total adds the errors that were counted but not kept in the list. The message goes
        // in last, because a later arg() would replace a "%1" inside it.
        outcome.said = QStringLiteral("refused, %1 errors; first %2:%3: %4")
                           .arg(int(checked.parse.errors.size()) + checked.parse.errors_left_out)
                           .arg(first.line)
                           .arg(first.column)
                           .arg(first.message.left(70));
    }
    return outcome;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted.append(QString::fromLocal8Bit(argv[i]));
    // Works only as the sole argument; beside others it is taken for a case name and matches none.
    if (wanted == QStringList{QStringLiteral("--list")}) {
        for (const Case &item : cases())
            std::printf("%s\n", item.name);
        return 0;
    }
    std::printf("%-30s %9s %8s %10s  %s\n", "case", "bytes", "lines", "ms (max)",
                "what the check said");
    for (const Case &item : cases()) {
        // Cases run in the order of the list, whatever the order of the arguments. An unknown name
        // selects nothing and isn't reported.
        if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(item.name)))
            continue;
        // Built once and outside the timing, so that every run checks the same bytes.
        const QByteArray bytes = item.make();
        Outcome worst;
        for (int run = 0; run < kRuns; ++run) {
            const Outcome outcome = check(bytes);
            // The first run is taken whatever its time, so worst always has a text. Runs of 12, 15
            // and 11 ms report 15.
            if (run == 0 || outcome.ms > worst.ms)
                worst = outcome;
        }
        std::printf("%-30s %9d %8d %10.1f  %s\n", item.name, int(bytes.size()),
                    int(bytes.count('\n')), worst.ms, qPrintable(worst.said));
        // Shows the finished row before the next case, which may take long, even when the output
        // goes to a pipe.
        std::fflush(stdout);
    }
    return 0;
}
