// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>

#include <optional>

namespace serial {

// A line speed as the user writes it, for mesh-cli's --baud and the window's baud box, --baud and
// setting alike: 1 to 7 decimal digits and nothing else, from 1 to console::kMaxBaudRate bit/s.
// Whether a device can run at it is the device's to say when it is set.
std::optional<qint32> parse_baud_rate(const QString &text);

} // namespace serial
