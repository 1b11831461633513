// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Flat out, the receive view's document regrows and copies buffers of 10 to 20 MB. By default
// glibc hands blocks that large straight back to the system and maps fresh ones for the next,
// and filling fresh pages cost some 50 ms per copy (the event loop's longest stalls). Kept in the
// process, the same copy takes about a millisecond; the view's bound keeps the total small.
// Call first thing in main, before any allocation it should govern.
void keep_large_blocks_in_process();
