#include "serial/receive_render.h"

#include "constants.h"
#include "serial/hex_codec.h"

#include <QVector>

QString time_stamp_text(const QTime &time)
{
    return QLatin1Char('[') + time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("] ");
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
    if (layout.time_stamp)
        return time_stamp_text(now) + console::receivePrefix() + body + console::lineEnd();
    return body + console::lineEnd();
}

QString render_send_echo(const QString &text, const QTime &now)
{
    return time_stamp_text(now) + console::sendEchoPrefix() + text.toUpper() + QLatin1Char(' ') +
           console::lineEnd();
}

QByteArray text_send_bytes(const QString &text)
{
    // By code point, so a character outside the basic plane becomes one '?', not two.
    const QVector<uint> codePoints = text.toUcs4();
    QByteArray bytes;
    bytes.reserve(codePoints.size() + 2);
    for (const uint codePoint : codePoints)
        bytes.append(codePoint <= 0xFF ? char(codePoint) : '?');
    bytes.append("\r\n");
    return bytes;
}
