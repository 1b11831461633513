// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "commands/fields.h"

#include "serial/hex_codec.h"

#include <QRegularExpression>

namespace commands {

namespace {

// The field's text without the blanks and line breaks around it, if the rest matches the form.
std::optional<QString> match_field(const QString &text, const QRegularExpression &form)
{
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace

std::optional<QByteArray> parse_address_field(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("\\A[ \\r\\n]*([0-9A-Fa-f]{2} ?[0-9A-Fa-f]{2})[ \\r\\n]*\\z"));
    const std::optional<QString> digits = match_field(text, form);
    if (!digits)
        return std::nullopt;
    return serial::hex_string_to_bytes(*digits);
}

std::optional<QByteArray> parse_key_field(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("\\A[ \\r\\n]*((?:[0-9A-Fa-f]{2} *){15}[0-9A-Fa-f]{2})[ \\r\\n]*\\z"));
    const std::optional<QString> digits = match_field(text, form);
    if (!digits)
        return std::nullopt;
    return serial::hex_string_to_bytes(*digits);
}

} // namespace commands
