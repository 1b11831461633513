// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Which bytes and words are keys: the one rule that the session log, captures and mesh-cli's
// reports and messages hide keys by, for bytes sent to the module and for text that repeats what
// was typed.

#include "commands/key_hiding.h"
#include "protocol/describe.h"

#include <QtTest>

namespace {

// Checks the two routes by which keys are hidden. One table feeds raw bytes through
// commands::parse_sent_frames and writes the parsed items out with keys hidden; the other passes
// typed text through commands::hide_keys_in_text. Both start from the same 16-byte key, kept here
// as one run of digits and as spaced pairs, and compare with the exact text expected. They also
// check what must survive: the parsed items still hold the bytes sent, and text that is already
// hidden comes through unchanged.
const QString kKey = QStringLiteral("00112233445566778899AABBCCDDEEFF");
const QString kKeyPairs = QStringLiteral("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");

// Each parsed item becomes one part, so stray bytes and the key set behind them come out with a
// single space between. Keys are hidden when an item is written out, not when it is parsed.
QString hidden_hex(const QByteArray &bytes)
{
    QStringList parts;
    for (const protocol::ParsedItem &item : commands::parse_sent_frames(bytes))
        parts.append(protocol::item_hex(item, protocol::KeyVisibility::Hidden));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name with
// _data added, so the two names of a pair must change together.
class KeyHidingTest : public QObject
{
    Q_OBJECT

private slots:
    void sent_bytes_data();
    void sent_bytes();
    void text_data();
    void text();
};

void KeyHidingTest::sent_bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hidden");
    const QByteArray key = QByteArray::fromHex(kKey.toLatin1());
    // The three bytes that open a key set; the third tells which key follows, 09 for the network
    // key and 0B for the application key.
    const QByteArray network_set = QByteArray::fromHex("E9FF09");
    const QByteArray application_set = QByteArray::fromHex("E9FF0B");
    QTest::newRow("network key set")
        << network_set + key << QStringLiteral("E9 FF 09 <network key hidden>");
    // 15 of the key's 16 bytes follow the head. A key set cut short still carries nearly the whole
    // key, so it is hidden and named like a full one.
    QTest::newRow("application key set, a pair short")
        << application_set + key.left(15) << QStringLiteral("E9 FF 0B <application key hidden>");
    // 17 bytes follow the head. The extra 5A starts no frame, so it is hidden with the key.
    QTest::newRow("a pair long") << network_set + key + QByteArray::fromHex("5A")
                                 << QStringLiteral("E9 FF 09 <network key hidden>");
    QTest::newRow("three pairs long, which start no frame")
        << network_set + key + QByteArray::fromHex("010203")
        << QStringLiteral("E9 FF 09 <network key hidden>");
    // Only three key bytes follow the head and they are hidden too, while the stray 01 02 before
    // the head stay readable.
    QTest::newRow("after stray bytes, cut short")
        << QByteArray::fromHex("0102") + application_set + key.left(3)
        << QStringLiteral("01 02 E9 FF 0B <application key hidden>");
    // AA 04 01 reads as a frame of its own and so ends the key set: unlike 01 02 03 in the row
    // above, it stays visible.
    QTest::newRow("a frame behind it is no key")
        << network_set + key + QByteArray::fromHex("AA0401")
        << QStringLiteral("E9 FF 09 <network key hidden> AA 04 01");
    QTest::newRow("a key read sends no key")
        << QByteArray::fromHex("E9FFAA") << QStringLiteral("E9 FF AA");
    // The placeholder is written even when no key byte follows the head.
    QTest::newRow("the head alone")
        << network_set << QStringLiteral("E9 FF 09 <network key hidden>");
    // Without a head the 16 bytes stay visible here, while the same pairs typed in a script step
    // are hidden in the text table.
    QTest::newRow("bare bytes sent are no key") << key << kKeyPairs;
}

void KeyHidingTest::sent_bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hidden);
    QCOMPARE(hidden_hex(bytes), hidden);
    // The items still hold every byte, in order.
    QByteArray joined;
    // A frame keeps its bytes in frame.bytes and anything else in unknown_bytes, so both have to
    // be joined to get the input back.
    for (const protocol::ParsedItem &item : commands::parse_sent_frames(bytes))
        joined += item.is_frame ? item.frame.bytes : item.unknown_bytes;
    QCOMPARE(joined, bytes);
}

void KeyHidingTest::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hidden");
    // 31 and 33 digits: an odd count cannot be split into byte pairs, so the rows that use these
    // fail if hiding needs whole bytes or exactly 32 digits.
    const QString short_key = kKey.left(31);
    const QString long_key = kKey + QStringLiteral("0");

    // The usage errors of mesh-cli that repeat the command line.
    QTest::newRow("a word too many")
        << QStringLiteral("net-key set %1 extra: the key must be 32 hex digits").arg(kKey)
        << QStringLiteral("net-key set <network key hidden> extra: the key must be 32 hex digits");
    // net-keyy does not name a key, so the placeholder is the plain one and not the network key's.
    QTest::newRow("a misspelt command")
        << QStringLiteral("net-keyy set %1: unknown step \"net-keyy\"; did you mean net-key?")
               .arg(kKey)
        << QStringLiteral("net-keyy set <key hidden>: unknown step \"net-keyy\"; did you mean "
                          "net-key?");
    QTest::newRow("a time that is none")
        << QStringLiteral("app-key set %1 within 2x: the key must be 32 hex digits").arg(kKey)
        << QStringLiteral(
               "app-key set <application key hidden> within 2x: the key must be 32 hex digits");
    QTest::newRow("a key a digit short")
        << QStringLiteral("net-key set %1: the key must be 32 hex digits").arg(short_key)
        << QStringLiteral("net-key set <network key hidden>: the key must be 32 hex digits");
    // 44 characters of the spaced form are 15 pairs and the 14 spaces between them, which leaves
    // out the last pair, FF.
    QTest::newRow("a key a pair short, in pairs")
        << QStringLiteral("app-key set %1: the key must be 32 hex digits").arg(kKeyPairs.left(44))
        << QStringLiteral("app-key set <application key hidden>: the key must be 32 hex digits");
    QTest::newRow("send, a key a digit short")
        << QStringLiteral("send E9FF09 %1: send takes hex digit pairs, for example AA 04 01 or "
                          "AA0401")
               .arg(short_key)
        << QStringLiteral("send E9FF09 <network key hidden>: send takes hex digit pairs, for "
                          "example AA 04 01 or AA0401");
    QTest::newRow("send, a key a digit long")
        << QStringLiteral("send E9FF0B %1: send takes hex digit pairs").arg(long_key)
        << QStringLiteral("send E9FF0B <application key hidden>: send takes hex digit pairs");
    // Six digits of head and 30 of key make one word of 36; the result splits it after the head
    // and puts a space before the placeholder.
    QTest::newRow("send, head and key in one word")
        << QStringLiteral("send E9FF09%1 within 1x").arg(kKey.left(30))
        << QStringLiteral("send E9FF09 <network key hidden> within 1x");
    // Script steps that hold a key without a head before it.
    QTest::newRow("quoted, in pairs") << QStringLiteral("expect \"%1\" within 2s").arg(kKeyPairs)
                                      << QStringLiteral("expect <key hidden> within 2s");
    // Eight groups of four make the 32 digits of a key. The six groups in the addresses row below
    // make 24 and stay.
    QTest::newRow("in groups of four")
        << QStringLiteral("expect 0011 2233 4455 6677 8899 AABB CCDD EEFF")
        << QStringLiteral("expect <key hidden>");
    // A key's bytes that happen to start a frame (AA 04 01) do not cut it in two.
    QTest::newRow("a frame start inside a bare key")
        << QStringLiteral("expect 00112233AA0401778899AABBCCDDEEFF")
        << QStringLiteral("expect <key hidden>");
    // In hex as long as a key, all from the first byte that is no plain frame goes: a frame read
    // may start inside a key.
    QTest::newRow("a frame before a bare key")
        << QStringLiteral("send AA 04 01 %1 within 2x").arg(kKeyPairs)
        << QStringLiteral("send AA 04 01 <key hidden> within 2x");
    // The eight groups hold 16 bytes and the single AA behind them is a seventeenth. The whole run
    // goes, so no tail of the key is left showing as a frame.
    QTest::newRow("a key whose last bytes and the word after it read as a frame")
        << QStringLiteral("expect 07AA AAAA AAAA AAAA AAAA AA8A AA07 0707 AA")
        << QStringLiteral("expect <key hidden>");
    // E9 FF 0B are the eighth to tenth bytes. Hiding only from that head on would show the seven
    // key bytes before it, so the whole run goes under the plain placeholder.
    QTest::newRow("a bare key that holds a key set's head")
        << QStringLiteral("expect 0000 00AA 8401 E9E9 FF0B 7D6A 836E F529 within 2s")
        << QStringLiteral("expect <key hidden> within 2s");
    // In text, nothing in the hex behind a key set is kept, not even AA 04 01, which the byte
    // table still shows after a full key.
    QTest::newRow("a key set, then more")
        << QStringLiteral("send E9FF09%1 AA 04 01 %2").arg(kKey, kKeyPairs)
        << QStringLiteral("send E9FF09 <network key hidden>");
    // A head inside a key set cut short is more of its key.
    QTest::newRow("a key set cut short, and another head")
        << QStringLiteral("send E9FF0900 E9FF0B11: send takes hex digit pairs")
        << QStringLiteral("send E9FF09 <network key hidden>: send takes hex digit pairs");
    // What is no key stays as it was.
    QTest::newRow("a frame") << QStringLiteral("send E8 FF 00 03 82 4D 3D B3 within 2x")
                             << QStringLiteral("send E8 FF 00 03 82 4D 3D B3 within 2x");
    // The same 16 pairs are hidden behind AA 04 01 above, but here they belong to the frame that
    // AA 02 opens, so they stay.
    QTest::newRow("a long frame")
        << QStringLiteral("send AA 02 00 03 10 %1 within 2x").arg(kKeyPairs)
        << QStringLiteral("send AA 02 00 03 10 %1 within 2x").arg(kKeyPairs);
    QTest::newRow("addresses") << QStringLiteral("for node in 0002 0003 0004 0005 0006 0007 {")
                               << QStringLiteral("for node in 0002 0003 0004 0005 0006 0007 {");
    // "a", "bad" and "face" consist of hex digits only, yet they must not be taken for a key.
    QTest::newRow("words that are hex")
        << QStringLiteral("expected a bad face, got 8dbm within 3000 ms")
        << QStringLiteral("expected a bad face, got 8dbm within 3000 ms");
    QTest::newRow("a key read") << QStringLiteral("net-key within 1s")
                                << QStringLiteral("net-key within 1s");
    QTest::newRow("hidden already")
        << QStringLiteral("send E9 FF 09 <network key hidden>: the key must be 32 hex digits")
        << QStringLiteral("send E9 FF 09 <network key hidden>: the key must be 32 hex digits");
    // Each key is named by the command before it, and the quotes around the second one go with it.
    QTest::newRow("two keys")
        << QStringLiteral("net-key set %1; app-key set \"%2\"").arg(kKey, kKeyPairs)
        << QStringLiteral("net-key set <network key hidden>; app-key set "
                          "<application key hidden>");
}

void KeyHidingTest::text()
{
    QFETCH(QString, text);
    QFETCH(QString, hidden);
    QCOMPARE(commands::hide_keys_in_text(text), hidden);
    // A second pass must change nothing: a placeholder is neither taken for a key nor doubled.
    QCOMPARE(commands::hide_keys_in_text(hidden), hidden);
}

// Needs no display, as only a QCoreApplication is made. The moc include below is there because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(KeyHidingTest)
#include "tst_key_hiding.moc"
