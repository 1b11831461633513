// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli's bash completion as installed: the script run by bash with bash-completion, asking the
// built mesh-cli for its words.

#include "cli_process.h"

#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "protocol/rf_power.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

// What the completion offers for the words after "mesh-cli", the last being completed; sorted.
QStringList offered(const QStringList &words, QString *problem)
{
    // Exit codes tell the failures apart: 3 when a file cannot be sourced, 4 when no completion
    // function is registered for mesh-cli. The function's name is read from the registration, so
    // renaming it in the completion script needs no change here. The COMP_ variables stand in for
    // what bash sets on Tab. For the words rf-power and "" COMP_WORDS has three entries and
    // COMP_CWORD is 2, since mesh-cli takes index 0; the function then gets "" as the current word
    // and rf-power as the previous one.
    static const QString script = QStringLiteral(R"(
source /usr/share/bash-completion/bash_completion || exit 3
source "$COMPLETION" || exit 3
function=$(complete -p mesh-cli | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || exit 4
COMP_WORDS=(mesh-cli "$@")
COMP_CWORD=$#
COMP_LINE="mesh-cli $*"
COMP_POINT=${#COMP_LINE}
"$function" mesh-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)");
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("COMPLETION"), QStringLiteral(MESH_CLI_COMPLETION));
    // The built program's directory goes first, so that a mesh-cli installed elsewhere on the PATH
    // is not asked instead.
    environment.insert(QStringLiteral("PATH"),
                       QFileInfo(QStringLiteral(MESH_CLI_PATH)).absolutePath() + QLatin1Char(':') +
                           environment.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(environment);
    // The second "bash" becomes $0 of the script, so the words start at $1 and "$@" holds just
    // them. Without it the first word would be lost. Passed as separate arguments they need no
    // quoting, and an empty last word survives.
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), script, QStringLiteral("bash")} + words);
    // The caller has to look at the problem before the list: an empty list is also the answer when
    // the completion rightly offers nothing.
    if (!bash.waitForFinished(30000) || bash.exitStatus() != QProcess::NormalExit ||
        bash.exitCode() != 0) {
        *problem = QStringLiteral("bash ended with %1: %2")
                       .arg(bash.exitCode())
                       .arg(QString::fromLocal8Bit(bash.readAllStandardError()));
        return {};
    }
    // With an empty COMPREPLY printf still prints one newline; skipping empty parts turns that
    // into an empty list, not a list of one empty word.
    QStringList lines = QString::fromLocal8Bit(bash.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    lines.removeDuplicates();
    return lines;
}

// Puts expected words in the same form as offered() returns, sorted and without duplicates, so
// that a comparison does not depend on the order in which either side lists them.
QStringList sorted(QStringList words)
{
    words.sort();
    words.removeDuplicates();
    return words;
}

} // namespace

class CliCompletionTest : public QObject
{
    Q_OBJECT

private slots:
    void offers_data();
    void offers();
    void word_lists_data();
    void word_lists();
};

void CliCompletionTest::offers_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");

    // Actions named here by hand are joined with the names of the command catalogue. A word that
    // is offered but stands in neither makes the "every command" row fail, so a new action has to
    // be added here.
    QStringList commands{QStringLiteral("send"),    QStringLiteral("run"),
                         QStringLiteral("decode"),  QStringLiteral("monitor"),
                         QStringLiteral("ports"),   QStringLiteral("probe"),
                         QStringLiteral("help"),    QStringLiteral("shell"),
                         QStringLiteral("measure"), QStringLiteral("serve")};
    QStringList starting_with_l;
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        commands.append(entry.name);
        if (entry.name.startsWith(QLatin1Char('l')))
            starting_with_l.append(entry.name);
    }
    QStringList negative_powers;
    for (const QString &power : protocol::rf_power_items()) {
        if (power.startsWith(QLatin1Char('-')))
            negative_powers.append(power);
    }
    // Without a negative power the row that completes "-" would expect an empty list and pass when
    // nothing is offered.
    QVERIFY(!negative_powers.isEmpty());

    // An empty last word is the cursor after a blank, with nothing typed yet.
    QTest::newRow("every command") << QStringList{QString()} << sorted(commands);
    QTest::newRow("a command by its start")
        << QStringList{QStringLiteral("rf")} << QStringList{QStringLiteral("rf-power")};
    // The completion has to pass over --port together with its value; otherwise /dev/pts/9 would
    // count as the command and "gro" as its first argument.
    QTest::newRow("a command after options")
        << QStringList{QStringLiteral("--port"), QStringLiteral("/dev/pts/9"), QStringLiteral("-v"),
                       QStringLiteral("gro")}
        << sorted({QStringLiteral("group-lightness"), QStringLiteral("group-off"),
                   QStringLiteral("group-on")});
    QTest::newRow("the reads of measure")
        << QStringList{QStringLiteral("measure"), QStringLiteral("--read"), QString()}
        << QStringList{QStringLiteral("lightness"), QStringLiteral("subscriptions")};
    QTest::newRow("the word after a command")
        << QStringList{QStringLiteral("rf-power"), QString()} << QStringList{QStringLiteral("set")};
    QTest::newRow("every power") << QStringList{QStringLiteral("rf-power"), QStringLiteral("set"),
                                                QString()}
                                 << sorted(protocol::rf_power_items());
    // A lone "-" could also begin an option, but in this place only powers are expected.
    QTest::newRow("negative powers, not options")
        << QStringList{QStringLiteral("--json"), QStringLiteral("rf-power"), QStringLiteral("set"),
                       QStringLiteral("-")}
        << sorted(negative_powers);
    QTest::newRow("nothing for a node address")
        << QStringList{QStringLiteral("lightness"), QString()} << QStringList();
    QTest::newRow("options") << QStringList{QStringLiteral("--ti")}
                             << QStringList{QStringLiteral("--timeout")};
    QTest::newRow("options after a command")
        << QStringList{QStringLiteral("run"), QStringLiteral("--ju")}
        << QStringList{QStringLiteral("--junit")};
    QTest::newRow("an option's values")
        << QStringList{QStringLiteral("decode"), QStringLiteral("--key"), QString()}
        << sorted({QStringLiteral("network"), QStringLiteral("application")});
    QTest::newRow("action topics") << QStringList{QStringLiteral("help"), QStringLiteral("mon")}
                                   << QStringList{QStringLiteral("monitor")};
    QTest::newRow("help topics") << QStringList{QStringLiteral("help"), QStringLiteral("l")}
                                 << sorted(starting_with_l);
}

void CliCompletionTest::offers()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    QString problem;
    // The problem is checked before the words, so a bash that failed is reported with its standard
    // error and cannot pass for an empty offer.
    const QStringList offers = offered(words, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(offers, expected);
}

// These rows run mesh-cli --list-words directly, without bash: one known kind, then the three
// misuses of an unknown kind, no kind and a further option beside it.
void CliCompletionTest::word_lists_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");

    QTest::newRow("powers") << QStringList{QStringLiteral("--list-words"), QStringLiteral("powers")}
                            << cli::kExitPassed;
    QTest::newRow("unknown kind") << QStringList{QStringLiteral("--list-words"),
                                                 QStringLiteral("nodes")}
                                  << cli::kExitUsage;
    QTest::newRow("no kind") << QStringList{QStringLiteral("--list-words")} << cli::kExitUsage;
    QTest::newRow("not alone") << QStringList{QStringLiteral("--list-words"),
                                              QStringLiteral("powers"), QStringLiteral("--json")}
                               << cli::kExitUsage;
}

void CliCompletionTest::word_lists()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    const CliRun run = run_cli(arguments);
    QVERIFY2(run.exit_code == exit_code, qPrintable(run.err));
    if (exit_code == cli::kExitPassed) {
        // The output is compared byte for byte, in the order of rf_power_items() and with a
        // newline after the last item; nothing is sorted here, unlike in the completion rows.
        QCOMPARE(run.out, protocol::rf_power_items().join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QVERIFY(run.err.isEmpty());
    } else {
        // A usage error leaves standard output empty, so a script that captures it gets no words
        // and the explanation stays on standard error.
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(QStringLiteral("--list-words takes one of")),
                 qPrintable(run.err));
    }
}

QTEST_MAIN(CliCompletionTest)
#include "tst_cli_completion.moc"
