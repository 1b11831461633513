// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The typed fields a command reads: checked before any byte is composed from them.

#include <QByteArray>
#include <QString>

#include <optional>

namespace commands {

// A node or group address field: exactly four hex digits, either case, one blank allowed between
// the two pairs, blanks or line breaks allowed around. Gives the two address bytes, or nothing.
std::optional<QByteArray> parse_address_field(const QString &text);

// A key field: 32 hex digits as 16 pairs, blanks allowed between pairs, blanks or line breaks
// around.
std::optional<QByteArray> parse_key_field(const QString &text);

} // namespace commands
