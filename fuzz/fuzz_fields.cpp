// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The typed fields and every command button: whatever stands in the address, group and key fields
// and the power box, a click either sends a well-formed frame or refuses with the right hint.

#include "commands/command_plan.h"
#include "commands/fields.h"
#include "fuzz_support.h"
#include "protocol/frames.h"
#include "protocol/lightness.h"
#include "protocol/rf_power.h"

#include <optional>

namespace {

// A tab is not in this set, so a tab at either end of a field stays in the core and makes the
// address or key expected to be refused.
bool is_field_blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The field without the blanks and line breaks around it.
QString core_of_field(const QString &text)
{
    int begin = 0;
    int end = text.size();
    // Both loops stop where begin meets end, so a field of nothing but blanks gives an empty core
    // instead of an index out of range.
    while (begin < end && is_field_blank(text.at(begin)))
        ++begin;
    while (end > begin && is_field_blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The bound is tested before either character is read, so an index at or past the end is simply no
// pair. The callers rely on this for short text.
bool is_pair_at(const QString &text, int i)
{
    return i + 1 < text.size() && fuzz::is_hex_digit(text.at(i)) &&
           fuzz::is_hex_digit(text.at(i + 1));
}

// Four digits, one blank allowed between the pairs; written out independently of the parser.
std::optional<QByteArray> expected_address(const QString &text)
{
    const QString core = core_of_field(text);
    const bool plain = core.size() == 4 && is_pair_at(core, 0) && is_pair_at(core, 2);
    // "00 03" passes; "000 3" also has five characters but fails, because its third one is a
    // digit.
    const bool spaced = core.size() == 5 && is_pair_at(core, 0) && core.at(2) == QLatin1Char(' ') &&
                        is_pair_at(core, 3);
    if (!plain && !spaced)
        return std::nullopt;
    // fromHex skips characters that are not hex digits, so the blank in "00 03" drops out and both
    // spellings give the same two bytes.
    return QByteArray::fromHex(core.toLatin1());
}

// Sixteen pairs, any number of blanks between pairs.
std::optional<QByteArray> expected_key(const QString &text)
{
    const QString core = core_of_field(text);
    int i = 0;
    for (int pair = 0; pair < 16; ++pair) {
        if (!is_pair_at(core, i))
            return std::nullopt;
        i += 2;
        // Blanks are skipped only after the first fifteen pairs, and never inside a pair: "0 1"
        // fails at is_pair_at. A line break between pairs is refused too, as only the space counts
        // here.
        while (pair < 15 && i < core.size() && core.at(i) == QLatin1Char(' '))
            ++i;
    }
    // Anything after the sixteenth pair refuses the key: with 33 digits in a row, i stops at 32
    // while the size is 33.
    if (i != core.size())
        return std::nullopt;
    return QByteArray::fromHex(core.toLatin1());
}

// Holds only while the enumerators run from 0 without gaps and FactoryReset is the last one; the
// loop over all commands depends on it.
constexpr int kCommandCount = int(commands::Command::FactoryReset) + 1;

// A command left out here falls to the default, and then neither its refusal nor the address bytes
// in its frame are expected. The two subscription changes stand both here and in reads_group.
bool reads_node(commands::Command c)
{
    switch (c) {
    case commands::Command::LedOn:
    case commands::Command::LedOff:
    case commands::Command::DeleteNode:
    case commands::Command::SetLightness:
    case commands::Command::GetLightness:
    case commands::Command::SetSubscription:
    case commands::Command::DeleteSubscription:
    case commands::Command::GetSubscription:
        return true;
    default:
        return false;
    }
}

bool reads_group(commands::Command c)
{
    switch (c) {
    case commands::Command::GroupOn:
    case commands::Command::GroupOff:
    case commands::Command::GroupSetLightness:
    case commands::Command::SetSubscription:
    case commands::Command::DeleteSubscription:
        return true;
    default:
        return false;
    }
}

// The order of the tests is part of the rule: SetSubscription with both addresses wrong must
// report the node address, not the group.
commands::FieldProblem expected_problem(commands::Command c, const commands::CommandInputs &in)
{
    if (reads_node(c) && !expected_address(in.node_address))
        return commands::FieldProblem::NodeAddress;
    if (reads_group(c) && !expected_address(in.group_address))
        return commands::FieldProblem::GroupAddress;
    if (c == commands::Command::SetAppKey && !expected_key(in.app_key))
        return commands::FieldProblem::Key;
    if (c == commands::Command::SetNetKey && !expected_key(in.net_key))
        return commands::FieldProblem::Key;
    return commands::FieldProblem::None;
}

// Frame length once the fields are right: module 3, gateway 3 (19 with a key), mesh 6 + parameters.
int expected_length(commands::Command c, const commands::CommandInputs &in)
{
    switch (c) {
    case commands::Command::SetAppKey:
    case commands::Command::SetNetKey:
        return 19;
    case commands::Command::LedOn:
    case commands::Command::LedOff:
    case commands::Command::AllOn:
    case commands::Command::AllOff:
    case commands::Command::GroupOn:
    case commands::Command::GroupOff:
        return 7;
    case commands::Command::SetLightness:
    case commands::Command::GroupSetLightness:
        return 8;
    case commands::Command::DeleteNode:
    case commands::Command::GetLightness:
    case commands::Command::NodeList:
        return 6;
    case commands::Command::GetSubscription:
        return 10;
    case commands::Command::SetSubscription:
    case commands::Command::DeleteSubscription:
        return 12;
    // The power text has no case in expected_problem: a text without a code still yields a frame,
    // one byte shorter.
    case commands::Command::SetRfPower:
        return protocol::rf_power_code(in.rf_power) ? 3 : 2;
    default:
        return 3;
    }
}

void check_plan(commands::Command c, const commands::CommandInputs &in)
{
    commands::ResponseFlags before;
    before.scan_row = 5;
    before.lightness_read_pending = commands::kFlagSet;
    const commands::CommandPlan plan = plan_command(c, in, before);
    FUZZ_CHECK(plan.problem == expected_problem(c, in));
    // The hint is empty exactly when nothing is wrong, so no refusal goes without a text.
    FUZZ_CHECK(field_problem_hint(plan.problem).isEmpty() ==
               (plan.problem == commands::FieldProblem::None));
    if (plan.problem != commands::FieldProblem::None) {
        // A refused click changes nothing.
        commands::CommandPlan nothing;
        nothing.problem = plan.problem;
        nothing.flags = before;
        FUZZ_CHECK(plan == nothing);
        return;
    }

    // From here on expected_problem has returned None for these inputs, so the optionals
    // dereferenced below hold a value. Every expected length is at least 2, so bytes 0 and 1 exist
    // once the size matches.
    const QByteArray &frame = plan.frame;
    FUZZ_CHECK(frame.size() == expected_length(c, in));
    const auto family = quint8(frame.at(0));
    FUZZ_CHECK(family == 0xAA || family == 0xE8 || family == 0xE9);
    if (family != 0xAA)
        FUZZ_CHECK(quint8(frame.at(1)) == 0xFF);
    if (reads_node(c))
        FUZZ_CHECK(frame.mid(2, 2) == *expected_address(in.node_address));
    // A group command carries its group address at bytes 2 and 3, where the others have the node;
    // a 12-byte subscription frame has the node there and the group at bytes 8 and 9.
    if (reads_group(c)) {
        const int at = reads_node(c) ? 8 : 2; // subscriptions: after the element address
        FUZZ_CHECK(frame.mid(at, 2) == *expected_address(in.group_address));
    }
    // mid(3) runs to the end of the frame, so the key must also be the last thing in it.
    if (c == commands::Command::SetAppKey)
        FUZZ_CHECK(frame.mid(3) == *expected_key(in.app_key));
    if (c == commands::Command::SetNetKey)
        FUZZ_CHECK(frame.mid(3) == *expected_key(in.net_key));
    if (c == commands::Command::SetLightness)
        FUZZ_CHECK(frame.mid(6) ==
                   protocol::lightness_bytes(protocol::lightness_for_level(in.node_level)));
    if (c == commands::Command::GroupSetLightness)
        FUZZ_CHECK(frame.mid(6) ==
                   protocol::lightness_bytes(protocol::lightness_for_level(in.group_level)));
    // Planning the same click twice must give the same plan, so nothing may be remembered between
    // calls.
    FUZZ_CHECK(plan_command(c, in, before) == plan);
    FUZZ_CHECK(plan.flags.scan_row == before.scan_row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    commands::CommandInputs in;
    // The limits leave room for wrong input: a valid address core has at most 5 characters, and a
    // key with single blanks between its pairs has 47.
    in.node_address = fuzz::consume_text(data, 16);
    in.group_address = fuzz::consume_text(data, 16);
    in.app_key = fuzz::consume_text(data, 80);
    in.net_key = fuzz::consume_text(data, 80);
    in.node_level = data.ConsumeIntegralInRange(-2, 12);
    in.group_level = data.ConsumeIntegralInRange(-2, 12);
    // The range includes the size itself, one past the last index; that value selects free text in
    // place of a listed power.
    const int item = data.ConsumeIntegralInRange(0, int(protocol::rf_power_items().size()));
    in.rf_power = item < protocol::rf_power_items().size() ? protocol::rf_power_items().at(item)
                                                           : fuzz::consume_text(data, 12);

    // The parsers are compared on their own first, so a disagreement shows here and not as a wrong
    // plan.
    const std::optional<QByteArray> node = commands::parse_address_field(in.node_address);
    FUZZ_CHECK(node == expected_address(in.node_address));
    FUZZ_CHECK(commands::parse_address_field(in.group_address) ==
               expected_address(in.group_address));
    FUZZ_CHECK(commands::parse_key_field(in.app_key) == expected_key(in.app_key));
    FUZZ_CHECK(commands::parse_key_field(in.net_key) == expected_key(in.net_key));

    // Every command runs on the same inputs, so fields that a command does not read may be
    // malformed without causing a refusal.
    for (int c = 0; c < kCommandCount; ++c)
        check_plan(commands::Command(c), in);
    return 0;
}
