// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli probe: what a real module answers, recorded for the simulator to replay. Every command
// that changes nothing is sent once (the reads, and the sets with the value just read back), and
// every read of the port that follows is kept with its time: the pieces an answer comes in, the
// acknowledgements the firmware sends or not, stray bytes.

#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace cli {

struct ProbePiece
{
    double at_ms = 0; // from the end of the write
    QByteArray bytes;
};

struct ProbeExchange
{
    QString command; // mesh-cli words, for the reader
    QByteArray sent;
    QVector<ProbePiece> pieces;
    std::optional<protocol::KeyKind> key; // the exchange carries this key (a key read or set)
    // A key read: where the key starts in the bytes that came back, as the parser found it.
    std::optional<int> key_at;
    bool answered = false; // the awaited answer, or an acknowledgement, came
};

struct ModuleProfile
{
    QDateTime recorded;
    QString port;
    qint32 baud_rate = 0;
    QVector<ProbeExchange> exchanges;
};

// The profile file's text: UTF-8 JSON, keys zeroed at their positions unless show_keys.
QByteArray profile_json(const ModuleProfile &profile, bool show_keys);

// Writes the file whole (a temporary file renamed over it), readable by its owner only.
bool write_private_file(const QString &path, const QByteArray &contents, QString &error);

// One line per exchange: command, pieces, the first piece's time, answered or not.
QString probe_table(const ModuleProfile &profile);

int run_probe(const Invocation &invocation, const CliOutput &output);

} // namespace cli
