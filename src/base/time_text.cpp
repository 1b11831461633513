// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "base/time_text.h"

#include "base/console_limits.h"

#include <QRegularExpression>

namespace console {

// Matches the whole text against digits and a unit, so a sign, a space or a missing unit gives
// nothing.
std::optional<int> parse_time(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{1,7})(ms|s)\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // 9999999s is 9,999,999,000 ms, more than an int holds, so the limit is checked in 64 bits.
    const qint64 amount = match.captured(1).toLongLong();
    const qint64 ms = match.captured(2) == QLatin1String("s") ? amount * 1000 : amount;
    if (ms > console::kMaxTimeMs)
        return std::nullopt;
    return int(ms);
}

} // namespace console
