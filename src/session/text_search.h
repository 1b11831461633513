// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>

namespace session {

// What the receive view's find bar looks for. Text is found as typed; hex digits (blanks between
// the pairs optional, either case) are found as the view writes bytes, "AA 04", and only where
// whole bytes stand: AA 04 does not match inside 1AA 04.
struct SearchPattern
{
    QString text; // what is searched for in a line; empty matches nothing
    Qt::CaseSensitivity case_sensitivity = Qt::CaseInsensitive;
    bool whole_bytes = false;
    bool valid = true; // false: hex asked for, but not pairs of hex digits
};

SearchPattern make_search_pattern(const QString &typed, bool hex, bool match_case);

// Where the first match starting at or after from stands in line, or -1. Lines may be a whole
// document's: a pattern never matches across a line break.
int find_in_line(const QString &line, const SearchPattern &pattern, int from);
// Where the last match starting at or before from stands in line, or -1; from -1 is the end.
int find_last_in_line(const QString &line, const SearchPattern &pattern, int from);

struct TextMatch
{
    int at = -1;
    bool wrapped = false; // found only by going on at the other end
};

// The next match from position (forward: starting at or after it; backward: at or before it,
// position -1 being before the start), going on at the other end of text when there is none.
TextMatch find_wrapping(const QString &text, const SearchPattern &pattern, int position,
                        bool backward);

// Whether a search that ignores case has to fold the text's case: the pattern has letters with
// case. If so, folded_pattern finds the same matches, case sensitively, in the folded text.
bool folds_case(const SearchPattern &pattern);
SearchPattern folded_pattern(const SearchPattern &pattern);

} // namespace session
