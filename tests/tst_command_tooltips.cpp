// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The tooltips that teach the protocol: what each command does and the exact frame it would send
// with the fields as they are, or which field stops it; what each guide-list example does.

#include "command_frames.h"
#include "commands/command_plan.h"
#include "commands/command_tooltips.h"

#include <QSet>
#include <QtTest>

// Checks the tooltips of the command buttons and of the two guide lists as plain text, with no
// window or port involved. A button's row goes from a set of typed fields through command_tooltip,
// which must give two lines: the command's description, then either the frame in hex or the field
// that stops it. A guide row is asked for by list and row number and has no fields. Two further
// tests sweep over the buttons and the guide rows for missing, repeated or non-English text. No
// state is shared between tests, so they can run in any order or alone.
Q_DECLARE_METATYPE(commands::Command)
Q_DECLARE_METATYPE(commands::CommandInputs)

namespace {

const QString kKey = QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");

// Gives valid fields all round, so that a row spoils or varies just the field it is about. The two
// keys differ, and so do the two brightness levels (10 for the node, 1 for the group), so a
// tooltip that read the wrong one of a pair would show other bytes.
commands::CommandInputs inputs(const QString &node, const QString &group = QStringLiteral("C000"))
{
    commands::CommandInputs in;
    in.node_address = node;
    in.group_address = group;
    in.app_key = kKey;
    in.net_key = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    in.node_level = 10;
    in.group_level = 1;
    in.rf_power = QStringLiteral("-4dbm");
    return in;
}

// Fails on any character above 0x7E, so a Chinese word or a typographic dash is caught. Empty text
// passes, so callers have to rule that out themselves.
bool is_english(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7E && c != QLatin1Char('\n'))
            return false;
    }
    return true;
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Renaming one of a pair without the other leaves
// QFETCH with no data.
class CommandToolTipsTest : public QObject
{
    Q_OBJECT

private slots:
    void frame_as_the_fields_stand_data();
    void frame_as_the_fields_stand();
    void every_command_is_described();
    void guide_rows_say_what_their_example_does_data();
    void guide_rows_say_what_their_example_does();
    void every_guide_row_has_its_own_tooltip();
};

void CommandToolTipsTest::frame_as_the_fields_stand_data()
{
    QTest::addColumn<commands::Command>("command");
    QTest::addColumn<commands::CommandInputs>("in");
    QTest::addColumn<QString>("secondLine");

    // Frames written out by hand from the protocol, not taken from the catalogue.
    const commands::CommandInputs node3 = inputs(QStringLiteral("0003"));
    QTest::newRow("led on") << commands::Command::LedOn << node3
                            << QStringLiteral("Frame: E8 FF 00 03 82 03 01");
    // The typed text has a blank and a lower-case digit, while the frame must come out in the
    // usual form: 00 1a becomes 00 1A.
    QTest::newRow("led on, other node typed")
        << commands::Command::LedOn << inputs(QStringLiteral("00 1a"))
        << QStringLiteral("Frame: E8 FF 00 1A 82 03 01");
    QTest::newRow("brightness level 10") << commands::Command::SetLightness << node3
                                         << QStringLiteral("Frame: E8 FF 00 03 82 4D FF FF");
    // The brightness goes out low byte first: group level 1 is 6585, or 0x19B9, and so is shown as
    // B9 19.
    QTest::newRow("group brightness level 1") << commands::Command::GroupSetLightness << node3
                                              << QStringLiteral("Frame: E8 FF C0 00 82 4D B9 19");
    // The node address stands in this frame twice, as the destination and again after 80 1B,
    // followed by the group address.
    QTest::newRow("subscribe") << commands::Command::SetSubscription << node3
                               << QStringLiteral("Frame: E8 FF 00 03 80 1B 00 03 C0 00 00 10");
    QTest::newRow("set application key")
        << commands::Command::SetAppKey << node3
        << QStringLiteral("Frame: E9 FF 0B 3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
    QTest::newRow("power -4 dBm") << commands::Command::SetRfPower << node3
                                  << QStringLiteral("Frame: AA 03 03");
    QTest::newRow("all off needs no field") << commands::Command::AllOff << inputs(QString())
                                            << QStringLiteral("Frame: E8 FF FF FF 82 03 00");
    QTest::newRow("node list") << commands::Command::NodeList << inputs(QString())
                               << QStringLiteral("Frame: E8 FF FF FF 82 4B");
    QTest::newRow("version") << commands::Command::GetVersion << inputs(QString())
                             << QStringLiteral("Frame: AA 09 01");

    QTest::newRow("node address with a typo")
        << commands::Command::DeleteNode << inputs(QStringLiteral("00G3"))
        << QStringLiteral("Nothing is sent as the fields stand: the node address field needs "
                          "exactly four hex digits, e.g. 0003.");
    QTest::newRow("empty group")
        << commands::Command::GroupOn << inputs(QStringLiteral("0003"), QString())
        << QStringLiteral("Nothing is sent as the fields stand: the group address field needs "
                          "exactly four hex digits, e.g. C000.");
    // Valid hex of the wrong length, three bytes instead of sixteen. The text must also say which
    // of the two keys is at fault, which the next row checks for the application key.
    commands::CommandInputs short_key = node3;
    short_key.net_key = QStringLiteral("00 11 22");
    QTest::newRow("short network key")
        << commands::Command::SetNetKey << short_key
        << QStringLiteral("Nothing is sent as the fields stand: the network key field needs 32 "
                          "hex digits (16 pairs).");
    commands::CommandInputs bad_app_key = node3;
    bad_app_key.app_key = QStringLiteral("zz");
    QTest::newRow("bad application key")
        << commands::Command::SetAppKey << bad_app_key
        << QStringLiteral("Nothing is sent as the fields stand: the application key field needs "
                          "32 hex digits (16 pairs).");
}

void CommandToolTipsTest::frame_as_the_fields_stand()
{
    QFETCH(commands::Command, command);
    QFETCH(commands::CommandInputs, in);
    QFETCH(QString, secondLine);
    // Splitting before comparing also pins the number of lines: an extra line break, or a refusal
    // added below a frame, fails here first.
    const QStringList lines = commands::command_tooltip(command, in).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), commands::command_description(command));
    QCOMPARE(lines.at(1), secondLine);
}

void CommandToolTipsTest::every_command_is_described()
{
    QSet<QString> seen;
    // The full stop at the end also rules out an empty description. The button's object name is
    // the failure message, so a failing sweep says which button it was.
    for (const CommandFrame &button : command_frames()) {
        const QString description = command_description(button.command);
        QVERIFY2(description.endsWith(QLatin1Char('.')), button.object_name);
        QVERIFY2(is_english(description), button.object_name);
        seen.insert(description);
    }
    // No two buttons explained alike.
    QCOMPARE(seen.size(), command_frames().size());
}

void CommandToolTipsTest::guide_rows_say_what_their_example_does_data()
{
    // The row counts from 0 within its own list, and gateway picks the list, so the same number
    // means different examples: row 1 of the gateway list sets the application key.
    QTest::addColumn<bool>("gateway");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("frame");

    QTest::newRow("node address") << false << 0 << QStringLiteral("node address")
                                  << QStringLiteral("Frame: AA 01 02");
    QTest::newRow("baud rate") << false << 7 << QStringLiteral("115200")
                               << QStringLiteral("Frame: AA 07 11 52 00");
    QTest::newRow("factory settings")
        << false << 9 << QStringLiteral("factory") << QStringLiteral("Frame: AA 0A 01");
    QTest::newRow("set application key")
        << true << 1 << QStringLiteral("application key")
        << QStringLiteral("Frame: E9 FF 0B D2 B8 5E 0C 91 F7 4A 3E 6C 08 B1 F5 27 3D 9E 4A");
    // The example behind this row has double and trailing blanks, but the tooltip shows its frame
    // with one blank between bytes.
    QTest::newRow("subscription list, odd spacing")
        << true << 10 << QStringLiteral("subscribes")
        << QStringLiteral("Frame: E8 FF 00 03 80 29 00 03 00 10");
    QTest::newRow("group off, lower case") << true << 12 << QStringLiteral("group C000 off")
                                           << QStringLiteral("Frame: E8 FF C0 00 82 03 00");
    QTest::newRow("clear gateway")
        << true << 14 << QStringLiteral("gateway") << QStringLiteral("Frame: E9 FF 02");
}

void CommandToolTipsTest::guide_rows_say_what_their_example_does()
{
    QFETCH(bool, gateway);
    QFETCH(int, row);
    QFETCH(QString, words);
    QFETCH(QString, frame);
    const QString tooltip =
        gateway ? commands::gateway_guide_tooltip(row) : commands::module_guide_tooltip(row);
    const QStringList lines = tooltip.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    // Only a telling word of the first line is pinned, so the sentence can be reworded freely. The
    // frame line has to match exactly.
    QVERIFY2(lines.at(0).contains(words), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), frame);
}

void CommandToolTipsTest::every_guide_row_has_its_own_tooltip()
{
    for (const bool gateway : {false, true}) {
        // These counts are the lengths of the two guide lists. Adding an example means raising the
        // number here, or the check just past the end fails.
        const int rows = gateway ? 15 : 10;
        QSet<QString> seen;
        for (int row = 0; row < rows; ++row) {
            const QString tooltip = gateway ? commands::gateway_guide_tooltip(row)
                                            : commands::module_guide_tooltip(row);
            QVERIFY2(!tooltip.isEmpty() && is_english(tooltip), qPrintable(QString::number(row)));
            seen.insert(tooltip);
        }
        QCOMPARE(seen.size(), rows);
        // A row outside the list, one past the end or -1, gives empty text instead of reading out
        // of range.
        QVERIFY(
            (gateway ? commands::gateway_guide_tooltip(rows) : commands::module_guide_tooltip(rows))
                .isEmpty());
        QVERIFY((gateway ? commands::gateway_guide_tooltip(-1) : commands::module_guide_tooltip(-1))
                    .isEmpty());
    }
}

// Runs with a QCoreApplication and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(CommandToolTipsTest)
#include "tst_command_tooltips.moc"
