// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>

namespace commands {

// What the console awaits from the module. The command buttons set these, the receive path and
// the reopen tick consume them; each is a one-shot expectation except node_list_pending, which a
// timer ends.

constexpr int kFlagClear = 0;
constexpr int kFlagSet = 1;
// Values of key_read_pending.
constexpr int kKeyReadApplication = 1;
constexpr int kKeyReadNetwork = 2;

struct ResponseFlags
{
    int port_reopen_pending = kFlagClear;    // close and reopen the port at the next reopen tick
    int scan_pending = kFlagClear;           // the next displayed chunk is a scan result
    int key_read_pending = kFlagClear;       // next chunk is a key: kKeyReadApplication/Network
    int node_list_pending = kFlagClear;      // every chunk is a node-list entry
    int node_list_row = 0;                   // node-list entries taken since the last query
    int scan_row = 0;                        // nodes found by scans since start
    int lightness_read_pending = kFlagClear; // the next chunk is a brightness answer
};

bool operator==(const ResponseFlags &a, const ResponseFlags &b);
inline bool operator!=(const ResponseFlags &a, const ResponseFlags &b)
{
    return !(a == b);
}
// For QCOMPARE: every field by name; the caller frees the text with delete[].
char *toString(const ResponseFlags &flags);
// The same text, for the other types' toString.
QByteArray flags_text(const ResponseFlags &flags);

// The reopen tick: whether it reopens the port, and the flags afterwards.
bool reopen_due(const ResponseFlags &flags);
ResponseFlags after_reopen(const ResponseFlags &flags);
// The node-list window has closed: chunks are no longer node-list entries.
ResponseFlags after_node_list_window(const ResponseFlags &flags);

// The console's one set of flags (there is one module and one window).
extern ResponseFlags response_flags;

// Back to the start state; for tests.
void reset_response_flags();

} // namespace commands
