// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli measure: round-trip latency and delivery per node, the same read sent again and again
// through the measurement engine; and the time each provisioning takes.

#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "measure/measure_samples.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace cli {

// One request as a JSON line: {"node":"0003","sent_ms":120,"latency_ms":14.2}.
QByteArray measure_sample_json(const measure::Sample &sample);
// The last JSON line: {"summary":{"0003":{…},…},"overall":{…}}.
QByteArray measure_summary_json(const QMap<quint16, measure::NodeSummary> &nodes,
                                const measure::NodeSummary &overall);
// The text table: a line per node and one for all of them.
QString measure_table(const QMap<quint16, measure::NodeSummary> &nodes,
                      const measure::NodeSummary &overall);
// What a node missed of the thresholds, with its figures; empty when it met them.
QStringList missed_thresholds(const measure::NodeSummary &summary, const MeasureOptions &options);

// Where mesh-plot is looked for, in order, before PATH: beside mesh-cli, in the build tree
// (../plot/mesh-plot), and where the project installs its programs.
QStringList mesh_plot_places();
// The first of those places that holds mesh-plot, else mesh-plot on PATH; empty when there is
// none.
QString find_mesh_plot();

int run_measure(const Invocation &invocation, const CliOutput &output);

} // namespace cli
