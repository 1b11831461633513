// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The rule by which keys are hidden, on any text and any bytes sent: a key written after a key
// set's command words or frame head, or bare, amid any text, never shows afterwards, half of it
// in a row included; hiding again changes nothing; text without hex digits is left as it was;
// and sent bytes keep every byte, in order, with a key set's parameters all of its bytes after
// the head.

#include "commands/key_hiding.h"
#include "fuzz_support.h"
#include "protocol/describe.h"
#include "protocol/protocol_codes.h"

#include <QStringList>

namespace {

// The hex digits of a text as they run on across blanks (a key typed in pairs), every other
// character, and each hidden key, a break: "E9 FF 09 <network key hidden>" is "|E9FF09|".
QString digit_runs(QString text)
{
    for (const QString &hidden : {protocol::hidden_key_text(protocol::KeyKind::Network),
                                  protocol::hidden_key_text(protocol::KeyKind::Application),
                                  commands::hidden_unknown_key_text()})
        text.replace(hidden, QStringLiteral("|"));
    QString runs;
    for (const QChar c : text) {
        if (fuzz::is_hex_digit(c))
            runs.append(c.toUpper());
        else if (!c.isSpace())
            runs.append(QLatin1Char('|'));
    }
    return runs;
}

bool has_hex_digit(const QString &text)
{
    for (const QChar c : text) {
        if (fuzz::is_hex_digit(c))
            return true;
    }
    return false;
}

// The key as a user may type it: pairs with blanks, one word, or groups of four.
QString key_text(const QByteArray &key, int grouping)
{
    const QString digits = QString::fromLatin1(key.toHex().toUpper());
    if (grouping == 1)
        return digits;
    const int group = grouping == 0 ? 2 : 4;
    QStringList words;
    for (int at = 0; at < digits.size(); at += group)
        words.append(digits.mid(at, group));
    return words.join(QLatin1Char(' '));
}

void check_sent_bytes(const QByteArray &bytes)
{
    QByteArray joined;
    for (const protocol::ParsedItem &item : commands::parse_sent_frames(bytes)) {
        joined += item.is_frame ? item.frame.bytes : item.unknown_bytes;
        if (item.is_frame && protocol::carries_key(item.frame)) {
            FUZZ_CHECK(item.frame.bytes.size() >= 3);
            FUZZ_CHECK(item.frame.parameters == item.frame.bytes.mid(3));
        }
    }
    FUZZ_CHECK(joined == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    FuzzedDataProvider data(input, size);
    const QString before = fuzz::consume_text(data, 300);
    const QString after = fuzz::consume_text(data, 300);
    QByteArray key = fuzz::consume_bytes(data, protocol::kKeyLength);
    key = key.leftJustified(protocol::kKeyLength, '\x5A', true);
    const QByteArray sent = fuzz::consume_bytes(data, 200);
    const int form = data.ConsumeIntegralInRange(0, 4);
    const int grouping = data.ConsumeIntegralInRange(0, 2);

    check_sent_bytes(sent);
    check_sent_bytes(QByteArray::fromHex("E9FF09") + key + sent);

    if (!has_hex_digit(before))
        FUZZ_CHECK(commands::hide_keys_in_text(before) == before);
    const QString typed_key = key_text(key, grouping);
    static const char *const forms[] = {"net-key set ", "app-key set \"", "send E9 FF 09 ",
                                        "send E9FF0B", "expect "};
    const QString head = QString::fromLatin1(forms[form]);
    // A bare key is a run of its own (expect KEY within 2s): hex right after it could make one
    // frame with its last bytes, which the rule cannot tell from a frame typed.
    const QString close = form == 1   ? QStringLiteral("\"")
                          : form == 4 ? QStringLiteral(" within 2s")
                                      : QString();
    const QString text =
        before + QLatin1Char(' ') + head + typed_key + close + QLatin1Char(' ') + after;
    const QString hidden = commands::hide_keys_in_text(text);
    FUZZ_CHECK(commands::hide_keys_in_text(hidden) == hidden);

    // A bare key that reads as frames is taken for them; any other key is hidden.
    bool bare_frames = false;
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::ToModule, key))
        bare_frames = bare_frames || item.is_frame;
    if (form == 4 && bare_frames)
        return 0;
    const QString around = digit_runs(before) + QLatin1Char('|') + digit_runs(after);
    const QString shown = digit_runs(hidden);
    const QString key_digits = QString::fromLatin1(key.toHex().toUpper());
    for (int at = 0; at + 16 <= key_digits.size(); at += 2) {
        const QString half = key_digits.mid(at, 16);
        // The text around it may hold the same digits of its own.
        if (!around.contains(half))
            FUZZ_CHECK(!shown.contains(half));
    }
    return 0;
}
