// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Suggestions for misspelt words in scripts: the known word nearest to what was typed.

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// Edits (a letter added, removed, changed, or two neighbours swapped) from one word to the other,
// ignoring case.
int edit_distance(const QString &from, const QString &to);

// The known word nearest to word, if one is near enough to be what was meant (one edit for short
// words, two for words of six letters or more) and no other is as near.
std::optional<QString> nearest_word(const QString &word, const QStringList &known);

// "; did you mean lightness?" for the nearest known word, or nothing.
QString suggestion_text(const QString &word, const QStringList &known);

// For a time written with a unit spelt out ("2sec", "500msec"), the time as it should be written.
std::optional<QString> suggested_time(const QString &word);

} // namespace cli
