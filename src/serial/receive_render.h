// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

namespace serial {

// The three check boxes that shape a receive line.
struct ReceiveLayout
{
    bool hex = true;        // hexrev
    bool line_end = true;   // line
    bool time_stamp = true; // showtime; counts only together with line_end
};

// "[hh:mm:ss] ", 11 characters.
QString time_stamp_text(const QTime &time);

// The local time of day, as QTime::currentTime() gives it. That one asks the C library for the
// time zone at every call (a stat of /etc/localtime), once per chunk; this asks once a second.
QTime local_time_now();

// The chunk as UTF-8, zero bytes left out, invalid sequences as U+FFFD.
QString render_chunk_text(const QByteArray &chunk);

// One receive line for the chunk in the given layout.
QString render_receive_line(const QByteArray &chunk, const ReceiveLayout &layout, const QTime &now);

// The echo of a send: "[hh:mm:ss] 发->：" + text upper-cased + " \r\n".
QString render_send_echo(const QString &text, const QTime &now);

// Text mode sending: Latin-1, '?' for other characters, ended by "\r\n".
QByteArray text_send_bytes(const QString &text);

} // namespace serial
