// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "command_frames.h"
#include "hex.h"

#include "commands/command_catalogue.h"
#include "commands/command_plan.h"
#include "commands/fields.h"
#include "commands/guide_examples.h"
#include "protocol/lightness.h"
#include "protocol/rf_power.h"
#include "responses/dispatch.h"
#include "serial/hex_codec.h"

#include <QSet>
#include <QtTest>

#include <optional>

// Checks the command layer from typed text to bytes: the catalogue of commands, the plan made for
// a click, the parsing of address and key fields, the brightness and power tables, and the guide
// examples. Most rows call plan_command with a command, a set of fields and the flags before the
// click, then compare the whole plan or just its frame. The expected plans are built here by
// sends() and refused(), so a new side effect of a command has to be added there too. Nothing is
// written to a port, and each test builds its own inputs, so order does not matter.
Q_DECLARE_METATYPE(commands::Command)
Q_DECLARE_METATYPE(commands::CommandInputs)
Q_DECLARE_METATYPE(commands::CommandPlan)
Q_DECLARE_METATYPE(commands::FieldProblem)
Q_DECLARE_METATYPE(commands::ResponseFlags)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<commands::Command>)

namespace {

// A click that writes frame, with everything else the command does: the reopen (not for the two
// reads whose answer comes at once), what answer it announces, the lamp, the note after the write.
commands::CommandPlan sends(commands::Command command, const QByteArray &frame)
{
    // Starts from a default-built plan and sets only what the command changes. Since whole plans
    // are compared, an effect left out here fails the row just as a wrong one does.
    commands::CommandPlan plan;
    plan.frame = frame;
    const bool reopens =
        command != commands::Command::GetLightness && command != commands::Command::GetSubscription;
    // The reads of lightness and subscription leave the flag clear. Every other command, a plain
    // switch such as led on included, must ask for the reopen.
    plan.flags.port_reopen_pending = reopens ? commands::kFlagSet : commands::kFlagClear;
    switch (command) {
    case commands::Command::StartScan:
        plan.flags.scan_pending = commands::kFlagSet;
        plan.note_after_write = QStringLiteral(u"开始扫描组网中，等待15s....\r\n");
        break;
    // A key read empties the field that the answer will fill, and its flag holds which key is
    // awaited instead of a plain set. The two cases must stay in step: field and flag value name
    // the same key.
    case commands::Command::GetAppKey:
        plan.clears_key_field = commands::KeyField::AppKey;
        plan.flags.key_read_pending = commands::kKeyReadApplication;
        break;
    case commands::Command::GetNetKey:
        plan.clears_key_field = commands::KeyField::NetKey;
        plan.flags.key_read_pending = commands::kKeyReadNetwork;
        break;
    case commands::Command::GetLightness:
        plan.flags.lightness_read_pending = commands::kFlagSet;
        break;
    // The node list has both a mark on the plan and a pending flag. Its row count is back at 0 as
    // well, which default flags already have, so that reset is tested in flags_carried_through.
    case commands::Command::NodeList:
        plan.starts_node_list = true;
        plan.flags.node_list_pending = commands::kFlagSet;
        break;
    // The lamp follows the switching commands whether they address one node, a group or all nodes.
    // Deleting a node also turns it off, although its frame is no switch command.
    case commands::Command::LedOn:
    case commands::Command::AllOn:
    case commands::Command::GroupOn:
        plan.indicator = commands::IndicatorChange::On;
        break;
    case commands::Command::LedOff:
    case commands::Command::AllOff:
    case commands::Command::GroupOff:
    case commands::Command::DeleteNode:
        plan.indicator = commands::IndicatorChange::Off;
        break;
    // The remaining commands, among them setting keys, brightness, subscriptions and power, have
    // no effect beyond the frame and the reopen flag.
    default:
        break;
    }
    return plan;
}

// Takes the frame as hex digits. Without this overload a literal such as "AA0102" would turn into
// a QByteArray of its six characters instead of the three bytes AA 01 02.
commands::CommandPlan sends(commands::Command command, const char *hex)
{
    return sends(command, hex_bytes(hex));
}

// Everything but the problem stays at its default. Comparing with this plan therefore also shows
// that a refused click has no frame, sets no flag, leaves the lamp alone and clears no key field.
commands::CommandPlan refused(commands::FieldProblem problem)
{
    commands::CommandPlan plan;
    plan.problem = problem;
    return plan;
}

} // namespace

// The command buttons' frames and effects, the typed-field check, lightness, power and guide lists.
class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills the table for the slot named after it, and Qt Test runs that slot once
    // per row, so the two names must change together.
    void one_entry_per_button_data();
    void one_entry_per_button();
    void entries_are_told_apart();
    void command_plan_data();
    void command_plan();
    void field_problem_data();
    void field_problem();
    void flags_carried_through_data();
    void flags_carried_through();
    void field_problem_hint_cases_data();
    void field_problem_hint_cases();
    void address_field_data();
    void address_field();
    void key_field_data();
    void key_field();
    void lightness_levels_data();
    void lightness_levels();
    void rf_power_items_cases_data();
    void rf_power_items_cases();
    void rf_power_answer_text_cases_data();
    void rf_power_answer_text_cases();
    void guide_examples_data();
    void guide_examples();
};

void CommandsTest::one_entry_per_button_data()
{
    QTest::addColumn<commands::Command>("command");
    QTest::addColumn<QString>("object_name");
    QTest::addColumn<QByteArray>("frame");

    // The rows come from the shared button list, so a button added there is tested here with no
    // further change.
    for (const CommandFrame &button : command_frames()) {
        QTest::newRow(button.object_name)
            << button.command << QString::fromLatin1(button.object_name) << button.frame;
    }
}

void CommandsTest::one_entry_per_button()
{
    QFETCH(commands::Command, command);
    QFETCH(QString, object_name);
    QFETCH(QByteArray, frame);

    // Counts the entries instead of stopping at the first, so a command entered twice fails as
    // surely as one left out.
    int entries = 0;
    for (const commands::CommandEntry &entry : commands::command_catalogue())
        entries += entry.command == command ? 1 : 0;
    QCOMPARE(entries, 1);
    const commands::CommandEntry &entry = catalogue_entry(command);
    QCOMPARE(QString::fromLatin1(entry.object_name), object_name);

    // The frame the button writes is known again as the command's.
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, frame);
    // One item means the parser took the button's bytes as a single whole frame, with nothing left
    // over before or after it.
    QCOMPARE(items.size(), 1);
    const commands::CommandEntry *found = commands::catalogue_entry_for(items.first().frame);
    QVERIFY(found);
    // Family and code decide the match, so two entries that share both count as equal here. Led
    // on, all on and group on, for example, all send 82 03 01 and differ in the address.
    QCOMPARE(int(found->frame.family), int(entry.frame.family));
    QCOMPARE(found->frame.code, entry.frame.code);
}

void CommandsTest::entries_are_told_apart()
{
    QSet<QString> object_names;
    QSet<QString> usages;
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        object_names.insert(QString::fromLatin1(entry.object_name));
        usages.insert(command_usage(entry));
        // Holds in both directions: an entry whose answer kind is Single must have answer words,
        // and an entry of another kind must have none.
        QCOMPARE(entry.answer_words.isEmpty(), answer_kind(entry) != protocol::AnswerKind::Single);
    }
    const int buttons = command_frames().size();
    // With the same number of entries as buttons, and as many different names and usage texts, no
    // entry is spare and no two can be mistaken for each other. A set drops duplicates, so one
    // repeated text makes its size fall short.
    QCOMPARE(int(commands::command_catalogue().size()), buttons);
    QCOMPARE(object_names.size(), buttons);
    QCOMPARE(usages.size(), buttons);
    // Frames that no button sends: a restart, a pass-through, a Generic OnOff Get.
    for (const char *hex : {"AA 06 01", "AA 02 00 03 01 55", "E8 FF 00 03 82 01"}) {
        // The parse is checked before the lookup: a null entry would prove nothing if the bytes
        // had not been read as a frame at all.
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::ToModule, hex_bytes(hex));
        QVERIFY2(items.size() == 1 && items.first().is_frame, hex);
        QVERIFY2(!commands::catalogue_entry_for(items.first().frame), hex);
    }
}

void CommandsTest::command_plan_data()
{
    QTest::addColumn<commands::Command>("command");
    QTest::addColumn<commands::CommandInputs>("inputs");
    QTest::addColumn<commands::CommandPlan>("plan");

    // The button list supplies fields and expected frame together; sends() adds the command's
    // other effects. The prefix in the row name keeps these rows apart from the start-text rows
    // below.
    for (const CommandFrame &row : command_frames()) {
        QTest::addRow("typed fields: %s", row.object_name)
            << row.command << row.inputs << sends(row.command, row.frame);
    }

    // The window's start texts: no node address, so the commands that need one refuse.
    struct Row
    {
        const char *name;
        commands::Command command;
        const char *frame; // none: refused for the node address
    };
    // With the start texts both key fields hold the same key, the group is C000, the group level
    // is 0 and the power is 8dbm. That is why the two key frames differ only in 0B and 09, and why
    // the power frame ends in 00.
    const Row start_rows[] = {
        {"start scan", commands::Command::StartScan, "E9FF00"},
        {"set app key", commands::Command::SetAppKey, "E9B301CE4E1C77B2E462D54ECC1BCE7F45EE04"},
        {"get app key", commands::Command::GetAppKey, "E9FFAB"},
        {"set net key", commands::Command::SetNetKey, "E9FF093F910C7A5ED248B61D836EF529C4075B"},
        {"get net key", commands::Command::GetNetKey, "E9FFAA"},
        {"reset gateway", commands::Command::ResetGateway, "E9FF02"},
        {"led on", commands::Command::LedOn, nullptr},
        {"led off", commands::Command::LedOff, nullptr},
        {"all on", commands::Command::AllOn, "E8FFFFFF820301"},
        {"all off", commands::Command::AllOff, "E8FFFFFF820300"},
        {"delete node", commands::Command::DeleteNode, nullptr},
        {"set lightness", commands::Command::SetLightness, nullptr},
        {"get lightness", commands::Command::GetLightness, nullptr},
        {"group on", commands::Command::GroupOn, "E8FFC000820301"},
        {"group off", commands::Command::GroupOff, "E8FFC000820300"},
        {"group lightness level 0", commands::Command::GroupSetLightness, "E8FFC000824D0000"},
        {"set subscription", commands::Command::SetSubscription, nullptr},
        {"delete subscription", commands::Command::DeleteSubscription, nullptr},
        {"get subscription", commands::Command::GetSubscription, nullptr},
        {"node list", commands::Command::NodeList, "E8FFFFFF824B"},
        {"get node address", commands::Command::GetNodeAddress, "AA0102"},
        {"get mac", commands::Command::GetMac, "AA0501"},
        {"get rf power", commands::Command::GetRfPower, "AA0401"},
        {"set rf power 8dbm", commands::Command::SetRfPower, "AA0300"},
        {"get version", commands::Command::GetVersion, "AA0901"},
        {"factory reset", commands::Command::FactoryReset, "AA0A01"},
    };
    for (const Row &row : start_rows) {
        // A null frame turns the row into a refusal for the node address, so a command that starts
        // or stops needing a node must have its entry changed above.
        QTest::addRow("start texts: %s", row.name)
            << row.command << start_inputs()
            << (row.frame ? sends(row.command, row.frame)
                          : refused(commands::FieldProblem::NodeAddress));
    }

    // Other spellings of the same fields give the same bytes.
    commands::CommandInputs spelled = typed_inputs();
    // A line break after the node address, a blank before the group and lower-case digits all
    // vanish: the frame still has 00 03 and C0 00.
    spelled.node_address = QStringLiteral("00 03\n");
    spelled.group_address = QStringLiteral(" c000");
    QTest::newRow("node 00 03 and group c000: set subscription")
        << commands::Command::SetSubscription << spelled
        << sends(commands::Command::SetSubscription, "E8FF0003801B0003C0000010");
    QTest::newRow("node 00 03 and group c000: group on")
        << commands::Command::GroupOn << spelled
        << sends(commands::Command::GroupOn, "E8FFC000820301");

    commands::CommandInputs keys_without_blanks = typed_inputs();
    keys_without_blanks.app_key = QString::fromLatin1(kStartKeyHex).toLower();
    QTest::newRow("app key typed without blanks, lower case")
        << commands::Command::SetAppKey << keys_without_blanks
        << sends(commands::Command::SetAppKey, "E9B301CE4E1C77B2E462D54ECC1BCE7F45EE04");

    // Two different keys are needed here because the start texts use one key for both fields,
    // which would hide a mix-up.
    commands::CommandInputs other_keys = typed_inputs();
    other_keys.app_key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    other_keys.net_key = QStringLiteral("FFEEDDCCBBAA99887766554433221100");
    QTest::newRow("set app key sends the app key field")
        << commands::Command::SetAppKey << other_keys
        << sends(commands::Command::SetAppKey, "E9FF0B00112233445566778899AABBCCDDEEFF");
    QTest::newRow("set net key sends the net key field")
        << commands::Command::SetNetKey << other_keys
        << sends(commands::Command::SetNetKey, "E9FF09FFEEDDCCBBAA99887766554433221100");

    // Power names are matched exactly, so 8DBM has no code. The click is not refused: the plan
    // holds the two bytes AA 03 alone and still asks for the reopen.
    commands::CommandInputs unknown_power = typed_inputs();
    unknown_power.rf_power = QStringLiteral("8DBM");
    QTest::newRow("unknown power text adds no parameter")
        << commands::Command::SetRfPower << unknown_power
        << sends(commands::Command::SetRfPower, "AA03");
}

void CommandsTest::command_plan()
{
    QFETCH(commands::Command, command);
    QFETCH(commands::CommandInputs, inputs);
    QFETCH(commands::CommandPlan, plan);
    // Compares frame, flags, lamp, key field, note and problem in one go. The flags before the
    // click are all at their defaults, as sends() and refused() assume.
    QCOMPARE(commands::plan_command(command, inputs, commands::ResponseFlags{}), plan);
}

void CommandsTest::field_problem_data()
{
    QTest::addColumn<commands::Command>("command");
    QTest::addColumn<commands::CommandInputs>("inputs");
    QTest::addColumn<commands::FieldProblem>("problem");

    // Hands each change a fresh copy of the valid typed fields, so a row has only the fault it
    // names and faults do not add up from one set to the next.
    const auto with = [](auto change) {
        commands::CommandInputs inputs = typed_inputs();
        change(inputs);
        return inputs;
    };
    const commands::CommandInputs empty_node =
        with([](commands::CommandInputs &i) { i.node_address.clear(); });
    const commands::CommandInputs three_digit_node =
        with([](commands::CommandInputs &i) { i.node_address = QStringLiteral("003"); });
    const commands::CommandInputs five_digit_node =
        with([](commands::CommandInputs &i) { i.node_address = QStringLiteral("00003"); });
    const commands::CommandInputs non_hex_node =
        with([](commands::CommandInputs &i) { i.node_address = QStringLiteral("00G3"); });
    const commands::CommandInputs bad_group =
        with([](commands::CommandInputs &i) { i.group_address = QStringLiteral("C00"); });
    // With both addresses empty, the delete subscription row settles the order of the checks: the
    // node address is looked at first, and only that problem is reported.
    const commands::CommandInputs bad_node_and_group = with([](commands::CommandInputs &i) {
        i.node_address.clear();
        i.group_address.clear();
    });
    // One digit too few here and one too many below, around the 32 that a key needs.
    const commands::CommandInputs short_app_key = with(
        [](commands::CommandInputs &i) { i.app_key = QString::fromLatin1(kStartKeyHex).left(31); });
    const commands::CommandInputs long_net_key = with([](commands::CommandInputs &i) {
        i.net_key = QString::fromLatin1(kStartKeyHex) + QLatin1Char('0');
    });

    QTest::newRow("led on, empty node")
        << commands::Command::LedOn << empty_node << commands::FieldProblem::NodeAddress;
    QTest::newRow("delete node, 3 digits")
        << commands::Command::DeleteNode << three_digit_node << commands::FieldProblem::NodeAddress;
    QTest::newRow("led off, 5 digits")
        << commands::Command::LedOff << five_digit_node << commands::FieldProblem::NodeAddress;
    QTest::newRow("get lightness, non-hex")
        << commands::Command::GetLightness << non_hex_node << commands::FieldProblem::NodeAddress;
    QTest::newRow("get subscription, empty node")
        << commands::Command::GetSubscription << empty_node << commands::FieldProblem::NodeAddress;
    QTest::newRow("group on, bad group")
        << commands::Command::GroupOn << bad_group << commands::FieldProblem::GroupAddress;
    QTest::newRow("group lightness, bad group") << commands::Command::GroupSetLightness << bad_group
                                                << commands::FieldProblem::GroupAddress;
    QTest::newRow("set subscription, bad group")
        << commands::Command::SetSubscription << bad_group << commands::FieldProblem::GroupAddress;
    QTest::newRow("delete subscription, both bad: node reported first")
        << commands::Command::DeleteSubscription << bad_node_and_group
        << commands::FieldProblem::NodeAddress;
    QTest::newRow("set app key, 31 digits")
        << commands::Command::SetAppKey << short_app_key << commands::FieldProblem::Key;
    QTest::newRow("set net key, 33 digits")
        << commands::Command::SetNetKey << long_net_key << commands::FieldProblem::Key;

    // A field the command does not use is not looked at.
    QTest::newRow("get subscription ignores the group")
        << commands::Command::GetSubscription << bad_group << commands::FieldProblem::None;
    QTest::newRow("group on ignores the node")
        << commands::Command::GroupOn << empty_node << commands::FieldProblem::None;
    QTest::newRow("all on ignores both addresses")
        << commands::Command::AllOn << bad_node_and_group << commands::FieldProblem::None;
    QTest::newRow("set net key ignores the app key")
        << commands::Command::SetNetKey << short_app_key << commands::FieldProblem::None;
    QTest::newRow("get app key needs no key")
        << commands::Command::GetAppKey << short_app_key << commands::FieldProblem::None;
}

void CommandsTest::field_problem()
{
    QFETCH(commands::Command, command);
    QFETCH(commands::CommandInputs, inputs);
    QFETCH(commands::FieldProblem, problem);

    const commands::CommandPlan plan = plan_command(command, inputs, commands::ResponseFlags{});
    // For accepted fields it is enough that some frame came out, as command_plan checks the bytes.
    // For refused ones the whole plan is compared, so a refusal that still changed a flag would
    // fail.
    if (problem == commands::FieldProblem::None) {
        QCOMPARE(plan.problem, commands::FieldProblem::None);
        QVERIFY(!plan.frame.isEmpty());
    } else {
        QCOMPARE(plan, refused(problem));
    }
}

void CommandsTest::flags_carried_through_data()
{
    QTest::addColumn<commands::Command>("command");
    QTest::addColumn<commands::CommandInputs>("inputs");
    QTest::addColumn<commands::ResponseFlags>("expected");

    // Flags that the command does not touch come out as they went in.
    commands::ResponseFlags before;
    before.scan_row = 7;
    before.node_list_row = 3;
    before.scan_pending = commands::kFlagSet;

    commands::ResponseFlags reopened = before;
    reopened.port_reopen_pending = commands::kFlagSet;
    QTest::newRow("led on keeps the counts and the pending scan")
        << commands::Command::LedOn << typed_inputs() << reopened;

    // Built on top of the reopened set, since a key read asks for the reopen as well as marking
    // the key it waits for.
    commands::ResponseFlags key = reopened;
    key.key_read_pending = commands::kKeyReadNetwork;
    QTest::newRow("net key read") << commands::Command::GetNetKey << typed_inputs() << key;

    commands::ResponseFlags list = reopened;
    list.node_list_pending = commands::kFlagSet;
    // Only the node list's own count goes from 3 to 0. The scan's row 7 and its pending flag stay,
    // although a new list begins.
    list.node_list_row = 0;
    QTest::newRow("node list restarts its row count")
        << commands::Command::NodeList << typed_inputs() << list;

    // The start texts have no node address, so led on is refused, and even the reopen flag stays
    // as it was.
    QTest::newRow("a refused field changes no flag")
        << commands::Command::LedOn << start_inputs() << before;
}

void CommandsTest::flags_carried_through()
{
    QFETCH(commands::Command, command);
    QFETCH(commands::CommandInputs, inputs);
    QFETCH(commands::ResponseFlags, expected);

    commands::ResponseFlags before;
    before.scan_row = 7;
    before.node_list_row = 3;
    before.scan_pending = commands::kFlagSet;
    QCOMPARE(commands::plan_command(command, inputs, before).flags, expected);
}

void CommandsTest::field_problem_hint_cases_data()
{
    QTest::addColumn<commands::FieldProblem>("problem");
    QTest::addColumn<QString>("hint");

    // No problem gives an empty hint, so a caller can tell from the text alone that there is
    // nothing to show.
    QTest::newRow("none") << commands::FieldProblem::None << QString();
    QTest::newRow("node address") << commands::FieldProblem::NodeAddress
                                  << QStringLiteral(
                                         u"提示：节点地址应为4位十六进制数，例如 0003\r\n");
    QTest::newRow("group address")
        << commands::FieldProblem::GroupAddress
        << QStringLiteral(u"提示：组地址应为4位十六进制数，例如 C000\r\n");
    // One hint serves both keys, because FieldProblem does not say which key field was wrong.
    QTest::newRow("key") << commands::FieldProblem::Key
                         << QStringLiteral(u"提示：密钥应为32位十六进制数\r\n");
}

void CommandsTest::field_problem_hint_cases()
{
    QFETCH(commands::FieldProblem, problem);
    QFETCH(QString, hint);
    QCOMPARE(commands::field_problem_hint(problem), hint);
}

void CommandsTest::address_field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QByteArray>>("address");

    // Accepted is one form, two pairs of hex digits with at most a single blank between them, in
    // either case, with blanks or line breaks around it.
    const std::optional<QByteArray> node3 = hex_bytes("0003");
    const std::optional<QByteArray> none;
    QTest::newRow("four digits") << QStringLiteral("0003") << node3;
    QTest::newRow("blank between pairs") << QStringLiteral("00 03") << node3;
    QTest::newRow("lower case") << QStringLiteral("c0 0a")
                                << std::optional<QByteArray>(hex_bytes("C00A"));
    QTest::newRow("trailing line break") << QStringLiteral("0003\n") << node3;
    QTest::newRow("trailing CR LF") << QStringLiteral("00 03\r\n") << node3;
    QTest::newRow("blanks around") << QStringLiteral("  0003 ") << node3;
    QTest::newRow("leading line break") << QStringLiteral("\n0003") << node3;

    QTest::newRow("empty") << QString() << none;
    QTest::newRow("blanks only") << QStringLiteral("   ") << none;
    QTest::newRow("three digits") << QStringLiteral("003") << none;
    QTest::newRow("five digits") << QStringLiteral("00003") << none;
    QTest::newRow("non-hex character") << QStringLiteral("00G3") << none;
    // Stricter than a key field, which takes several blanks between pairs. Here a second blank, a
    // tab or a line break between the pairs refuses the text, and so does a blank that splits a
    // pair.
    QTest::newRow("two blanks between pairs") << QStringLiteral("00  03") << none;
    QTest::newRow("blank inside a pair") << QStringLiteral("0 003") << none;
    QTest::newRow("tab between pairs") << QStringLiteral("00\t03") << none;
    QTest::newRow("line break between pairs") << QStringLiteral("00\n03") << none;
    QTest::newRow("0x prefix") << QStringLiteral("0x03") << none;
    // Full-width digits count as digits for QChar::isDigit, so a check built on that would let
    // them through. They are not hex digits here.
    QTest::newRow("full-width digits") << QStringLiteral(u"０００３") << none;
}

void CommandsTest::address_field()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QByteArray>, address);
    const std::optional<QByteArray> parsed = commands::parse_address_field(text);
    // A failed QCOMPARE leaves the function, so below this line parsed has a value whenever
    // address has one and can be read. The bytes are compared as spaced hex to make a failure
    // readable.
    QCOMPARE(parsed.has_value(), address.has_value());
    if (address)
        QCOMPARE(parsed->toHex(' '), address->toHex(' '));
}

void CommandsTest::key_field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QByteArray>>("key");

    const QString digits = QString::fromLatin1(kStartKeyHex);
    const std::optional<QByteArray> start_key = hex_bytes(kStartKeyHex);
    const std::optional<QByteArray> none;
    QTest::newRow("start text") << kStartKey << start_key;
    QTest::newRow("32 digits without blanks") << digits << start_key;
    QTest::newRow("lower case") << kStartKey.toLower() << start_key;
    // A key field may end in a blank, so a key that was read can be sent back without editing.
    QTest::newRow("trailing blank, as a read key shows")
        << kStartKey + QLatin1Char(' ') << start_key;
    QTest::newRow("trailing line break") << kStartKey + QStringLiteral("\r\n") << start_key;
    QTest::newRow("several blanks between pairs")
        << QStringLiteral("3F  910C7A5ED248B61D836EF529C4075B") << start_key;

    QTest::newRow("empty") << QString() << none;
    QTest::newRow("31 digits") << digits.left(31) << none;
    QTest::newRow("33 digits") << digits + QLatin1Char('A') << none;
    // 30 and 34 digits make whole pairs, 15 and 17 bytes, so a check for complete pairs is not
    // enough to refuse them; the length itself has to be checked.
    QTest::newRow("30 digits") << digits.left(30) << none;
    QTest::newRow("34 digits") << digits + QStringLiteral("AB") << none;
    QTest::newRow("non-hex character")
        << QStringLiteral("3G 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B") << none;
    // This text and the one below still hold 32 hex digits. They are refused for where the blank
    // or the line break stands, so stripping all white space before counting would be wrong.
    QTest::newRow("blank inside a pair")
        << QStringLiteral("3 F91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B") << none;
    QTest::newRow("line break between pairs")
        << QStringLiteral("3F 91 0C 7A 5E D2 48 B6\n1D 83 6E F5 29 C4 07 5B") << none;
}

void CommandsTest::key_field()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QByteArray>, key);
    const std::optional<QByteArray> parsed = commands::parse_key_field(text);
    QCOMPARE(parsed.has_value(), key.has_value());
    if (key)
        QCOMPARE(parsed->toHex(' '), key->toHex(' '));
}

void CommandsTest::lightness_levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("lightness");

    // The bytes are low byte first. Level 1 is B9 19, or 0x19B9 = 6585, and each further level
    // adds 6550: level 2 is 13135, level 5 is 32785 and level 10 is 65535. Level 0 is plain 0 and
    // does not fit that line, which would give 35.
    QTest::newRow("level 0") << 0 << hex_bytes("0000");
    QTest::newRow("level 1") << 1 << hex_bytes("B919");
    QTest::newRow("level 2") << 2 << hex_bytes("4F33");
    QTest::newRow("level 3") << 3 << hex_bytes("E54C");
    QTest::newRow("level 4") << 4 << hex_bytes("7B66");
    QTest::newRow("level 5") << 5 << hex_bytes("1180");
    QTest::newRow("level 6") << 6 << hex_bytes("A799");
    QTest::newRow("level 7") << 7 << hex_bytes("3DB3");
    QTest::newRow("level 8") << 8 << hex_bytes("D3CC");
    QTest::newRow("level 9") << 9 << hex_bytes("69E6");
    QTest::newRow("level 10") << 10 << hex_bytes("FFFF");
}

void CommandsTest::lightness_levels()
{
    QFETCH(int, level);
    QFETCH(QByteArray, lightness);

    QCOMPARE(protocol::lightness_bytes(protocol::lightness_for_level(level)).toHex(' '),
             lightness.toHex(' '));

    // The same two bytes must end both frames, the one to node 0003 and the one to group C000.
    // Level 5, for example, gives E8 FF 00 03 82 4D 11 80 for the node.
    commands::CommandInputs inputs = typed_inputs();
    inputs.node_level = level;
    inputs.group_level = level;
    QCOMPARE(commands::plan_command(commands::Command::SetLightness, inputs, {}).frame.toHex(' '),
             (hex_bytes("E8FF0003824D") + lightness).toHex(' '));
    QCOMPARE(
        commands::plan_command(commands::Command::GroupSetLightness, inputs, {}).frame.toHex(' '),
        (hex_bytes("E8FFC000824D") + lightness).toHex(' '));

    // A lightness that was set reads back as the level it was set from.
    QCOMPARE(protocol::level_for_lightness(protocol::lightness_for_level(level)), level);
}

void CommandsTest::rf_power_items_cases_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("code");

    // The code is the item's position in the list of powers, so reordering the list would change
    // what is sent. -1 stands for a text that has no code.
    QTest::newRow("8dbm") << QStringLiteral("8dbm") << 0;
    QTest::newRow("4dbm") << QStringLiteral("4dbm") << 1;
    QTest::newRow("0dbm") << QStringLiteral("0dbm") << 2;
    QTest::newRow("-4dbm") << QStringLiteral("-4dbm") << 3;
    QTest::newRow("-10dbm") << QStringLiteral("-10dbm") << 4;
    QTest::newRow("upper case is not an item") << QStringLiteral("8DBM") << -1;
    QTest::newRow("trailing blank is not an item") << QStringLiteral("8dbm ") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void CommandsTest::rf_power_items_cases()
{
    QFETCH(QString, item);
    QFETCH(int, code);

    const std::optional<quint8> found = protocol::rf_power_code(item);
    QCOMPARE(found.has_value(), code >= 0);
    // Nothing below applies to a text without a code, and reading the empty optional would be
    // undefined.
    if (code < 0)
        return;
    QCOMPARE(int(*found), code);
    QCOMPARE(protocol::rf_power_items().at(code), item);

    // The start texts will do although they have no node address, since the power command goes to
    // the module and needs none. Item -10dbm, for example, must give AA 03 04.
    commands::CommandInputs inputs = start_inputs();
    inputs.rf_power = item;
    QByteArray frame = hex_bytes("AA03");
    frame.append(char(code));
    QCOMPARE(commands::plan_command(commands::Command::SetRfPower, inputs, {}).frame.toHex(' '),
             frame.toHex(' '));
}

void CommandsTest::rf_power_answer_text_cases_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("00") << 0 << QStringLiteral(u"发射功率为：8dbm\r\n");
    QTest::newRow("01") << 1 << QStringLiteral(u"发射功率为：4dbm\r\n");
    QTest::newRow("02") << 2 << QStringLiteral(u"发射功率为：0dbm\r\n");
    QTest::newRow("03") << 3 << QStringLiteral(u"发射功率为：-4dbm\r\n");
    QTest::newRow("04") << 4 << QStringLiteral(u"发射功率为：-10dbm\r\n");
    // Codes 0 to 4 are the known powers. The first one past them and the largest byte value both
    // give no text.
    QTest::newRow("05 unknown") << 5 << QString();
    QTest::newRow("FF unknown") << 0xFF << QString();
}

void CommandsTest::rf_power_answer_text_cases()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    const std::optional<QString> answer = responses::rf_power_answer_text(quint8(code));
    // An empty text in the table means that no answer is expected. An answer that existed but was
    // empty would fail here.
    QCOMPARE(answer.has_value(), !text.isEmpty());
    if (answer)
        QCOMPARE(*answer, text);
}

void CommandsTest::guide_examples_data()
{
    QTest::addColumn<bool>("gatewayList");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<std::optional<commands::Command>>("sameAsButton");

    const std::optional<commands::Command> none;
    // Adds a row for the module list. The last argument names the command whose button sends the
    // same bytes, or none when no button does so with the start texts and node 0003.
    const auto module = [](int row, const char *text, int length, const char *hex,
                           std::optional<commands::Command> button) {
        QTest::addRow("module row %d", row)
            << false << row << QString::fromLatin1(text) << length << hex_bytes(hex) << button;
    };
    const auto gateway = [](int row, const char *text, int length, const char *hex,
                            std::optional<commands::Command> button) {
        QTest::addRow("gateway row %d", row)
            << true << row << QString::fromLatin1(text) << length << hex_bytes(hex) << button;
    };

    module(0, "AA 01 02", 8, "AA0102", commands::Command::GetNodeAddress);
    module(1, "AA 02 00 03 02 11 22", 20, "AA020003021122", none);
    // Matches the power button because the start power is 8dbm, whose code is 0.
    module(2, "AA 03 00", 8, "AA0300", commands::Command::SetRfPower);
    module(3, "AA 04 01", 8, "AA0401", commands::Command::GetRfPower);
    module(4, "AA 09 01", 8, "AA0901", commands::Command::GetVersion);
    module(5, "AA 05 01", 8, "AA0501", commands::Command::GetMac);
    module(6, "AA 06 01", 8, "AA0601", none);
    module(7, "AA 07 11 52 00", 14, "AA07115200", none);
    module(8, "AA 08 01", 8, "AA0801", none);
    module(9, "AA 0A 01", 8, "AA0A01", commands::Command::FactoryReset);

    gateway(0, "E9 FF AB", 8, "E9FFAB", commands::Command::GetAppKey);
    // Has no matching button row because the example's key is not the start key; the network key
    // example in row 3 is the same case.
    gateway(1, "E9 FF 0B D2B85E0C91F74A3E6C08B1F5273D9E4A", 41,
            "E9FF0BD2B85E0C91F74A3E6C08B1F5273D9E4A", none);
    gateway(2, "E9 FF AA", 8, "E9FFAA", commands::Command::GetNetKey);
    gateway(3, "E9 FF 09 93A0F6B2C7E15D84B9F02A6E3C5817D0", 41,
            "E9FF0993A0F6B2C7E15D84B9F02A6E3C5817D0", none);
    gateway(4, "E9 FF 00", 8, "E9FF00", commands::Command::StartScan);
    gateway(5, "E8 FF  00 03 80 49", 18, "E8FF00038049", commands::Command::DeleteNode);
    // No button gives this frame: 1F 05 is 1311 low byte first, which is less than level 1 and not
    // 0, so it lies between two levels.
    gateway(6, "E8 FF 00 03 82 4D 1F 05 ", 24, "E8FF0003824D1F05", none);
    // Read lightness and node list share 82 4B and differ in the address alone: 00 03 here, FF FF
    // for the list.
    gateway(7, "E8 FF 00 03 82 4B", 17, "E8FF0003824B", commands::Command::GetLightness);
    gateway(8, "E8 FF  00 03 82 03 00 ", 22, "E8FF0003820300", commands::Command::LedOff);
    gateway(9, "E8 FF C000 82 4D 1F 05 ", 23, "E8FFC000824D1F05", none);
    // The double blank and the two at the end belong to the example. The length of 32 counts them:
    // ten pairs, nine gaps, one extra blank inside and two after.
    gateway(10, "E8 FF  00 03 80 29 00 03 00 10  ", 32, "E8FF0003802900030010",
            commands::Command::GetSubscription);
    gateway(11, "E8 FF  00 03 80 1b 00 03 C0 00 00 10", 36, "E8FF0003801B0003C0000010",
            commands::Command::SetSubscription);
    gateway(12, "E8 FF  c0 00 82 03 00 ", 22, "E8FFC000820300", commands::Command::GroupOff);
    gateway(13, "E8 FF  00 03 80 1c 00 03 C0 00 00 10", 36, "E8FF0003801C0003C0000010",
            commands::Command::DeleteSubscription);
    gateway(14, "E9 FF 02", 8, "E9FF02", commands::Command::ResetGateway);
}

void CommandsTest::guide_examples()
{
    QFETCH(bool, gatewayList);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QByteArray, frame);
    QFETCH(std::optional<commands::Command>, sameAsButton);

    const QStringList &examples =
        gatewayList ? commands::gateway_guide_examples() : commands::module_guide_examples();
    // Checked before the row is read, because at() must not be called with a row past the end. The
    // numbers also make a new example fail until it has a row above.
    QCOMPARE(examples.size(), gatewayList ? 15 : 10);
    QCOMPARE(examples.at(row), text);
    QCOMPARE(examples.at(row).size(), length);
    // An example must be sendable just as it is listed, so its odd blanks and lower-case digits
    // have to pass both the check and the conversion to bytes.
    QVERIFY(serial::is_valid_hex_send_text(examples.at(row)));
    QCOMPARE(serial::hex_string_to_bytes(examples.at(row)).toHex(' '), frame.toHex(' '));

    if (sameAsButton) {
        // Only the node address has to be filled in, as the examples use node 0003 and the start
        // texts already hold group C000. Without it the node commands would be refused and their
        // frames empty.
        commands::CommandInputs inputs = start_inputs();
        inputs.node_address = QStringLiteral("0003");
        QCOMPARE(commands::plan_command(*sameAsButton, inputs, {}).frame.toHex(' '),
                 frame.toHex(' '));
    }
}

// Runs without any application object, which suffices because these tests only call functions and
// compare values.
QTEST_APPLESS_MAIN(CommandsTest)
#include "tst_commands.moc"
