// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "commands/response_flags.h"

#include <QByteArray>

#include <tuple>

namespace commands {

// Holds the shared set of expected answers and the helpers that compare it, print it and derive
// its next state. The after_ helpers return a changed copy, so a caller has to assign the result
// back to response_flags for it to take effect.
ResponseFlags response_flags;

namespace {

auto fields(const ResponseFlags &f)
{
    // These are references into f, so the tuple must not outlive it. A new field has to be added
    // here too, or two sets that differ only in it compare equal.
    return std::tie(f.port_reopen_pending, f.scan_pending, f.key_read_pending, f.node_list_pending,
                    f.node_list_row, f.scan_row, f.lightness_read_pending);
}

} // namespace

bool operator==(const ResponseFlags &a, const ResponseFlags &b)
{
    return fields(a) == fields(b);
}

char *toString(const ResponseFlags &flags)
{
    // The QByteArray is a temporary that dies with this statement, hence the copy.
    return qstrdup(flags_text(flags).constData());
}

QByteArray flags_text(const ResponseFlags &flags)
{
    return QByteArrayLiteral("ResponseFlags{reopen ") +
           QByteArray::number(flags.port_reopen_pending) + ", scan " +
           QByteArray::number(flags.scan_pending) + ", key " +
           QByteArray::number(flags.key_read_pending) + ", node list " +
           QByteArray::number(flags.node_list_pending) + ", node list row " +
           QByteArray::number(flags.node_list_row) + ", scan row " +
           QByteArray::number(flags.scan_row) + ", lightness " +
           QByteArray::number(flags.lightness_read_pending) + "}";
}

bool reopen_due(const ResponseFlags &flags)
{
    return flags.port_reopen_pending == kFlagSet;
}

ResponseFlags after_reopen(const ResponseFlags &flags)
{
    ResponseFlags after = flags;
    after.port_reopen_pending = kFlagClear;
    return after;
}

ResponseFlags after_node_list_window(const ResponseFlags &flags)
{
    ResponseFlags after = flags;
    after.node_list_pending = kFlagClear;
    return after;
}

void reset_response_flags()
{
    response_flags = ResponseFlags{};
}

} // namespace commands
