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

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(CommandInputs)
Q_DECLARE_METATYPE(CommandPlan)
Q_DECLARE_METATYPE(FieldProblem)
Q_DECLARE_METATYPE(ResponseFlags)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<Command>)

namespace {

// A click that writes frame, with everything else the command does: the reopen (not for the two
// reads whose answer comes at once), what answer it announces, the lamp, the note after the write.
CommandPlan sends(Command command, const QByteArray &frame)
{
    CommandPlan plan;
    plan.frame = frame;
    const bool reopens = command != Command::GetLightness && command != Command::GetSubscription;
    plan.flags.port_reopen_pending = reopens ? kFlagSet : kFlagClear;
    switch (command) {
    case Command::StartScan:
        plan.flags.scan_pending = kFlagSet;
        plan.note_after_write = QStringLiteral(u"开始扫描组网中，等待15s....\r\n");
        break;
    case Command::GetAppKey:
        plan.clears_key_field = KeyField::AppKey;
        plan.flags.key_read_pending = kKeyReadApplication;
        break;
    case Command::GetNetKey:
        plan.clears_key_field = KeyField::NetKey;
        plan.flags.key_read_pending = kKeyReadNetwork;
        break;
    case Command::GetLightness:
        plan.flags.lightness_read_pending = kFlagSet;
        break;
    case Command::NodeList:
        plan.starts_node_list = true;
        plan.flags.node_list_pending = kFlagSet;
        break;
    case Command::LedOn:
    case Command::AllOn:
    case Command::GroupOn:
        plan.indicator = IndicatorChange::On;
        break;
    case Command::LedOff:
    case Command::AllOff:
    case Command::GroupOff:
    case Command::DeleteNode:
        plan.indicator = IndicatorChange::Off;
        break;
    default:
        break;
    }
    return plan;
}

CommandPlan sends(Command command, const char *hex)
{
    return sends(command, hex_bytes(hex));
}

CommandPlan refused(FieldProblem problem)
{
    CommandPlan plan;
    plan.problem = problem;
    return plan;
}

} // namespace

// The command buttons' frames and effects, the typed-field check, lightness, power and guide lists.
class CommandsTest : public QObject
{
    Q_OBJECT

private slots:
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
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("object_name");
    QTest::addColumn<QByteArray>("frame");

    for (const CommandFrame &button : command_frames()) {
        QTest::newRow(button.object_name)
            << button.command << QString::fromLatin1(button.object_name) << button.frame;
    }
}

void CommandsTest::one_entry_per_button()
{
    QFETCH(Command, command);
    QFETCH(QString, object_name);
    QFETCH(QByteArray, frame);

    int entries = 0;
    for (const CommandEntry &entry : command_catalogue())
        entries += entry.command == command ? 1 : 0;
    QCOMPARE(entries, 1);
    const CommandEntry &entry = catalogue_entry(command);
    QCOMPARE(QString::fromLatin1(entry.object_name), object_name);

    // The frame the button writes is known again as the command's.
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, frame);
    QCOMPARE(items.size(), 1);
    const CommandEntry *found = catalogue_entry_for(items.first().frame);
    QVERIFY(found);
    QCOMPARE(int(found->frame.family), int(entry.frame.family));
    QCOMPARE(found->frame.code, entry.frame.code);
}

void CommandsTest::entries_are_told_apart()
{
    QSet<QString> object_names;
    QSet<QString> usages;
    for (const CommandEntry &entry : command_catalogue()) {
        object_names.insert(QString::fromLatin1(entry.object_name));
        usages.insert(command_usage(entry));
        QCOMPARE(entry.answer_words.isEmpty(), answer_kind(entry) != protocol::AnswerKind::Single);
    }
    const int buttons = command_frames().size();
    QCOMPARE(int(command_catalogue().size()), buttons);
    QCOMPARE(object_names.size(), buttons);
    QCOMPARE(usages.size(), buttons);
    // Frames that no button sends: a restart, a pass-through, a Generic OnOff Get.
    for (const char *hex : {"AA 06 01", "AA 02 00 03 01 55", "E8 FF 00 03 82 01"}) {
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::ToModule, hex_bytes(hex));
        QVERIFY2(items.size() == 1 && items.first().is_frame, hex);
        QVERIFY2(!catalogue_entry_for(items.first().frame), hex);
    }
}

void CommandsTest::command_plan_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<CommandInputs>("inputs");
    QTest::addColumn<CommandPlan>("plan");

    for (const CommandFrame &row : command_frames()) {
        QTest::addRow("typed fields: %s", row.object_name)
            << row.command << row.inputs << sends(row.command, row.frame);
    }

    // The window's start texts: no node address, so the commands that need one refuse.
    struct Row
    {
        const char *name;
        Command command;
        const char *frame; // none: refused for the node address
    };
    const Row start_rows[] = {
        {"start scan", Command::StartScan, "E9FF00"},
        {"set app key", Command::SetAppKey, "E9FF0B3F910C7A5ED248B61D836EF529C4075B"},
        {"get app key", Command::GetAppKey, "E9FFAB"},
        {"set net key", Command::SetNetKey, "E9FF093F910C7A5ED248B61D836EF529C4075B"},
        {"get net key", Command::GetNetKey, "E9FFAA"},
        {"reset gateway", Command::ResetGateway, "E9FF02"},
        {"led on", Command::LedOn, nullptr},
        {"led off", Command::LedOff, nullptr},
        {"all on", Command::AllOn, "E8FFFFFF820301"},
        {"all off", Command::AllOff, "E8FFFFFF820300"},
        {"delete node", Command::DeleteNode, nullptr},
        {"set lightness", Command::SetLightness, nullptr},
        {"get lightness", Command::GetLightness, nullptr},
        {"group on", Command::GroupOn, "E8FFC000820301"},
        {"group off", Command::GroupOff, "E8FFC000820300"},
        {"group lightness level 0", Command::GroupSetLightness, "E8FFC000824D0000"},
        {"set subscription", Command::SetSubscription, nullptr},
        {"delete subscription", Command::DeleteSubscription, nullptr},
        {"get subscription", Command::GetSubscription, nullptr},
        {"node list", Command::NodeList, "E8FFFFFF824B"},
        {"get node address", Command::GetNodeAddress, "AA0102"},
        {"get mac", Command::GetMac, "AA0501"},
        {"get rf power", Command::GetRfPower, "AA0401"},
        {"set rf power 8dbm", Command::SetRfPower, "AA0300"},
        {"get version", Command::GetVersion, "AA0901"},
        {"factory reset", Command::FactoryReset, "AA0A01"},
    };
    for (const Row &row : start_rows) {
        QTest::addRow("start texts: %s", row.name)
            << row.command << start_inputs()
            << (row.frame ? sends(row.command, row.frame) : refused(FieldProblem::NodeAddress));
    }

    // Other spellings of the same fields give the same bytes.
    CommandInputs spelled = typed_inputs();
    spelled.node_address = QStringLiteral("00 03\n");
    spelled.group_address = QStringLiteral(" c000");
    QTest::newRow("node 00 03 and group c000: set subscription")
        << Command::SetSubscription << spelled
        << sends(Command::SetSubscription, "E8FF0003801B0003C0000010");
    QTest::newRow("node 00 03 and group c000: group on")
        << Command::GroupOn << spelled << sends(Command::GroupOn, "E8FFC000820301");

    CommandInputs keys_without_blanks = typed_inputs();
    keys_without_blanks.app_key = QString::fromLatin1(kStartKeyHex).toLower();
    QTest::newRow("app key typed without blanks, lower case")
        << Command::SetAppKey << keys_without_blanks
        << sends(Command::SetAppKey, "E9FF0B3F910C7A5ED248B61D836EF529C4075B");

    CommandInputs other_keys = typed_inputs();
    other_keys.app_key = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    other_keys.net_key = QStringLiteral("FFEEDDCCBBAA99887766554433221100");
    QTest::newRow("set app key sends the app key field")
        << Command::SetAppKey << other_keys
        << sends(Command::SetAppKey, "E9FF0B00112233445566778899AABBCCDDEEFF");
    QTest::newRow("set net key sends the net key field")
        << Command::SetNetKey << other_keys
        << sends(Command::SetNetKey, "E9FF09FFEEDDCCBBAA99887766554433221100");

    CommandInputs unknown_power = typed_inputs();
    unknown_power.rf_power = QStringLiteral("8DBM");
    QTest::newRow("unknown power text adds no parameter")
        << Command::SetRfPower << unknown_power << sends(Command::SetRfPower, "AA03");
}

void CommandsTest::command_plan()
{
    QFETCH(Command, command);
    QFETCH(CommandInputs, inputs);
    QFETCH(CommandPlan, plan);
    QCOMPARE(plan_command(command, inputs, ResponseFlags{}), plan);
}

void CommandsTest::field_problem_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<CommandInputs>("inputs");
    QTest::addColumn<FieldProblem>("problem");

    const auto with = [](auto change) {
        CommandInputs inputs = typed_inputs();
        change(inputs);
        return inputs;
    };
    const CommandInputs empty_node = with([](CommandInputs &i) { i.node_address.clear(); });
    const CommandInputs three_digit_node =
        with([](CommandInputs &i) { i.node_address = QStringLiteral("003"); });
    const CommandInputs five_digit_node =
        with([](CommandInputs &i) { i.node_address = QStringLiteral("00003"); });
    const CommandInputs non_hex_node =
        with([](CommandInputs &i) { i.node_address = QStringLiteral("00G3"); });
    const CommandInputs bad_group =
        with([](CommandInputs &i) { i.group_address = QStringLiteral("C00"); });
    const CommandInputs bad_node_and_group = with([](CommandInputs &i) {
        i.node_address.clear();
        i.group_address.clear();
    });
    const CommandInputs short_app_key =
        with([](CommandInputs &i) { i.app_key = QString::fromLatin1(kStartKeyHex).left(31); });
    const CommandInputs long_net_key = with(
        [](CommandInputs &i) { i.net_key = QString::fromLatin1(kStartKeyHex) + QLatin1Char('0'); });

    QTest::newRow("led on, empty node")
        << Command::LedOn << empty_node << FieldProblem::NodeAddress;
    QTest::newRow("delete node, 3 digits")
        << Command::DeleteNode << three_digit_node << FieldProblem::NodeAddress;
    QTest::newRow("led off, 5 digits")
        << Command::LedOff << five_digit_node << FieldProblem::NodeAddress;
    QTest::newRow("get lightness, non-hex")
        << Command::GetLightness << non_hex_node << FieldProblem::NodeAddress;
    QTest::newRow("get subscription, empty node")
        << Command::GetSubscription << empty_node << FieldProblem::NodeAddress;
    QTest::newRow("group on, bad group")
        << Command::GroupOn << bad_group << FieldProblem::GroupAddress;
    QTest::newRow("group lightness, bad group")
        << Command::GroupSetLightness << bad_group << FieldProblem::GroupAddress;
    QTest::newRow("set subscription, bad group")
        << Command::SetSubscription << bad_group << FieldProblem::GroupAddress;
    QTest::newRow("delete subscription, both bad: node reported first")
        << Command::DeleteSubscription << bad_node_and_group << FieldProblem::NodeAddress;
    QTest::newRow("set app key, 31 digits")
        << Command::SetAppKey << short_app_key << FieldProblem::Key;
    QTest::newRow("set net key, 33 digits")
        << Command::SetNetKey << long_net_key << FieldProblem::Key;

    // A field the command does not use is not looked at.
    QTest::newRow("get subscription ignores the group")
        << Command::GetSubscription << bad_group << FieldProblem::None;
    QTest::newRow("group on ignores the node")
        << Command::GroupOn << empty_node << FieldProblem::None;
    QTest::newRow("all on ignores both addresses")
        << Command::AllOn << bad_node_and_group << FieldProblem::None;
    QTest::newRow("set net key ignores the app key")
        << Command::SetNetKey << short_app_key << FieldProblem::None;
    QTest::newRow("get app key needs no key")
        << Command::GetAppKey << short_app_key << FieldProblem::None;
}

void CommandsTest::field_problem()
{
    QFETCH(Command, command);
    QFETCH(CommandInputs, inputs);
    QFETCH(FieldProblem, problem);

    const CommandPlan plan = plan_command(command, inputs, ResponseFlags{});
    if (problem == FieldProblem::None) {
        QCOMPARE(plan.problem, FieldProblem::None);
        QVERIFY(!plan.frame.isEmpty());
    } else {
        QCOMPARE(plan, refused(problem));
    }
}

void CommandsTest::flags_carried_through_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<CommandInputs>("inputs");
    QTest::addColumn<ResponseFlags>("expected");

    // Flags that the command does not touch come out as they went in.
    ResponseFlags before;
    before.scan_row = 7;
    before.node_list_row = 3;
    before.scan_pending = kFlagSet;

    ResponseFlags reopened = before;
    reopened.port_reopen_pending = kFlagSet;
    QTest::newRow("led on keeps the counts and the pending scan")
        << Command::LedOn << typed_inputs() << reopened;

    ResponseFlags key = reopened;
    key.key_read_pending = kKeyReadNetwork;
    QTest::newRow("net key read") << Command::GetNetKey << typed_inputs() << key;

    ResponseFlags list = reopened;
    list.node_list_pending = kFlagSet;
    list.node_list_row = 0;
    QTest::newRow("node list restarts its row count")
        << Command::NodeList << typed_inputs() << list;

    QTest::newRow("a refused field changes no flag") << Command::LedOn << start_inputs() << before;
}

void CommandsTest::flags_carried_through()
{
    QFETCH(Command, command);
    QFETCH(CommandInputs, inputs);
    QFETCH(ResponseFlags, expected);

    ResponseFlags before;
    before.scan_row = 7;
    before.node_list_row = 3;
    before.scan_pending = kFlagSet;
    QCOMPARE(plan_command(command, inputs, before).flags, expected);
}

void CommandsTest::field_problem_hint_cases_data()
{
    QTest::addColumn<FieldProblem>("problem");
    QTest::addColumn<QString>("hint");

    QTest::newRow("none") << FieldProblem::None << QString();
    QTest::newRow("node address") << FieldProblem::NodeAddress
                                  << QStringLiteral(
                                         u"提示：节点地址应为4位十六进制数，例如 0003\r\n");
    QTest::newRow("group address")
        << FieldProblem::GroupAddress
        << QStringLiteral(u"提示：组地址应为4位十六进制数，例如 C000\r\n");
    QTest::newRow("key") << FieldProblem::Key
                         << QStringLiteral(u"提示：密钥应为32位十六进制数\r\n");
}

void CommandsTest::field_problem_hint_cases()
{
    QFETCH(FieldProblem, problem);
    QFETCH(QString, hint);
    QCOMPARE(field_problem_hint(problem), hint);
}

void CommandsTest::address_field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QByteArray>>("address");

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
    QTest::newRow("two blanks between pairs") << QStringLiteral("00  03") << none;
    QTest::newRow("blank inside a pair") << QStringLiteral("0 003") << none;
    QTest::newRow("tab between pairs") << QStringLiteral("00\t03") << none;
    QTest::newRow("line break between pairs") << QStringLiteral("00\n03") << none;
    QTest::newRow("0x prefix") << QStringLiteral("0x03") << none;
    QTest::newRow("full-width digits") << QStringLiteral(u"０００３") << none;
}

void CommandsTest::address_field()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QByteArray>, address);
    const std::optional<QByteArray> parsed = parse_address_field(text);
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
    QTest::newRow("trailing blank, as a read key shows")
        << kStartKey + QLatin1Char(' ') << start_key;
    QTest::newRow("trailing line break") << kStartKey + QStringLiteral("\r\n") << start_key;
    QTest::newRow("several blanks between pairs")
        << QStringLiteral("3F  910C7A5ED248B61D836EF529C4075B") << start_key;

    QTest::newRow("empty") << QString() << none;
    QTest::newRow("31 digits") << digits.left(31) << none;
    QTest::newRow("33 digits") << digits + QLatin1Char('A') << none;
    QTest::newRow("30 digits") << digits.left(30) << none;
    QTest::newRow("34 digits") << digits + QStringLiteral("AB") << none;
    QTest::newRow("non-hex character")
        << QStringLiteral("3G 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B") << none;
    QTest::newRow("blank inside a pair")
        << QStringLiteral("3 F91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B") << none;
    QTest::newRow("line break between pairs")
        << QStringLiteral("3F 91 0C 7A 5E D2 48 B6\n1D 83 6E F5 29 C4 07 5B") << none;
}

void CommandsTest::key_field()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QByteArray>, key);
    const std::optional<QByteArray> parsed = parse_key_field(text);
    QCOMPARE(parsed.has_value(), key.has_value());
    if (key)
        QCOMPARE(parsed->toHex(' '), key->toHex(' '));
}

void CommandsTest::lightness_levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("lightness");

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

    CommandInputs inputs = typed_inputs();
    inputs.node_level = level;
    inputs.group_level = level;
    QCOMPARE(plan_command(Command::SetLightness, inputs, {}).frame.toHex(' '),
             (hex_bytes("E8FF0003824D") + lightness).toHex(' '));
    QCOMPARE(plan_command(Command::GroupSetLightness, inputs, {}).frame.toHex(' '),
             (hex_bytes("E8FFC000824D") + lightness).toHex(' '));

    // A lightness that was set reads back as the level it was set from.
    QCOMPARE(protocol::level_for_lightness(protocol::lightness_for_level(level)), level);
}

void CommandsTest::rf_power_items_cases_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("code");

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
    if (code < 0)
        return;
    QCOMPARE(int(*found), code);
    QCOMPARE(protocol::rf_power_items().at(code), item);

    CommandInputs inputs = start_inputs();
    inputs.rf_power = item;
    QByteArray frame = hex_bytes("AA03");
    frame.append(char(code));
    QCOMPARE(plan_command(Command::SetRfPower, inputs, {}).frame.toHex(' '), frame.toHex(' '));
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
    QTest::newRow("05 unknown") << 5 << QString();
    QTest::newRow("FF unknown") << 0xFF << QString();
}

void CommandsTest::rf_power_answer_text_cases()
{
    QFETCH(int, code);
    QFETCH(QString, text);

    const std::optional<QString> answer = rf_power_answer_text(quint8(code));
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
    QTest::addColumn<std::optional<Command>>("sameAsButton");

    const std::optional<Command> none;
    const auto module = [](int row, const char *text, int length, const char *hex,
                           std::optional<Command> button) {
        QTest::addRow("module row %d", row)
            << false << row << QString::fromLatin1(text) << length << hex_bytes(hex) << button;
    };
    const auto gateway = [](int row, const char *text, int length, const char *hex,
                            std::optional<Command> button) {
        QTest::addRow("gateway row %d", row)
            << true << row << QString::fromLatin1(text) << length << hex_bytes(hex) << button;
    };

    module(0, "AA 01 02", 8, "AA0102", Command::GetNodeAddress);
    module(1, "AA 02 00 03 02 11 22", 20, "AA020003021122", none);
    module(2, "AA 03 00", 8, "AA0300", Command::SetRfPower);
    module(3, "AA 04 01", 8, "AA0401", Command::GetRfPower);
    module(4, "AA 09 01", 8, "AA0901", Command::GetVersion);
    module(5, "AA 05 01", 8, "AA0501", Command::GetMac);
    module(6, "AA 06 01", 8, "AA0601", none);
    module(7, "AA 07 11 52 00", 14, "AA07115200", none);
    module(8, "AA 08 01", 8, "AA0801", none);
    module(9, "AA 0A 01", 8, "AA0A01", Command::FactoryReset);

    gateway(0, "E9 FF AB", 8, "E9FFAB", Command::GetAppKey);
    gateway(1, "E9 FF 0B D2B85E0C91F74A3E6C08B1F5273D9E4A", 41,
            "E9FF0BD2B85E0C91F74A3E6C08B1F5273D9E4A", none);
    gateway(2, "E9 FF AA", 8, "E9FFAA", Command::GetNetKey);
    gateway(3, "E9 FF 09 93A0F6B2C7E15D84B9F02A6E3C5817D0", 41,
            "E9FF0993A0F6B2C7E15D84B9F02A6E3C5817D0", none);
    gateway(4, "E9 FF 00", 8, "E9FF00", Command::StartScan);
    gateway(5, "E8 FF  00 03 80 49", 18, "E8FF00038049", Command::DeleteNode);
    gateway(6, "E8 FF 00 03 82 4D 1F 05 ", 24, "E8FF0003824D1F05", none);
    gateway(7, "E8 FF 00 03 82 4B", 17, "E8FF0003824B", Command::GetLightness);
    gateway(8, "E8 FF  00 03 82 03 00 ", 22, "E8FF0003820300", Command::LedOff);
    gateway(9, "E8 FF C000 82 4D 1F 05 ", 23, "E8FFC000824D1F05", none);
    gateway(10, "E8 FF  00 03 80 29 00 03 00 10  ", 32, "E8FF0003802900030010",
            Command::GetSubscription);
    gateway(11, "E8 FF  00 03 80 1b 00 03 C0 00 00 10", 36, "E8FF0003801B0003C0000010",
            Command::SetSubscription);
    gateway(12, "E8 FF  c0 00 82 03 00 ", 22, "E8FFC000820300", Command::GroupOff);
    gateway(13, "E8 FF  00 03 80 1c 00 03 C0 00 00 10", 36, "E8FF0003801C0003C0000010",
            Command::DeleteSubscription);
    gateway(14, "E9 FF 02", 8, "E9FF02", Command::ResetGateway);
}

void CommandsTest::guide_examples()
{
    QFETCH(bool, gatewayList);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QByteArray, frame);
    QFETCH(std::optional<Command>, sameAsButton);

    const QStringList &examples = gatewayList ? gateway_guide_examples() : module_guide_examples();
    QCOMPARE(examples.size(), gatewayList ? 15 : 10);
    QCOMPARE(examples.at(row), text);
    QCOMPARE(examples.at(row).size(), length);
    QVERIFY(serial::is_valid_hex_send_text(examples.at(row)));
    QCOMPARE(serial::hex_string_to_bytes(examples.at(row)).toHex(' '), frame.toHex(' '));

    if (sameAsButton) {
        CommandInputs inputs = start_inputs();
        inputs.node_address = QStringLiteral("0003");
        QCOMPARE(plan_command(*sameAsButton, inputs, {}).frame.toHex(' '), frame.toHex(' '));
    }
}

QTEST_APPLESS_MAIN(CommandsTest)
#include "tst_commands.moc"
