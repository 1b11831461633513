// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>
#include <QtGlobal>

namespace serial {

// The byte counters' rule: the sum, or 0 once the sum would exceed the limit (500000).
int add_to_count(int count, qint64 added);

// A counter label's text: prefix followed by the count in decimal.
QString count_text(const QString &prefix, long count);

} // namespace serial
