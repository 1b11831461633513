// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/baud_rate.h"

#include "base/console_limits.h"

#include <QRegularExpression>

namespace serial {

std::optional<qint32> parse_baud_rate(const QString &text)
{
    // \z, unlike $, also refuses a trailing line break. Seven digits at most keep toInt() within
    // 32 bits.
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,7}\\z"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint32 rate = text.toInt();
    // The pattern lets 0 and 0000000 through; the lower bound refuses them.
    if (rate < 1 || rate > console::kMaxBaudRate)
        return std::nullopt;
    return rate;
}

} // namespace serial
