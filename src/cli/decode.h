// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli decode: frames described without a port, from hex on the command line, hex lines on
// standard input, or the lines of a session log the console wrote.

#include "base/text_input.h"
#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace cli {

struct DecodeReading
{
    protocol::Direction direction = protocol::Direction::ToModule;
    QVector<protocol::ParsedItem> items;
};

// How bytes are read: in the direction given (a bare key answer with key), else both ways where
// the two readings are frames that say different things ("AA 04 00" is a power command and an
// 8 dBm answer), else the one that finds only frames, else as frames to the module.
QVector<DecodeReading> decode_readings(const QByteArray &bytes,
                                       std::optional<protocol::Direction> direction,
                                       std::optional<protocol::KeyKind> key);

// One line of a session log with bytes in it: its time, direction and bytes. Hidden keys come back
// as zero bytes, with key_hidden set; a bare key answer has its kind in key.
struct SessionLogBytes
{
    QString time; // "18:15:05.878"
    protocol::Direction direction = protocol::Direction::ToModule;
    QByteArray bytes;
    bool key_hidden = false;
    std::optional<protocol::KeyKind> key;
};

enum class SessionLogLine { Bytes, Note, Foreign };

// Reads one line of a session log; Note for the console's notes, Foreign for any other text.
SessionLogLine read_session_log_line(const QString &line, SessionLogBytes &read);

// A session log as decode --log reads it: the whole of it as text first (base/text_input.h), then
// each line that is not blank, in order. False when the log is not text; problem says where.
struct SessionLogEntry
{
    int line = 0; // 1-based
    SessionLogLine kind = SessionLogLine::Foreign;
    SessionLogBytes bytes; // for Bytes
};
bool read_session_log(const QByteArray &log, QVector<SessionLogEntry> &entries,
                      console::TextProblem &problem);

int run_decode(const Invocation &invocation, const CliOutput &output);

} // namespace cli
