// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Times as typed on command lines and in scripts: a whole number with its unit, 500ms or 2s. One
// parser for mesh-cli and mesh-module-sim, so a time written for one is read alike by the other.

#include <QString>

#include <optional>

namespace console {

// "500ms", "2s": milliseconds, at most console::kMaxTimeMs; nothing for any other text.
std::optional<int> parse_time(const QString &text);

} // namespace console
