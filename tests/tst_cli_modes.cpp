// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Every mesh-cli command against the simulator in each of its modes: acknowledgements or none,
// answers in pieces, unsolicited traffic, late answers, lost answers, and all of them together.

#include "cli_process.h"
#include "sim_process.h"

#include <QtTest>

#include <algorithm>

class CliModesTest : public QObject
{
    Q_OBJECT

private slots:
    void every_command_in_every_mode_data();
    void every_command_in_every_mode();
};

void CliModesTest::every_command_in_every_mode_data()
{
    // Every command against the simulator in each of its modes, with a fixed seed: a read gives
    // the right value or, only where answers are dropped, fails cleanly for want of one; a set
    // ends with done where the simulator acknowledges and with "sent, no answer" where it does
    // not; nothing hangs, nothing takes a wrong value.
    QTest::addColumn<QStringList>("modeArguments");
    QTest::addColumn<bool>("acknowledges");
    QTest::addColumn<bool>("drops");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<QString>("value"); // from a module fresh from its start state

    struct Mode
    {
        const char *name;
        const char *arguments;
        bool acknowledges;
        bool drops;
    };
    const Mode modes[] = {
        {"acks all", "", true, false},
        {"acks none", "--acks none", false, false},
        {"split answers", "--split-answers", true, false},
        {"noise", "--noise 5", true, false},
        {"jitter", "--jitter 30", true, false},
        {"drop", "--drop 30", true, true},
        {"all combined", "--acks none --split-answers --noise 5 --jitter 30 --drop 30", false,
         true},
    };
    struct Row
    {
        const char *command;
        bool is_set;
        const char *value;
    };
    const char *key = "3F910C7A5ED248B61D836EF529C4075B";
    const Row rows[] = {
        {"node-address", false, "0001"},
        {"mac", false, "C0:4D:45:53:48:01"},
        {"rf-power", false, "8dbm"},
        {"rf-power set 4dbm", true, "done"},
        {"version", false, "1.2.0"},
        {"--yes factory-reset", true, "done"},
        {"scan", false, "0005"},
        {"--yes clear-storage", true, "done"},
        {"net-key", false, "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19"},
        {"net-key set KEY", true, "done"},
        {"app-key", false, "A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9"},
        {"app-key set KEY", true, "done"},
        {"on 0003", true, "done"},
        {"off 0004", true, "done"},
        {"all-on", true, "done"},
        {"all-off", true, "done"},
        {"lightness 0003", false, "0"},
        {"lightness 0003 7", true, "done"},
        {"remove 0003", false, "removed"},
        {"group-on C000", true, "no node reached"},
        {"group-off C000", true, "no node reached"},
        {"group-lightness C000 5", true, "no node reached"},
        {"subscribe 0003 C000", false, "success"},
        {"unsubscribe 0004 C000", false, "success"},
        {"subscriptions 0002", false, "none"},
        {"nodes", false, "0002 0003 0004"},
    };
    for (const Mode &mode : modes) {
        const QStringList mode_arguments =
            QString::fromLatin1(mode.arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const Row &row : rows) {
            const QString command = QString::fromLatin1(row.command);
            QStringList words = command.split(QLatin1Char(' '));
            if (words.last() == QLatin1String("KEY"))
                words.last() = QString::fromLatin1(key);
            QTest::addRow("%s: %s", mode.name, row.command)
                << mode_arguments + QStringList{QStringLiteral("--seed"), QStringLiteral("7")}
                << mode.acknowledges << mode.drops << words << row.is_set
                << QString::fromUtf8(row.value);
        }
    }
}

void CliModesTest::every_command_in_every_mode()
{
    QFETCH(QStringList, modeArguments);
    QFETCH(bool, acknowledges);
    QFETCH(bool, drops);
    QFETCH(QStringList, command);
    QFETCH(bool, isSet);
    QFETCH(QString, value);

    SimProcess sim(sim_arguments(modeArguments));
    QVERIFY(!sim.device_path().isEmpty());
    // Answers come at once unless lost, so the waits are short; an acknowledgement gets the
    // settle time of a slow machine, which it ends at once.
    const bool node_list = command.first() == QLatin1String("nodes");
    const CliRun run = run_cli(
        QStringList{QStringLiteral("--port"), sim.device_path(), QStringLiteral("--timeout"),
                    node_list ? QStringLiteral("1500ms") : QStringLiteral("600ms"),
                    QStringLiteral("--settle"),
                    acknowledges ? QStringLiteral("600ms") : QStringLiteral("300ms")} +
        command);
    QVERIFY2(run.exit_code == 0 || run.exit_code == 1, qPrintable(run.out + run.err));
    const QString out = run.out.trimmed();
    const QString message = out + QLatin1Char('|') + run.err;

    if (isSet) {
        const QString sent = QStringLiteral("sent, no answer");
        const bool fails = value != QLatin1String("done");
        if (!acknowledges || (drops && out == sent)) {
            QCOMPARE(out, sent);
            QCOMPARE(run.exit_code, 0);
            return;
        }
        QCOMPARE(out, value);
        QCOMPARE(run.exit_code, fails ? 1 : 0);
        return;
    }
    if (run.exit_code == 1) {
        // Only a lost answer may end a read without its value, and only for want of it.
        QVERIFY2(drops, qPrintable(message));
        QVERIFY2(run.err.contains(QStringLiteral(" answer within ")) ||
                     run.err.contains(QStringLiteral("no node answered within")),
                 qPrintable(message));
        return;
    }
    if (!node_list) {
        QCOMPARE(out, value);
        return;
    }
    // The nodes in the order they answered, each once; with losses some may be missing.
    QStringList nodes = out.split(QLatin1Char(' '));
    QCOMPARE(nodes.removeDuplicates(), 0);
    std::sort(nodes.begin(), nodes.end());
    const QStringList all = value.split(QLatin1Char(' '));
    if (drops) {
        for (const QString &node : nodes)
            QVERIFY2(all.contains(node), qPrintable(message));
    } else {
        QCOMPARE(nodes, all);
    }
}

QTEST_GUILESS_MAIN(CliModesTest)
#include "tst_cli_modes.moc"
