// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The one decoder of text from outside (base/text_input.h): byte order marks, NUL bytes and
// invalid UTF-8 or UTF-16 at their line and column, and the same lines whichever pieces the bytes
// come in.

#include "base/text_input.h"
#include "hex.h"

#include <QtTest>

namespace {

// A literal with the NUL bytes in it.
template <int size> QByteArray raw(const char (&text)[size])
{
    return QByteArray(text, size - 1);
}

// Every line as "text" or "text|line:column: message", the last one marked "(open)" when no line
// end closed it.
QStringList lines_of(console::TextDecoder &decoder)
{
    QStringList lines;
    while (const std::optional<console::TextLine> line = decoder.take_line()) {
        QString shown = line->text;
        if (line->problem) {
            shown += QStringLiteral("|%1:%2: %3")
                         .arg(line->problem->line)
                         .arg(line->problem->column)
                         .arg(line->problem->message);
        }
        if (!line->ended)
            shown += QStringLiteral(" (open)");
        lines.append(shown);
    }
    return lines;
}

QStringList decoded_whole(const QByteArray &bytes)
{
    console::TextDecoder decoder;
    decoder.feed(bytes);
    decoder.finish();
    return lines_of(decoder);
}

} // namespace

class TextInputTest : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void pieces_give_the_same_lines_data();
    void pieces_give_the_same_lines();
    void whole_text();
};

void TextInputTest::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QString text = QStringLiteral("rf-power\r\nexpect \"\u00e9t\u00e9 \U0001F600\"\n");
    const QStringList text_lines{QStringLiteral("rf-power\r"),
                                 QStringLiteral("expect \"\u00e9t\u00e9 \U0001F600\"")};
    QTest::newRow("UTF-8") << text.toUtf8() << text_lines;
    QTest::newRow("UTF-8 with its mark") << "\xEF\xBB\xBF" + text.toUtf8() << text_lines;
    QTest::newRow("UTF-16 LE with its mark") << utf16(text, true, true) << text_lines;
    QTest::newRow("UTF-16 BE with its mark") << utf16(text, false, true) << text_lines;
    QTest::newRow("no line end at the end")
        << QByteArray("wait 1ms\nwait 2ms")
        << QStringList{QStringLiteral("wait 1ms"), QStringLiteral("wait 2ms (open)")};
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("a mark alone") << QByteArray("\xEF\xBB\xBF") << QStringList();
    // A mark only counts at the start; later it is a character like any other.
    QTest::newRow("a mark inside")
        << QByteArray("a\n\xEF\xBB\xBF")
        << QStringList{QStringLiteral("a"), QStringLiteral("\uFEFF (open)")};

    // The script of the fault: the NUL hid the failing expect and the bad line after it.
    QTest::newRow("a NUL byte in a comment")
        << raw("rf-power\nexpect 8dbm\n# n\x00\nexpect 4dbm\nbogus step\n")
        << QStringList{QStringLiteral("rf-power"), QStringLiteral("expect 8dbm"),
                       QStringLiteral("# n|3:4: a NUL byte"), QStringLiteral("expect 4dbm"),
                       QStringLiteral("bogus step")};
    QTest::newRow("UTF-16 BE without a mark")
        << utf16(QStringLiteral("rf-power\n"), false, false)
        << QStringList{
               QStringLiteral("|1:1: a NUL byte (text saved as UTF-16 needs its byte order mark)")};
    QTest::newRow("UTF-16 LE without a mark")
        << utf16(QStringLiteral("rf-power\n"), true, false)
        << QStringList{
               QStringLiteral("r|1:2: a NUL byte (text saved as UTF-16 needs its byte order mark)"),
               QStringLiteral("|2:1: a NUL byte (open)")};
    QTest::newRow("a NUL character in UTF-16")
        << utf16(QStringLiteral("ab\ncd"), true, true) + raw("\x00\x00") +
               utf16(QStringLiteral("e\nf\n"), true, false)
        << QStringList{QStringLiteral("ab"), QStringLiteral("cd|2:3: a NUL character"),
                       QStringLiteral("f")};
    QTest::newRow("a byte that starts nothing")
        << QByteArray("on 0003\nexpect \xFF\n")
        << QStringList{QStringLiteral("on 0003"),
                       QStringLiteral("expect |2:8: invalid UTF-8 (byte 0xFF)")};
    QTest::newRow("an overlong form")
        << QByteArray("\xC0\x80") // NUL written in two bytes
        << QStringList{QStringLiteral("|1:1: invalid UTF-8 (byte 0xC0) (open)")};
    QTest::newRow("a surrogate in UTF-8")
        << QByteArray("x\xED\xA0\x80")
        << QStringList{QStringLiteral("x|1:2: invalid UTF-8 (bytes 0xED 0xA0) (open)")};
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80\n")
        << QStringList{QStringLiteral("|1:1: invalid UTF-8 (bytes 0xF4 0x90)")};
    QTest::newRow("a character cut short at the end")
        << QByteArray("ok\n\xE2\x82")
        << QStringList{QStringLiteral("ok"),
                       QStringLiteral("|2:1: the text ends inside a character (open)")};
    QTest::newRow("a lone surrogate in UTF-16")
        << utf16(QStringLiteral("a"), false, true) + raw("\xD8\x3D\x00\x41")
        << QStringList{
               QStringLiteral("a|1:2: invalid UTF-16 (unit 0xD83D without its pair) (open)")};
    QTest::newRow("UTF-16 with an odd byte at the end")
        << utf16(QStringLiteral("a\n"), true, true) + QByteArray("b")
        << QStringList{QStringLiteral("a"),
                       QStringLiteral("|2:1: the text ends inside a character (open)")};
}

void TextInputTest::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(decoded_whole(bytes), lines);
}

void TextInputTest::pieces_give_the_same_lines_data()
{
    lines_data();
}

// Standard input comes in pieces cut anywhere, inside a mark, a character or a UTF-16 unit.
void TextInputTest::pieces_give_the_same_lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    for (int piece = 1; piece <= 4; ++piece) {
        console::TextDecoder decoder;
        QStringList taken;
        for (int at = 0; at < bytes.size(); at += piece) {
            decoder.feed(bytes.mid(at, piece));
            // Lines come as soon as they are whole, the open one never before the end.
            taken += lines_of(decoder);
            QVERIFY(taken.isEmpty() || !taken.last().endsWith(QStringLiteral(" (open)")));
        }
        decoder.finish();
        taken += lines_of(decoder);
        QCOMPARE(taken, lines);
    }
}

void TextInputTest::whole_text()
{
    QString text;
    console::TextProblem problem;
    QVERIFY(console::decode_text(utf16(QStringLiteral("a\r\nb\n"), false, true), text, problem));
    QCOMPARE(text, QStringLiteral("a\r\nb\n"));
    QVERIFY(console::decode_text(QByteArray("\xEF\xBB\xBF"
                                            "a\n\nb"),
                                 text, problem));
    QCOMPARE(text, QStringLiteral("a\n\nb"));
    QVERIFY(console::decode_text(QByteArray(), text, problem));
    QCOMPARE(text, QString());

    // The first line that is not text is the problem; no text is given.
    QVERIFY(!console::decode_text(raw("a\nb\x00\n\xFF\n"), text, problem));
    QCOMPARE(problem.line, 2);
    QCOMPARE(problem.column, 2);
    QCOMPARE(problem.message, QStringLiteral("a NUL byte"));
    QCOMPARE(text, QString());
}

QTEST_APPLESS_MAIN(TextInputTest)
#include "tst_text_input.moc"
