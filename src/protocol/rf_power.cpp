// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/rf_power.h"

#include "protocol/values.h"

#include <array>

namespace protocol {

namespace {

// The index is the power code, so code 0 is 8 dBm and code 4 is -10 dBm; reordering the values
// changes what each code means.
constexpr std::array<int, 5> kPowerDbm = {8, 4, 0, -4, -10};

} // namespace

const QStringList &rf_power_items()
{
    static const QStringList items = [] {
        QStringList texts;
        // The dereference relies on format_power() having a text for every code below the array's
        // size.
        for (quint8 code = 0; code < kPowerDbm.size(); ++code)
            texts.append(*protocol::format_power(code, protocol::PowerStyle::Item));
        return texts;
    }();
    return items;
}

std::optional<quint8> rf_power_code(const QString &item_text)
{
    // Items were appended in code order, so "-4dbm" at position 3 is code 3.
    const int position = rf_power_items().indexOf(item_text);
    if (position < 0)
        return std::nullopt;
    return quint8(position);
}

std::optional<int> rf_power_dbm(quint8 code)
{
    if (code >= kPowerDbm.size())
        return std::nullopt;
    return kPowerDbm[code];
}

} // namespace protocol
