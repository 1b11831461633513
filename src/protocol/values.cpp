// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/values.h"

#include "protocol/lightness.h"
#include "protocol/protocol_codes.h"
#include "protocol/rf_power.h"

namespace protocol {

namespace {

// Pads to four digits, so 3 gives "0003". Callers add "0x" afterwards, because toUpper() here
// would turn it into "0X".
QString hex_digits(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString format_address(quint16 address, AddressStyle style)
{
    const QString digits = hex_digits(address);
    switch (style) {
    case AddressStyle::Digits:
        break;
    case AddressStyle::Spaced:
        return digits.left(2) + QLatin1Char(' ') + digits.mid(2);
    case AddressStyle::Prefixed:
        if (address == kAllNodesAddress)
            return QStringLiteral("0x%1 (all nodes)").arg(digits);
        return QStringLiteral("0x") + digits;
    }
    return digits;
}

QString format_key(const QByteArray &key, KeyStyle style)
{
    const QString pairs = QString::fromLatin1(key.toHex(' ').toUpper());
    // toHex(' ') puts blanks only between pairs, so the field style adds the last one itself; an
    // empty key then gives a single blank.
    return style == KeyStyle::Field ? pairs + QLatin1Char(' ') : pairs;
}

QString format_lightness(quint16 lightness, LightnessStyle style)
{
    if (style == LightnessStyle::Level)
        return QString::number(level_for_lightness(lightness));
    return QStringLiteral("0x") + hex_digits(lightness);
}

std::optional<QString> format_power(quint8 code, PowerStyle style)
{
    // The range check is left to rf_power_dbm(). rf_power_items() builds its list through this
    // function, so calling it from here would re-enter that list's initialisation.
    const std::optional<int> dbm = rf_power_dbm(code);
    if (!dbm)
        return std::nullopt;
    // rf_power_code() finds an item by its exact text, so code 3 must read "-4dbm" there, without
    // the blank of "-4 dBm".
    return style == PowerStyle::Item ? QStringLiteral("%1dbm").arg(*dbm)
                                     : QStringLiteral("%1 dBm").arg(*dbm);
}

QString format_on_off(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString format_mac(const QByteArray &mac)
{
    // The length isn't checked: each byte given becomes one pair, and an empty array gives an
    // empty text.
    return QString::fromLatin1(mac.toHex(':').toUpper());
}

QString format_version(const FirmwareVersion &version)
{
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

} // namespace protocol
