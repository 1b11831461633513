// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>
#include <QString>

namespace serial {

// Value of one hex digit, 0 to 15, or -1 for any other character.
int hex_digit_value(char c);

// Hex text to bytes, leniently: pairs of digits, a blank skipped where a pair would start, a lone
// last digit dropped, and a non-digit counted as -1 (so "G1" gives 0xF1).
QByteArray hex_string_to_bytes(const QString &text);

// Upper-case pairs, each followed by one blank: byte k stands at characters 3k and 3k + 1.
// An empty array gives a single blank.
QString bytes_to_hex_string(const QByteArray &bytes);

// The send box in hex mode: hex digit pairs, in groups separated by blanks, tabs or line breaks.
// Empty or blank text is accepted (it sends nothing).
bool is_valid_hex_send_text(const QString &text);

// The bytes of a send box that passed the check above; pairs may stand on several lines.
QByteArray hex_send_bytes(const QString &text);

} // namespace serial
