// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/suggest.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace cli {

// Finds the word a misspelt one was probably meant to be, and rewrites times whose unit is spelt
// out. suggestion_text wraps the result of nearest_word, which measures candidates with
// edit_distance and gives nothing when the word is already known, too far from the rest, or
// equally near to two different ones. suggested_time works apart from these, on the text of a
// single word.
int edit_distance(const QString &from, const QString &to)
{
    const QString a = from.toLower();
    const QString b = to.toLower();
    const int rows = a.size() + 1;
    const int columns = b.size() + 1;
    // d[i * columns + j] holds the edits between the first i letters of a and the first j of b.
    // Row 0 and column 0 stand for an empty prefix, hence the extra one in each size.
    QVector<int> d(rows * columns);
    const auto at = [&](int i, int j) -> int & { return d[i * columns + j]; };
    for (int i = 0; i < rows; ++i)
        at(i, 0) = i;
    for (int j = 0; j < columns; ++j)
        at(0, j) = j;
    for (int i = 1; i < rows; ++i) {
        for (int j = 1; j < columns; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // Two swapped neighbours count as one edit: for "hte" and "the", cell (2, 2) becomes
            // cell (0, 0) + 1 = 1 instead of 2. The checks on i and j keep the indexes from going
            // below 0.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(rows - 1, columns - 1);
}

std::optional<QString> nearest_word(const QString &word, const QStringList &known)
{
    if (word.isEmpty())
        return std::nullopt;
    const int allowed = word.size() >= 6 ? 2 : 1;
    std::optional<QString> best;
    // One more than allowed, so a candidate at exactly the allowed distance still counts as
    // better.
    int best_distance = allowed + 1;
    bool tie = false;
    for (const QString &candidate : known) {
        // A length that differs by more than the edits allowed is too far whatever the letters
        // (a 1 MB word is not compared letter by letter with every step name).
        if (qAbs(candidate.size() - word.size()) > allowed)
            continue;
        const int distance = edit_distance(word, candidate);
        if (distance == 0)
            return std::nullopt; // the word is known: nothing to suggest
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
            // A nearer candidate ends a tie between farther ones. The same word listed twice is no
            // tie.
            tie = false;
        } else if (distance == best_distance && best != candidate) {
            tie = true;
        }
    }
    if (tie)
        return std::nullopt;
    return best;
}

QString suggestion_text(const QString &word, const QStringList &known)
{
    const std::optional<QString> nearest = nearest_word(word, known);
    return nearest ? QStringLiteral("; did you mean %1?").arg(*nearest) : QString();
}

std::optional<QString> suggested_time(const QString &word)
{
    // The whole word must be digits and then letters, so "1.5sec" gives nothing, while "2 Sec"
    // gives "2s".
    static const QRegularExpression form(QStringLiteral("\\A([0-9]+)\\s*([A-Za-z]+)\\z"));
    const QRegularExpressionMatch match = form.match(word);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toLower();
    static const QStringList seconds{QStringLiteral("sec"), QStringLiteral("secs"),
                                     QStringLiteral("second"), QStringLiteral("seconds")};
    static const QStringList milliseconds{QStringLiteral("msec"), QStringLiteral("msecs"),
                                          QStringLiteral("millisecond"),
                                          QStringLiteral("milliseconds")};
    QString known_unit;
    if (seconds.contains(unit))
        known_unit = QStringLiteral("s");
    else if (milliseconds.contains(unit))
        known_unit = QStringLiteral("ms");
    // A unit outside both lists ends here, "s" and "ms" included, as they need no rewriting.
    if (known_unit.isEmpty())
        return std::nullopt;
    return match.captured(1) + known_unit;
}

} // namespace cli
