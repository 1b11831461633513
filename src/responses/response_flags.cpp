/*
 * Keeps the program's single shared set of awaited-answer flags; equality compares field by field,
 * and the reset assigns a newly defaulted struct.
 */
#include "responses/response_flags.h"

ResponseFlags response_flags;

bool operator==(const ResponseFlags &a, const ResponseFlags &b)
{
    // A field left out here would let two sets that differ only in it compare equal.
    return a.port_reopen_pending == b.port_reopen_pending && a.scan_pending == b.scan_pending &&
           a.key_read_pending == b.key_read_pending && a.node_list_pending == b.node_list_pending &&
           a.node_list_row == b.node_list_row && a.scan_row == b.scan_row &&
           a.lightness_read_pending == b.lightness_read_pending;
}

void reset_response_flags()
{
    response_flags = ResponseFlags{};
}
