// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/byte_counter.h"
#include "serial/receive_render.h"

#include <QtTest>

// A test table can hold only types known to Qt's meta-type system, and receive_line_data() has a
// ReceiveLayout column. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(serial::ReceiveLayout)

namespace {

// One fixed time, so the expected lines can spell out "[13:04:05] ". Changing it means changing
// that text in the receive line, position and send echo cases.
const QTime kNow(13, 4, 5);
// The layouts below are written ReceiveLayout{hex, line end, time stamp}.

} // namespace

// What the terminal shows and sends: receive lines, send echo, text-mode bytes, byte counters.
class ReceiveRenderTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: time_stamp_data() fills the table, then time_stamp() runs once
    // per row. Rename both together, or the QFETCH calls find no data.
    void time_stamp_data();
    void time_stamp();
    void time_stamp_follows_the_second();
    void local_time_now_cases();
    void chunk_text_data();
    void chunk_text();
    void receive_line_data();
    void receive_line();
    void start_layout_positions();
    void send_echo_data();
    void send_echo();
    void text_send_bytes_cases_data();
    void text_send_bytes_cases();
    void counter_data();
    void counter();
    void counter_text_data();
    void counter_text();
};

void ReceiveRenderTest::time_stamp_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("midnight") << QTime(0, 0, 0) << QStringLiteral("[00:00:00] ");
    QTest::newRow("single digits padded") << QTime(9, 5, 7) << QStringLiteral("[09:05:07] ");
    QTest::newRow("afternoon in 24-hour form")
        << QTime(23, 59, 59) << QStringLiteral("[23:59:59] ");
    // Cut, not rounded: 12:00:01.999 is still second 01.
    QTest::newRow("milliseconds left out") << QTime(12, 0, 1, 999) << QStringLiteral("[12:00:01] ");
}

void ReceiveRenderTest::time_stamp()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(serial::time_stamp_text(time), text);
}

void ReceiveRenderTest::time_stamp_follows_the_second()
{
    // The text is kept for the second it was made for, and only for that one.
    QCOMPARE(serial::time_stamp_text(QTime(12, 0, 1, 5)), QStringLiteral("[12:00:01] "));
    // Another time within the same second, 5 ms against 900 ms, has to give the same text.
    QCOMPARE(serial::time_stamp_text(QTime(12, 0, 1, 900)), QStringLiteral("[12:00:01] "));
    QCOMPARE(serial::time_stamp_text(QTime(12, 0, 2)), QStringLiteral("[12:00:02] "));
    // Going back from second 02 to 01 must make the text anew, so a kept text may not be reused
    // merely because the time is not later.
    QCOMPARE(serial::time_stamp_text(QTime(12, 0, 1)), QStringLiteral("[12:00:01] "));
    // An invalid QTime formats to nothing and leaves only the brackets. The valid time after it
    // must not get that text.
    QCOMPARE(serial::time_stamp_text(QTime()), QStringLiteral("[] "));
    QCOMPARE(serial::time_stamp_text(QTime(12, 0, 1)), QStringLiteral("[12:00:01] "));
}

void ReceiveRenderTest::local_time_now_cases()
{
    // The same clock as QTime::currentTime(), read between two readings of that one.
    for (int i = 0; i < 50; ++i) {
        // The order of the three readings matters: the one under test has to lie between the other
        // two. Equal values are allowed, as all three can fall in the same millisecond.
        const QTime before = QTime::currentTime();
        const QTime now = serial::local_time_now();
        const QTime after = QTime::currentTime();
        if (after < before)
            continue; // midnight passed
        QVERIFY2(before <= now && now <= after,
                 qPrintable(before.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') +
                            now.toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') +
                            after.toString(QStringLiteral("hh:mm:ss.zzz"))));
        // Spreads the 50 rounds over at least 350 ms, so that they compare different clock values.
        QTest::qSleep(7);
    }
}

void ReceiveRenderTest::chunk_text_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("text");

    const QChar replacement(0xFFFD);
    // QString() compares equal to any empty string, so the row does not tell a null result from an
    // empty one.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII") << QByteArray("hello") << QStringLiteral("hello");
    // Built with fromHex because a QByteArray made from a plain string literal would end at the
    // zero byte.
    QTest::newRow("zero byte left out, rest kept")
        << QByteArray::fromHex("410042") << QStringLiteral("AB");
    QTest::newRow("leading zero byte") << QByteArray::fromHex("0041") << QStringLiteral("A");
    QTest::newRow("zeros only") << QByteArray::fromHex("000000") << QString();
    QTest::newRow("UTF-8 Chinese")
        << QByteArray::fromHex("E4BDA0E5A5BD") << QStringLiteral(u"你好");
    QTest::newRow("invalid byte in the middle")
        << QByteArray::fromHex("41FF42")
        << (QStringLiteral("A") + replacement + QStringLiteral("B"));
    QTest::newRow("lone continuation byte") << QByteArray::fromHex("AA") << QString(replacement);
    // E4 opens a three-byte sequence and only BD follows. The two bytes become two replacement
    // characters at once; nothing is held back for a later chunk.
    QTest::newRow("sequence cut off at the end, one replacement per byte")
        << QByteArray::fromHex("41E4BD") << (QStringLiteral("A") + replacement + replacement);
}

void ReceiveRenderTest::chunk_text()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QString, text);
    QCOMPARE(serial::render_chunk_text(chunk), text);
}

void ReceiveRenderTest::receive_line_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<serial::ReceiveLayout>("layout");
    QTest::addColumn<QString>("line");

    const QByteArray hex_chunk = QByteArray::fromHex("AA0102");
    // The direction label comes with the time stamp: the rows without a stamp have no label
    // either.
    QTest::newRow("hex, line end, time stamp")
        << hex_chunk << serial::ReceiveLayout{true, true, true}
        << QStringLiteral(u"[13:04:05] 收<-：AA 01 02 \r\n");
    QTest::newRow("hex, line end")
        << hex_chunk << serial::ReceiveLayout{true, true, false} << QStringLiteral("AA 01 02 \r\n");
    // The time stamp flag counts only together with the line end flag. Without a line end the
    // result equals that of the "hex only" row.
    QTest::newRow("hex, time stamp without line end")
        << hex_chunk << serial::ReceiveLayout{true, false, true} << QStringLiteral("AA 01 02 ");
    QTest::newRow("hex only") << hex_chunk << serial::ReceiveLayout{true, false, false}
                              << QStringLiteral("AA 01 02 ");

    const QByteArray text_chunk = QByteArray::fromHex("410042");
    QTest::newRow("text, line end, time stamp")
        << text_chunk << serial::ReceiveLayout{false, true, true}
        << QStringLiteral(u"[13:04:05] 收<-：AB\r\n");
    QTest::newRow("text, line end")
        << text_chunk << serial::ReceiveLayout{false, true, false} << QStringLiteral("AB\r\n");
    QTest::newRow("text, time stamp without line end")
        << text_chunk << serial::ReceiveLayout{false, false, true} << QStringLiteral("AB");
    QTest::newRow("text only") << text_chunk << serial::ReceiveLayout{false, false, false}
                               << QStringLiteral("AB");

    // With no bytes, a single blank still stands before the line end in hex. The text form below
    // has none.
    QTest::newRow("empty chunk as hex") << QByteArray() << serial::ReceiveLayout{true, true, true}
                                        << QStringLiteral(u"[13:04:05] 收<-： \r\n");
    QTest::newRow("empty chunk as text")
        << QByteArray() << serial::ReceiveLayout{false, true, false} << QStringLiteral("\r\n");
}

void ReceiveRenderTest::receive_line()
{
    QFETCH(QByteArray, chunk);
    QFETCH(serial::ReceiveLayout, layout);
    QFETCH(QString, line);
    QCOMPARE(serial::render_receive_line(chunk, layout, kNow), line);
}

// Pins the character offsets of a line in the default layout, which has to be hex with line end
// and time stamp for these positions to hold.
void ReceiveRenderTest::start_layout_positions()
{
    const QByteArray chunk = QByteArray::fromHex("AA0400112233445566");
    const QString line = serial::render_receive_line(chunk, serial::ReceiveLayout(), kNow);

    QCOMPARE(line.at(0), QLatin1Char('['));
    QCOMPARE(line.mid(1, 8), QStringLiteral("13:04:05"));
    QCOMPARE(line.mid(9, 2), QStringLiteral("] "));
    QCOMPARE(line.mid(11, 4), QStringLiteral(u"收<-："));
    // The bytes start at 15: one bracket, eight characters of time, two of "] " and four of label.
    QCOMPARE(line.mid(15, 5), QStringLiteral("AA 04"));
    QCOMPARE(line.mid(21, 2), QStringLiteral("00"));
    const QString digits = QStringLiteral("AA0400112233445566");
    // Each byte takes three characters, two digits and a blank. For k = 1 the digits "04" stand at
    // 18 and the blank at 20.
    for (int k = 0; k < chunk.size(); ++k) {
        QCOMPARE(line.mid(15 + 3 * k, 2), digits.mid(2 * k, 2));
        QCOMPARE(line.at(17 + 3 * k), QLatin1Char(' '));
    }
    // Nine bytes end at 15 + 3 * 9 = 42, where only the line end may follow.
    QCOMPARE(line.mid(15 + 3 * chunk.size()), QStringLiteral("\r\n"));
}

void ReceiveRenderTest::send_echo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("echo");

    QTest::newRow("hex text upper-cased")
        << QStringLiteral("e8 ff 00 03 82 03 01")
        << QStringLiteral(u"[13:04:05] 发->：E8 FF 00 03 82 03 01 \r\n");
    // A blank is put between the text and the line end even when the text is empty.
    QTest::newRow("empty send box") << QString() << QStringLiteral(u"[13:04:05] 发->： \r\n");
    // Upper-casing covers the whole text, not just hex digits: é becomes É, while 中 has no case
    // and stays.
    QTest::newRow("text shown as typed, not as bytes")
        << QStringLiteral(u"héllo 中") << QStringLiteral(u"[13:04:05] 发->：HÉLLO 中 \r\n");
}

void ReceiveRenderTest::send_echo()
{
    QFETCH(QString, text);
    QFETCH(QString, echo);
    QCOMPARE(serial::render_send_echo(text, kNow), echo);
}

void ReceiveRenderTest::text_send_bytes_cases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty sends the line end") << QString() << QByteArray("\r\n");
    QTest::newRow("ASCII") << QStringLiteral("AT+1") << QByteArray("AT+1\r\n");
    QTest::newRow("hex text is sent as characters")
        << QStringLiteral("AA 01") << QByteArray("AA 01\r\n");
    // é is U+00E9 and goes out as the byte E9; in UTF-8 it would be the two bytes C3 A9. The 0D 0A
    // behind it is the added line end.
    QTest::newRow("Latin-1 letter as one byte")
        << QStringLiteral(u"é") << QByteArray::fromHex("E90D0A");
    QTest::newRow("character outside Latin-1") << QStringLiteral(u"a中b") << QByteArray("a?b\r\n");
    QTest::newRow("character outside the basic plane is one question mark")
        << QString::fromUcs4(U"x\U0001F600y") << QByteArray("x?y\r\n");
    QTest::newRow("line break inside kept") << QStringLiteral("a\nb") << QByteArray("a\nb\r\n");
}

void ReceiveRenderTest::text_send_bytes_cases()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Compared as spaced hex so that a failure prints control and non-ASCII bytes readably.
    QCOMPARE(serial::text_send_bytes(text).toHex(' '), bytes.toHex(' '));
}

void ReceiveRenderTest::counter_data()
{
    QTest::addColumn<int>("count");
    // Row values must have exactly the column's type, hence the qint64(...) around plain numbers
    // below.
    QTest::addColumn<qint64>("added");
    QTest::addColumn<int>("result");

    QTest::newRow("from zero") << 0 << qint64(3) << 3;
    // The limit itself is still a valid count: 499990 + 10 = 500000 stays, and only a larger sum
    // resets.
    QTest::newRow("reaching the limit shows it") << 499990 << qint64(10) << 500000;
    QTest::newRow("one past the limit resets") << 500000 << qint64(1) << 0;
    // 499999 + 5 = 500004 is over the limit, and the count restarts at 0, not at the 4 left over.
    QTest::newRow("crossing the limit drops the bytes") << 499999 << qint64(5) << 0;
    QTest::newRow("one write above the limit") << 0 << qint64(500001) << 0;
    QTest::newRow("small write") << 10 << qint64(1) << 11;
    // QIODevice::write() returns -1 on an error; such a result must leave the count as it was.
    QTest::newRow("refused write") << 10 << qint64(-1) << 10;
    QTest::newRow("nothing written") << 10 << qint64(0) << 10;
    // The cast comes before the shift because 1 << 40 would overflow a 32-bit int.
    QTest::newRow("write larger than int") << 0 << (qint64(1) << 40) << 0;
}

void ReceiveRenderTest::counter()
{
    QFETCH(int, count);
    QFETCH(qint64, added);
    QFETCH(int, result);
    QCOMPARE(serial::add_to_count(count, added), result);
}

void ReceiveRenderTest::counter_text_data()
{
    QTest::addColumn<QString>("prefix");
    // The column is long, so the rows write 0L and 500000L; a plain int would not match it.
    QTest::addColumn<long>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("send counter at start")
        << QStringLiteral(u"发送字节数：") << 0L << QStringLiteral(u"发送字节数：0");
    QTest::newRow("receive counter at the limit")
        << QStringLiteral(u"接收字节数：") << 500000L << QStringLiteral(u"接收字节数：500000");
}

void ReceiveRenderTest::counter_text()
{
    QFETCH(QString, prefix);
    QFETCH(long, count);
    QFETCH(QString, text);
    QCOMPARE(serial::count_text(prefix, count), text);
}

// Runs the tests without creating an application object, so nothing called here may depend on one
// or on its event loop. The .moc include after it is needed because a class with Q_OBJECT is
// defined in a .cpp file.
QTEST_APPLESS_MAIN(ReceiveRenderTest)
#include "tst_receive_render.moc"
