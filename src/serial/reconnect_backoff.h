// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QtGlobal>

#include <optional>

namespace serial {

// When to try a lost network connection again: console::kReconnectFirstDelayMs after it went, the
// wait doubling after each try that did not give a connection that held, up to
// console::kReconnectMaxDelayMs. A connection that held console::kReconnectStableMs starts the
// doubling afresh at its loss; one that goes sooner (ser2net's busy port, a board that resets the
// line) counts as a failed try. Times are in ms on one clock.
class ReconnectBackoff
{
public:
    // A connection came up at at_ms (the port's open, or a try that succeeded).
    void connected(qint64 at_ms);
    // The connection went, or a try failed, at at_ms: the next try is due after the next wait.
    void lost(qint64 at_ms);
    // A try started: none is due until it has failed.
    void trying();

    bool due(qint64 now_ms) const { return m_next_try_ms && now_ms >= *m_next_try_ms; }
    std::optional<qint64> next_try_ms() const { return m_next_try_ms; }
    // The wait the next loss or failed try will be given.
    int next_delay_ms() const;

private:
    int m_failures = 0; // tries since the last connection that held
    std::optional<qint64> m_connected_at_ms;
    std::optional<qint64> m_next_try_ms;
};

} // namespace serial
