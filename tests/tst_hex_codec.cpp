// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/hex_codec.h"

#include <QtTest>

// Hex text to bytes and back, and the check of the send box in hex mode.
class HexCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void digit_value_data();
    void digit_value();
    void hex_to_bytes_data();
    void hex_to_bytes();
    void bytes_to_hex_data();
    void bytes_to_hex();
    void rendering_reads_back_as_the_same_bytes();
    void hex_send_text_data();
    void hex_send_text();
    void hex_send_bytes_across_lines();
};

// Besides the ends of the three digit ranges, the rows take their direct neighbours, '/', ':', '@'
// and '`', where a comparison that is off by one would show. The byte E9 is negative where char is
// signed, and must still give -1.
void HexCodecTest::digit_value_data()
{
    QTest::addColumn<char>("character");
    QTest::addColumn<int>("value");

    QTest::newRow("0") << '0' << 0;
    QTest::newRow("9") << '9' << 9;
    QTest::newRow("A") << 'A' << 10;
    QTest::newRow("F") << 'F' << 15;
    QTest::newRow("a") << 'a' << 10;
    QTest::newRow("f") << 'f' << 15;
    QTest::newRow("G") << 'G' << -1;
    QTest::newRow("g") << 'g' << -1;
    QTest::newRow("slash before 0") << '/' << -1;
    QTest::newRow("colon after 9") << ':' << -1;
    QTest::newRow("at before A") << '@' << -1;
    QTest::newRow("backquote before a") << '`' << -1;
    QTest::newRow("blank") << ' ' << -1;
    QTest::newRow("zero byte") << '\0' << -1;
    QTest::newRow("high byte") << char(0xE9) << -1;
}

void HexCodecTest::digit_value()
{
    QFETCH(char, character);
    QFETCH(int, value);
    QCOMPARE(serial::hex_digit_value(character), value);
}

void HexCodecTest::hex_to_bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("blanks only") << QStringLiteral("   ") << QByteArray();
    QTest::newRow("frame in lower case")
        << QStringLiteral("e8 ff 00 03 82 03 01") << QByteArray::fromHex("E8FF0003820301");
    QTest::newRow("pairs without blanks")
        << QStringLiteral("E9FF0BAABB") << QByteArray::fromHex("E9FF0BAABB");
    // Blanks before a pair are skipped, however many there are.
    QTest::newRow("repeated blanks")
        << QStringLiteral("E8 FF  00 03") << QByteArray::fromHex("E8FF0003");
    QTest::newRow("leading and trailing blanks")
        << QStringLiteral("  AA 01  ") << QByteArray::fromHex("AA01");
    QTest::newRow("lone last digit dropped") << QStringLiteral("ABC") << QByteArray::fromHex("AB");
    QTest::newRow("single digit sends nothing") << QStringLiteral("A") << QByteArray();
    // An invalid digit is not refused but enters the sum high * 16 + low as -1, of which the low
    // byte is kept. G1 gives -16 + 1 = -15, which is F1; 1G gives 16 - 1 = 15, 0F; 0G gives -1,
    // FF; GG gives -17, EF.
    QTest::newRow("invalid high digit G1") << QStringLiteral("G1") << QByteArray::fromHex("F1");
    QTest::newRow("invalid low digit 1G") << QStringLiteral("1G") << QByteArray::fromHex("0F");
    QTest::newRow("invalid low digit 0G") << QStringLiteral("0G") << QByteArray::fromHex("FF");
    QTest::newRow("both invalid GG") << QStringLiteral("GG") << QByteArray::fromHex("EF");
    // A blank is skipped only where a pair would begin. Here it takes the place of the low digit,
    // so the result is 16 - 1 = 0F, and the 2 left alone is dropped.
    QTest::newRow("blank inside a pair") << QStringLiteral("1 2") << QByteArray::fromHex("0F");
    // A line break is not skipped like a blank: it pairs with A to give -16 + 10 = -6, which is
    // FA, and the B is left over.
    QTest::newRow("line break in place of a digit")
        << QStringLiteral("\nAB") << QByteArray::fromHex("FA");
    QTest::newRow("trailing line break dropped")
        << QStringLiteral("AB\n") << QByteArray::fromHex("AB");
    // The tab counts as -1 in the low place, 160 - 1 = 159, which is 9F; BC is then read as a
    // normal pair.
    QTest::newRow("tab as low digit") << QStringLiteral("A\tBC") << QByteArray::fromHex("9FBC");
    QTest::newRow("character above Latin-1") << QStringLiteral(u"中1") << QByteArray::fromHex("F1");
    QTest::newRow("Latin-1 letter is no digit")
        << QStringLiteral(u"é1") << QByteArray::fromHex("F1");
}

void HexCodecTest::hex_to_bytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(serial::hex_string_to_bytes(text).toHex(' '), bytes.toHex(' '));
}

void HexCodecTest::bytes_to_hex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Even without bytes the text is not empty but a single blank, so a caller cannot test for no
    // data by an empty string.
    QTest::newRow("empty gives one blank") << QByteArray() << QStringLiteral(" ");
    QTest::newRow("power answer") << QByteArray::fromHex("AA0400") << QStringLiteral("AA 04 00 ");
    QTest::newRow("upper case and leading zeros")
        << QByteArray::fromHex("000FF0abFF") << QStringLiteral("00 0F F0 AB FF ");
    QTest::newRow("zero byte") << QByteArray(1, '\0') << QStringLiteral("00 ");
}

void HexCodecTest::bytes_to_hex()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(serial::bytes_to_hex_string(bytes), text);
}

void HexCodecTest::rendering_reads_back_as_the_same_bytes()
{
    QByteArray every_byte;
    for (int value = 0; value < 256; ++value)
        every_byte.append(char(value));
    const QString text = serial::bytes_to_hex_string(every_byte);
    // Each byte gives two digits and a blank, the last byte too, so 256 bytes make 768 characters.
    // Reading them back then covers every byte value, zero and those above 7F included.
    QCOMPARE(text.size(), 3 * every_byte.size());
    QCOMPARE(serial::hex_string_to_bytes(text), every_byte);
}

// Blanks, tabs and line breaks may stand between pairs but not inside one, and text without any
// digit is valid. The check is stricter than hex_string_to_bytes, which turns any text into some
// bytes.
void HexCodecTest::hex_send_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks only") << QStringLiteral("  \t ") << true;
    QTest::newRow("line break only") << QStringLiteral("\r\n") << true;
    QTest::newRow("pairs without blanks") << QStringLiteral("E8FF0003") << true;
    QTest::newRow("lower case with blanks") << QStringLiteral("e8 ff 00 03") << true;
    QTest::newRow("pasted over lines") << QStringLiteral("E8 FF\r\n00 03\n82 4B\n") << true;
    QTest::newRow("tab between pairs") << QStringLiteral("AA\t01") << true;
    QTest::newRow("blanks around") << QStringLiteral("  AA 01  ") << true;
    QTest::newRow("guide example with a key")
        << QStringLiteral("E9 FF 0B D2B85E0C91F74A3E") << true;

    // hex_string_to_bytes would drop the last digit and give AB, so this check is what keeps a
    // half-typed byte from going unnoticed.
    QTest::newRow("odd digit count") << QStringLiteral("ABC") << false;
    QTest::newRow("single digit") << QStringLiteral("A") << false;
    QTest::newRow("lone digit at the end") << QStringLiteral("AA 01 2") << false;
    // The digit count is even, yet each digit stands alone, so counting digits over the whole text
    // would not be enough.
    QTest::newRow("pair split by a blank") << QStringLiteral("A A") << false;
    QTest::newRow("non-hex letter") << QStringLiteral("G1") << false;
    QTest::newRow("dash between pairs") << QStringLiteral("AA-01") << false;
    QTest::newRow("0x prefix") << QStringLiteral("0x01") << false;
    QTest::newRow("full-width comma") << QStringLiteral(u"AA，01") << false;
    QTest::newRow("Chinese text") << QStringLiteral(u"中文") << false;
}

void HexCodecTest::hex_send_text()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(serial::is_valid_hex_send_text(text), valid);
}

void HexCodecTest::hex_send_bytes_across_lines()
{
    // Line breaks and tabs are left out here, whereas hex_string_to_bytes would read the \r\n
    // after FF as a pair of invalid digits and add a byte EF.
    QCOMPARE(serial::hex_send_bytes(QStringLiteral("E8 FF\r\n00\t03\n82 4B\n")),
             QByteArray::fromHex("E8FF0003824B"));
    QCOMPARE(serial::hex_send_bytes(QStringLiteral("e8ff0003")), QByteArray::fromHex("E8FF0003"));
}

QTEST_APPLESS_MAIN(HexCodecTest)
#include "tst_hex_codec.moc"
