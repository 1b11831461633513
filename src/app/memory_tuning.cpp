// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/memory_tuning.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Asks glibc's malloc for a higher mmap threshold and a higher trim threshold; built without
// glibc, the function has an empty body and does nothing.
constexpr int kMmapThresholdBytes = 64 * 1024 * 1024;
constexpr int kTrimThresholdBytes = 128 * 1024 * 1024;

} // namespace

void keep_large_blocks_in_process()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}
