#pragma once

// What the console awaits from the module. The command buttons set these, the receive path and
// the reopen tick consume them; each is a one-shot expectation except node_list_pending, which a
// timer ends.
struct ResponseFlags
{
    int port_reopen_pending = 0;    // 1: close and reopen the port at the next reopen tick
    int scan_pending = 0;           // 1: the next displayed chunk is a scan result
    int key_read_pending = 0;       // 1: next chunk is the application key, 2: the network key
    int node_list_pending = 0;      // 1: every chunk is a node-list entry
    int node_list_row = 0;          // node-list entries taken since the last query
    int scan_row = 0;               // nodes found by scans since start
    int lightness_read_pending = 0; // 1: the next chunk is a brightness answer
};

bool operator==(const ResponseFlags &a, const ResponseFlags &b);
inline bool operator!=(const ResponseFlags &a, const ResponseFlags &b) { return !(a == b); }

// The console's one set of flags (there is one module and one window).
extern ResponseFlags response_flags;

// Back to the start state; for tests.
void reset_response_flags();
