// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace protocol {

// Items of the transmit power box, strongest first; an item's position is its power code.
const QStringList &rf_power_items();

// The power code for the text of a power box item, compared exactly.
std::optional<quint8> rf_power_code(const QString &item_text);

// The power of a code 0 to 4 in dBm.
std::optional<int> rf_power_dbm(quint8 code);

} // namespace protocol
