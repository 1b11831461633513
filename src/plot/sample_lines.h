// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Reading a measurement run from its JSON lines, as mesh-cli measure --json writes them: one object
// per request in the order sent, {"node":"0003","sent_ms":120,"latency_ms":14.2} (latency_ms null
// when no answer came), then one {"summary":{...}} object, which is skipped: the figures follow
// from the requests. Blank lines are skipped as well. A line is at most console::kPlotMaxLineBytes
// long; sent_ms is at most console::kPlotMaxSentMs, latency_ms at most console::kMaxTimeMs.

#include "measure/measure_samples.h"

#include <QString>

class QIODevice;

namespace plot {

// Appends the requests read from device to samples. On a line that is not such an object, stops
// and returns false with error saying which line (counted from 1) and what is wrong with it.
bool read_sample_lines(QIODevice *device, QVector<measure::Sample> *samples, QString *error);

} // namespace plot
