// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Hex conversion and the send box's hex check: any text the user can type or paste, any bytes a
// device can send.

#include "fuzz_support.h"
#include "serial/hex_codec.h"

namespace {

bool is_send_separator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// The send box's rule, written out independently: only digits and separators, and every run of
// digits between separators of even length.
bool hex_send_rule(const QString &text)
{
    int run = 0;
    for (const QChar c : text) {
        if (is_send_separator(c)) {
            if (run % 2 != 0)
                return false;
            run = 0;
        } else if (fuzz::is_hex_digit(c)) {
            ++run;
        } else {
            return false;
        }
    }
    return run % 2 == 0;
}

void check_send_text(const QString &text)
{
    const QByteArray lenient = serial::hex_string_to_bytes(text);
    FUZZ_CHECK(lenient.size() <= text.size() / 2);

    const bool valid = serial::is_valid_hex_send_text(text);
    FUZZ_CHECK(valid == hex_send_rule(text));
    // Refused text is never sent, but the conversion must still cope with it.
    const QByteArray sent = serial::hex_send_bytes(text);
    if (!valid)
        return;

    QString digits;
    for (const QChar c : text) {
        if (!is_send_separator(c))
            digits.append(c);
    }
    FUZZ_CHECK(sent.size() == digits.size() / 2);
    FUZZ_CHECK(sent == QByteArray::fromHex(digits.toLatin1()));
    if (!sent.isEmpty())
        FUZZ_CHECK(serial::bytes_to_hex_string(sent).remove(QLatin1Char(' ')) == digits.toUpper());
    if (digits.size() == text.size())
        FUZZ_CHECK(lenient == sent);
}

void check_device_bytes(const QByteArray &bytes)
{
    const QString hex = serial::bytes_to_hex_string(bytes);
    FUZZ_CHECK(hex.size() == (bytes.isEmpty() ? 1 : 3 * bytes.size()));
    FUZZ_CHECK(serial::hex_string_to_bytes(hex) == bytes);
    FUZZ_CHECK(serial::is_valid_hex_send_text(hex));
    FUZZ_CHECK(serial::hex_send_bytes(hex) == bytes);
    for (int i = 0; i < bytes.size(); ++i) {
        const auto value = quint8(bytes.at(i));
        FUZZ_CHECK(serial::hex_digit_value(hex.at(3 * i).toLatin1()) == value >> 4);
        FUZZ_CHECK(serial::hex_digit_value(hex.at(3 * i + 1).toLatin1()) == (value & 0x0F));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    check_send_text(fuzz::consume_text(data, size));
    check_device_bytes(fuzz::consume_bytes(data, size));
    return 0;
}
