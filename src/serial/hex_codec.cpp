// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/hex_codec.h"

namespace serial {

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray hex_string_to_bytes(const QString &text)
{
    const int length = text.size();
    QByteArray bytes;
    bytes.reserve(length / 2);
    int i = 0;
    while (i < length) {
        // QChar::toLatin1 gives 0 above U+00FF, which is no hex digit.
        const char high = text.at(i).toLatin1();
        if (high == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= length)
            break;
        const char low = text.at(i + 1).toLatin1();
        // A non-digit counts as -1; the mask is the modulo 256 that turns "G1" into 0xF1.
        const int value = 16 * hex_digit_value(high) + hex_digit_value(low);
        bytes.append(char(value & 0xFF));
        i += 2;
    }
    return bytes;
}

QString bytes_to_hex_string(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    if (bytes.isEmpty())
        return QStringLiteral(" ");
    // Written in place: flat out this runs over megabytes a second.
    QString text(3 * bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QLatin1Char(digits[value >> 4]);
        *out++ = QLatin1Char(digits[value & 0x0F]);
        *out++ = QLatin1Char(' ');
    }
    return text;
}

bool is_valid_hex_send_text(const QString &text)
{
    int digits_in_group = 0;
    for (const QChar character : text) {
        const char latin1 = character.toLatin1();
        if (latin1 == ' ' || latin1 == '\t' || latin1 == '\r' || latin1 == '\n') {
            if (digits_in_group % 2 != 0)
                return false;
            digits_in_group = 0;
        } else if (hex_digit_value(latin1) >= 0) {
            ++digits_in_group;
        } else {
            return false;
        }
    }
    return digits_in_group % 2 == 0;
}

QByteArray hex_send_bytes(const QString &text)
{
    // Tabs and line breaks separate groups just as blanks do.
    return hex_string_to_bytes(text.simplified());
}

} // namespace serial
