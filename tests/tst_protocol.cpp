// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The protocol library: cutting byte streams into frames in both directions, describing every
// frame the console sends and every answer the module gives in words, decoding each answer's value
// and writing values as text.

#include "hex.h"

#include "commands/command_plan.h"
#include "protocol/answers.h"
#include "protocol/describe.h"
#include "protocol/frame_parser.h"
#include "protocol/values.h"

#include <QtTest>

#include <optional>

using protocol::Direction;
using protocol::Frame;
using protocol::FrameFamily;
using protocol::FrameParser;
using protocol::KeyKind;
using protocol::KeyVisibility;
using protocol::ParsedItem;

// Qt Test stores table cells as meta types, so the enums, the command, the optional key kind and
// the address style used in addColumn and QFETCH below are registered here. The macro specialises
// a Qt template, so it has to stand at global scope, outside the unnamed namespace and ahead of
// the first use; that is also why the names are written in full.
Q_DECLARE_METATYPE(protocol::FrameFamily)
Q_DECLARE_METATYPE(protocol::Direction)
Q_DECLARE_METATYPE(commands::Command)
Q_DECLARE_METATYPE(std::optional<protocol::KeyKind>)
Q_DECLARE_METATYPE(protocol::AddressStyle)

using ValueText = QString (*)();
// A plain function pointer can be a table cell where a lambda's own type cannot. The lambdas in
// value_formats_data convert to it because they capture nothing; one that captures would not
// compile there.
Q_DECLARE_METATYPE(ValueText)

namespace {

// Frames written as hex text, "; " between frames.
QString expected_text(const QByteArray &text)
{
    // Reads the table's hex and writes it again with hex_text, the function that also writes the
    // parsed frames, so how a row spaces its hex does not affect the comparison.
    QStringList texts;
    for (const QByteArray &frame : text.split(';')) {
        // Splitting an empty text gives one empty part. Skipping it makes a row without frames
        // come out as an empty string, which is what joining no parsed frames gives.
        if (!frame.trimmed().isEmpty())
            texts.append(hex_text(hex_bytes(frame)));
    }
    return texts.join(QLatin1String("; "));
}

// What one run of the parser gave, flattened for comparison with a table row. The bounds between
// frames are kept, but separate runs of unknown bytes are joined, so a row cannot tell one run of
// three bytes from three runs of one.
struct ParseResult
{
    QString frames;
    QByteArray ignored;
    bool waited_at_end = false;
};

// Feeds the pieces in order to a single parser, without times, then empties it. Using one parser
// for all pieces is the point: a frame begun in one piece has to be finished by the next.
ParseResult parse_in_pieces(const QList<QByteArray> &pieces,
                            Direction direction = Direction::ToModule)
{
    FrameParser parser(direction);
    QVector<ParsedItem> items;
    for (const QByteArray &piece : pieces)
        items += parser.feed(piece);
    ParseResult result;
    // Asked before discard_incomplete, which hands out the held bytes. In the other order there
    // would be nothing left to wait for and the answer would be lost.
    result.waited_at_end = parser.has_incomplete_frame();
    // The held bytes join the others as unknown ones. For "AA 04 01 E8 FF 00 03 82" the frame AA
    // 04 01 comes from feed, and the last five bytes come out here and end up in ignored.
    items += parser.discard_incomplete();
    QStringList frames;
    for (const ParsedItem &item : items) {
        if (item.is_frame)
            frames.append(hex_text(item.frame.bytes));
        else
            result.ignored += item.unknown_bytes;
    }
    result.frames = frames.join(QLatin1String("; "));
    return result;
}

// Sixteen bytes as spaced hex text, 47 characters with no space at either end. Tests build on that
// layout: dropping the last three characters removes exactly one byte, and a header put before it
// needs its own trailing space.
const QByteArray kKey = "3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B";

// Node 0003, group C000, the start keys, node level 5, group level 10, -4 dBm.
commands::CommandInputs console_inputs()
{
    // The expected words in command_descriptions_data follow from these values: node level 5
    // appears there as lightness 0x8011, group level 10 as 0xFFFF and "-4dbm" as -4 dBm. Change
    // one here and its rows must change too.
    commands::CommandInputs inputs;
    inputs.node_address = QStringLiteral("0003");
    inputs.group_address = QStringLiteral("C000");
    inputs.app_key = QString::fromLatin1(kKey);
    // Both keys are the same text, so the rows for the two key commands differ in their names and
    // not in the key.
    inputs.net_key = inputs.app_key;
    inputs.node_level = 5;
    inputs.group_level = 10;
    inputs.rf_power = QStringLiteral("-4dbm");
    return inputs;
}

// The single item that parsing bytes that arrived as one piece gives.
ParsedItem single_item(Direction direction, const QByteArray &bytes,
                       std::optional<KeyKind> key = std::nullopt)
{
    const QVector<ParsedItem> items = protocol::parse_frames(direction, bytes, key);
    // No item or several items give a value-initialised one instead of stopping the test here.
    // Each caller therefore checks is_frame before it looks at anything else.
    if (items.size() != 1)
        return {};
    return items.first();
}

// Decoded values written out for comparison, independently of the formatters under test; "-" when
// the decoder gives nothing.
const QString kNothing = QStringLiteral("-");

// These overloads turn a decoder's result into text, and the result's type picks the overload.
// They have to be declared before compare_decoded: its arguments belong to std and protocol, so an
// overload added after the template in this namespace would not be found.
QString decoded_text(const std::optional<quint8> &value)
{
    // The quint8 is promoted to int, so the status 0xFF is written as "255" and not as a
    // character.
    return value ? QString::number(*value) : kNothing;
}

QString decoded_text(const std::optional<quint16> &value)
{
    // Addresses and lightness are written in hex without leading zeros: the bytes 00 05 are
    // expected as "5" and 80 11 as "8011".
    return value ? QString::number(*value, 16).toUpper() : kNothing;
}

QString decoded_text(const std::optional<qint64> &value)
{
    // Baud rates are written in decimal, unlike the 16-bit values above.
    return value ? QString::number(*value) : kNothing;
}

QString decoded_text(const std::optional<bool> &value)
{
    return value ? QString::fromLatin1(*value ? "true" : "false") : kNothing;
}

QString decoded_text(const std::optional<QByteArray> &value)
{
    return value ? hex_text(*value) : kNothing;
}

QString decoded_text(const std::optional<protocol::FirmwareVersion> &value)
{
    // Spaces between the numbers, where format_version writes dots, keep this text apart from the
    // formatter's own.
    return value ? QStringLiteral("%1 %2 %3").arg(value->major).arg(value->minor).arg(value->patch)
                 : kNothing;
}

QString decoded_text(const protocol::ScanResult &value)
{
    // A scan result is no optional; it carries its own found flag, and the device and address are
    // left unread when that flag is false.
    if (!value.found)
        return kNothing;
    return QStringLiteral("device %1 address %2")
        .arg(QString::number(value.device, 16).toUpper(),
             QString::number(value.address, 16).toUpper());
}

QString decoded_text(const std::optional<protocol::SubscriptionList> &value)
{
    if (!value)
        return kNothing;
    // With no groups the joined list is empty and the text ends in a space, "status 0 groups ".
    // The rows for empty lists contain that trailing space on purpose.
    QStringList groups;
    for (const quint16 group : value->groups)
        groups.append(QString::number(group, 16).toUpper());
    return QStringLiteral("status %1 groups %2")
        .arg(value->status)
        .arg(groups.join(QLatin1Char(',')));
}

// Every decoder's table: the answer's value in hex and what the decoder makes of it.
void decoder_columns()
{
    // The column names and types are tied to the QFETCH lines in compare_decoded. Qt Test looks
    // columns up by name while the test runs, so a name changed in one place alone still compiles
    // and then fails.
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("decoded");
}

void decoder_row(const char *tag, const QByteArray &value, const QByteArray &decoded)
{
    QTest::newRow(tag) << value << QString::fromUtf8(decoded);
}

QString power_text(quint8 code, protocol::PowerStyle style)
{
    // A code the formatter has no text for comes back empty and is written as "-", so rows for
    // codes past the table can be compared like the others.
    return protocol::format_power(code, style).value_or(kNothing);
}

// The body shared by the decoder tests: it fetches the current row, turns the hex into bytes,
// calls the decoder and compares the texts. A failed QCOMPARE returns from this function alone, so
// a test that does more after calling it would carry on.
template <typename Decoder> void compare_decoded(Decoder decode)
{
    QFETCH(QByteArray, value);
    QFETCH(QString, decoded);
    QCOMPARE(decoded_text(decode(hex_bytes(value))), decoded);
}

} // namespace

// Tables and tests for the protocol library, with no state kept between them. Qt Test calls a
// slot's _data partner first to build the rows and then the slot once for each row, so a pair is
// tied together by its names alone. Parser tests come first, then descriptions, timed input, the
// decoders of single values and last the formatters. A new test must be declared among these
// slots, or it compiles and is not run.
class ProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void parser_data();
    void parser();
    void answer_parser_data();
    void answer_parser();
    void frame_fields_data();
    void frame_fields();
    void every_byte_is_accounted_for_data();
    void every_byte_is_accounted_for();
    void command_descriptions_data();
    void command_descriptions();
    void other_frame_descriptions_data();
    void other_frame_descriptions();
    void answer_descriptions_data();
    void answer_descriptions();
    void unknown_bytes_data();
    void unknown_bytes();
    void keys_hidden_data();
    void keys_hidden();
    // The one test that gives the parser times; the other parser tests use the feed without them.
    void timed_pieces_data();
    void timed_pieces();
    void node_address_decoder_data();
    void node_address_decoder();
    void power_decoder_data();
    void power_decoder();
    // Differs from power_decoder in its input: this decoder gets bytes as they arrived, header
    // included, and not just the value behind the header.
    void power_answer_in_a_chunk_data();
    void power_answer_in_a_chunk();
    void mac_decoder_data();
    void mac_decoder();
    void baud_rate_decoder_data();
    void baud_rate_decoder();
    void version_decoder_data();
    void version_decoder();
    void acknowledgement_decoder_data();
    void acknowledgement_decoder();
    void scan_result_decoder_data();
    void scan_result_decoder();
    void key_decoder_data();
    void key_decoder();
    void node_source_decoder_data();
    void node_source_decoder();
    void on_off_status_decoder_data();
    void on_off_status_decoder();
    void lightness_status_decoder_data();
    void lightness_status_decoder();
    void subscription_status_decoder_data();
    void subscription_status_decoder();
    void subscription_list_decoder_data();
    void subscription_list_decoder();
    void address_formats_data();
    void address_formats();
    void value_formats_data();
    void value_formats();
};

// Commands to the module. Each row accounts for all of its input: a byte is either in a frame or
// in the ignored column, including those still held when the input ends.
void ProtocolTest::parser_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("frames");  // "; " between frames
    QTest::addColumn<QByteArray>("ignored"); // every byte given up, in order
    QTest::addColumn<bool>("waitsAtEnd");    // the end of the input is an incomplete frame

    // The leading space lets the key be appended straight to a header such as "E9 FF 09". Dropping
    // the last three characters takes away one byte with its space.
    const QByteArray key = " 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("module read") << QByteArray("AA 04 01") << QByteArray("AA 04 01") << QByteArray()
                                 << false;
    // The fifth byte is the length of the data behind it: 02 here, so two more bytes belong to the
    // frame.
    QTest::newRow("pass-through with data")
        << QByteArray("AA 02 00 03 02 11 22") << QByteArray("AA 02 00 03 02 11 22") << QByteArray()
        << false;
    // A length of 00 ends the frame after five bytes. The AA that follows must start the next
    // frame and not be taken as data.
    QTest::newRow("pass-through without data")
        << QByteArray("AA 02 00 03 00 AA 09 01") << QByteArray("AA 02 00 03 00; AA 09 01")
        << QByteArray() << false;
    QTest::newRow("baud rate set")
        << QByteArray("AA 07 11 52 00") << QByteArray("AA 07 11 52 00") << QByteArray() << false;
    // Gateway commands differ in length by their third byte: this one is complete at three bytes,
    // while 09 and 0B wait for a 16-byte key, 19 bytes in all.
    QTest::newRow("gateway short")
        << QByteArray("E9 FF AB") << QByteArray("E9 FF AB") << QByteArray() << false;
    QTest::newRow("gateway key") << QByteArray("E9 FF 09" + key) << QByteArray("E9 FF 09" + key)
                                 << QByteArray() << false;
    QTest::newRow("mesh OnOff set") << QByteArray("E8 FF 00 03 82 03 01")
                                    << QByteArray("E8 FF 00 03 82 03 01") << QByteArray() << false;
    QTest::newRow("mesh lightness set")
        << QByteArray("E8 FF C0 00 82 4D 11 80") << QByteArray("E8 FF C0 00 82 4D 11 80")
        << QByteArray() << false;
    // Gets and the reset have no parameters, so each frame ends right after its opcode, at six
    // bytes, and the next E8 has to be seen as a start.
    QTest::newRow("mesh gets and reset")
        << QByteArray("E8 FF FF FF 82 4B E8 FF 00 03 82 01 E8 FF 00 03 80 49")
        << QByteArray("E8 FF FF FF 82 4B; E8 FF 00 03 82 01; E8 FF 00 03 80 49") << QByteArray()
        << false;
    // The opcode alone sets the length: 801B and 801C carry six parameter bytes, 8029 carries
    // four.
    QTest::newRow("mesh subscriptions")
        << QByteArray("E8 FF 00 03 80 1B 00 03 C0 00 00 10 E8 FF 00 03 80 1C 00 03 C0 00 00 10 "
                      "E8 FF 00 03 80 29 00 03 00 10")
        << QByteArray("E8 FF 00 03 80 1B 00 03 C0 00 00 10; E8 FF 00 03 80 1C 00 03 C0 00 00 10; "
                      "E8 FF 00 03 80 29 00 03 00 10")
        << QByteArray() << false;
    QTest::newRow("three families joined")
        << QByteArray("AA 04 01 E9 FF AA E8 FF 00 03 82 4B")
        << QByteArray("AA 04 01; E9 FF AA; E8 FF 00 03 82 4B") << QByteArray() << false;
    QTest::newRow("garbage before a frame")
        << QByteArray("12 34 AA 04 01") << QByteArray("AA 04 01") << QByteArray("12 34") << false;
    QTest::newRow("garbage between frames")
        << QByteArray("AA 04 01 00 FF 7E E9 FF 02") << QByteArray("AA 04 01; E9 FF 02")
        << QByteArray("00 FF 7E") << false;
    // AA AA is no known command, so the first AA is given up alone and the search goes on at the
    // second. Dropping both would lose the real frame.
    QTest::newRow("doubled start byte")
        << QByteArray("AA AA 04 01") << QByteArray("AA 04 01") << QByteArray("AA") << false;
    // The parser does not know how long an unknown command is, so it gives bytes up until it
    // reaches one that can start a frame.
    QTest::newRow("unknown module command")
        << QByteArray("AA 0F 01 AA 04 01") << QByteArray("AA 04 01") << QByteArray("AA 0F 01")
        << false;
    QTest::newRow("E9 without FF")
        << QByteArray("E9 00 E9 FF 02") << QByteArray("E9 FF 02") << QByteArray("E9 00") << false;
    QTest::newRow("unknown gateway command")
        << QByteArray("E9 FF 05 AA 04 01") << QByteArray("AA 04 01") << QByteArray("E9 FF 05")
        << false;
    QTest::newRow("unknown mesh opcode")
        << QByteArray("E8 FF 00 03 12 34 AA 04 01") << QByteArray("AA 04 01")
        << QByteArray("E8 FF 00 03 12 34") << false;
    // Taken as a mesh frame, these bytes would have the destination 00AA and the opcode 0401,
    // which is unknown. The search must then go back into the bytes already looked at, so that
    // just E8 FF 00 is given up and AA 04 01 is still found.
    QTest::newRow("short mesh frame before a frame")
        << QByteArray("E8 FF 00 AA 04 01") << QByteArray("AA 04 01") << QByteArray("E8 FF 00")
        << false;
    QTest::newRow("frame cut short at the end")
        << QByteArray("AA 04 01 E8 FF 00 03 82") << QByteArray("AA 04 01")
        << QByteArray("E8 FF 00 03 82") << true;
    // Without its address the frame is misread: 8203 becomes the destination and 01 the first half
    // of an opcode. Nothing is wrong yet from the parser's side, so it waits for more.
    QTest::newRow("empty address field")
        << QByteArray("E8 FF 82 03 01") << QByteArray() << QByteArray("E8 FF 82 03 01") << true;
    // Header and fifteen key bytes make 18 of the 19 bytes needed, so no frame comes out and
    // everything is still held at the end.
    QTest::newRow("key one byte short")
        << QByteArray("E9 FF 0B" + key.left(key.size() - 3)) << QByteArray()
        << QByteArray("E9 FF 0B" + key.left(key.size() - 3)) << true;
    QTest::newRow("key one byte long") << QByteArray("E9 FF 0B" + key + " 42")
                                       << QByteArray("E9 FF 0B" + key) << QByteArray("42") << false;
    QTest::newRow("lone start byte")
        << QByteArray("AA") << QByteArray() << QByteArray("AA") << true;
    // FF is part of two headers but starts no frame, so these bytes are given up without any
    // waiting.
    QTest::newRow("all FF") << QByteArray("FF FF FF FF") << QByteArray()
                            << QByteArray("FF FF FF FF") << false;
}

void ProtocolTest::parser()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, frames);
    QFETCH(QByteArray, ignored);
    QFETCH(bool, waitsAtEnd);
    const QByteArray bytes = hex_bytes(input);

    // Bytes may be split anywhere on the wire: whole, byte by byte and every cut in two agree.
    QVector<QList<QByteArray>> cuttings{{bytes}};
    // The hardest cutting for the parser, because it has to keep its place after each single byte.
    QList<QByteArray> byte_by_byte;
    for (int i = 0; i < bytes.size(); ++i)
        byte_by_byte.append(bytes.mid(i, 1));
    // A single byte would repeat the whole input, and an empty input would add a list without
    // pieces, for which pieces.first() below is not valid.
    if (byte_by_byte.size() > 1)
        cuttings.append(byte_by_byte);
    // With the two cuttings above, an input of three bytes is parsed four times: whole, byte by
    // byte, cut after one byte and cut after two.
    for (int cut = 1; cut < bytes.size(); ++cut)
        cuttings.append({bytes.left(cut), bytes.mid(cut)});

    for (const QList<QByteArray> &pieces : cuttings) {
        const ParseResult result = parse_in_pieces(pieces);
        // A row runs many cuttings, so a failure has to name the one that broke. That is why the
        // checks below use QVERIFY2 with this text and not QCOMPARE.
        const QString where = QStringLiteral("%1 pieces, the first %2 bytes: frames \"%3\", "
                                             "ignored \"%4\"")
                                  .arg(pieces.size())
                                  .arg(pieces.first().size())
                                  .arg(result.frames, hex_text(result.ignored));
        QVERIFY2(result.frames == expected_text(frames), qPrintable(where));
        QVERIFY2(result.ignored == hex_bytes(ignored), qPrintable(where));
        QVERIFY2(result.waited_at_end == waitsAtEnd, qPrintable(where));
    }
}

void ProtocolTest::frame_fields_data()
{
    // Fields a family does not use are expected to be 0: module and gateway frames have a code but
    // no address or opcode, mesh frames the other way round.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<FrameFamily>("family");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("opcode");
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<bool>("from_module");

    QTest::newRow("module") << QByteArray("AA 03 04") << FrameFamily::Module << 0x03 << 0 << 0
                            << QByteArray("04") << false;
    // The destination of a pass-through is not lifted into the address field. It stays in the
    // parameters together with the length byte.
    QTest::newRow("pass-through") << QByteArray("AA 02 00 03 02 11 22") << FrameFamily::Module
                                  << 0x02 << 0 << 0 << QByteArray("00 03 02 11 22") << false;
    QTest::newRow("gateway read") << QByteArray("E9 FF AA") << FrameFamily::Gateway << 0xAA << 0
                                  << 0 << QByteArray() << false;
    QTest::newRow("gateway key") << QByteArray(
                                        "E9 FF 0B 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF")
                                 << FrameFamily::Gateway << 0x0B << 0 << 0
                                 << QByteArray("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF")
                                 << false;
    QTest::newRow("mesh, destination most significant byte first")
        << QByteArray("E8 FF 12 34 82 4D 11 80") << FrameFamily::Mesh << 0 << 0x1234 << 0x824D
        << QByteArray("11 80") << false;
    QTest::newRow("mesh subscription")
        << QByteArray("E8 FF 00 03 80 1B 00 03 C0 00 00 10") << FrameFamily::Mesh << 0 << 0x0003
        << 0x801B << QByteArray("00 03 C0 00 00 10") << false;

    // From the module: answers, acknowledgements, node messages.
    QTest::newRow("module answer") << QByteArray("AA 05 C0 4D 45 53 48 01") << FrameFamily::Module
                                   << 0x05 << 0 << 0 << QByteArray("C0 4D 45 53 48 01") << true;
    // The code is the 00 behind the header. The 01 after it is the result's status and already
    // belongs to the parameters.
    QTest::newRow("scan result") << QByteArray("E9 FF 00 01 D0 04 00 05") << FrameFamily::Gateway
                                 << 0x00 << 0 << 0 << QByteArray("01 D0 04 00 05") << true;
    // To the module the two bytes after E8 FF are a destination; from the module they are the
    // opcode. Parsed in the wrong direction, 824D would be taken for an address.
    QTest::newRow("mesh acknowledgement carries no destination")
        << QByteArray("E8 FF 82 4D 01") << FrameFamily::Mesh << 0 << 0 << 0x824D << QByteArray("01")
        << true;
    // Node messages have no start byte. They begin with the address of the node that sent them,
    // and that source goes into the field that holds the destination in mesh commands.
    QTest::newRow("node message, source first")
        << QByteArray("00 03 82 4E 80 11") << FrameFamily::NodeMessage << 0 << 0x0003 << 0x824E
        << QByteArray("80 11") << true;
}

void ProtocolTest::frame_fields()
{
    QFETCH(QByteArray, input);
    QFETCH(FrameFamily, family);
    QFETCH(int, code);
    QFETCH(int, address);
    QFETCH(int, opcode);
    QFETCH(QByteArray, parameters);

    QFETCH(bool, from_module);
    const QVector<ParsedItem> items = protocol::parse_frames(
        from_module ? Direction::FromModule : Direction::ToModule, hex_bytes(input));
    // Must come before first() below, which is not valid on an empty list.
    QCOMPARE(items.size(), 1);
    QVERIFY(items.first().is_frame);
    const Frame &frame = items.first().frame;
    QCOMPARE(frame.family, family);
    // The table holds plain ints, and QCOMPARE wants the same type on both sides, hence the casts
    // here and in the next two checks.
    QCOMPARE(int(frame.code), code);
    QCOMPARE(int(frame.address), address);
    QCOMPARE(int(frame.opcode), opcode);
    QCOMPARE(frame.parameters, hex_bytes(parameters));
}

void ProtocolTest::answer_parser_data()
{
    // The same columns as parser_data, for bytes from the module, where the same headers have
    // other lengths: E9 FF 02 is a whole command, but its answer has a status byte more.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<QByteArray>("ignored");
    QTest::addColumn<bool>("waitsAtEnd");

    QTest::newRow("module answers joined")
        << QByteArray("AA 04 01 AA 01 00 01 AA 05 C0 4D 45 53 48 01 AA 09 01 02 00")
        << QByteArray("AA 04 01; AA 01 00 01; AA 05 C0 4D 45 53 48 01; AA 09 01 02 00")
        << QByteArray() << false;
    // The byte after E9 FF 00 decides the length: with 00 the result ends there at four bytes,
    // with 01 a device and an address follow, eight bytes in all.
    QTest::newRow("scan results") << QByteArray("E9 FF 00 00 E9 FF 00 01 D0 04 00 05")
                                  << QByteArray("E9 FF 00 00; E9 FF 00 01 D0 04 00 05")
                                  << QByteArray() << false;
    QTest::newRow("acknowledgements")
        << QByteArray("E9 FF 02 00 E8 FF 82 03 00 AA 0A 00")
        << QByteArray("E9 FF 02 00; E8 FF 82 03 00; AA 0A 00") << QByteArray() << false;
    // With no start byte to look for, these are known by the opcode in their third and fourth
    // bytes, which also sets the length: 6, 5, 4 and 5 bytes here.
    QTest::newRow("node messages")
        << QByteArray("00 03 82 4E 80 11 00 02 82 04 01 00 03 80 4A 00 03 80 1F 00")
        << QByteArray("00 03 82 4E 80 11; 00 02 82 04 01; 00 03 80 4A; 00 03 80 1F 00")
        << QByteArray() << false;
    QTest::newRow("text before an answer")
        << QByteArray("41 42 43 44 0D 0A AA 04 00") << QByteArray("AA 04 00")
        << QByteArray("41 42 43 44 0D 0A") << false;
    // As a command this would be a whole frame. From the module the bytes may still be the start
    // of a longer answer, so they are held and come out as unknown at the end.
    QTest::newRow("a key read is not a frame without being awaited")
        << QByteArray("E9 FF AA") << QByteArray() << QByteArray("E9 FF AA") << true;
    QTest::newRow("short answer at the end")
        << QByteArray("AA 04 00 AA 05 C0 4D") << QByteArray("AA 04 00") << QByteArray("AA 05 C0 4D")
        << true;
}

void ProtocolTest::answer_parser()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, frames);
    QFETCH(QByteArray, ignored);
    QFETCH(bool, waitsAtEnd);
    const QByteArray bytes = hex_bytes(input);
    // Cut 0 stands for the whole input in one piece, the others for each split in two. There is no
    // empty row here; an empty input would skip the loop and check nothing.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        QList<QByteArray> pieces{bytes.left(cut), bytes.mid(cut)};
        if (cut == 0)
            pieces = {bytes};
        const ParseResult result = parse_in_pieces(pieces, Direction::FromModule);
        const QString where = QStringLiteral("cut at %1").arg(cut);
        QVERIFY2(result.frames == expected_text(frames),
                 qPrintable(where + QStringLiteral(": ") + result.frames));
        QVERIFY2(result.ignored == hex_bytes(ignored), qPrintable(where));
        QVERIFY2(result.waited_at_end == waitsAtEnd, qPrintable(where));
    }
}

void ProtocolTest::every_byte_is_accounted_for_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::newRow("to the module") << Direction::ToModule;
    QTest::newRow("from the module") << Direction::FromModule;
}

void ProtocolTest::every_byte_is_accounted_for()
{
    // Noise made of frame starts and frame pieces, in random cuts: every byte comes out once, in
    // order, as part of a frame or of an unknown run.
    QFETCH(Direction, direction);
    // Evenly random bytes would seldom get past a header. Drawing mostly from start bytes, FF and
    // parts of known opcodes makes the noise run deep into frames before it goes wrong.
    const QByteArray alphabet =
        hex_bytes("AA E9 E8 FF 00 01 02 03 04 0A 0B 82 4B 4E 80 49 1B 1F 2A C0");
    // The seeds are fixed, so the noise is the same on every run and the seed in the failure
    // message is enough to repeat a case.
    for (quint32 seed = 1; seed <= 200; ++seed) {
        QRandomGenerator random(seed);
        QByteArray noise;
        // The upper bound is exclusive: between 1 and 119 bytes. The pieces below are likewise 1
        // to 8 bytes long.
        const int length = random.bounded(1, 120);
        for (int i = 0; i < length; ++i) {
            noise.append(random.bounded(4) == 0 ? char(random.bounded(256))
                                                : alphabet.at(random.bounded(alphabet.size())));
        }
        FrameParser parser(direction);
        // Every third seed also awaits a key, because a key answer has no header and changes how
        // the bytes are cut.
        if (seed % 3 == 0)
            parser.expect_key(KeyKind::Network);
        QByteArray seen;
        for (int done = 0; done < noise.size();) {
            const QByteArray piece = noise.mid(done, random.bounded(1, 9));
            // Counts the bytes really taken: mid returns a shorter piece at the end of the noise
            // than the length asked for.
            done += piece.size();
            for (const ParsedItem &item : parser.feed(piece))
                seen += item.is_frame ? item.frame.bytes : item.unknown_bytes;
        }
        // Held bytes are expected back as unknown ones. If a frame came out here its bytes would
        // be missing from seen, and the comparison would fail.
        for (const ParsedItem &item : parser.discard_incomplete())
            seen += item.unknown_bytes;
        QVERIFY2(seen == noise, qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
}

void ProtocolTest::command_descriptions_data()
{
    QTest::addColumn<commands::Command>("command");
    QTest::addColumn<QString>("words");

    const QString key = QString::fromLatin1(kKey);
    // The rows depend on console_inputs: the addresses, key, levels and power in the words are the
    // ones set there.
    const struct
    {
        commands::Command command;
        QString words;
    } rows[] = {
        {commands::Command::StartScan, QStringLiteral("Scan and provision start")},
        {commands::Command::SetAppKey, QStringLiteral("Application key set: ") + key},
        {commands::Command::GetAppKey, QStringLiteral("Application key read")},
        {commands::Command::SetNetKey, QStringLiteral("Network key set: ") + key},
        {commands::Command::GetNetKey, QStringLiteral("Network key read")},
        {commands::Command::ResetGateway, QStringLiteral("Gateway storage clear")},
        {commands::Command::LedOn,
         QStringLiteral("Generic OnOff Set Unacknowledged to 0x0003: on")},
        {commands::Command::LedOff,
         QStringLiteral("Generic OnOff Set Unacknowledged to 0x0003: off")},
        {commands::Command::AllOn,
         QStringLiteral("Generic OnOff Set Unacknowledged to 0xFFFF (all nodes): on")},
        {commands::Command::AllOff,
         QStringLiteral("Generic OnOff Set Unacknowledged to 0xFFFF (all nodes): off")},
        {commands::Command::DeleteNode, QStringLiteral("Config Node Reset to 0x0003")},
        {commands::Command::SetLightness,
         QStringLiteral("Light Lightness Set Unacknowledged to 0x0003: 0x8011")},
        {commands::Command::GetLightness, QStringLiteral("Light Lightness Get to 0x0003")},
        {commands::Command::GroupOn,
         QStringLiteral("Generic OnOff Set Unacknowledged to 0xC000: on")},
        {commands::Command::GroupOff,
         QStringLiteral("Generic OnOff Set Unacknowledged to 0xC000: off")},
        {commands::Command::GroupSetLightness,
         QStringLiteral("Light Lightness Set Unacknowledged to 0xC000: 0xFFFF")},
        {commands::Command::SetSubscription,
         QStringLiteral("Config Model Subscription Add to 0x0003: element 0x0003, group 0xC000, "
                        "model 0x1000")},
        {commands::Command::DeleteSubscription,
         QStringLiteral("Config Model Subscription Delete to 0x0003: element 0x0003, group "
                        "0xC000, model 0x1000")},
        {commands::Command::GetSubscription,
         QStringLiteral(
             "Config SIG Model Subscription Get to 0x0003: element 0x0003, model 0x1000")},
        {commands::Command::NodeList, QStringLiteral("Light Lightness Get to 0xFFFF (all nodes)")},
        {commands::Command::GetNodeAddress, QStringLiteral("Node address read")},
        {commands::Command::GetMac, QStringLiteral("MAC address read")},
        {commands::Command::GetRfPower, QStringLiteral("Transmit power read")},
        {commands::Command::SetRfPower, QStringLiteral("Transmit power set: -4 dBm")},
        {commands::Command::GetVersion, QStringLiteral("Software version read")},
        {commands::Command::FactoryReset, QStringLiteral("Factory reset")},
    };
    // The expected words double as the row's name, so they have to differ from row to row.
    // NodeList and GetLightness are the same kind of frame and differ by their destination.
    for (const auto &row : rows)
        QTest::newRow(qPrintable(row.words)) << row.command << row.words;
}

void ProtocolTest::command_descriptions()
{
    // Composed by the command catalogue, cut by the parser as one whole frame, described.
    QFETCH(commands::Command, command);
    QFETCH(QString, words);
    // The frame comes from the code that plans real commands and not from hex in the table, so a
    // change in how a command is composed shows up here if the parser or the description does not
    // follow it.
    const QByteArray frame =
        commands::plan_command(command, console_inputs(), commands::ResponseFlags{}).frame;
    const ParsedItem item = single_item(Direction::ToModule, frame);
    QVERIFY(item.is_frame);
    // A frame cut too short or too long could still be described in the right words, so the bytes
    // are compared as well.
    QCOMPARE(item.frame.bytes, frame);
    QCOMPARE(describe(item), words);
}

void ProtocolTest::other_frame_descriptions_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("words");

    // The length byte is left out of the words; just the destination and the data are shown.
    QTest::newRow("pass-through") << QByteArray("AA 02 00 03 02 11 22")
                                  << QStringLiteral("Data pass-through to 0x0003: 11 22");
    QTest::newRow("restart") << QByteArray("AA 06 01") << QStringLiteral("Module restart");
    // Two decimal digits to a byte: 11 52 00 is read as 115200.
    QTest::newRow("baud rate set")
        << QByteArray("AA 07 11 52 00") << QStringLiteral("Baud rate set: 115200");
    // The low half of 5A is no decimal digit, so the description falls back to the raw bytes with
    // a remark and gives no number.
    QTest::newRow("baud rate set, not digits")
        << QByteArray("AA 07 11 5A 00")
        << QStringLiteral("Baud rate set: 11 5A 00 (not decimal digits)");
    QTest::newRow("baud rate read") << QByteArray("AA 08 01") << QStringLiteral("Baud rate read");
    // The parser still takes a read with an unusual parameter as a frame; it is the description
    // that points the parameter out.
    QTest::newRow("odd parameter")
        << QByteArray("AA 09 02") << QStringLiteral("Software version read, parameter 0x02");
    // The power codes run from 00 to 04. A code past them is shown as it is.
    QTest::newRow("unknown power code")
        << QByteArray("AA 03 07") << QStringLiteral("Transmit power set: unknown code 0x07");
    QTest::newRow("on/off get") << QByteArray("E8 FF 00 03 82 01")
                                << QStringLiteral("Generic OnOff Get to 0x0003");
    // 00 and 01 have words; another value is written in hex and not forced into on or off.
    QTest::newRow("odd on/off value")
        << QByteArray("E8 FF 00 03 82 03 05")
        << QStringLiteral("Generic OnOff Set Unacknowledged to 0x0003: 0x05");
}

void ProtocolTest::other_frame_descriptions()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, words);
    const ParsedItem item = single_item(Direction::ToModule, hex_bytes(frame));
    QVERIFY(item.is_frame);
    QCOMPARE(describe(item), words);
}

void ProtocolTest::answer_descriptions_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<std::optional<KeyKind>>("key");
    QTest::addColumn<QString>("words");

    const std::optional<KeyKind> none;
    // For these rows no key is awaited, and the expected words serve as the row's name too.
    const auto row = [&](const char *hex, const char *words) {
        QTest::newRow(words) << QByteArray(hex) << none << QString::fromLatin1(words);
    };
    row("AA 01 00 01", "Node address answer: 0x0001");
    row("AA 02 00", "Done: Data pass-through");
    row("AA 02 01", "No node reached: Data pass-through");
    row("AA 03 00", "Done: Transmit power set");
    row("AA 04 01", "Transmit power answer: 4 dBm");
    row("AA 04 04", "Transmit power answer: -10 dBm");
    row("AA 04 07", "Transmit power answer: unknown code 0x07");
    row("AA 05 C0 4D 45 53 48 01", "MAC address answer: C0:4D:45:53:48:01");
    row("AA 06 00", "Done: Module restart");
    row("AA 07 00", "Done: Baud rate set");
    row("AA 08 11 52 00", "Baud rate answer: 115200");
    row("AA 09 01 02 00", "Software version answer: 1.2.0");
    row("AA 0A 00", "Done: Factory reset");
    // A status without a name is given as its number together with the command it answers.
    row("AA 0A 03", "Status 0x03: Factory reset");
    row("E9 FF 00 01 D0 04 00 05", "Scan result: device 0xD004 provisioned as 0x0005");
    row("E9 FF 00 00", "Scan result: no device found");
    row("E9 FF 02 00", "Done: Gateway storage clear");
    row("E9 FF 09 00", "Done: Network key set");
    row("E9 FF 0B 00", "Done: Application key set");
    row("E8 FF 82 03 00", "Done: Generic OnOff Set Unacknowledged");
    row("E8 FF 82 4D 01", "No node reached: Light Lightness Set Unacknowledged");
    row("E8 FF 82 4B 01", "No node reached: Light Lightness Get");
    row("E8 FF 80 49 01", "No node reached: Config Node Reset");
    row("E8 FF 80 1B 01", "No node reached: Config Model Subscription Add");
    row("E8 FF 80 29 01", "No node reached: Config SIG Model Subscription Get");
    row("00 03 82 4E 80 00", "Light Lightness Status from 0x0003: 0x8000");
    row("00 03 82 04 01", "Generic OnOff Status from 0x0003: on");
    row("00 03 80 4A", "Config Node Reset Status from 0x0003");
    row("00 03 80 1F 00", "Config Model Subscription Status from 0x0003: success");
    row("00 03 80 1F 05", "Config Model Subscription Status from 0x0003: insufficient resources");
    // After the status byte each group takes two bytes, high byte first: C0 00 and C0 01 give two
    // groups.
    row("00 03 80 2A 00 C0 00 C0 01",
        "Config SIG Model Subscription List from 0x0003: success, groups: 0xC000, 0xC001");
    row("00 03 80 2A 01", "Config SIG Model Subscription List from 0x0003: invalid address, "
                          "groups: none");
    // A key answer is sixteen bare bytes. Nothing in them says that they are a key or which one,
    // so the kind the caller awaits is what makes them a frame and puts the name in the words.
    QTest::newRow("network key")
        << QByteArray("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19")
        << std::optional<KeyKind>(KeyKind::Network)
        << QStringLiteral("Network key answer: 7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
    QTest::newRow("application key")
        << QByteArray("A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9")
        << std::optional<KeyKind>(KeyKind::Application)
        << QStringLiteral(
               "Application key answer: A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9");
}

void ProtocolTest::answer_descriptions()
{
    QFETCH(QByteArray, answer);
    QFETCH(std::optional<KeyKind>, key);
    QFETCH(QString, words);
    const QByteArray bytes = hex_bytes(answer);
    // The awaited key kind goes to the parser with the bytes; for the rows without one it is empty
    // and the bytes have to explain themselves.
    const ParsedItem item = single_item(Direction::FromModule, bytes, key);
    QVERIFY(item.is_frame);
    QCOMPARE(item.frame.bytes, bytes);
    QCOMPARE(describe(item), words);
}

void ProtocolTest::unknown_bytes_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("words");

    // The run is explained by its first position: 41 42 would be a source address and 43 44 the
    // opcode behind it, which is not known. No later position starts a frame either, so the six
    // bytes stay one item.
    QTest::newRow("text from the module is one unknown run")
        << Direction::FromModule << QByteArray("41 42 43 44 0D 0A")
        << QStringList{
               QStringLiteral("Unknown bytes: 41 42 43 44 0D 0A (unknown node message 43 44)")};
    QTest::newRow("garbage, then a command")
        << Direction::ToModule << QByteArray("12 34 AA 04 01")
        << QStringList{QStringLiteral("Unknown bytes: 12 34 (not the start of a frame)"),
                       QStringLiteral("Transmit power read")};
    // parse_frames treats the end of its input as the end of the data, so the held start of a
    // frame comes out as an item with its own reason.
    QTest::newRow("a frame cut short")
        << Direction::ToModule << QByteArray("E8 FF 00 03")
        << QStringList{QStringLiteral("Unknown bytes: E8 FF 00 03 (incomplete frame)")};
}

void ProtocolTest::unknown_bytes()
{
    QFETCH(Direction, direction);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, words);
    QStringList described;
    for (const ParsedItem &item : protocol::parse_frames(direction, hex_bytes(bytes)))
        described.append(describe(item));
    QCOMPARE(described, words);
}

void ProtocolTest::keys_hidden_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<std::optional<KeyKind>>("key");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("words");

    const std::optional<KeyKind> none;
    // Just the sixteen key bytes are replaced. The header stays readable, so a log line still
    // shows which command was sent.
    QTest::newRow("network key set")
        << Direction::ToModule << none << QByteArray("E9 FF 09 " + kKey)
        << QStringLiteral("E9 FF 09 <network key hidden>")
        << QStringLiteral("Network key set: <network key hidden>");
    QTest::newRow("application key set")
        << Direction::ToModule << none << QByteArray("E9 FF 0B " + kKey)
        << QStringLiteral("E9 FF 0B <application key hidden>")
        << QStringLiteral("Application key set: <application key hidden>");
    // An answer has no header, so nothing of its bytes is left beside the placeholder, which names
    // the kind of key.
    QTest::newRow("network key answer")
        << Direction::FromModule << std::optional<KeyKind>(KeyKind::Network) << kKey
        << QStringLiteral("<network key hidden>")
        << QStringLiteral("Network key answer: <network key hidden>");
    QTest::newRow("application key answer")
        << Direction::FromModule << std::optional<KeyKind>(KeyKind::Application) << kKey
        << QStringLiteral("<application key hidden>")
        << QStringLiteral("Application key answer: <application key hidden>");
    // Hiding must not touch a frame that carries no key.
    QTest::newRow("other frames unchanged")
        << Direction::ToModule << none << QByteArray("AA 04 01") << QStringLiteral("AA 04 01")
        << QStringLiteral("Transmit power read");
}

void ProtocolTest::keys_hidden()
{
    QFETCH(Direction, direction);
    QFETCH(std::optional<KeyKind>, key);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hex);
    QFETCH(QString, words);
    const ParsedItem item = single_item(direction, hex_bytes(bytes), key);
    QVERIFY(item.is_frame);
    // The key can appear in the hex and in the words, and each is written by a function of its
    // own, so both are checked for the same item.
    QCOMPARE(item_hex(item, KeyVisibility::Hidden), hex);
    QCOMPARE(describe(item, KeyVisibility::Hidden), words);
    // Shown, the same item gives its bytes.
    QCOMPARE(item_hex(item, KeyVisibility::Shown), hex_text(hex_bytes(bytes)));
}

void ProtocolTest::timed_pieces_data()
{
    // Reads from the module as "MS: HEX", then "end" for the quiet that ends the piece. Items
    // come out as the frame's hex, or "? HEX" for bytes given up.
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<std::optional<KeyKind>>("key");
    QTest::addColumn<QStringList>("items");

    const std::optional<KeyKind> none;
    // Builds the lists of strings, so that the rows can be written with plain literals.
    const auto list = [](std::initializer_list<const char *> texts) {
        QStringList strings;
        for (const char *text : texts)
            strings.append(QString::fromLatin1(text));
        return strings;
    };
    QTest::newRow("a brightness in three pieces 5 ms apart")
        << list({"0: 00 03", "5: 82 4E", "10: B3 3D"}) << none << list({"00 03 82 4E B3 3D"});
    QTest::newRow("a key in two pieces")
        << list({"0: 7D 2E 41 C8 09 B3 5A F6", "4: 12 8E D4 67 3B A0 C5 19"})
        << std::optional<KeyKind>(KeyKind::Network)
        << list({"7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19"});
    QTest::newRow("a scan result byte by byte")
        << list({"0: E9", "1: FF", "2: 00", "3: 01", "4: D0", "5: 04", "6: 00", "7: 05"}) << none
        << list({"E9 FF 00 01 D0 04 00 05"});
    // Together with the row that resumes after 60 ms this brackets the gap: 49 ms still joins two
    // reads, 60 ms no longer does.
    QTest::newRow("an answer 49 ms after its start is still joined")
        << list({"0: AA 09", "49: 01 02 00"}) << none << list({"AA 09 01 02 00"});
    // A subscription list carries no length. It grows by whole groups for as long as its piece
    // goes on, so the frame can come out no earlier than the quiet at the end.
    QTest::newRow("a subscription list in three pieces is one list")
        << list({"0: 00 03 80 2A", "5: 00 C0 00", "10: C0 01", "end"}) << none
        << list({"00 03 80 2A 00 C0 00 C0 01"});
    // The quiet between 0 and 60 ms has closed the list with one group. C0 01 comes too late to be
    // a second group and is given up as two separate items.
    QTest::newRow("a subscription list ends with the quiet after it")
        << list({"0: 00 03 80 2A 00 C0 00", "60: C0 01", "end"}) << none
        << list({"00 03 80 2A 00 C0 00", "? C0", "? 01"});
    // The price of a list without a length: AA 04 is taken as one more group, and the 01 left over
    // makes no pair. An answer in the same piece cannot be told from the list.
    QTest::newRow("a subscription list and an answer in the same piece run together")
        << list({"0: 00 03 80 2A 00 C0 00", "5: AA 04 01", "end"}) << none
        << list({"00 03 80 2A 00 C0 00 AA 04", "? 01"});
    // Time alone parts the two. Joined, the bytes would read AA 04 AA and the real answer would be
    // cut in the wrong place.
    QTest::newRow("an incomplete frame, then quiet, then an answer")
        << list({"0: AA 04", "80: AA 04 01"}) << none << list({"? AA 04", "AA 04 01"});
    QTest::newRow("an incomplete frame given up at the end")
        << list({"0: 00 03 82", "end"}) << none << list({"? 00 03 82"});
    // Giving up the four bytes must not clear the awaited kind, or the full key that comes
    // afterwards would be seen as unknown bytes.
    QTest::newRow("a key cut short is given up, the key is still awaited")
        << list({"0: 7D 2E 41 C8", "100: 7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19"})
        << std::optional<KeyKind>(KeyKind::Network)
        << list({"? 7D 2E 41 C8", "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19"});
    // One read can end a message and begin another. The status is given out, and 00 03 is held
    // until the next read completes it.
    QTest::newRow("another node's status, then the answer in pieces")
        << list({"0: 00 04 82 4E 80 11 00 03", "5: 82 4E B3 3D"}) << none
        << list({"00 04 82 4E 80 11", "00 03 82 4E B3 3D"});
}

void ProtocolTest::timed_pieces()
{
    QFETCH(QStringList, reads);
    QFETCH(std::optional<KeyKind>, key);
    QFETCH(QStringList, items);

    FrameParser parser(Direction::FromModule);
    // Set once, before any read, since the parser has to know that a key is awaited when the key's
    // first byte arrives.
    if (key)
        parser.expect_key(*key);
    QVector<ParsedItem> parsed;
    // The time of the latest read. The end of a piece is counted from it and not from the start of
    // the frame: after reads at 0, 5 and 10 ms the deadline is 10 + kPieceGapMs.
    qint64 last_ms = 0;
    for (const QString &read : reads) {
        if (read == QLatin1String("end")) {
            // Bytes are held only while more of their piece may come.
            QCOMPARE(parser.piece_ends_at().value_or(-1), last_ms + FrameParser::kPieceGapMs);
            // Plays the part of a timer that fires at the deadline. Afterwards the parser holds
            // nothing, so it must have no deadline either.
            parsed += parser.end_piece();
            QVERIFY(!parser.piece_ends_at());
            continue;
        }
        last_ms = read.section(QLatin1Char(':'), 0, 0).toLongLong();
        // Everything after the first colon is hex. feed gets the time as an argument and itself
        // ends a piece that has gone stale, as in the rows that go on after 80 or 100 ms without
        // an "end".
        parsed += parser.feed(hex_bytes(read.section(QLatin1Char(':'), 1).toLatin1()), last_ms);
    }
    QStringList actual;
    for (const ParsedItem &item : parsed) {
        actual.append(item.is_frame ? hex_text(item.frame.bytes)
                                    : QStringLiteral("? ") + hex_text(item.unknown_bytes));
    }
    // Bytes still held at this point are not in the list. A row whose reads leave some needs a
    // closing "end" to see them.
    QCOMPARE(actual, items);

    // Every byte read comes out once, in order, when the last piece has ended.
    QByteArray fed;
    for (const QString &read : reads) {
        if (read != QLatin1String("end"))
            fed += hex_bytes(read.section(QLatin1Char(':'), 1).toLatin1());
    }
    QByteArray out;
    // Rows without an "end" may leave bytes in the parser, so the piece is ended once more before
    // counting. Where there was an "end" this adds nothing.
    for (const ParsedItem &item : parsed + parser.end_piece())
        out += item.is_frame ? item.frame.bytes : item.unknown_bytes;
    QCOMPARE(hex_text(out), hex_text(fed));
}

void ProtocolTest::node_address_decoder_data()
{
    // From here on the rows give a decoder the value alone, without the answer's header, unless
    // the test says otherwise. Inputs that are too short are expected to give "-".
    decoder_columns();
    decoder_row("the gateway", "00 01", "1");
    decoder_row("highest unicast", "7F FF", "7FFF");
    decoder_row("most significant byte first", "12 34", "1234");
    // Decoders take the bytes they need from the front and leave the rest alone, so a longer value
    // is no failure.
    decoder_row("bytes after the address ignored", "00 05 99", "5");
    decoder_row("one byte", "00", "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::node_address_decoder()
{
    compare_decoded(protocol::decode_node_address);
}

void ProtocolTest::power_decoder_data()
{
    decoder_columns();
    decoder_row("8 dBm", "00", "0");
    decoder_row("-10 dBm, the last code", "04", "4");
    // Codes 00 to 04 have a power. The decoder refuses 05, while the description of an answer
    // still shows such a code as unknown.
    decoder_row("first code past the table", "05", "-");
    decoder_row("FF", "FF", "-");
    decoder_row("bytes after the code ignored", "03 EE", "3");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::power_decoder()
{
    compare_decoded(protocol::decode_power);
}

void ProtocolTest::power_answer_in_a_chunk_data()
{
    decoder_columns();
    decoder_row("AA 04 00", "AA 04 00", "0");
    decoder_row("AA 04 04", "AA 04 04", "4");
    // The code is the third byte of the chunk; what the module sent after it in the same chunk
    // does not matter.
    decoder_row("more bytes after it", "AA 04 02 00 03", "2");
    decoder_row("code out of range", "AA 04 05", "-");
    decoder_row("another module answer", "AA 03 00", "-");
    decoder_row("not a module answer", "E9 04 00", "-");
    // The chunk is checked at its start and not searched, so the same answer one byte later does
    // not count.
    decoder_row("AA 04 later in the chunk", "00 AA 04 00", "-");
    decoder_row("no code yet", "AA 04", "-");
    decoder_row("one byte", "AA", "-");
}

void ProtocolTest::power_answer_in_a_chunk()
{
    compare_decoded(protocol::power_answer_code);
}

void ProtocolTest::mac_decoder_data()
{
    decoder_columns();
    decoder_row("six bytes", "C0 4D 45 53 48 01", "C0 4D 45 53 48 01");
    decoder_row("all zero", "00 00 00 00 00 00", "00 00 00 00 00 00");
    decoder_row("a seventh byte is not part of it", "C0 4D 45 53 48 01 77", "C0 4D 45 53 48 01");
    // A MAC needs all six bytes; a shorter value gives nothing, not a partial address.
    decoder_row("five bytes", "C0 4D 45 53 48", "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::mac_decoder()
{
    compare_decoded(protocol::decode_mac);
}

void ProtocolTest::baud_rate_decoder_data()
{
    decoder_columns();
    decoder_row("115200", "11 52 00", "115200");
    // Three bytes hold six decimal digits: 00 96 00 reads as 009600, which is 9600.
    decoder_row("9600", "00 96 00", "9600");
    decoder_row("highest", "99 99 99", "999999");
    decoder_row("zero", "00 00 00", "0");
    // Both halves of a byte are checked, here the high one and in the next row the low one.
    decoder_row("high half not a digit", "A0 00 00", "-");
    decoder_row("low half not a digit", "11 5A 00", "-");
    // Unlike the other decoders, this one gives 0 for an empty value and not nothing. Callers that
    // must tell the two apart have to look at the length.
    decoder_row("no digits", "", "0");
}

void ProtocolTest::baud_rate_decoder()
{
    compare_decoded(protocol::decode_baud_rate);
}

void ProtocolTest::version_decoder_data()
{
    decoder_columns();
    decoder_row("1.2.0", "01 02 00", "1 2 0");
    // Version parts are plain binary bytes, not pairs of decimal digits as in a baud rate: FF is
    // 255.
    decoder_row("each byte in full", "FF 00 FF", "255 0 255");
    decoder_row("bytes after the patch ignored", "03 04 05 06", "3 4 5");
    decoder_row("two bytes", "01 02", "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::version_decoder()
{
    compare_decoded(protocol::decode_version);
}

void ProtocolTest::acknowledgement_decoder_data()
{
    decoder_columns();
    decoder_row("done", "00", "0");
    decoder_row("no node reached", "01", "1");
    // The decoder passes on whatever status it finds; giving it a meaning is left to the
    // description.
    decoder_row("a status without a name", "FF", "255");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::acknowledgement_decoder()
{
    compare_decoded(protocol::decode_acknowledgement);
}

void ProtocolTest::scan_result_decoder_data()
{
    decoder_columns();
    // Status, device and address take 1 + 2 + 2 bytes, so five bytes is the shortest value that
    // gives a result. The row with four gives nothing, although the device is complete.
    decoder_row("provisioned", "01 D0 04 00 05", "device D004 address 5");
    decoder_row("highest values", "01 FF FF 7F FF", "device FFFF address 7FFF");
    decoder_row("bytes after the address ignored", "01 D0 04 00 07 44", "device D004 address 7");
    // The length decides: the window has always taken an address where there is room for one.
    decoder_row("status 00 with room for an address", "00 00 00 00 0A", "device 0 address A");
    decoder_row("nothing waiting", "00", "-");
    decoder_row("one byte short of the address", "01 D0 04 00", "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::scan_result_decoder()
{
    compare_decoded(protocol::decode_scan_result);
}

void ProtocolTest::key_decoder_data()
{
    decoder_columns();
    decoder_row("sixteen bytes", kKey, kKey);
    decoder_row("a seventeenth byte is not part of it", kKey + " AA", kKey);
    // Taking three characters off the text removes " 5B" and leaves fifteen bytes.
    decoder_row("fifteen bytes", kKey.left(kKey.size() - 3), "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::key_decoder()
{
    compare_decoded(protocol::decode_key);
}

void ProtocolTest::node_source_decoder_data()
{
    decoder_columns();
    // This decoder gets the whole node message and reads its first two bytes. The next row shows
    // that it does not need an opcode behind them.
    decoder_row("a lightness status", "00 02 82 4E 11 22", "2");
    decoder_row("two bytes", "7F FF", "7FFF");
    decoder_row("one byte", "05", "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::node_source_decoder()
{
    compare_decoded(protocol::decode_node_source);
}

void ProtocolTest::on_off_status_decoder_data()
{
    decoder_columns();
    decoder_row("off", "00", "false");
    decoder_row("on", "01", "true");
    // On and off are 01 and 00 exactly. A larger value is refused and not counted as on.
    decoder_row("first value past on", "02", "-");
    decoder_row("FF", "FF", "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::on_off_status_decoder()
{
    compare_decoded(protocol::decode_on_off_status);
}

void ProtocolTest::lightness_status_decoder_data()
{
    decoder_columns();
    decoder_row("high byte first", "80 11", "8011");
    decoder_row("zero", "00 00", "0");
    decoder_row("full", "FF FF", "FFFF");
    decoder_row("bytes after the lightness ignored", "B3 3D 00", "B33D");
    // One byte could be the high half of any lightness, so it gives nothing.
    decoder_row("one byte", "19", "-");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::lightness_status_decoder()
{
    compare_decoded(protocol::decode_lightness_status);
}

void ProtocolTest::subscription_status_decoder_data()
{
    decoder_columns();
    decoder_row("success", "00", "0");
    decoder_row("insufficient resources", "05", "5");
    decoder_row("a status without a name", "FF", "255");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::subscription_status_decoder()
{
    compare_decoded(protocol::decode_subscription_status);
}

void ProtocolTest::subscription_list_decoder_data()
{
    decoder_columns();
    decoder_row("two groups", "00 C0 00 C0 01", "status 0 groups C000,C001");
    // A status alone is a valid list without groups, which is different from an empty value: that
    // has no status and gives "-".
    decoder_row("no groups", "00", "status 0 groups ");
    decoder_row("refused", "02", "status 2 groups ");
    // Four bytes are the status, the group C000 and half of another. The half is dropped and the
    // list is still good.
    decoder_row("a last odd byte is no group", "00 C0 00 C0", "status 0 groups C000");
    // One status byte and eight pairs, 17 bytes. The groups must come out in the order in which
    // they were sent.
    decoder_row("eight groups", "00 C0 00 C0 01 C0 02 C0 03 C0 04 C0 05 C0 06 FE FF",
                "status 0 groups C000,C001,C002,C003,C004,C005,C006,FEFF");
    decoder_row("nothing", "", "-");
}

void ProtocolTest::subscription_list_decoder()
{
    compare_decoded(protocol::decode_subscription_list);
}

void ProtocolTest::address_formats_data()
{
    using protocol::AddressStyle;
    QTest::addColumn<int>("address");
    QTest::addColumn<AddressStyle>("style");
    QTest::addColumn<QString>("text");

    // Each address is written out in all three styles by hand, and the loop below makes three rows
    // of it, 18 in all.
    const struct
    {
        int address;
        const char *digits;
        const char *spaced;
        const char *prefixed;
    } rows[] = {
        {0x0000, "0000", "00 00", "0x0000"}, {0x0003, "0003", "00 03", "0x0003"},
        {0x7FFF, "7FFF", "7F FF", "0x7FFF"}, {0xC0AB, "C0AB", "C0 AB", "0xC0AB"},
        {0xFFFE, "FFFE", "FF FE", "0xFFFE"}, {0xFFFF, "FFFF", "FF FF", "0xFFFF (all nodes)"},
    };
    // The digits in the row's name keep the names apart, since each style occurs once for each
    // address. Of these addresses just FFFF gets a remark in the prefixed style; FFFE beside it
    // shows that the remark belongs to one address and not to a range.
    for (const auto &row : rows) {
        QTest::addRow("%s digits", row.digits)
            << row.address << AddressStyle::Digits << QString::fromLatin1(row.digits);
        QTest::addRow("%s spaced", row.digits)
            << row.address << AddressStyle::Spaced << QString::fromLatin1(row.spaced);
        QTest::addRow("%s prefixed", row.digits)
            << row.address << AddressStyle::Prefixed << QString::fromLatin1(row.prefixed);
    }
}

void ProtocolTest::address_formats()
{
    QFETCH(int, address);
    QFETCH(protocol::AddressStyle, style);
    QFETCH(QString, text);
    // The table holds an int, which is narrowed here to the 16 bits of an address; the values in
    // it all fit.
    QCOMPARE(protocol::format_address(quint16(address), style), text);
}

void ProtocolTest::value_formats_data()
{
    using namespace protocol;
    // The cell holds the call and not its result, so the formatter runs inside the test of its own
    // row and not while the table is built.
    QTest::addColumn<ValueText>("format");
    QTest::addColumn<QString>("text");

    // The value kinds other than addresses, each in every style it has.
    const auto row = [](const char *tag, ValueText format, const QByteArray &text) {
        QTest::newRow(tag) << format << QString::fromUtf8(text);
    };
    row(
        "power item, strongest", [] { return power_text(0, PowerStyle::Item); }, "8dbm");
    row(
        "power item, weakest", [] { return power_text(4, PowerStyle::Item); }, "-10dbm");
    // The "-" comes from power_text in this file; format_power itself gives an empty optional for
    // a code past the table.
    row(
        "power item past the table", [] { return power_text(5, PowerStyle::Item); }, "-");
    row(
        "power words", [] { return power_text(3, PowerStyle::Words); }, "-4 dBm");
    row(
        "power words, zero", [] { return power_text(2, PowerStyle::Words); }, "0 dBm");
    row(
        "power words past the table", [] { return power_text(0xFF, PowerStyle::Words); }, "-");
    row(
        "level of lightness 0", [] { return format_lightness(0, LightnessStyle::Level); }, "0");
    // A lightness of 1 is shown as level 1, so that a light which is not quite off does not read
    // as level 0.
    row(
        "level below the offset", [] { return format_lightness(1, LightnessStyle::Level); }, "1");
    // The pairs of level and lightness used in this file lie on 35 + 6550 × level: 0x8011 is 32785
    // for level 5, 0xB33D is 45885 for level 7 and 0xFFFF is 65535 for level 10.
    row(
        "level 7", [] { return format_lightness(0xB33D, LightnessStyle::Level); }, "7");
    row(
        "level of full", [] { return format_lightness(0xFFFF, LightnessStyle::Level); }, "10");
    row(
        "raw lightness", [] { return format_lightness(0xB33D, LightnessStyle::Raw); }, "0xB33D");
    // Raw lightness is filled up to four hex digits, so 0x23 becomes 0x0023.
    row(
        "raw lightness, small", [] { return format_lightness(0x23, LightnessStyle::Raw); },
        "0x0023");
    row(
        "key words", [] { return format_key(hex_bytes(kKey), KeyStyle::Words); }, kKey);
    // The field style ends in a space after the last byte and the words style does not. Code that
    // compares or cuts the text has to know which one it has.
    row(
        "key field", [] { return format_key(hex_bytes(kKey), KeyStyle::Field); }, kKey + " ");
    // A byte below 10 hex keeps its leading zero: the last byte is written 0A and not A.
    row(
        "MAC", [] { return format_mac(hex_bytes("C0 4D 45 53 48 0A")); }, "C0:4D:45:53:48:0A");
    row(
        "version",
        [] {
            return format_version(FirmwareVersion{1, 2, 0});
        },
        "1.2.0");
    // Parts of two and three digits, to show that they are written in decimal and without padding.
    row(
        "version, bytes in full",
        [] {
            return format_version(FirmwareVersion{255, 10, 0});
        },
        "255.10.0");
    row(
        "on", [] { return format_on_off(true); }, "on");
    row(
        "off", [] { return format_on_off(false); }, "off");
}

void ProtocolTest::value_formats()
{
    QFETCH(ValueText, format);
    QFETCH(QString, text);
    QCOMPARE(format(), text);
}

// No application object is made. These tests need no event loop, because the parser is told the
// time with each read and asked for its deadline, and runs no timer here.
QTEST_APPLESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
