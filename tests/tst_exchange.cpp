// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Which answer each command frame awaits, which frames from the module answer it, and the value
// and verdict an answer carries.

#include "command_frames.h"
#include "commands/command_catalogue.h"
#include "commands/command_plan.h"
#include "protocol/exchange.h"
#include "protocol/frame_parser.h"

#include <QSet>
#include <QtTest>

#include <optional>

using namespace protocol;

// The data tables keep each cell as a QVariant, so addColumn and QFETCH need these three types
// known to the meta-type system. The macro has to stand at global scope and before the first use,
// which is why it comes ahead of the unnamed namespace.
Q_DECLARE_METATYPE(commands::Command)
Q_DECLARE_METATYPE(protocol::AnswerKind)
Q_DECLARE_METATYPE(std::optional<protocol::KeyKind>)

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the tables can write bytes with
// blanks between the pairs.
QByteArray from_hex(const QByteArray &hex)
{
    return QByteArray::fromHex(hex);
}

// The one frame the bytes hold; an empty frame when they hold anything else.
Frame single_frame(Direction direction, const QByteArray &hex,
                   std::optional<KeyKind> key = std::nullopt)
{
    // The key tells the parser which key is awaited from the module. A bare key has no code of its
    // own, so its bytes are read as a key only when this is given.
    const QVector<ParsedItem> items = parse_frames(direction, from_hex(hex), key);
    // Two frames, or stray bytes beside one, give the empty frame too. The tests compare the
    // returned bytes with their input, so a wrong cut fails there and not in a later check that
    // would be harder to read.
    if (items.size() != 1 || !items.first().is_frame)
        return {};
    return items.first().frame;
}

// Upper-case pairs with single blanks matter here: answer_values expects this very text as the
// key's value, and received_bytes cuts it at character 29, which is ten pairs (10 * 3 - 1).
const QByteArray kKey = "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19";

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot's _data function first to
// fill its table. every_row_has_a_line has no table, as it must gather rows over all exchanges
// before it can judge.
class ExchangeTest : public QObject
{
    Q_OBJECT

private slots:
    void every_row_reads_its_line_data();
    void every_row_reads_its_line();
    void every_row_has_a_line();
    void other_frames_await_data();
    void other_frames_await();
    void answers_match_their_command_data();
    void answers_match_their_command();
    void answer_values_data();
    void answer_values();
    void late_answers_data();
    void late_answers();
    void received_bytes_data();
    void received_bytes();
};

void ExchangeTest::every_row_reads_its_line_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<AnswerKind>("awaits");
    QTest::addColumn<std::optional<KeyKind>>("key");

    // every_row_has_a_line walks the same list, so an exchange added to it is checked here and
    // counts there towards the coverage of the protocol table.
    for (const LineExchange &exchange : line_exchanges()) {
        QTest::newRow(exchange.name)
            << exchange.request << exchange.answer << exchange.awaits << exchange.key;
    }
}

void ExchangeTest::every_row_reads_its_line()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(AnswerKind, awaits);
    QFETCH(std::optional<KeyKind>, key);

    // The rows' lengths cut the bytes into exactly these frames, in both directions.
    const Frame command = single_frame(Direction::ToModule, request.toHex(' '));
    // single_frame takes hex text, hence the toHex above. If the table's lengths split the request
    // or left a byte over, command would be empty and this comparison would stop the row.
    QCOMPARE(command.bytes, request);
    QVERIFY(row_of(command));
    const AwaitedAnswer awaited = awaited_answer(command);
    QCOMPARE(awaited.kind, awaits);
    QCOMPARE(awaited.key, key);

    // The key kind expected by the exchange is passed on, since without it a bare key would not
    // come back as one frame. For the other exchanges it is nullopt.
    const Frame reply = single_frame(Direction::FromModule, answer.toHex(' '), key);
    QCOMPARE(reply.bytes, answer);
    QVERIFY(row_of(reply));
    QVERIFY(protocol::answers(command, reply));
    QVERIFY(answer_value(reply));
    if (key) {
        // A key comes back bare: not awaited it is no frame, and never headed by its read's code.
        for (const ParsedItem &item : parse_frames(Direction::FromModule, answer))
            QVERIFY(!item.is_frame || item.frame.family != FrameFamily::KeyAnswer);
        // Here the request's own bytes stand right before the key, as in E9 FF AA followed by
        // sixteen key bytes. Read from the module with no key awaited, they must not turn into a
        // gateway frame that swallows part of the key. Items that are no frame are passed over, as
        // family is only looked at for frames.
        for (const ParsedItem &item :
             parse_frames(Direction::FromModule, request + answer, std::nullopt))
            QVERIFY(!item.is_frame || item.frame.family != FrameFamily::Gateway);
    }
}

void ExchangeTest::every_row_has_a_line()
{
    // Each row is the request's or the answer's of some exchange written out by hand.
    QSet<const ProtocolRow *> rows_seen;
    // Rows are told apart by address, so row_of must point into the very table that
    // protocol_table() returns. A frame without a row would add a null pointer, which equals no
    // row's address and so cannot hide a gap.
    for (const LineExchange &exchange : line_exchanges()) {
        rows_seen.insert(row_of(single_frame(Direction::ToModule, exchange.request.toHex(' '))));
        rows_seen.insert(
            row_of(single_frame(Direction::FromModule, exchange.answer.toHex(' '), exchange.key)));
    }
    // The first row that no exchange reached ends the test, and its name is the failure message. A
    // new row in the protocol table therefore needs an exchange of its own in line_exchanges().
    for (const ProtocolRow &row : protocol_table())
        QVERIFY2(rows_seen.contains(&row), row.name);
}

void ExchangeTest::other_frames_await_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<AnswerKind>("kind");

    QTest::newRow("pass-through") << QByteArray("AA 02 00 03 01 55")
                                  << AnswerKind::OptionalAcknowledgement;
    QTest::newRow("restart") << QByteArray("AA 06 01") << AnswerKind::OptionalAcknowledgement;
    // Set and read of the baud rate differ in kind: AA 07 awaits an acknowledgement that may stay
    // away, AA 08 below awaits one answer.
    QTest::newRow("baud rate set")
        << QByteArray("AA 07 11 52 00") << AnswerKind::OptionalAcknowledgement;
    QTest::newRow("baud rate read") << QByteArray("AA 08 01") << AnswerKind::Single;
    QTest::newRow("OnOff get to a node") << QByteArray("E8 FF 00 03 82 01") << AnswerKind::Single;
    // Only the address differs from the row above: 00 03 is one node and gives Single, C0 00 is a
    // group whose members may each reply and gives Collection.
    QTest::newRow("OnOff get to a group")
        << QByteArray("E8 FF C0 00 82 01") << AnswerKind::Collection;
    QTest::newRow("lightness get to a group")
        << QByteArray("E8 FF C0 05 82 4B") << AnswerKind::Collection;
    // 0000 is not a unicast address, so a get to it counts as a Collection. With 7FFF in the next
    // row, still Single, this pins both ends of the unicast range 0001 to 7FFF.
    QTest::newRow("lightness get to the unassigned address")
        << QByteArray("E8 FF 00 00 82 4B") << AnswerKind::Collection;
    QTest::newRow("lightness get to the last unicast address")
        << QByteArray("E8 FF 7F FF 82 4B") << AnswerKind::Single;
    // The address alone does not decide: a node reset stays Single even when sent to a group,
    // where a get would be a Collection.
    QTest::newRow("node reset to a group") << QByteArray("E8 FF C0 00 80 49") << AnswerKind::Single;
    QTest::newRow("lightness set to a group")
        << QByteArray("E8 FF C0 00 82 4D FF FF") << AnswerKind::OptionalAcknowledgement;
    // A subscription add changes the node, yet it is Single and not OptionalAcknowledgement like
    // the lightness set above, because the node itself replies with a status.
    QTest::newRow("subscription add to a node")
        << QByteArray("E8 FF 00 03 80 1B 00 03 C0 00 00 10") << AnswerKind::Single;
}

void ExchangeTest::other_frames_await()
{
    QFETCH(QByteArray, frame);
    QFETCH(AnswerKind, kind);
    const Frame command = single_frame(Direction::ToModule, frame);
    QCOMPARE(command.bytes, from_hex(frame));
    QCOMPARE(awaited_answer(command).kind, kind);
    // An answer is no command: it awaits nothing.
    Frame answer = command;
    // Nothing but the direction changes, so the None below can come from the direction alone and
    // not from other bytes.
    answer.direction = Direction::FromModule;
    QCOMPARE(awaited_answer(answer).kind, AnswerKind::None);
}

void ExchangeTest::answers_match_their_command_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<std::optional<KeyKind>>("key"); // the answer is read as this key
    QTest::addColumn<bool>("answers");

    // The key comes last with a default because few rows need one. The table's columns are in
    // another order, key before answers, and the stream below must follow the columns.
    const auto row = [&](const char *tag, const char *command, const QByteArray &answer,
                         bool answers, std::optional<KeyKind> key = std::nullopt) {
        QTest::newRow(tag) << QByteArray(command) << answer << key << answers;
    };
    row("power read, its answer", "AA 04 01", "AA 04 00", true);
    row("power read, another module answer", "AA 04 01", "AA 09 01 02 00", false);
    row("power set, its acknowledgement", "AA 03 01", "AA 03 00", true);
    // AA 04 01 is the power read when sent to the module and the answer for 4 dBm when it comes
    // from there. Only the direction tells them apart, and as an answer it belongs to AA 04, not
    // to AA 03.
    row("power set, the power read answer", "AA 03 01", "AA 04 01", false);
    row("version read", "AA 09 01", "AA 09 01 02 00", true);
    row("scan, result", "E9 FF 00", "E9 FF 00 01 D0 01 00 05", true);
    row("scan, nothing found", "E9 FF 00", "E9 FF 00 00", true);
    row("scan, another gateway answer", "E9 FF 00", "E9 FF 02 00", false);
    row("storage clear", "E9 FF 02", "E9 FF 02 00", true);
    row("network key read, the key", "E9 FF AA", kKey, true, KeyKind::Network);
    // The bytes are the same as in the row above; only the kind they were read as differs. A key
    // carries no mark of its kind, so the match rests on what the parser was told to await.
    row("network key read, an application key", "E9 FF AA", kKey, false, KeyKind::Application);
    row("application key read, the key", "E9 FF AB", kKey, true, KeyKind::Application);
    row("network key read, a power answer", "E9 FF AA", "AA 04 00", false);
    row("OnOff set, acknowledgement", "E8 FF 00 03 82 03 01", "E8 FF 82 03 00", true);
    // A refusal is still the answer to its command. Whether it reports success is a separate
    // question, checked in answer_values.
    row("OnOff set, negative acknowledgement", "E8 FF 00 03 82 03 01", "E8 FF 82 03 01", true);
    row("OnOff set, a lightness acknowledgement", "E8 FF 00 03 82 03 01", "E8 FF 82 4D 00", false);
    // An OnOff set takes only the module's acknowledgement, headed E8 FF. A status from the very
    // node it addressed stays unmatched, and the lightness set further down behaves the same way.
    row("OnOff set, a node's status", "E8 FF 00 03 82 03 01", "00 03 82 04 01", false);
    // A get is answered by the status code that belongs to it, 82 4B by 82 4E, and the status must
    // start with the address asked for, here 00 03.
    row("lightness get, the node's status", "E8 FF 00 03 82 4B", "00 03 82 4E 80 11", true);
    row("lightness get, another node's status", "E8 FF 00 03 82 4B", "00 04 82 4E 80 11", false);
    // When the module reaches no node it replies itself, with the get's own code and status 01.
    // That reply names no node, so the address 00 09 cannot be compared.
    row("lightness get, no node", "E8 FF 00 09 82 4B", "E8 FF 82 4B 01", true);
    row("lightness get, an OnOff status", "E8 FF 00 03 82 4B", "00 03 82 04 01", false);
    // A get to FFFF or to a group cannot know who will reply, so a lightness status from any node
    // is an answer.
    row("node list, any node", "E8 FF FF FF 82 4B", "00 07 82 4E 00 00", true);
    row("group get, any node", "E8 FF C0 00 82 4B", "00 02 82 4E FF FF", true);
    row("OnOff get, the status", "E8 FF 00 03 82 01", "00 03 82 04 00", true);
    row("node reset, the status", "E8 FF 00 03 80 49", "00 03 80 4A", true);
    row("node reset, another node", "E8 FF 00 03 80 49", "00 02 80 4A", false);
    // Add (80 1B) and delete (80 1C) share one status code, 80 1F, so that status alone does not
    // show which of the two it answers. The list get has a code of its own, 80 2A.
    row("subscription add, the status", "E8 FF 00 03 80 1B 00 03 C0 00 00 10", "00 03 80 1F 00",
        true);
    row("subscription delete, the status", "E8 FF 00 03 80 1C 00 03 C0 00 00 10", "00 03 80 1F 00",
        true);
    row("subscription get, the list", "E8 FF 00 03 80 29 00 03 00 10", "00 03 80 2A 00 C0 00",
        true);
    row("subscription get, no node", "E8 FF 00 09 80 29 00 09 00 10", "E8 FF 80 29 01", true);
    row("subscription get, a subscription status", "E8 FF 00 03 80 29 00 03 00 10",
        "00 03 80 1F 00", false);
    // Every read addressed to one node takes only that node's status.
    row("subscription get, another node's list", "E8 FF 00 03 80 29 00 03 00 10",
        "00 04 80 2A 00 C0 00", false);
    row("subscription add, another node's status", "E8 FF 00 03 80 1B 00 03 C0 00 00 10",
        "00 05 80 1F 00", false);
    row("subscription delete, another node's status", "E8 FF 00 03 80 1C 00 03 C0 00 00 10",
        "00 02 80 1F 01", false);
    row("OnOff get, another node's status", "E8 FF 00 03 82 01", "00 04 82 04 01", false);
    row("lightness get, a lightness acknowledgement", "E8 FF 00 03 82 4B", "E8 FF 82 4D 00", false);
    row("lightness set, its acknowledgement", "E8 FF 00 03 82 4D 3D B3", "E8 FF 82 4D 00", true);
    row("lightness set, a node's status", "E8 FF 00 03 82 4D 3D B3", "00 03 82 4E B3 3D", false);
    row("key set, its acknowledgement", "E9 FF 0B A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9",
        "E9 FF 0B 00", true);
    // The acknowledgement repeats the code of its command, so 09 does not settle a set sent as 0B,
    // although both are key sets.
    row("key set, the other key's acknowledgement",
        "E9 FF 0B A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9", "E9 FF 09 00", false);
}

void ExchangeTest::answers_match_their_command()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(std::optional<KeyKind>, key);
    QFETCH(bool, answers);

    const Frame command_frame = single_frame(Direction::ToModule, command);
    const Frame answer_frame = single_frame(Direction::FromModule, answer, key);
    // Both inputs must parse whole before the match is judged. Otherwise a row that expects false
    // could pass merely because one of the frames came back empty.
    QCOMPARE(command_frame.bytes, from_hex(command));
    QCOMPARE(answer_frame.bytes, from_hex(answer));
    // The fetched bool named answers hides the function here, so the protocol:: in front is
    // needed.
    QCOMPARE(protocol::answers(command_frame, answer_frame), answers);
    // The roles are not interchangeable.
    QVERIFY(!protocol::answers(answer_frame, command_frame));
}

void ExchangeTest::answer_values_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<std::optional<KeyKind>>("key");
    QTest::addColumn<QString>("value"); // empty: no value
    QTest::addColumn<bool>("success");

    // An empty text in value stands for no value at all; answer_values turns that into a check of
    // its own.
    const auto row = [&](const char *tag, const QByteArray &answer, const char *value, bool success,
                         std::optional<KeyKind> key = std::nullopt) {
        QTest::newRow(tag) << answer << key << QString::fromUtf8(value) << success;
    };
    row("node address", "AA 01 00 01", "0001", true);
    row("node address, high", "AA 01 7A BC", "7ABC", true);
    row("power 8 dBm", "AA 04 00", "8dbm", true);
    row("power 4 dBm", "AA 04 01", "4dbm", true);
    row("power -10 dBm", "AA 04 04", "-10dbm", true);
    // The frame itself parses, but code 05 has no power level, so there is neither a value nor
    // success.
    row("power code out of range", "AA 04 05", "", false);
    row("MAC", "AA 05 C0 4D 45 53 48 01", "C0:4D:45:53:48:01", true);
    // Each byte holds two decimal digits: 11 52 00 reads as 115200, and 00 96 00 below as 9600
    // once the leading zeros are dropped. A half byte above 9, as in 1A, makes the whole rate
    // unreadable.
    row("baud rate", "AA 08 11 52 00", "115200", true);
    row("baud rate 9600", "AA 08 00 96 00", "9600", true);
    row("baud rate not decimal", "AA 08 1A 52 00", "", false);
    row("baud rate, highest digits", "AA 08 99 99 99", "999999", true);
    row("version", "AA 09 01 02 00", "1.2.0", true);
    // Each version byte is printed as a decimal number, so FF 00 0A gives 255.0.10.
    row("version, bytes in full", "AA 09 FF 00 0A", "255.0.10", true);
    row("power set done", "AA 03 00", "done", true);
    row("factory reset done", "AA 0A 00", "done", true);
    // A failure can carry a value: the text says what went wrong while success is false. Callers
    // must not take the presence of a value for success.
    row("pass-through, no node", "AA 02 01", "no node reached", false);
    row("module, unknown status", "AA 06 07", "status 0x07", false);
    row("scan result", "E9 FF 00 01 D0 01 00 05", "0005", true);
    // "none" is a failure here, since the scan found nothing, whereas the same word for an empty
    // group list further down is a success.
    row("scan, no device", "E9 FF 00 00", "none", false);
    row("scan result, highest unicast", "E9 FF 00 01 FF FF 7F FF", "7FFF", true);
    row("storage cleared", "E9 FF 02 00", "done", true);
    row("key set done", "E9 FF 09 00", "done", true);
    row("key set, status 01", "E9 FF 0B 01", "no node reached", false);
    row("network key", kKey, kKey.constData(), true, KeyKind::Network);
    row("mesh acknowledgement", "E8 FF 82 03 00", "done", true);
    row("mesh, no node reached", "E8 FF 82 4D 01", "no node reached", false);
    row("OnOff on", "00 03 82 04 01", "on", true);
    row("OnOff off", "00 03 82 04 00", "off", true);
    row("OnOff neither", "00 03 82 04 02", "", false);
    row("lightness 0", "00 03 82 4E 00 00", "0", true);
    // The status carries the high byte first: 19 B9 is 6585, which shows as level 1.
    row("lightness level 1", "00 03 82 4E 19 B9", "1", true);
    row("lightness level 7", "00 03 82 4E B3 3D", "7", true);
    row("lightness full", "00 03 82 4E FF FF", "10", true);
    // These two rows pin where level 1 ends: 19 BB (6587) is still 1, and 19 BC (6588) is already
    // 2. Rounding to the nearest tenth of 65535 would give 1 for both.
    row("lightness, last of level 1", "00 03 82 4E 19 BB", "1", true);
    row("lightness, first of level 2", "00 03 82 4E 19 BC", "2", true);
    row("node removed", "00 03 80 4A", "removed", true);
    row("subscription success", "00 03 80 1F 00", "success", true);
    row("subscription invalid address", "00 03 80 1F 01", "invalid address", false);
    row("subscription full", "00 03 80 1F 05", "insufficient resources", false);
    // The byte after 80 2A is the status, and the group addresses follow it, two bytes each. With
    // status 00 and no address the list is empty but valid; a status such as 02 below becomes the
    // text of the refusal.
    row("no groups", "00 03 80 2A 00", "none", true);
    row("two groups", "00 03 80 2A 00 C0 00 C0 01", "C000 C001", true);
    row("list refused", "00 03 80 2A 02", "invalid model", false);
}

void ExchangeTest::answer_values()
{
    QFETCH(QByteArray, answer);
    QFETCH(std::optional<KeyKind>, key);
    QFETCH(QString, value);
    QFETCH(bool, success);

    const Frame frame = single_frame(Direction::FromModule, answer, key);
    QCOMPARE(frame.bytes, from_hex(answer));
    const std::optional<QString> actual = answer_value(frame);
    QCOMPARE(actual.value_or(QString()), value);
    // The comparison above cannot tell a missing value from an empty string, as value_or makes
    // them equal. This line makes sure that an empty column means nullopt.
    QCOMPARE(actual.has_value(), !value.isEmpty());
    QCOMPARE(answer_reports_success(frame), success);

    // The same bytes as a frame to the module are no answer.
    Frame command = frame;
    command.direction = Direction::ToModule;
    QVERIFY(!answer_value(command));
    QVERIFY(!answer_reports_success(command));
}

void ExchangeTest::late_answers_data()
{
    // Commands opened in order as exchanges 1, 2, …, each open until its time; then answers come
    // at their times. An answer goes to the oldest open command it answers, else to none (0).
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QVector<int>>("open_until_ms");
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<QVector<int>>("answer_at_ms");
    QTest::addColumn<QVector<int>>("taken_by");

    const QByteArray on = "E8 FF 00 03 82 03 01";
    const QByteArray ack = "E8 FF 82 03 00";
    const QByteArray nak = "E8 FF 82 03 01";
    // The negative acknowledgement comes first and goes to exchange 1. Two equal sets cannot be
    // told apart by their answers, so the order of opening decides, whatever the status says.
    QTest::newRow("a late acknowledgement goes to the first of two equal sets")
        << QByteArrayList{on, on} << QVector<int>{3000, 3500} << QByteArrayList{nak, ack}
        << QVector<int>{600, 700} << QVector<int>{1, 2};
    QTest::newRow("one answer each: a third has no owner")
        << QByteArrayList{on, on} << QVector<int>{3000, 3500} << QByteArrayList{ack, ack, ack}
        << QVector<int>{600, 700, 800} << QVector<int>{1, 2, 0};
    // At 3200 ms the first set, open until 3000, is out of time, while the second, open until
    // 3500, still waits and takes the answer.
    QTest::newRow("a command whose time ran out takes nothing")
        << QByteArrayList{on, on} << QVector<int>{3000, 3500} << QByteArrayList{ack}
        << QVector<int>{3200} << QVector<int>{2};
    // Exchange 1 is the oldest, but no answer fits it: AA 03 00 goes to 3, E8 FF 82 4D 01 to 2,
    // and the node's lightness status answers none of the sets.
    QTest::newRow("answers go to the command they answer, not the oldest")
        << QByteArrayList{on, "E8 FF 00 03 82 4D 3D B3", "AA 03 01"}
        << QVector<int>{3000, 3000, 3000}
        << QByteArrayList{"AA 03 00", "E8 FF 82 4D 01", "00 03 82 4E B3 3D"}
        << QVector<int>{100, 200, 300} << QVector<int>{3, 2, 0};
    // An answer with no owner must not use up the exchange: after the status of node 0004 is
    // turned away, exchange 1 is still open for the one from 0003.
    QTest::newRow("another node's status is no answer")
        << QByteArrayList{"E8 FF 00 03 80 1B 00 03 C0 00 00 10"} << QVector<int>{3000}
        << QByteArrayList{"00 04 80 1F 00", "00 03 80 1F 00"} << QVector<int>{100, 200}
        << QVector<int>{0, 1};
}

void ExchangeTest::late_answers()
{
    QFETCH(QByteArrayList, commands);
    QFETCH(QVector<int>, open_until_ms);
    QFETCH(QByteArrayList, answers);
    QFETCH(QVector<int>, answer_at_ms);
    QFETCH(QVector<int>, taken_by);

    OpenExchanges open;
    QVERIFY(open.is_empty());
    for (int i = 0; i < commands.size(); ++i) {
        const Frame command = single_frame(Direction::ToModule, commands.at(i));
        QCOMPARE(command.bytes, from_hex(commands.at(i)));
        // Numbers start at 1 so that 0 can stand for no owner in the taken_by column.
        open.open(command, i + 1, open_until_ms.at(i));
    }
    for (int i = 0; i < answers.size(); ++i) {
        const Frame answer = single_frame(Direction::FromModule, answers.at(i));
        QCOMPARE(answer.bytes, from_hex(answers.at(i)));
        // A successful take also closes its exchange, which is why a second equal acknowledgement
        // reaches the next command. The calls therefore build on each other, and the answers must
        // be taken in the order listed.
        QCOMPARE(open.take(answer, answer_at_ms.at(i)).value_or(0), taken_by.at(i));
    }
}

void ExchangeTest::received_bytes_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<AnswerKind>("awaited");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ended"); // the line has been quiet since
    QTest::addColumn<int>("fit");
    QTest::addColumn<int>("length");

    const int answer = AnswerFit::Answer;
    const int may_become = AnswerFit::MayBecome;
    const int other = AnswerFit::Other;
    // Rows whose bytes are no answer yet, or none at all, leave length at its default 0. For an
    // answer it is the number of bytes that belong to it.
    const auto row = [](const char *tag, const char *command, AnswerKind awaited,
                        const QByteArray &bytes, bool ended, int fit, int length = 0) {
        QTest::newRow(tag) << QByteArray(command) << awaited << bytes << ended << fit << length;
    };
    const AnswerKind single = AnswerKind::Single;
    const char *power = "AA 04 01";
    // Five bytes came in, but only the first three are the answer; the trailing 0D 0A is left out
    // of the length.
    row("power, and more", power, single, "AA 04 00 0D 0A", false, answer, 3);
    row("power, its first byte", power, single, "AA", false, may_become);
    // The same byte as in the row above. While more may follow it can still become the answer, but
    // once the line is quiet it is Other.
    row("power, its first byte and quiet", power, single, "AA", true, other);
    row("power, a code no item has", power, single, "AA 04 07", false, other);
    row("power, another read's answer", power, single, "AA 09 01 02 00", false, other);
    const char *mac = "AA 05 01";
    row("MAC, half of it", mac, single, "AA 05 C0 4D", false, may_become);
    row("MAC, whole", mac, single, "AA 05 C0 4D 45 53 48 01", false, answer, 8);

    const AnswerKind scan = AnswerKind::ScanResult;
    const char *start = "E9 FF 00";
    row("scan, nothing found", start, scan, "E9 FF 00 00 0D 0A", false, answer, 4);
    row("scan, half a result", start, scan, "E9 FF 00 01 D0", false, may_become);
    // Once the line is quiet, a scan result cut short counts as the answer with the five bytes
    // that came, whereas the lone first byte of a power answer does not.
    row("scan, half a result and quiet", start, scan, "E9 FF 00 01 D0", true, answer, 5);
    row("scan, another gateway answer", start, scan, "E9 FF 02 00", false, other);
    row("scan, stray bytes", start, scan, "F9 92 85 C1", true, other);

    const QByteArray key = kKey;
    const char *key_read = "E9 FF AA";
    row("key", key_read, single, key + " 4F 4B", false, answer, 16);
    // The key has to start at the first byte. The status before it makes the whole piece Other,
    // even though all sixteen key bytes follow.
    row("key, a status before it", key_read, single, "00 03 82 04 01 " + key, false, other);
    row("key, its first ten bytes", key_read, single, key.left(29), false, may_become);
    // Ten bytes of a key are never taken as the answer, unlike the scan result and the brightness
    // that are cut short: with the line quiet they are Other.
    row("key, ten bytes and quiet", key_read, single, key.left(29), true, other);

    const char *lightness = "E8 FF 00 03 82 4B";
    row("brightness of the node asked", lightness, single, "00 03 82 4E 80 00", false, answer, 6);
    row("brightness of another node", lightness, single, "00 04 82 4E 12 34", false, other);
    // protocol::answers accepts this same reply for this command, but fit does not. The two checks
    // are not interchangeable.
    row("brightness, the module's no node", lightness, single, "E8 FF 82 4B 01", false, other);
    row("brightness cut short", lightness, single, "00 03 82 4E", false, may_become);
    // The address and the code 82 4E are there, so a quiet line makes these four bytes the answer
    // although the brightness itself is missing.
    row("brightness cut short and quiet", lightness, single, "00 03 82 4E", true, answer, 4);
    row("brightness, the tail of another frame", lightness, single, "4D 00", true, other);
    row("brightness, stray bytes", lightness, single, "BC 95 FF C7 89 D2", false, other);

    const AnswerKind collection = AnswerKind::Collection;
    const char *nodes = "E8 FF FF FF 82 4B";
    row("node list, a status", nodes, collection, "00 07 82 4E 00 01", false, answer, 6);
    // For a Collection, fit accepts a status with another code too, here an OnOff status from 0007
    // to a lightness get. It is also stricter about partial data: the begun status below is Other,
    // not MayBecome.
    row("node list, any node's status", nodes, collection, "00 07 82 04 01", false, answer, 5);
    row("node list, a status begun", nodes, collection, "00 07 82", false, other);

    const AnswerKind set = AnswerKind::OptionalAcknowledgement;
    row("OnOff set, its acknowledgement", "E8 FF 00 03 82 03 01", set, "E8 FF 82 03 00", false,
        answer, 5);
    row("OnOff set, a lightness acknowledgement", "E8 FF 00 03 82 03 01", set, "E8 FF 82 4D 00",
        false, other);
}

void ExchangeTest::received_bytes()
{
    QFETCH(QByteArray, command);
    QFETCH(AnswerKind, awaited);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ended);
    QFETCH(int, fit);
    QFETCH(int, length);

    const Frame sent = single_frame(Direction::ToModule, command);
    QCOMPARE(sent.bytes, from_hex(command));
    // The awaited kind comes from the table and not from awaited_answer, so each row checks the
    // fit for exactly the kind it names.
    const AnswerFit answer_fit = ReceivedBytes(from_hex(bytes), ended).fit(sent, awaited);
    QCOMPARE(int(answer_fit.kind), fit);
    QCOMPARE(answer_fit.length, length);
}

// This main creates no application object, so the tests must not rely on an event loop. The moc
// include follows because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(ExchangeTest)
#include "tst_exchange.moc"
