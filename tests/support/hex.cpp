// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "hex.h"

#include <QtGlobal>

namespace {

// Turns hex text into bytes for tests and bytes back into hex or UTF-16 text; hex input is checked
// character by character first, since QByteArray::fromHex() skips characters it does not know.
bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

QByteArray hex_bytes(const QByteArray &text)
{
    // 1 after the first digit of a pair, else 0: "E8 FF" passes, "E 8" stops at its blank, "E8F"
    // after the loop.
    int digits_in_pair = 0;
    for (const char c : text) {
        if (is_hex_digit(c))
            digits_in_pair = (digits_in_pair + 1) % 2;
        else if (c != ' ' || digits_in_pair != 0)
            qFatal("not hex digit pairs: \"%s\"", text.constData());
    }
    if (digits_in_pair != 0)
        qFatal("not hex digit pairs: \"%s\"", text.constData());
    return QByteArray::fromHex(text);
}

QString hex_text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray utf16(const QString &text, bool little_endian, bool mark)
{
    QByteArray bytes;
    if (mark)
        bytes = little_endian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        // U+20AC splits into 20 and AC, so little-endian gives AC 20.
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(little_endian ? low : high);
        bytes.append(little_endian ? high : low);
    }
    return bytes;
}
