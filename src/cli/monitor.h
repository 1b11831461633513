// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli monitor: every frame that arrives on the port, decoded and time-stamped, until Ctrl-C.

#include "cli/cli_app.h"
#include "cli/cli_options.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace cli {

struct ReceivedItem;

// "12:00:01.234 <- AA 04 00 | Transmit power answer: 8 dBm", or with json one compact object with
// time, hex, decoded and (for an answer that has one) value; no line end.
QString monitor_line(const QDateTime &at, const ReceivedItem &item, bool json);
// The object of the JSON line.
QJsonObject monitor_object(const QDateTime &at, const ReceivedItem &item);

// Exits 0 when stopped by SIGINT or SIGTERM, 3 when the port cannot be opened or is lost.
int run_monitor(const Invocation &invocation, const CliOutput &output);

} // namespace cli
