// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "responses/dispatch.h"

#include "base/console_texts.h"
#include "protocol/answers.h"
#include "protocol/values.h"
#include "serial/hex_codec.h"

#include <QByteArray>

#include <tuple>

namespace responses {

namespace {

using protocol::AddressStyle;
using protocol::format_address;

// The window reads its answers at fixed positions of the chunk, whatever its first bytes hold:
// the decoders get the chunk from where the answer's value would start.
void decode_scan_result(const QByteArray &chunk, ChunkOutcome &outcome)
{
    // The wait ends before decoding, so a chunk without a node uses up the scan just as a found
    // node does.
    outcome.flags.scan_pending = commands::kFlagClear;
    const protocol::ScanResult scanned =
        protocol::decode_scan_result(chunk.mid(protocol::kGatewayAnswerHeaderSize));
    if (!scanned.found) {
        // An empty but set string blanks led_addr; leaving the optional unset would mean the chunk
        // has nothing to say about it.
        outcome.led_addr = QString();
        outcome.indicator = commands::IndicatorChange::Off;
        // Appended, not assigned: when the same chunk was also a power answer, note already holds
        // the power text and both must reach the view.
        outcome.note += console::no_node_found_text();
        return;
    }
    const QString address = format_address(scanned.address, AddressStyle::Spaced);
    outcome.led_addr = address;
    outcome.indicator = commands::IndicatorChange::On;
    outcome.table_address = address;
    // Only a scan that found a node advances the row count; the no-node branch has returned by
    // now.
    ++outcome.flags.scan_row;
}

// Fallback for chunks that no key, node-list or lightness read took. It picks either the power
// text or the rendered line, and then decodes the same chunk as a scan result if one is awaited,
// so a scan adds to the display instead of replacing it.
void take_display_path(const QByteArray &chunk, const serial::ReceiveLayout &layout,
                       const QTime &now, ChunkOutcome &outcome)
{
    if (const std::optional<quint8> power = protocol::power_answer_code(chunk)) {
        outcome.route = ChunkRoute::PowerAnswer;
        outcome.note = *rf_power_answer_text(*power);
    } else {
        outcome.route = ChunkRoute::Display;
        outcome.receive_line = serial::render_receive_line(chunk, layout, now);
        outcome.counted = true;
    }
    if (outcome.flags.scan_pending == commands::kFlagSet)
        decode_scan_result(chunk, outcome);
}

} // namespace

ChunkOutcome dispatch_chunk(const QByteArray &chunk, const commands::ResponseFlags &flags,
                            const serial::ReceiveLayout &layout, const QTime &now)
{
    ChunkOutcome outcome;
    // Copied before any return, so each path hands back a full set of flags and changes only those
    // it consumes.
    outcome.flags = flags;
    if (chunk.isEmpty())
        return outcome;

    // The order of these tests is the priority between reads awaited together: key, node list,
    // lightness, then display with scan. A read further down keeps its flag while an earlier one
    // takes the chunk.
    if (flags.key_read_pending == commands::kKeyReadApplication ||
        flags.key_read_pending == commands::kKeyReadNetwork) {
        outcome.route = flags.key_read_pending == commands::kKeyReadNetwork ? ChunkRoute::NetKey
                                                                            : ChunkRoute::AppKey;
        // The whole chunk, whatever it holds: the key field shows what came.
        outcome.key_text = protocol::format_key(chunk, protocol::KeyStyle::Field);
        outcome.flags.key_read_pending = commands::kFlagClear;
        return outcome;
    }

    // Unlike the key and lightness reads, this one leaves its flag set, so the chunks that follow
    // are taken as entries too until the flag is cleared elsewhere.
    if (flags.node_list_pending == commands::kFlagSet) {
        outcome.route = ChunkRoute::NodeList;
        // A chunk too short to hold an address becomes a row of its bytes as they came.
        const std::optional<quint16> source = protocol::decode_node_source(chunk);
        outcome.table_address = source ? format_address(*source, AddressStyle::Spaced)
                                       : serial::bytes_to_hex_string(chunk);
        // Counts chunks taken, including those too short for an address.
        ++outcome.flags.node_list_row;
        return outcome;
    }

    if (flags.lightness_read_pending == commands::kFlagSet) {
        // Cleared before the decoder's result is known: a chunk too short for a lightness ends the
        // wait as well, and then falls through to the display path.
        outcome.flags.lightness_read_pending = commands::kFlagClear;
        if (const std::optional<quint16> lightness =
                protocol::decode_lightness_status(chunk.mid(protocol::kNodeMessageHeaderSize))) {
            outcome.route = ChunkRoute::Lightness;
            outcome.brightness_label =
                protocol::format_lightness(*lightness, protocol::LightnessStyle::Level);
            return outcome;
        }
        // Too short to hold a lightness: shown like any other data instead of a made-up level.
    }

    take_display_path(chunk, layout, now, outcome);
    return outcome;
}

ChunkOutcome dispatch_group(const ReceivedGroup &group, const commands::ResponseFlags &flags,
                            const serial::ReceiveLayout &layout, const QTime &now)
{
    // With no particular taker, the flags and the priority order in dispatch_chunk decide.
    if (group.taker == ReadTaker::Any)
        return dispatch_chunk(group.bytes, flags, layout, now);
    // Only the read that takes the group sees its flag; the others keep theirs for later groups.
    const auto hidden = [&group](ReadTaker read, int commands::ResponseFlags::*flag) {
        // An empty optional marks the taker's own flag, which the two loops below then neither
        // clear nor restore.
        return group.taker == read ? std::optional<int commands::ResponseFlags::*>()
                                   : std::optional<int commands::ResponseFlags::*>(flag);
    };
    const std::optional<int commands::ResponseFlags::*> others[] = {
        hidden(ReadTaker::Key, &commands::ResponseFlags::key_read_pending),
        hidden(ReadTaker::NodeList, &commands::ResponseFlags::node_list_pending),
        hidden(ReadTaker::Lightness, &commands::ResponseFlags::lightness_read_pending),
        hidden(ReadTaker::Scan, &commands::ResponseFlags::scan_pending)};
    // Hiding works on a copy, since the original values are needed again after the dispatch. With
    // NodeList as taker and key_read_pending at 2, the key test would otherwise win; here it sees
    // 0, the group becomes a node-list entry, and the 2 is put back afterwards.
    commands::ResponseFlags seen = flags;
    for (const auto &flag : others) {
        if (flag)
            seen.*(*flag) = commands::kFlagClear;
    }
    ChunkOutcome outcome = dispatch_chunk(group.bytes, seen, layout, now);
    // Restores just the hidden flags. The taker's flag keeps what dispatch_chunk made of it, and
    // the row counters are not in the list, so their increments survive.
    for (const auto &flag : others) {
        if (flag)
            outcome.flags.*(*flag) = flags.*(*flag);
    }
    return outcome;
}

std::optional<protocol::KeyKind> key_taken(ChunkRoute route)
{
    // Routes other than the two key routes give nullopt, including Display for a chunk that merely
    // looks like a key.
    if (route == ChunkRoute::NetKey)
        return protocol::KeyKind::Network;
    if (route == ChunkRoute::AppKey)
        return protocol::KeyKind::Application;
    return std::nullopt;
}

AwaitedReads after_answer(const AwaitedReads &awaited, ChunkRoute route)
{
    // Works on a copy and ends at most one wait; a route that answers neither read returns the
    // awaited reads unchanged.
    AwaitedReads after = awaited;
    if (route == ChunkRoute::PowerAnswer)
        after.power = false;
    if (route == ChunkRoute::Lightness)
        after.lightness_node.reset();
    return after;
}

std::optional<QString> rf_power_answer_text(quint8 code)
{
    // The item text decides which codes are known: without one there is no line at all, not a
    // prefix with nothing behind it.
    const std::optional<QString> item = protocol::format_power(code, protocol::PowerStyle::Item);
    if (!item)
        return std::nullopt;
    return console::rf_power_answer_prefix() + *item + console::line_end();
}

namespace {

// The tuple holds references into o, so it must not outlive it. A field added to ChunkOutcome has
// to be added here too, or operator== will ignore it.
auto outcome_fields(const ChunkOutcome &o)
{
    return std::tie(o.route, o.receive_line, o.counted, o.note, o.key_text, o.led_addr, o.indicator,
                    o.table_address, o.brightness_label, o.flags);
}

// Keeps an unset optional (none) apart from a set but empty text (""), which mean different things
// for led_addr.
QByteArray optional_text(const std::optional<QString> &text)
{
    return text ? "\"" + text->toUtf8() + "\"" : QByteArray("none");
}

} // namespace

bool operator==(const ChunkOutcome &a, const ChunkOutcome &b)
{
    return outcome_fields(a) == outcome_fields(b);
}

char *toString(const ChunkOutcome &outcome)
{
    // Indexed by the enum's value, so the names must stay in the order of ChunkRoute, and a new
    // route needs its name here.
    const char *const routes[] = {"display", "power answer", "app key",
                                  "net key", "node list",    "lightness"};
    const char *const indicators[] = {"none", "on", "off"};
    const QByteArray text =
        QByteArrayLiteral("ChunkOutcome{route ") + routes[int(outcome.route)] + ", line \"" +
        outcome.receive_line.toUtf8() + "\", counted " + (outcome.counted ? "yes" : "no") +
        ", note \"" + outcome.note.toUtf8() + "\", key \"" + outcome.key_text.toUtf8() +
        "\", led_addr " + optional_text(outcome.led_addr) + ", indicator " +
        indicators[int(outcome.indicator)] + ", table \"" + outcome.table_address.toUtf8() +
        "\", brightness " + optional_text(outcome.brightness_label) + ", " +
        commands::flags_text(outcome.flags) + "}";
    // The text is a heap copy that the caller releases with delete[], as Qt Test does with
    // toString results.
    return qstrdup(text.constData());
}

} // namespace responses
