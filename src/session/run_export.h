// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// A measurement run's requests written out: CSV for spreadsheets, and the JSON lines that
// mesh-cli measure --json writes and mesh-plot reads.

#include "measure/measure_samples.h"

#include <QByteArray>

namespace session {

// "node,sent_ms,latency_ms" and one line per request in the order sent; latency empty when no
// answer came.
QByteArray samples_csv(const QVector<measure::Sample> &samples);

// One object per request in the order sent, {"node":"0003","sent_ms":120,"latency_ms":14.2}
// (latency_ms null when no answer came), then one {"summary":{"0003":{"requests":…,"answers":…,
// "delivery":…,"p50_ms":…,"p90_ms":…,"p99_ms":…,"max_ms":…},…}} (latency fields null when nothing
// answered); each object on a line of its own.
QByteArray samples_json_lines(const QVector<measure::Sample> &samples);

} // namespace session
