// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/byte_counter.h"

#include "base/console_limits.h"

namespace serial {

int add_to_count(int count, qint64 added)
{
    // A refused or empty write (-1 or 0 bytes) leaves the counter as it was.
    if (added <= 0)
        return count;
    const qint64 sum = count + added;
    return sum > console::kCounterLimit ? 0 : int(sum);
}

QString count_text(const QString &prefix, long count)
{
    return prefix + QString::number(count);
}

} // namespace serial
