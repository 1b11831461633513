// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/receive_render.h"

#include "base/console_texts.h"
#include "serial/hex_codec.h"

#include <QDateTime>
#include <QVector>

namespace serial {

QString time_stamp_text(const QTime &time)
{
    const auto render = [&time] {
        return QLatin1Char('[') + time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("] ");
    };
    if (!time.isValid())
        return render();
    // Every receive line asks for it, and the text changes once a second.
    thread_local int cached_second = -1;
    thread_local QString cached_text;
    const int second = time.msecsSinceStartOfDay() / 1000;
    if (second != cached_second) {
        cached_text = render();
        cached_second = second;
    }
    return cached_text;
}

QTime local_time_now()
{
    thread_local qint64 cached_second = -1;
    thread_local QTime cached_start;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != cached_second) {
        cached_start = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime).time();
        cached_second = second;
    }
    return cached_start.addMSecs(int(now % 1000));
}

QString render_chunk_text(const QByteArray &chunk)
{
    // Decode with the explicit size so the bytes after a zero byte are kept, then drop the zeros.
    QString text = QString::fromUtf8(chunk.constData(), chunk.size());
    text.remove(QChar(0));
    return text;
}

QString render_receive_line(const QByteArray &chunk, const ReceiveLayout &layout, const QTime &now)
{
    const QString body = layout.hex ? bytes_to_hex_string(chunk) : render_chunk_text(chunk);
    if (!layout.line_end)
        return body;
    // Built in one buffer: a flat-out chunk's body is kilobytes long.
    const QString end = console::line_end();
    QString line;
    if (layout.time_stamp) {
        const QString stamp = time_stamp_text(now);
        const QString prefix = console::receive_prefix();
        line.reserve(stamp.size() + prefix.size() + body.size() + end.size());
        line.append(stamp).append(prefix);
    } else {
        line.reserve(body.size() + end.size());
    }
    return line.append(body).append(end);
}

QString render_send_echo(const QString &text, const QTime &now)
{
    return time_stamp_text(now) + console::send_echo_prefix() + text.toUpper() + QLatin1Char(' ') +
           console::line_end();
}

QByteArray text_send_bytes(const QString &text)
{
    // By code point, so a character outside the basic plane becomes one '?', not two.
    const QVector<uint> code_points = text.toUcs4();
    QByteArray bytes;
    bytes.reserve(code_points.size() + 2);
    for (const uint code_point : code_points)
        bytes.append(code_point <= 0xFF ? char(code_point) : '?');
    bytes.append("\r\n");
    return bytes;
}

} // namespace serial
