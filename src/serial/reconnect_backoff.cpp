// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/reconnect_backoff.h"

#include "base/console_limits.h"

namespace serial {

namespace {

// Schedules reconnect tries by counting failures since the last stable connection and doubling the
// wait for each, while a new connection or a started try clears the pending time.
constexpr int kMaxCountedFailures = 32;

} // namespace

void ReconnectBackoff::connected(qint64 at_ms)
{
    m_connected_at_ms = at_ms;
    m_next_try_ms.reset();
}

int ReconnectBackoff::next_delay_ms() const
{
    qint64 delay = console::kReconnectFirstDelayMs;
    for (int i = 0; i < m_failures && delay < console::kReconnectMaxDelayMs; ++i)
        delay *= 2;
    return int(qMin<qint64>(delay, console::kReconnectMaxDelayMs));
}

void ReconnectBackoff::lost(qint64 at_ms)
{
    if (m_connected_at_ms && at_ms - *m_connected_at_ms >= console::kReconnectStableMs)
        m_failures = 0;
    m_connected_at_ms.reset();
    // The delay is taken before the count rises, so the first failure gets the undoubled wait and
    // the second twice that, within the maximum.
    m_next_try_ms = at_ms + next_delay_ms();
    // The wait stops growing long before the count could.
    if (m_failures < kMaxCountedFailures)
        ++m_failures;
}

void ReconnectBackoff::trying()
{
    m_next_try_ms.reset();
}

} // namespace serial
