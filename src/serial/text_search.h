#pragma once

#include <QString>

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

// Where the first match starting at or after from stands in line, or -1.
int find_in_line(const QString &line, const SearchPattern &pattern, int from);
// Where the last match starting at or before from stands in line, or -1; from -1 is the end.
int find_last_in_line(const QString &line, const SearchPattern &pattern, int from);
