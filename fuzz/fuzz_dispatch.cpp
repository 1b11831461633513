// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The answer dispatch fed sequences of chunks, as a device sends them, under every combination of
// pending flags and receive check boxes, the way the window drives it: the flags it returns are
// fed back, buttons and timers change flags and check boxes between chunks, and the node table
// takes the addresses it gives (its cells also edited by hand).
//
// MESH_FUZZ_COUNT_CHUNKS=1 in the environment prints at exit how many chunks went through.

#include "base/console_limits.h"
#include "base/console_texts.h"
#include "fuzz_support.h"
#include "protocol/lightness.h"
#include "protocol/rf_power.h"
#include "responses/dispatch.h"
#include "responses/node_table.h"
#include "serial/hex_codec.h"

#include <QStringList>

#include <cstdlib>

namespace {

// Checks the answer dispatch against a second statement of its rules, chunk after chunk. The entry
// function draws steps from the fuzz input, keeps the flags, the layout and the node table between
// them, and hands each chunk's outcome to check_chunk together with the flags from before it.
// check_chunk works out the expected flags and compares them whole. Addresses found in answers go
// into both a NodeTableColumn and a plain list, which must stay equal. The chunk counter runs on
// over all inputs of the process.
quint64 chunks_dispatched = 0;

// The single static object prints from its destructor, so the count appears when the process exits
// normally; an abort skips it.
struct ChunkCountReport
{
    ~ChunkCountReport()
    {
        if (std::getenv("MESH_FUZZ_COUNT_CHUNKS"))
            std::fprintf(stderr, "chunks dispatched: %llu\n", chunks_dispatched);
    }
} chunk_count_report;

bool flags_in_range(const commands::ResponseFlags &f)
{
    // The flags are compared as numbers: a pending flag is 0 or 1, while key_read_pending also
    // takes 2, which tells a NetKey read from an AppKey read.
    const auto flag = [](int v) { return v == 0 || v == 1; };
    return flag(f.port_reopen_pending) && flag(f.scan_pending) && flag(f.node_list_pending) &&
           flag(f.lightness_read_pending) && f.key_read_pending >= 0 && f.key_read_pending <= 2 &&
           f.node_list_row >= 0 && f.scan_row >= 0;
}

commands::ResponseFlags consume_flags(FuzzedDataProvider &data, const commands::ResponseFlags &rows)
{
    // Starting from the given flags keeps node_list_row and scan_row, so a change of pending flags
    // in mid-run doesn't set the row counters back.
    commands::ResponseFlags f = rows;
    f.port_reopen_pending = data.ConsumeIntegralInRange(0, 1);
    f.scan_pending = data.ConsumeIntegralInRange(0, 1);
    f.key_read_pending = data.ConsumeIntegralInRange(0, 2);
    f.node_list_pending = data.ConsumeIntegralInRange(0, 1);
    f.lightness_read_pending = data.ConsumeIntegralInRange(0, 1);
    return f;
}

bool shows_nothing(const responses::ChunkOutcome &o)
{
    // Leaves out table_address and key_text, because a node list answer shows nothing here and
    // still gives an address; callers check those two themselves.
    return o.receive_line.isEmpty() && !o.counted && o.note.isEmpty() && !o.led_addr &&
           o.indicator == commands::IndicatorChange::None && !o.brightness_label;
}

void check_chunk(const QByteArray &chunk, const commands::ResponseFlags &before,
                 const serial::ReceiveLayout &layout, const QTime &now,
                 const responses::ChunkOutcome &o)
{
    const commands::ResponseFlags &after = o.flags;
    FUZZ_CHECK(flags_in_range(after));
    if (chunk.isEmpty()) {
        // An empty chunk answers no read: whatever was pending stays pending.
        FUZZ_CHECK(after == before && o.route == responses::ChunkRoute::Display &&
                   shows_nothing(o));
        FUZZ_CHECK(o.table_address.isEmpty() && o.key_text.isEmpty());
        return;
    }

    // No chunk ends a pending port reopening or node list. Those two flags change in the loop's
    // other steps.
    FUZZ_CHECK(after.port_reopen_pending == before.port_reopen_pending);
    FUZZ_CHECK(after.node_list_pending == before.node_list_pending);
    FUZZ_CHECK(after.node_list_row - before.node_list_row >= 0);
    FUZZ_CHECK(after.node_list_row - before.node_list_row <= 1);
    FUZZ_CHECK(after.scan_row - before.scan_row >= 0 && after.scan_row - before.scan_row <= 1);
    FUZZ_CHECK(o.counted == (o.route == responses::ChunkRoute::Display));
    // A counted chunk has a line, unless it is all zero bytes shown as text without line ends.
    const bool blank_text =
        !layout.hex && !layout.line_end && serial::render_chunk_text(chunk).isEmpty();
    // A line may be empty for two reasons: the chunk wasn't counted, or its text came out empty
    // with neither hex nor a line end to fill the line.
    FUZZ_CHECK(o.receive_line.isEmpty() == (!o.counted || blank_text));
    FUZZ_CHECK(o.key_text.isEmpty() == (o.route != responses::ChunkRoute::AppKey &&
                                        o.route != responses::ChunkRoute::NetKey));
    FUZZ_CHECK(o.brightness_label.has_value() == (o.route == responses::ChunkRoute::Lightness));
    if (!o.table_address.isEmpty()) {
        FUZZ_CHECK(o.table_address.size() <= 5 && o.table_address.at(0) != QLatin1Char(' '));
        FUZZ_CHECK(o.route == responses::ChunkRoute::NodeList || before.scan_pending == 1);
    }

    // Starts as a copy of the flags before the chunk, and each branch below changes just what its
    // answer may change. Comparing the whole struct then also catches a flag that was touched by
    // mistake. The branches stand in order of precedence: key read, node list, lightness, then
    // power or display.
    commands::ResponseFlags expected = before;
    if (before.key_read_pending != 0) {
        // A key read takes the chunk whatever else is pending.
        FUZZ_CHECK(o.route == (before.key_read_pending == 2 ? responses::ChunkRoute::NetKey
                                                            : responses::ChunkRoute::AppKey));
        FUZZ_CHECK(o.key_text == serial::bytes_to_hex_string(chunk));
        FUZZ_CHECK(shows_nothing(o) && o.table_address.isEmpty());
        // One chunk of any length ends the key read. A scan, node list or lightness read pending
        // beside it waits for a later chunk.
        expected.key_read_pending = 0;
        FUZZ_CHECK(after == expected);
        return;
    }
    if (before.node_list_pending == 1) {
        FUZZ_CHECK(o.route == responses::ChunkRoute::NodeList && shows_nothing(o));
        // Five characters are two bytes in hex with the space between them, such as "00 03"; a
        // chunk of one byte gives a shorter address. The row counter moves on even when the table
        // already lists the address.
        FUZZ_CHECK(o.table_address == serial::bytes_to_hex_string(chunk).left(5));
        ++expected.node_list_row;
        FUZZ_CHECK(after == expected);
        return;
    }
    // A lightness read ends with this chunk even if it is too short to hold a level: 5 bytes clear
    // the flag and are then treated as a power answer or displayed.
    expected.lightness_read_pending = 0;
    if (before.lightness_read_pending == 1 && chunk.size() >= 6) {
        const int level = o.brightness_label->toInt();
        FUZZ_CHECK(level >= 0 && level <= protocol::kMaxLightnessLevel);
        // Bytes 4 and 5 hold the lightness, high byte first: 80 00 is 32768. This branch returns
        // before the scan check, so a pending scan stays pending.
        FUZZ_CHECK(level == protocol::level_for_lightness(
                                quint16(quint8(chunk[4]) << 8 | quint8(chunk[5]))));
        FUZZ_CHECK(o.receive_line.isEmpty() && o.note.isEmpty() && o.table_address.isEmpty());
        FUZZ_CHECK(after == expected);
        return;
    }

    // AA 04 with an index past the end of the power list is no power answer and is displayed like
    // other bytes.
    const bool power = chunk.size() >= 3 && quint8(chunk[0]) == 0xAA && quint8(chunk[1]) == 0x04 &&
                       quint8(chunk[2]) < protocol::rf_power_items().size();
    FUZZ_CHECK(o.route ==
               (power ? responses::ChunkRoute::PowerAnswer : responses::ChunkRoute::Display));
    if (power)
        FUZZ_CHECK(o.note.startsWith(*responses::rf_power_answer_text(quint8(chunk[2]))));
    else
        FUZZ_CHECK(o.receive_line == render_receive_line(chunk, layout, now));
    if (before.scan_pending == 1) {
        expected.scan_pending = 0;
        FUZZ_CHECK(o.led_addr.has_value());
        // The address is bytes 6 and 7, so 8 bytes is the shortest chunk with a node: 00 01 02 03
        // 04 05 00 07 gives "00 07". A scan is judged on top of the power or display route, not
        // instead of it.
        if (chunk.size() >= 8) {
            FUZZ_CHECK(*o.led_addr == o.table_address && o.table_address.size() == 5);
            FUZZ_CHECK(serial::hex_string_to_bytes(o.table_address) == chunk.mid(6, 2));
            FUZZ_CHECK(o.indicator == commands::IndicatorChange::On);
            ++expected.scan_row;
        } else {
            // The address is present but empty here, unlike the missing one when no scan was
            // pending. The scan ends, and scan_row stays.
            FUZZ_CHECK(o.led_addr->isEmpty() && o.indicator == commands::IndicatorChange::Off);
            FUZZ_CHECK(o.note.endsWith(console::no_node_found_text()));
        }
    } else {
        FUZZ_CHECK(!o.led_addr && o.indicator == commands::IndicatorChange::None);
        FUZZ_CHECK(o.table_address.isEmpty());
    }
    FUZZ_CHECK(after == expected);
}

// The window's node table: an address goes to the first empty row, rows are added when full, and
// an address is never there twice. column is the table as a plain list, checked by scanning it.
void place_in_table(QStringList &column, responses::NodeTableColumn &table, const QString &address)
{
    const int row = table.placement(address);
    if (column.contains(address)) {
        FUZZ_CHECK(row == -1);
        return;
    }
    FUZZ_CHECK(row >= 0 && row <= column.size());
    // A row equal to the size asks for a new row, which is right only when no empty one is left.
    FUZZ_CHECK(row == column.size() ? !column.contains(QString()) : column.at(row).isEmpty());
    FUZZ_CHECK(column.indexOf(QString()) == -1 || row == column.indexOf(QString()));
    if (row == column.size())
        column.append(address);
    else
        column[row] = address;
    table.set_text(row, address);
}

// The column kept beside the table holds what the table's rows hold.
void check_table(const QStringList &column, const responses::NodeTableColumn &table)
{
    // Hand edits past the end must make both grow to the same length.
    FUZZ_CHECK(table.row_count() == column.size());
    int filled = 0;
    for (int row = 0; row < column.size(); ++row) {
        FUZZ_CHECK(table.text(row) == column.at(row));
        filled += column.at(row).isEmpty() ? 0 : 1;
    }
    FUZZ_CHECK(table.filled_rows() == filled);
}

QStringList empty_column()
{
    QStringList column;
    for (int i = 0; i < console::kNodeTableRows; ++i)
        column.append(QString());
    return column;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    commands::ResponseFlags flags = consume_flags(data, commands::ResponseFlags{});
    serial::ReceiveLayout layout{data.ConsumeBool(), data.ConsumeBool(), data.ConsumeBool()};
    // 86399999 is the last millisecond of a day, 23:59:59.999.
    const QTime now = QTime::fromMSecsSinceStartOfDay(data.ConsumeIntegralInRange(0, 86399999));
    QStringList column = empty_column();
    responses::NodeTableColumn table(console::kNodeTableRows);

    while (data.remaining_bytes() > 0) {
        // Values 4 to 7 fall to the default case, so half of the range feeds chunks.
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: // a check box
            switch (data.ConsumeIntegralInRange(0, 2)) {
            case 0:
                layout.hex = !layout.hex;
                break;
            case 1:
                layout.line_end = !layout.line_end;
                break;
            default:
                layout.time_stamp = !layout.time_stamp;
                break;
            }
            break;
        case 1: // buttons and timers: any combination of pending flags
            flags = consume_flags(data, flags);
            break;
        case 2: // a node-list query empties the table and counts anew
            flags.node_list_pending = 1;
            flags.node_list_row = 0;
            column = empty_column();
            table.reset(console::kNodeTableRows);
            break;
        case 3: { // a cell edited by hand: emptied, or given an address, maybe one listed
            // The row may lie up to two past the first new one: with 10 rows, row 12 makes 13, the
            // rows between staying empty.
            const int row = data.ConsumeIntegralInRange(0, int(column.size()) + 2);
            // Sixteen possible addresses make repeats likely. An edit may list one twice, and
            // after one copy is emptied placement must still find the other.
            const QString text =
                data.ConsumeBool() ? QString()
                                   : QStringLiteral("00 %1").arg(data.ConsumeIntegralInRange(0, 15),
                                                                 2, 16, QLatin1Char('0'));
            while (column.size() <= row)
                column.append(QString());
            column[row] = text;
            table.set_text(row, text);
            check_table(column, table);
            break;
        }
        default: {
            const QByteArray chunk = fuzz::consume_bytes(data, 300);
            const responses::ChunkOutcome outcome =
                responses::dispatch_chunk(chunk, flags, layout, now);
            ++chunks_dispatched;
            check_chunk(chunk, flags, layout, now, outcome);
            // The same arguments must give the same outcome, so dispatch may keep no state of its
            // own between chunks.
            FUZZ_CHECK(outcome == responses::dispatch_chunk(chunk, flags, layout, now));
            if (!outcome.table_address.isEmpty()) {
                place_in_table(column, table, outcome.table_address);
                check_table(column, table);
            }
            // Taken over after the checks, which need the flags as they were before the chunk.
            flags = outcome.flags;
            break;
        }
        }
    }
    return 0;
}
