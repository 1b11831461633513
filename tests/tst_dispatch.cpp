// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "command_frames.h"
#include "hex.h"

#include "base/console_limits.h"
#include "commands/command_plan.h"
#include "commands/fields.h"
#include "commands/response_flags.h"
#include "responses/answer_joining.h"
#include "responses/dispatch.h"
#include "responses/node_table.h"

#include <QtTest>

// Feeds received bytes to the console's receive logic and compares the route, the texts and the
// flags that come back. Data-driven tests come in pairs: a _data slot fills the rows with input
// and expected outcome, and the slot of the same name fetches one row and checks it. Small helpers
// build the expected outcomes, so a row states just what differs from the defaults. Later tests go
// a step further: they plan commands, join timed pieces into groups and dispatch each group,
// handing the flags and the awaited reads from step to step. The metatypes are declared first
// because addColumn and QFETCH store these types in QVariant-like form.
Q_DECLARE_METATYPE(serial::ReceiveLayout)
Q_DECLARE_METATYPE(commands::ResponseFlags)
Q_DECLARE_METATYPE(responses::ChunkOutcome)

namespace {

// A fixed clock makes the time stamp predictable. The text in stamped() repeats this time, so the
// two must change together.
const QTime kNow(8, 30, 0);
// The layouts below are written ReceiveLayout{hex, line end, time stamp}.

const serial::ReceiveLayout kStartLayout = serial::ReceiveLayout{true, true, true};

// The pointer to member lets a row name the one flag it sets; the other fields keep their
// defaults. For example, key_read_pending with value 2 gives the state in which a network key is
// awaited.
commands::ResponseFlags flags_with(int commands::ResponseFlags::*flag, int value)
{
    commands::ResponseFlags flags;
    flags.*flag = value;
    return flags;
}

// Takes the flags by value, so the caller's set stays as it was and calls can be nested to change
// several fields in one expression.
commands::ResponseFlags with(commands::ResponseFlags flags, int commands::ResponseFlags::*flag,
                             int value)
{
    flags.*flag = value;
    return flags;
}

// Sets route and flags and leaves the other fields at their defaults. A row built on this
// therefore also expects no receive line, no label, no note and no count unless a later step adds
// them.
responses::ChunkOutcome outcome(responses::ChunkRoute route,
                                const commands::ResponseFlags &flags_after)
{
    responses::ChunkOutcome result;
    result.route = route;
    result.flags = flags_after;
    return result;
}

// Shown and counted with the given receive line.
responses::ChunkOutcome shown(const QString &line, const commands::ResponseFlags &flags_after)
{
    responses::ChunkOutcome result = outcome(responses::ChunkRoute::Display, flags_after);
    result.receive_line = line;
    // No other helper sets counted, so keys, list entries, lightness values and power answers are
    // expected not to count as received.
    result.counted = true;
    return result;
}

// The decoded text goes into note instead of receive_line, and the chunk stays uncounted. A
// pending scan may still add to this note, see no_node_found().
responses::ChunkOutcome power(const QString &text, const commands::ResponseFlags &flags_after)
{
    responses::ChunkOutcome result = outcome(responses::ChunkRoute::PowerAnswer, flags_after);
    result.note = text;
    return result;
}

// Wraps another outcome because a scan result is read in addition to the normal handling: the
// chunk is shown, or taken as a power answer, and then yields an address too. The same address
// goes to the LED field and to the table.
responses::ChunkOutcome node_found(responses::ChunkOutcome result, const QString &address)
{
    result.led_addr = address;
    result.indicator = commands::IndicatorChange::On;
    result.table_address = address;
    return result;
}

// Covers a scan that ends without an address: the LED address is emptied and the indicator goes
// off, while table_address stays as the wrapped outcome had it.
responses::ChunkOutcome no_node_found(responses::ChunkOutcome result)
{
    result.led_addr = QString();
    result.indicator = commands::IndicatorChange::Off;
    // Appended, not assigned, so that a power text already in the note stays in front of this one.
    result.note += QStringLiteral(u"提示：没有扫描到可以入网的节点\r\n");
    return result;
}

// Expected line when both line end and time stamp are on. Hex bodies keep the space after their
// last byte, so "AA 01 02 " becomes "[08:30:00] 收<-：AA 01 02 " followed by CR LF.
QString stamped(const QString &body)
{
    return QStringLiteral(u"[08:30:00] 收<-：") + body + QStringLiteral("\r\n");
}

} // namespace

// Which path a received chunk takes, what it writes where and how the flags change.
class DispatchTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots and runs them in this order. A slot
    // ending in _data is not a test itself; it runs before its namesake, so both names must be
    // changed together.
    void dispatch_data();
    void dispatch();
    void power_answer_in_every_layout_data();
    void power_answer_in_every_layout();
    void read_key_can_be_sent_again();
    void brightness_data();
    void brightness();
    void table_placement_data();
    void table_placement();
    void flags_equality_data();
    void flags_equality();
    void reset_flags();
    void pieces_joined_data();
    void pieces_joined();
    void answer_after_an_unanswered_read_data();
    void answer_after_an_unanswered_read();
};

// Taken together the rows fix the order in which a chunk is tried: awaited key, node-list entry,
// lightness, then power answer or plain display. A pending scan is looked at after the last two
// and adds to their outcome.
void DispatchTest::dispatch_data()
{
    QTest::addColumn<commands::ResponseFlags>("flags");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<serial::ReceiveLayout>("layout");
    QTest::addColumn<responses::ChunkOutcome>("expected");

    // Default flags serve both as the input with nothing pending and as the expected state once a
    // single pending read has been used up.
    const commands::ResponseFlags idle;
    // This flag must come back unchanged, which shows that dispatching neither acts on it nor
    // clears it.
    const commands::ResponseFlags reopening =
        flags_with(&commands::ResponseFlags::port_reopen_pending, 1);

    QTest::newRow("idle: shown and counted") << idle << hex_bytes("AA0102") << kStartLayout
                                             << shown(stamped(QStringLiteral("AA 01 02 ")), idle);
    QTest::newRow("reopen flag is not the receive path's business")
        << reopening << hex_bytes("AA0102") << kStartLayout
        << shown(stamped(QStringLiteral("AA 01 02 ")), reopening);
    // The zero byte between 41 and 42 is dropped; it must not end the text after "A".
    QTest::newRow("text with a zero byte")
        << idle << hex_bytes("410042") << serial::ReceiveLayout{false, true, true}
        << shown(stamped(QStringLiteral("AB")), idle);
    // The third byte is the power code. The rows of this file use 00 for 8, 01 for 4, 02 for 0, 03
    // for -4 and 04 for -10 dbm.
    QTest::newRow("power answer") << idle << hex_bytes("AA0402") << kStartLayout
                                  << power(QStringLiteral(u"发射功率为：0dbm\r\n"), idle);
    // A code without a known power falls back to the normal display and is counted like other
    // data.
    QTest::newRow("unknown power code shown") << idle << hex_bytes("AA0407") << kStartLayout
                                              << shown(stamped(QStringLiteral("AA 04 07 ")), idle);
    // The pattern is matched at the start of the chunk; here AA 04 begins at index 5. Without the
    // time stamp the line is just the hex text and the line end.
    QTest::newRow("AA 04 later in the chunk is no power answer")
        << idle << hex_bytes("0000000000AA0400") << serial::ReceiveLayout{true, true, false}
        << shown(QStringLiteral("00 00 00 00 00 AA 04 00 \r\n"), idle);
    // Code 04 is the last one with a text, so 05 checks the upper bound of the lookup.
    QTest::newRow("power code just past the table shown")
        << idle << hex_bytes("AA0405") << kStartLayout
        << shown(stamped(QStringLiteral("AA 04 05 ")), idle);
    // With two bytes there is no code byte at index 2, so the length has to be checked before it
    // is read.
    QTest::newRow("two bytes AA 04 are no power answer")
        << idle << hex_bytes("AA04") << kStartLayout
        << shown(stamped(QStringLiteral("AA 04 ")), idle);

    // Each field gets a value other than its default, so that a change to one of them by an empty
    // chunk would show in the comparison.
    commands::ResponseFlags everything;
    everything.port_reopen_pending = 1;
    everything.scan_pending = 1;
    everything.key_read_pending = 1;
    everything.node_list_pending = 1;
    everything.node_list_row = 4;
    everything.scan_row = 2;
    everything.lightness_read_pending = 1;
    // No bytes means no answer: the pending key, list entry, lightness read and scan must all
    // survive, and no row counter may move.
    QTest::newRow("empty chunk changes nothing")
        << everything << QByteArray() << kStartLayout
        << outcome(responses::ChunkRoute::Display, everything);
    // Although line end and time stamp are on, no line holding just a stamp is expected, and
    // nothing is counted.
    QTest::newRow("empty chunk when idle shows nothing")
        << idle << QByteArray() << kStartLayout << outcome(responses::ChunkRoute::Display, idle);

    // Keys: the whole chunk in hex, whatever it holds, not shown and not counted.
    const commands::ResponseFlags app_key =
        flags_with(&commands::ResponseFlags::key_read_pending, 1);
    // The value of key_read_pending picks the key: 1 leads to the AppKey route, 2 to NetKey.
    const commands::ResponseFlags net_key =
        flags_with(&commands::ResponseFlags::key_read_pending, 2);
    const QByteArray key = hex_bytes("00112233445566778899AABBCCDDEEFF");
    const QString key_text = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF ");
    // Taking the key clears key_read_pending, hence the idle flags afterwards.
    responses::ChunkOutcome app_key_read = outcome(responses::ChunkRoute::AppKey, idle);
    app_key_read.key_text = key_text;
    responses::ChunkOutcome net_key_read = outcome(responses::ChunkRoute::NetKey, idle);
    net_key_read.key_text = key_text;
    QTest::newRow("application key") << app_key << key << kStartLayout << app_key_read;
    // Key text stays in spaced hex even with the hex layout switched off, because the receive
    // layout does not apply to it.
    QTest::newRow("network key") << net_key << key << serial::ReceiveLayout{false, false, false}
                                 << net_key_read;
    // dispatch_chunk does not check the length of a key: three bytes are taken and end the wait.
    // Telling a power answer from a key is done when pieces are joined, see pieces_joined_data().
    responses::ChunkOutcome power_as_key = outcome(responses::ChunkRoute::AppKey, idle);
    power_as_key.key_text = QStringLiteral("AA 04 02 ");
    QTest::newRow("a power answer lands in the awaited key")
        << app_key << hex_bytes("AA0402") << kStartLayout << power_as_key;

    // One decoder per chunk: the others stay pending.
    const commands::ResponseFlags key_then_lightness =
        with(app_key, &commands::ResponseFlags::lightness_read_pending, 1);
    // Just the key flag is used up. The lightness read stays at 1 and waits for the next chunk.
    responses::ChunkOutcome key_first =
        outcome(responses::ChunkRoute::AppKey,
                flags_with(&commands::ResponseFlags::lightness_read_pending, 1));
    key_first.key_text = key_text;
    QTest::newRow("key read before a lightness read")
        << key_then_lightness << key << kStartLayout << key_first;
    const commands::ResponseFlags key_and_scan =
        with(net_key, &commands::ResponseFlags::scan_pending, 1);
    // The scan is not evaluated for a chunk taken as a key, so the outcome carries no address, no
    // indicator change and no note.
    responses::ChunkOutcome key_before_scan = outcome(
        responses::ChunkRoute::NetKey, flags_with(&commands::ResponseFlags::scan_pending, 1));
    key_before_scan.key_text = key_text;
    QTest::newRow("key read before a scan result")
        << key_and_scan << key << kStartLayout << key_before_scan;
    const commands::ResponseFlags list_after_one_entry =
        with(flags_with(&commands::ResponseFlags::node_list_pending, 1),
             &commands::ResponseFlags::node_list_row, 1);
    // The row counter stays at 1, since a key does not count as a list entry.
    responses::ChunkOutcome key_before_list =
        outcome(responses::ChunkRoute::AppKey, list_after_one_entry);
    key_before_list.key_text = key_text;
    QTest::newRow("key read before a node-list entry")
        << with(list_after_one_entry, &commands::ResponseFlags::key_read_pending, 1) << key
        << kStartLayout << key_before_list;

    // Node list: the first two bytes of every chunk, counted in node_list_row.
    const commands::ResponseFlags listing =
        flags_with(&commands::ResponseFlags::node_list_pending, 1);
    // The counter goes from 0 to 1 while node_list_pending stays set, because further entries may
    // follow and each arrives as its own chunk.
    responses::ChunkOutcome first_entry = outcome(
        responses::ChunkRoute::NodeList, with(listing, &commands::ResponseFlags::node_list_row, 1));
    // Bytes 0 and 1 form the address, without a space at the end: 00 02 82 4B ... gives "00 02".
    first_entry.table_address = QStringLiteral("00 02");
    QTest::newRow("node list entry")
        << listing << hex_bytes("0002824B11223344") << kStartLayout << first_entry;
    // A single byte is still an entry and moves the counter from 2 to 3. Its text keeps the space,
    // "05 ", unlike a full address.
    responses::ChunkOutcome one_byte_entry = outcome(
        responses::ChunkRoute::NodeList, with(listing, &commands::ResponseFlags::node_list_row, 3));
    one_byte_entry.table_address = QStringLiteral("05 ");
    QTest::newRow("one-byte node list entry")
        << with(listing, &commands::ResponseFlags::node_list_row, 2) << hex_bytes("05")
        << kStartLayout << one_byte_entry;
    // Exactly two bytes are enough for a full address, and here too the text ends without a space.
    responses::ChunkOutcome two_byte_entry = outcome(
        responses::ChunkRoute::NodeList, with(listing, &commands::ResponseFlags::node_list_row, 1));
    two_byte_entry.table_address = QStringLiteral("7F FF");
    QTest::newRow("two-byte node list entry, highest unicast")
        << listing << hex_bytes("7FFF") << kStartLayout << two_byte_entry;
    // With the list running the address comes from bytes 0 and 1, giving "E9 FF", and not from
    // bytes 6 and 7 as for a scan. The scan stays pending and scan_row does not move.
    responses::ChunkOutcome scan_during_list =
        outcome(responses::ChunkRoute::NodeList,
                with(with(listing, &commands::ResponseFlags::scan_pending, 1),
                     &commands::ResponseFlags::node_list_row, 1));
    scan_during_list.table_address = QStringLiteral("E9 FF");
    QTest::newRow("scan result during the node list is a list entry")
        << with(listing, &commands::ResponseFlags::scan_pending, 1) << hex_bytes("E9FF000000000007")
        << kStartLayout << scan_during_list;
    // Six bytes would also satisfy the lightness read, but the list takes them first and that read
    // stays pending.
    responses::ChunkOutcome list_before_lightness =
        outcome(responses::ChunkRoute::NodeList,
                with(with(listing, &commands::ResponseFlags::lightness_read_pending, 1),
                     &commands::ResponseFlags::node_list_row, 1));
    list_before_lightness.table_address = QStringLiteral("00 03");
    QTest::newRow("node list before a lightness read")
        << with(listing, &commands::ResponseFlags::lightness_read_pending, 1)
        << hex_bytes("0003824BFFFF") << kStartLayout << list_before_lightness;

    // Lightness: six bytes or more are decoded; a shorter chunk is shown and ends the read.
    const commands::ResponseFlags lightness =
        flags_with(&commands::ResponseFlags::lightness_read_pending, 1);
    // Bytes 4 and 5 carry the value: FF FF gives label "10". The read is then over and the flags
    // are idle again.
    responses::ChunkOutcome level10 = outcome(responses::ChunkRoute::Lightness, idle);
    level10.brightness_label = QStringLiteral("10");
    QTest::newRow("lightness answer")
        << lightness << hex_bytes("00038204FFFF") << kStartLayout << level10;
    // Four bytes end before the value begins, so there is nothing to decode. The flag is cleared
    // all the same and the bytes are shown.
    QTest::newRow("lightness answer of four bytes is shown")
        << lightness << hex_bytes("00038204") << kStartLayout
        << shown(stamped(QStringLiteral("00 03 82 04 ")), idle);
    // Five bytes hold just the first half of the value, which is the last length that must not be
    // decoded.
    QTest::newRow("lightness answer of five bytes is shown")
        << lightness << hex_bytes("0003820419") << serial::ReceiveLayout{true, false, false}
        << shown(QStringLiteral("00 03 82 04 19 "), idle);
    // A chunk too short for lightness goes on through the later checks, so AA 04 04 is still
    // recognised as -10 dbm while the lightness read ends.
    QTest::newRow("short lightness answer can be a power answer")
        << lightness << hex_bytes("AA0404") << kStartLayout
        << power(QStringLiteral(u"发射功率为：-10dbm\r\n"), idle);
    const commands::ResponseFlags lightness_and_scan =
        with(lightness, &commands::ResponseFlags::scan_pending, 1);
    // One short chunk can end two waits: it is shown because it has no lightness value, then fails
    // as a scan result because it has fewer than eight bytes. Both flags end cleared.
    QTest::newRow("short lightness answer goes on to a pending scan")
        << lightness_and_scan << hex_bytes("00038204") << kStartLayout
        << no_node_found(shown(stamped(QStringLiteral("00 03 82 04 ")), idle));
    // Six bytes are enough for the lightness read, which ends the handling of the chunk; the scan
    // waits for the next one.
    responses::ChunkOutcome lightness_before_scan = outcome(
        responses::ChunkRoute::Lightness, flags_with(&commands::ResponseFlags::scan_pending, 1));
    lightness_before_scan.brightness_label = QStringLiteral("0");
    QTest::newRow("lightness read before a scan result")
        << lightness_and_scan << hex_bytes("000382040000") << kStartLayout << lightness_before_scan;

    // Scan results: bytes 6 and 7 of a displayed chunk of eight bytes or more.
    const commands::ResponseFlags scanning = flags_with(&commands::ResponseFlags::scan_pending, 1);
    // Expected state after a first hit: scan_pending is cleared and scan_row goes from 0 to 1.
    const commands::ResponseFlags one_found = flags_with(&commands::ResponseFlags::scan_row, 1);
    // Counting from 0, bytes 6 and 7 of this chunk are 00 and 05, hence address "00 05". The two
    // bytes after them are shown but do not affect the address.
    QTest::newRow("scan result")
        << scanning << hex_bytes("E9FF00112233000544AA") << kStartLayout
        << node_found(shown(stamped(QStringLiteral("E9 FF 00 11 22 33 00 05 44 AA ")), one_found),
                      QStringLiteral("00 05"));
    // The list and scan counters are independent: a hit takes scan_row from 2 to 3 and leaves
    // node_list_row at 3.
    commands::ResponseFlags after_list_and_scans = scanning;
    after_list_and_scans.node_list_row = 3;
    after_list_and_scans.scan_row = 2;
    commands::ResponseFlags third_scan = idle;
    third_scan.node_list_row = 3;
    third_scan.scan_row = 3;
    QTest::newRow("scan result after a node list and two scans")
        << after_list_and_scans << hex_bytes("E9FF00000000000A")
        << serial::ReceiveLayout{true, false, false}
        << node_found(shown(QStringLiteral("E9 FF 00 00 00 00 00 0A "), third_scan),
                      QStringLiteral("00 0A"));
    // A failed scan also ends the wait, but scan_row is not raised.
    QTest::newRow("scan result of three bytes: no node")
        << scanning << hex_bytes("E9FF01") << kStartLayout
        << no_node_found(shown(stamped(QStringLiteral("E9 FF 01 ")), idle));
    // Seven bytes stop at index 6, so the second address byte is missing. This is the longest
    // chunk that yields no node.
    QTest::newRow("scan result of seven bytes: no node")
        << scanning << hex_bytes("E9FF0000000006") << kStartLayout
        << no_node_found(shown(stamped(QStringLiteral("E9 FF 00 00 00 00 06 ")), idle));
    // The scan check also runs after a power answer. Three bytes hold no address, so the note has
    // the power text first and the scan text after it.
    QTest::newRow("power answer taken as scan result: both notes")
        << scanning << hex_bytes("AA0401") << kStartLayout
        << no_node_found(power(QStringLiteral(u"发射功率为：4dbm\r\n"), idle));
    // Code 00 at index 2 gives 8 dbm, and the same chunk has 00 07 at indices 6 and 7, so power
    // note and node address come from one chunk.
    QTest::newRow("long power answer taken as scan result")
        << scanning << hex_bytes("AA0400000000000744") << kStartLayout
        << node_found(power(QStringLiteral(u"发射功率为：8dbm\r\n"), one_found),
                      QStringLiteral("00 07"));
}

void DispatchTest::dispatch()
{
    QFETCH(commands::ResponseFlags, flags);
    QFETCH(QByteArray, chunk);
    QFETCH(serial::ReceiveLayout, layout);
    QFETCH(responses::ChunkOutcome, expected);
    // The new flags come back inside the outcome, so this one comparison covers the state change
    // as well as the texts.
    QCOMPARE(responses::dispatch_chunk(chunk, flags, layout, kNow), expected);
}

// Combines each layout with three chunks. The power texts must be the same in all layouts, while
// the unknown code is shown in the form the layout asks for.
void DispatchTest::power_answer_in_every_layout_data()
{
    QTest::addColumn<serial::ReceiveLayout>("layout");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<responses::ChunkOutcome>("expected");

    const commands::ResponseFlags idle;
    // The byte AA cannot start a UTF-8 character, so the text form has the replacement character
    // U+FFFD in its place; 04 and 07 pass through as control characters.
    const QString unknown_as_text = QString(QChar(0xFFFD)) + QChar(0x04) + QChar(0x07);
    struct Layout
    {
        const char *name;
        serial::ReceiveLayout layout;
        QString unknown_line;
    };
    // The third entry has the time stamp on but the line end off and expects no stamp, so a stamp
    // appears only together with a line end.
    const Layout layouts[] = {
        {"hex, line end, time stamp", serial::ReceiveLayout{true, true, true},
         stamped(QStringLiteral("AA 04 07 "))},
        {"hex, line end", serial::ReceiveLayout{true, true, false},
         QStringLiteral("AA 04 07 \r\n")},
        {"hex", serial::ReceiveLayout{true, false, true}, QStringLiteral("AA 04 07 ")},
        {"text, line end, time stamp", serial::ReceiveLayout{false, true, true},
         stamped(unknown_as_text)},
        {"text, line end", serial::ReceiveLayout{false, true, false},
         unknown_as_text + QStringLiteral("\r\n")},
        {"text", serial::ReceiveLayout{false, false, false}, unknown_as_text},
    };
    for (const Layout &each : layouts) {
        QTest::addRow("%s: 8dbm", each.name)
            << each.layout << hex_bytes("AA0400")
            << power(QStringLiteral(u"发射功率为：8dbm\r\n"), idle);
        // The code is read from the third byte and the extra byte EE is ignored, so a power answer
        // may be longer than three bytes.
        QTest::addRow("%s: -4dbm with more bytes", each.name)
            << each.layout << hex_bytes("AA0403EE")
            << power(QStringLiteral(u"发射功率为：-4dbm\r\n"), idle);
        QTest::addRow("%s: unknown code 07", each.name)
            << each.layout << hex_bytes("AA0407") << shown(each.unknown_line, idle);
    }
}

void DispatchTest::power_answer_in_every_layout()
{
    QFETCH(serial::ReceiveLayout, layout);
    QFETCH(QByteArray, chunk);
    QFETCH(responses::ChunkOutcome, expected);
    QCOMPARE(responses::dispatch_chunk(chunk, commands::ResponseFlags(), layout, kNow), expected);
}

// Takes a key from the receive path back to the sending path: the text written for a key that was
// read must be accepted unchanged as input for setting it, spaces included.
void DispatchTest::read_key_can_be_sent_again()
{
    const QByteArray key = hex_bytes("D2B85E0C91F74A3E6C08B1F5273D9E4A");
    commands::ResponseFlags flags;
    flags.key_read_pending = 1;
    const responses::ChunkOutcome read = responses::dispatch_chunk(key, flags, kStartLayout, kNow);
    QCOMPARE(read.route, responses::ChunkRoute::AppKey);

    // The parser returns an optional, so its presence is checked before the value is used below.
    const std::optional<QByteArray> parsed = commands::parse_key_field(read.key_text);
    QVERIFY(parsed.has_value());
    // Comparing hex text makes a mismatch readable in the test output.
    QCOMPARE(parsed->toHex(' '), key.toHex(' '));

    commands::CommandInputs inputs;
    inputs.app_key = read.key_text;
    const commands::CommandPlan plan =
        plan_command(commands::Command::SetAppKey, inputs, commands::ResponseFlags{});
    QCOMPARE(plan.problem, commands::FieldProblem::None);
    // The frame is the three bytes E9 FF 0B followed by the 16 key bytes in the order they were
    // received, 19 bytes in all.
    QCOMPARE(plan.frame.toHex(' '), (hex_bytes("E9FF0B") + key).toHex(' '));
}

// In these chunks bytes 4 and 5 hold the lightness, high byte first, and the label is a level as
// text. The rows sit at the ends of the range and on both sides of one step.
void DispatchTest::brightness_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("label"); // empty: the label is left as it is

    QTest::newRow("FF FF") << hex_bytes("00038204FFFF") << QStringLiteral("10");
    QTest::newRow("00 00") << hex_bytes("000382040000") << QStringLiteral("0");
    QTest::newRow("00 23") << hex_bytes("000382040023") << QStringLiteral("1");
    // Small values above zero still give "1"; of these rows, 00 00 alone gives "0".
    QTest::newRow("00 01, below the offset") << hex_bytes("000382040001") << QStringLiteral("1");
    QTest::newRow("19 BB") << hex_bytes("0003820419BB") << QStringLiteral("1");
    // The step from level 1 to 2 lies between 19 BB, which is 6587, and 19 BC, which is 6588.
    QTest::newRow("19 BC") << hex_bytes("0003820419BC") << QStringLiteral("2");
    // 80 11 is 32785 and gives level 5. Read low byte first it would be 0x1180, or 4480, which
    // lies between two values that give level 1, so the row also checks the byte order.
    QTest::newRow("80 11, level 5 set by the console")
        << hex_bytes("000382048011") << QStringLiteral("5");
    QTest::newRow("bytes after the lightness ignored")
        << hex_bytes("00038204FFFF0000") << QStringLiteral("10");
    QTest::newRow("four bytes") << hex_bytes("00038204") << QString();
    QTest::newRow("one byte") << hex_bytes("FF") << QString();
}

// Checks the fields one by one instead of a whole outcome, because a row gives just the label and
// the branch follows from whether it is empty.
void DispatchTest::brightness()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QString, label);

    commands::ResponseFlags flags;
    flags.lightness_read_pending = 1;
    const responses::ChunkOutcome result =
        responses::dispatch_chunk(chunk, flags, kStartLayout, kNow);
    // The read ends in both cases, whether the chunk was long enough or not.
    QCOMPARE(result.flags.lightness_read_pending, 0);
    if (label.isEmpty()) {
        QCOMPARE(result.route, responses::ChunkRoute::Display);
        // The absent optional is what tells the caller to leave the label alone; an empty text
        // would be a different answer.
        QVERIFY(!result.brightness_label.has_value());
        QVERIFY(result.counted);
    } else {
        QCOMPARE(result.route, responses::ChunkRoute::Lightness);
        QVERIFY(result.brightness_label.has_value());
        QCOMPARE(*result.brightness_label, label);
        // A decoded lightness goes to the label and must not show up in the receive display or its
        // count.
        QVERIFY(!result.counted);
        QVERIFY(result.receive_line.isEmpty());
    }
}

// Expected row: -1 when the address is listed, otherwise the first empty row, otherwise the row
// count, meaning that a row has to be added.
void DispatchTest::table_placement_data()
{
    QTest::addColumn<QStringList>("column");
    // Changes of the cells after the column was filled: "row=text", an empty text empties it;
    // "-row" takes the row out, "+row" inserts an empty row there.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("row");

    const QString a2 = QStringLiteral("00 02");
    const QString a3 = QStringLiteral("00 03");
    const QString a5 = QStringLiteral("00 05");
    const QStringList none;
    QTest::newRow("empty table") << QStringList{QString(), QString(), QString()} << none << a5 << 0;
    // With no rows the row to add has index 0, the same number as the first empty row of an empty
    // table.
    QTest::newRow("no rows at all") << QStringList() << none << a5 << 0;
    QTest::newRow("after the filled rows") << QStringList{a2, a3, QString()} << none << a5 << 2;
    // The gap at row 1 is used before the empty row 3, even though a filled row lies between them.
    QTest::newRow("into a gap") << QStringList{a2, QString(), a3, QString()} << none << a5 << 1;
    // The search for a listed address goes over the whole column: row 1 is free, but the match in
    // row 2 decides.
    QTest::newRow("already listed") << QStringList{a2, QString(), a5} << none << a5 << -1;
    QTest::newRow("all rows filled: add one") << QStringList{a2, a3} << none << a5 << 2;
    QTest::newRow("all rows filled, already listed") << QStringList{a2, a5} << none << a5 << -1;
    // "00 20" and "00 02" share their first pair, so the whole text has to be compared.
    QTest::newRow("other address with the same first pair")
        << QStringList{a2, QString()} << none << QStringLiteral("00 20") << 1;
    QTest::newRow("a row emptied by hand is the first empty row")
        << QStringList{a2, a3, a5, QString()} << QStringList{QStringLiteral("1=")}
        << QStringLiteral("00 07") << 1;
    QTest::newRow("an address emptied from its row may come again")
        << QStringList{a2, a3, a5} << QStringList{QStringLiteral("2=")} << a5 << 2;
    // The address stood in rows 1 and 2. Emptying one must not make the table forget the other, so
    // it has to keep track of duplicates.
    QTest::newRow("listed twice by hand, one emptied: still listed")
        << QStringList{a2, a5, a5, QString()} << QStringList{QStringLiteral("1=")} << a5 << -1;
    // Writing 00 09 over 00 02 removes the old address from the listed ones. Both rows are filled,
    // so 00 02 is placed in a new row 2.
    QTest::newRow("an address typed over another frees that one")
        << QStringList{a2, a3} << QStringList{QStringLiteral("0=00 09")} << a2 << 2;
    // Writing to row 3 of a one-row column creates the empty rows 1 and 2 as well, and row 1 is
    // then the first free one.
    QTest::newRow("rows past the end")
        << QStringList{a2} << QStringList{QStringLiteral("3=00 09")} << a5 << 1;
    // Removing the empty row moves 00 03 up to row 1. No gap is left, so the address goes to a new
    // row 2.
    QTest::newRow("a row taken out")
        << QStringList{a2, QString(), a3} << QStringList{QStringLiteral("-1")} << a5 << 2;
    QTest::newRow("a row taken out with its address")
        << QStringList{a2, a5} << QStringList{QStringLiteral("-1")} << a5 << 1;
    QTest::newRow("a row inserted")
        << QStringList{a2, a3} << QStringList{QStringLiteral("+1")} << a5 << 1;
}

// Applies each change both to the table and to a plain string list that serves as the model, then
// compares the two cell by cell.
void DispatchTest::table_placement()
{
    QFETCH(QStringList, column);
    QFETCH(QStringList, changes);
    QFETCH(QString, address);
    QFETCH(int, row);

    responses::NodeTableColumn table(int(column.size()));
    for (int at = 0; at < column.size(); ++at)
        table.set_text(at, column.at(at));
    for (const QString &change : changes) {
        // The first character picks the operation and the rest is the row number: "-1" removes row
        // 1.
        if (change.startsWith(QLatin1Char('-'))) {
            const int at = change.mid(1).toInt();
            table.remove_rows(at, 1);
            column.removeAt(at);
        } else if (change.startsWith(QLatin1Char('+'))) {
            const int at = change.mid(1).toInt();
            table.insert_rows(at, 1);
            column.insert(at, QString());
        } else {
            // The part before "=" is the row and the part after it the new text, so "3=00 09"
            // writes 00 09 to row 3 and "1=" empties row 1.
            const int at = change.section(QLatin1Char('='), 0, 0).toInt();
            // set_text accepts a row past the end, so the model has to grow first: from size 1,
            // row 3 needs three more entries.
            while (column.size() <= at)
                column.append(QString());
            column[at] = change.section(QLatin1Char('='), 1);
            table.set_text(at, column.at(at));
        }
    }
    QCOMPARE(table.placement(address), row);
    // What the column holds is what the rows show.
    QCOMPARE(table.row_count(), int(column.size()));
    // In Qt a null string equals an empty one, so this count finds cells left empty at the start
    // as well as those emptied by a change.
    QCOMPARE(table.filled_rows(), int(column.size() - column.count(QString())));
    for (int at = 0; at < column.size(); ++at)
        QCOMPARE(table.text(at), column.at(at));
    // Placed where it was told, it is listed; a node-list query empties every row.
    if (row >= 0) {
        // When the answer was the row count, as for two filled rows and answer 2, this call also
        // has to make the table longer.
        table.set_text(row, address);
        QCOMPARE(table.placement(address), -1);
    }
    // After a reset the size no longer depends on the earlier rows: the table has the fixed number
    // of empty rows and the next address goes to row 0.
    table.reset(console::kNodeTableRows);
    QCOMPARE(table.row_count(), console::kNodeTableRows);
    QCOMPARE(table.filled_rows(), 0);
    QCOMPARE(table.placement(address), 0);
}

// Changes one flag per row. The outcome comparisons in the other tests depend on this equality, so
// a field left out of it could hide a wrong flag there; a new flag needs a row here.
void DispatchTest::flags_equality_data()
{
    QTest::addColumn<commands::ResponseFlags>("changed");

    QTest::newRow("port_reopen_pending")
        << flags_with(&commands::ResponseFlags::port_reopen_pending, 1);
    QTest::newRow("scan_pending") << flags_with(&commands::ResponseFlags::scan_pending, 1);
    QTest::newRow("key_read_pending") << flags_with(&commands::ResponseFlags::key_read_pending, 2);
    QTest::newRow("node_list_pending")
        << flags_with(&commands::ResponseFlags::node_list_pending, 1);
    QTest::newRow("node_list_row") << flags_with(&commands::ResponseFlags::node_list_row, 7);
    QTest::newRow("scan_row") << flags_with(&commands::ResponseFlags::scan_row, 3);
    QTest::newRow("lightness_read_pending")
        << flags_with(&commands::ResponseFlags::lightness_read_pending, 1);
}

// Checks both operators, since each could be wrong on its own, and that a copy equals its source.
void DispatchTest::flags_equality()
{
    QFETCH(commands::ResponseFlags, changed);
    const commands::ResponseFlags start;
    QVERIFY(changed != start);
    QVERIFY(!(changed == start));
    const commands::ResponseFlags copy = changed;
    QVERIFY(copy == changed);
}

// Works on the shared commands::response_flags object, while the other tests use flags of their
// own. The final reset puts it back to its defaults.
void DispatchTest::reset_flags()
{
    commands::response_flags.scan_pending = 1;
    commands::response_flags.node_list_row = 5;
    commands::response_flags.scan_row = 2;
    // Makes sure the object really differs from the defaults first; otherwise the reset below
    // could do nothing and still pass.
    QVERIFY(commands::response_flags != commands::ResponseFlags());
    commands::reset_response_flags();
    QVERIFY(commands::response_flags == commands::ResponseFlags());
}

// A piece as the port delivers it: "ms:hex".
struct Piece
{
    // Milliseconds on the test's own clock; no real time passes.
    qint64 time_ms;
    // Empty for an entry such as "110:", which stands for the port opening again at that time.
    QByteArray bytes;
};

QVector<Piece> pieces(const QByteArrayList &texts)
{
    QVector<Piece> result;
    for (const QByteArray &text : texts) {
        // The first colon divides time and bytes: "5:8000" becomes 5 ms with the bytes 80 00.
        const int colon = text.indexOf(':');
        result.append({text.left(colon).toLongLong(), hex_bytes(text.mid(colon + 1))});
    }
    return result;
}

// Uses the numeric value of the route as an index, so the names must stay in the order of the enum
// and there must be one for each route.
QByteArray route_name(responses::ChunkRoute route)
{
    const char *const names[] = {"display", "power",     "app key",
                                 "net key", "node list", "lightness"};
    return names[int(route)];
}

// Each row names the one command sent, the timed pieces, the groups expected from them and whether
// the read still waits at the end. The commands are stored as int, which needs no metatype
// declaration.
void DispatchTest::pieces_joined_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArrayList>("arrivals");
    // Each group as the window handles it: its route and bytes.
    QTest::addColumn<QByteArrayList>("groups");
    QTest::addColumn<bool>("stillAwaited");

    const QByteArray key = "3F910C7A5ED248B61D836EF529C4075B";
    const QByteArray key_bytes = "3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B";
    const int net_key = int(commands::Command::GetNetKey);
    // The cuts count hex digits: 10, 12 and 10 digits are 5, 6 and 5 bytes, together the 16 bytes
    // of a key.
    QTest::newRow("key in three pieces 5 ms apart")
        << net_key
        << QByteArrayList{"0:" + key.left(10), "5:" + key.mid(10, 12), "10:" + key.mid(22)}
        << QByteArrayList{"net key " + key_bytes} << false;
    // After 60 ms of silence the first eight bytes are given up and shown. Neither half is a key,
    // so unlike in dispatch_chunk they do not end the wait.
    QTest::newRow("key in two pieces 60 ms apart is no key")
        << net_key << QByteArrayList{"0:" + key.left(16), "60:" + key.mid(16)}
        << QByteArrayList{"display 3F 91 0C 7A 5E D2 48 B6", "display 1D 83 6E F5 29 C4 07 5B"}
        << true;
    // The six status bytes are split off although the key follows within 5 ms; otherwise the group
    // would hold 22 bytes and the key would start in the wrong place.
    QTest::newRow("status of a node before the key")
        << net_key << QByteArrayList{"0:0004824E1234", "5:" + key}
        << QByteArrayList{"display 00 04 82 4E 12 34", "net key " + key_bytes} << false;
    QTest::newRow("status and key in one piece")
        << net_key << QByteArrayList{"0:0003820401" + key}
        << QByteArrayList{"display 00 03 82 04 01", "net key " + key_bytes} << false;
    // dispatch_chunk alone would take these bytes as the key. The joined path knows them as a
    // power answer and keeps waiting for the key.
    QTest::newRow("power answer while a key is awaited")
        << net_key << QByteArrayList{"0:AA0400"} << QByteArrayList{"power AA 04 00"} << true;
    QTest::newRow("stray bytes before the key")
        << int(commands::Command::GetAppKey) << QByteArrayList{"0:0D0A", "100:" + key}
        << QByteArrayList{"display 0D 0A", "app key " + key_bytes} << false;
    // The key ends after 16 bytes. It clears the wait, so the two bytes left over are plain data.
    QTest::newRow("key and more in one piece")
        << net_key << QByteArrayList{"0:" + key + "4F4B"}
        << QByteArrayList{"net key " + key_bytes, "display 4F 4B"} << false;
    QTest::newRow("another command's answer just before the key")
        << net_key << QByteArrayList{"0:AA09010200" + key}
        << QByteArrayList{"display AA 09 01 02 00", "net key " + key_bytes} << false;
    QTest::newRow("stray bytes and statuses just before the key")
        << net_key
        << QByteArrayList{"0:F3B59E9FC2", "4:0004824E0000", "8:0003824E3300", "90:" + key}
        << QByteArrayList{"display F3 B5 9E 9F C2", "display 00 04 82 4E 00 00",
                          "display 00 03 82 4E 33 00", "net key " + key_bytes}
        << false;

    const int brightness = int(commands::Command::GetLightness); // of node 0003
    QTest::newRow("brightness in two pieces")
        << brightness << QByteArrayList{"0:0003824E", "5:8000"}
        << QByteArrayList{"lightness 00 03 82 4E 80 00"} << false;
    // The awaited node is 0003, set in run_joining(). A status of node 0004 has the right length
    // but the wrong address, so it is shown and the read goes on.
    QTest::newRow("another node's status before the brightness")
        << brightness << QByteArrayList{"0:0004824E1234", "3:0003824E8000"}
        << QByteArrayList{"display 00 04 82 4E 12 34", "lightness 00 03 82 4E 80 00"} << false;
    // The address fits but the bytes after it are 82 04 and not 82 4E, so this status does not end
    // the brightness read.
    QTest::newRow("on/off status of the node before the brightness")
        << brightness << QByteArrayList{"0:0003820401", "20:0003824E", "25:FFFF"}
        << QByteArrayList{"display 00 03 82 04 01", "lightness 00 03 82 4E FF FF"} << false;
    // When the quiet time is over the four bytes are handed on as they are. The dispatcher shows
    // them and ends the read, so nothing is awaited any more.
    QTest::newRow("brightness too short goes on as it did")
        << brightness << QByteArrayList{"0:0003824E"} << QByteArrayList{"display 00 03 82 4E"}
        << false;
    QTest::newRow("brightness and more in one piece")
        << brightness << QByteArrayList{"0:0003824E80000D0A"}
        << QByteArrayList{"lightness 00 03 82 4E 80 00", "display 0D 0A"} << false;
    // The first piece has six bytes, enough for a lightness value by length alone; it is the
    // content that keeps it from being decoded.
    QTest::newRow("stray bytes are no brightness")
        << brightness << QByteArrayList{"0:BC95FFC789D2", "5:B486D3", "100:0003824E8000"}
        << QByteArrayList{"display BC 95 FF C7 89 D2", "display B4 86 D3",
                          "lightness 00 03 82 4E 80 00"}
        << false;
    QTest::newRow("the tail of an acknowledgement cut in pieces is no brightness")
        << brightness << QByteArrayList{"0:4D00", "120:0003", "130:824E8000"}
        << QByteArrayList{"display 4D 00", "lightness 00 03 82 4E 80 00"} << false;
    // The acknowledgement ends in 00 and the status begins with 00 03. The cut must fall between
    // them, or address and value would be shifted by one byte.
    QTest::newRow("a set's acknowledgement just before the brightness")
        << brightness << QByteArrayList{"0:E8FF824D00", "10:0003824E8000"}
        << QByteArrayList{"display E8 FF 82 4D 00", "lightness 00 03 82 4E 80 00"} << false;
    QTest::newRow("another command's answer with the brightness")
        << brightness << QByteArrayList{"0:AA090102000003824E8000"}
        << QByteArrayList{"display AA 09 01 02 00", "lightness 00 03 82 4E 80 00"} << false;

    const int scan = int(commands::Command::StartScan);
    // A scan result is shown as normal data, so its route is display; what matters here is that
    // all eight bytes arrive in one group.
    QTest::newRow("scan result in two pieces")
        << scan << QByteArrayList{"0:E9FF0001", "4:AABB0005"}
        << QByteArrayList{"display E9 FF 00 01 AA BB 00 05"} << false;
    // If the status were used as the scan result, its five bytes would end the scan with no node
    // found. It is shown, and the scan waits for the real answer.
    QTest::newRow("a node's status during the scan")
        << scan << QByteArrayList{"0:0002820401", "9:E9FF0001AABB0005"}
        << QByteArrayList{"display 00 02 82 04 01", "display E9 FF 00 01 AA BB 00 05"} << false;
    QTest::newRow("another command's answer during the scan")
        << scan << QByteArrayList{"0:AA09010200", "20:E9FF0001AABB0005"}
        << QByteArrayList{"display AA 09 01 02 00", "display E9 FF 00 01 AA BB 00 05"} << false;
    // AA is held for 115 ms, longer than the gap that ended a group in the 60 ms key row, because
    // the reopen at 110 ms does not count as silence.
    QTest::newRow("power answer cut by a reopen of the port")
        << int(commands::Command::GetRfPower) << QByteArrayList{"0:AA", "110:", "115:0403"}
        << QByteArrayList{"power AA 04 03"} << false;
    QTest::newRow("another command's answer just before the power answer")
        << int(commands::Command::GetRfPower) << QByteArrayList{"0:AA09010200AA0401"}
        << QByteArrayList{"display AA 09 01 02 00", "power AA 04 01"} << false;
    QTest::newRow("stray bytes during the scan are no scan result")
        << scan << QByteArrayList{"0:F99285C1", "20:8ABCA0", "200:E9FF0001AABB0005"}
        << QByteArrayList{"display F9 92 85 C1", "display 8A BC A0",
                          "display E9 FF 00 01 AA BB 00 05"}
        << false;
    // Four bytes are too few for an address, but they are the answer to the scan and end it.
    QTest::newRow("scan found nothing")
        << scan << QByteArrayList{"0:E9FF0000"} << QByteArrayList{"display E9 FF 00 00"} << false;

    const int nodes = int(commands::Command::NodeList);
    // Pauses of 4, 2 and 40 ms inside a status are bridged. The list stays open after the last
    // entry, so the row expects it to be still awaited.
    QTest::newRow("node list, each status in two pieces")
        << nodes << QByteArrayList{"0:0002824E",   "4:1234",       "300:0003",
                                   "302:824E0000", "900:0005824E", "940:FFFF"}
        << QByteArrayList{"node list 00 02 82 4E 12 34", "node list 00 03 82 4E 00 00",
                          "node list 00 05 82 4E FF FF"}
        << true;
    QTest::newRow("node list, two statuses in one piece")
        << nodes << QByteArrayList{"0:0002824E12340003824E0000"}
        << QByteArrayList{"node list 00 02 82 4E 12 34", "node list 00 03 82 4E 00 00"} << true;
    // Given to dispatch_chunk while the list is pending, these bytes would become the entry "4F
    // 4B". In the joined path they are shown instead.
    QTest::newRow("node list, text is no entry")
        << nodes << QByteArrayList{"0:4F4B0D0A", "100:0007824E0001"}
        << QByteArrayList{"display 4F 4B 0D 0A", "node list 00 07 82 4E 00 01"} << true;

    // The stray byte is split off first; kept in the group, it would give the address "FF 00".
    QTest::newRow("node list, stray byte before a status")
        << nodes << QByteArrayList{"0:FF0002824E1234"}
        << QByteArrayList{"display FF", "node list 00 02 82 4E 12 34"} << true;

    const int rf_power = int(commands::Command::GetRfPower);
    QTest::newRow("power answer in two pieces") << rf_power << QByteArrayList{"0:AA", "3:0403"}
                                                << QByteArrayList{"power AA 04 03"} << false;
    QTest::newRow("power answer and more")
        << rf_power << QByteArrayList{"0:AA04030D0A"}
        << QByteArrayList{"power AA 04 03", "display 0D 0A"} << false;

    // This command waits for no answer, so nothing is held back and the two pieces stay separate
    // although they are just 5 ms apart.
    QTest::newRow("nothing awaited: each piece at once")
        << int(commands::Command::LedOn) << QByteArrayList{"0:0003", "5:824E"}
        << QByteArrayList{"display 00 03", "display 82 4E"} << false;
}

namespace {

// The window's receive path for pieces that arrive at their times after the commands were
// clicked: each piece is joined and handled, and the single-shot timer fires after the last one.
struct JoinedRun
{
    QByteArrayList handled; // each group: its route and bytes
    // Starts at the defaults and is replaced after each command and each handled group.
    commands::ResponseFlags flags;
    // Kept beside the flags and updated at the same points; both are needed to decide what the
    // next bytes may be.
    responses::AwaitedReads awaited;
    bool taken_or_held = false; // after the last piece, before the quiet spell: not lost
    // Taken after the quiet time has passed, when the joiner is expected to have given up all its
    // bytes.
    bool held_at_end = false;
};

// Plans all commands first, then feeds the pieces in order of time, and finally moves the clock
// past the quiet time in place of a real timer.
JoinedRun run_joining(const QVector<commands::Command> &commands, const QByteArrayList &arrivals)
{
    commands::CommandInputs inputs = start_inputs();
    // The brightness rows depend on this address: a status counts as the answer when it begins
    // with 00 03.
    inputs.node_address = QStringLiteral("0003");
    JoinedRun run;
    for (const commands::Command command : commands) {
        const commands::CommandPlan plan = plan_command(command, inputs, run.flags);
        // The flags of one plan go into the next, so a first read that got no answer is still
        // pending when the second command is sent.
        run.flags = plan.flags;
        run.awaited = responses::after_command(run.awaited, command, plan.frame);
    }
    responses::AnswerJoiner joiner;
    const auto handle = [&](qint64 now_ms) {
        // Loops until the joiner has nothing ready, as one piece may hold several groups: a list
        // piece of 12 bytes gives two entries of six.
        while (const std::optional<responses::ReceivedGroup> group =
                   joiner.next(now_ms, run.flags, run.awaited)) {
            const responses::ChunkOutcome outcome =
                dispatch_group(*group, run.flags, kStartLayout, kNow);
            // The awaited reads and the flags must both be updated before the next group is asked
            // for. After a key is taken, for instance, the bytes behind it are no longer tried as
            // a key.
            run.awaited = responses::after_answer(run.awaited, outcome.route);
            run.flags = outcome.flags;
            run.handled.append(route_name(outcome.route) + ' ' + group->bytes.toHex(' ').toUpper());
        }
    };
    qint64 last_ms = 0;
    for (const Piece &piece : pieces(arrivals)) {
        // No bytes: the port opened again at that time, after a spell in which nothing was heard.
        if (piece.bytes.isEmpty())
            joiner.not_quiet_until(piece.time_ms);
        // For a reopen this runs after not_quiet_until(), so the silence before it is already
        // excused when the time of this piece is looked at.
        joiner.add(piece.bytes, piece.time_ms);
        handle(piece.time_ms);
        last_ms = piece.time_ms;
    }
    // Has to be read before the timer step below, which empties the joiner and would hide whether
    // the bytes were held or lost.
    run.taken_or_held = !run.handled.isEmpty() || joiner.holding();
    // Stands for the timer: once the quiet time has passed since the last piece, an incomplete
    // group such as 00 03 82 4E is released as it is.
    handle(last_ms + console::kJoinQuietMs);
    run.held_at_end = joiner.holding();
    return run;
}

} // namespace

void DispatchTest::pieces_joined()
{
    QFETCH(int, command);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, groups);
    QFETCH(bool, stillAwaited);

    const JoinedRun run = run_joining({commands::Command(command)}, arrivals);
    QVERIFY(run.taken_or_held);
    QVERIFY(!run.held_at_end);
    QCOMPARE(run.handled, groups);
    // The node list is tested through its own flag, because read_still_awaited() does not report a
    // running list; the test of two commands expects false for it.
    QCOMPARE(responses::read_still_awaited(commands::Command(command), run.flags, run.awaited) ||
                 run.flags.node_list_pending == commands::kFlagSet,
             stillAwaited);
}

// Each row sends two commands without an answer between them and then delivers only what the
// second one asked for, at times with other data before it.
void DispatchTest::answer_after_an_unanswered_read_data()
{
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QByteArrayList>("groups");

    QTest::newRow("brightness while a key read waits")
        << int(commands::Command::GetNetKey) << int(commands::Command::GetLightness)
        << QByteArrayList{"0:0003824E8000"} << QByteArrayList{"lightness 00 03 82 4E 80 00"};
    QTest::newRow("power while a key read waits")
        << int(commands::Command::GetAppKey) << int(commands::Command::GetRfPower)
        << QByteArrayList{"0:AA04", "4:02"} << QByteArrayList{"power AA 04 02"};
    // The brightness read waits for node 0003, so the status of node 0004 satisfies neither read
    // and is shown before the scan result.
    QTest::newRow("scan result while a brightness read waits")
        << int(commands::Command::GetLightness) << int(commands::Command::StartScan)
        << QByteArrayList{"0:0004824E1234", "30:E9FF0001AABB0005"}
        << QByteArrayList{"display 00 04 82 4E 12 34", "display E9 FF 00 01 AA BB 00 05"};
    // With a key awaited, dispatch_chunk would take the first status as that key. In the joined
    // path both statuses become list entries and the key read stays open.
    QTest::newRow("node list while a key read waits")
        << int(commands::Command::GetNetKey) << int(commands::Command::NodeList)
        << QByteArrayList{"0:0002824E0000", "300:0003824EFFFF"}
        << QByteArrayList{"node list 00 02 82 4E 00 00", "node list 00 03 82 4E FF FF"};
}

// A read whose answer never came does not stop the answers of later reads from being taken; it
// keeps waiting for its own.
void DispatchTest::answer_after_an_unanswered_read()
{
    QFETCH(int, unanswered);
    QFETCH(int, command);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QByteArrayList, groups);

    const JoinedRun run =
        run_joining({commands::Command(unanswered), commands::Command(command)}, arrivals);
    QVERIFY(!run.held_at_end);
    QCOMPARE(run.handled, groups);
    // The order of the two commands matters here: the first must still be waiting, while the
    // second must be done.
    QVERIFY(responses::read_still_awaited(commands::Command(unanswered), run.flags, run.awaited));
    QVERIFY(!responses::read_still_awaited(commands::Command(command), run.flags, run.awaited));
}

// Runs the tests without creating an application object, which is enough as they use neither an
// event loop nor real timers. The moc file is included below because the Q_OBJECT class is defined
// in a source file.
QTEST_APPLESS_MAIN(DispatchTest)
#include "tst_dispatch.moc"
