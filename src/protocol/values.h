// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The texts of the values the module's answers and the console's frames carry. Each kind of value
// has one function; where the same value is written in more than one form, a style picks it.

#include "protocol/answers.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace protocol {

enum class AddressStyle {
    Digits,   // "0003": the command-line tool's values and scripts
    Spaced,   // "00 03": the window's address field and node table, the bytes as they travel
    Prefixed, // "0x0003", "0xFFFF (all nodes)": frames described in words
};

QString format_address(quint16 address, AddressStyle style);

enum class KeyStyle {
    Words, // "7D 2E … 19"
    Field, // "7D 2E … 19 ": the window's key fields, each pair followed by a blank
};

QString format_key(const QByteArray &key, KeyStyle style);

enum class LightnessStyle {
    Level, // "7": the brightness level 0 to 10 a lightness reads back as
    Raw,   // "0xB33D": the 16-bit lightness
};

QString format_lightness(quint16 lightness, LightnessStyle style);

enum class PowerStyle {
    Item,  // "-4dbm": the power box's item
    Words, // "-4 dBm"
};

// Nothing for a code above 04.
std::optional<QString> format_power(quint8 code, PowerStyle style);

// "on", "off": a Generic OnOff state.
QString format_on_off(bool on);

// "C0:4D:45:53:48:01"
QString format_mac(const QByteArray &mac);

// "1.2.0"
QString format_version(const FirmwareVersion &version);

} // namespace protocol
