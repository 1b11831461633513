// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "session/text_search.h"

namespace session {

namespace {

// Turns what is typed into a find bar into a pattern and looks for it in a string, forwards,
// backwards or wrapping round the end. make_search_pattern settles case and validity once, and
// both line searches return -1 for an invalid or empty pattern, so find_wrapping needs no check of
// its own. In hex mode a textual hit counts only when no hex digit touches it on either side.
bool is_hex_digit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// The ends of the line count as boundaries. "AA 04" found at 1 in "1AA 04" is refused, because the
// character at 0 is a hex digit.
bool stands_alone(const QString &line, int at, int length)
{
    const int end = at + length;
    return (at == 0 || !is_hex_digit(line.at(at - 1))) &&
           (end >= line.size() || !is_hex_digit(line.at(end)));
}

} // namespace

SearchPattern make_search_pattern(const QString &typed, bool hex, bool match_case)
{
    SearchPattern pattern;
    if (!hex) {
        pattern.text = typed;
        pattern.case_sensitivity = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
        return pattern;
    }
    // The view writes hex in upper case, and so is the pattern made.
    pattern.whole_bytes = true;
    pattern.case_sensitivity = Qt::CaseSensitive;
    QString digits;
    for (const QChar c : typed) {
        if (c.isSpace())
            continue;
        if (!is_hex_digit(c)) {
            pattern.valid = false;
            return pattern;
        }
        digits.append(c.toUpper());
    }
    // Blanks are gone by now, so "A A04" pairs up as "AA 04", while "AA0" is invalid. Blank input
    // stays valid with an empty text, which matches nothing.
    if (digits.size() % 2 != 0) {
        pattern.valid = false;
        return pattern;
    }
    for (int i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            pattern.text.append(QLatin1Char(' '));
        pattern.text.append(QStringView(digits).mid(i, 2));
    }
    return pattern;
}

int find_in_line(const QString &line, const SearchPattern &pattern, int from)
{
    if (!pattern.valid || pattern.text.isEmpty())
        return -1;
    // A refused hit moves the search on by one character, not by the pattern's length, so that
    // overlapping candidates are still tried.
    for (int at = line.indexOf(pattern.text, from, pattern.case_sensitivity); at >= 0;
         at = line.indexOf(pattern.text, at + 1, pattern.case_sensitivity)) {
        if (!pattern.whole_bytes || stands_alone(line, at, pattern.text.size()))
            return at;
    }
    return -1;
}

int find_last_in_line(const QString &line, const SearchPattern &pattern, int from)
{
    if (!pattern.valid || pattern.text.isEmpty() || from < -1)
        return -1;
    // lastIndexOf takes -1 as the end of the string, so after a refused hit at 0 the loop has to
    // stop; at - 1 would start it again from the end.
    for (int at = line.lastIndexOf(pattern.text, from, pattern.case_sensitivity); at >= 0;
         at = at > 0 ? line.lastIndexOf(pattern.text, at - 1, pattern.case_sensitivity) : -1) {
        if (!pattern.whole_bytes || stands_alone(line, at, pattern.text.size()))
            return at;
    }
    return -1;
}

TextMatch find_wrapping(const QString &text, const SearchPattern &pattern, int position,
                        bool backward)
{
    TextMatch match;
    if (backward) {
        // Position -1 is before the start here but the end for find_last_in_line, so it is not
        // passed on; a hit then comes from the second search and counts as wrapped.
        match.at = position >= 0 ? find_last_in_line(text, pattern, position) : -1;
        if (match.at < 0) {
            match.at = find_last_in_line(text, pattern, -1);
            match.wrapped = match.at >= 0;
        }
    } else {
        match.at = find_in_line(text, pattern, qMax(0, position));
        // From position 0 the first search has covered the whole text, so there is nothing to wrap
        // to.
        if (match.at < 0 && position > 0) {
            match.at = find_in_line(text, pattern, 0);
            match.wrapped = match.at >= 0;
        }
    }
    return match;
}

bool folds_case(const SearchPattern &pattern)
{
    // "12 04" folds and uppercases to the same text and needs no folding; "Ab" gives "ab" and "AB"
    // and does.
    return pattern.case_sensitivity == Qt::CaseInsensitive &&
           pattern.text.toCaseFolded() != pattern.text.toUpper();
}

SearchPattern folded_pattern(const SearchPattern &pattern)
{
    SearchPattern folded = pattern;
    folded.text = pattern.text.toCaseFolded();
    folded.case_sensitivity = Qt::CaseSensitive;
    return folded;
}

} // namespace session
