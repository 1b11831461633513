// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Receive lines in every layout for any bytes a device sends, and the send echo and text-mode
// bytes for any text the user types.

#include "base/console_texts.h"
#include "fuzz_support.h"
#include "serial/hex_codec.h"
#include "serial/receive_render.h"

#include <QVector>

namespace {

// Drops out zero bytes and compares the rest through a round trip, so invalid UTF-8 is held only
// to the first two checks.
void check_text_rendering(const QByteArray &chunk)
{
    const QString text = serial::render_chunk_text(chunk);
    FUZZ_CHECK(!text.contains(QChar(0)));
    // UTF-16 units never outnumber the UTF-8 bytes they come from: one to three bytes give one
    // unit, four bytes give a surrogate pair.
    FUZZ_CHECK(text.size() <= chunk.size());
    // Valid UTF-8 comes back byte for byte, less the zero bytes.
    if (QString::fromUtf8(chunk).toUtf8() == chunk)
        FUZZ_CHECK(text.toUtf8() == QByteArray(chunk).replace('\0', QByteArray()));
}

// Builds the expected body from the same helpers and peels it off the line, so whatever is left in
// front must be the time stamp or nothing.
void check_line(const QByteArray &chunk, const serial::ReceiveLayout &layout, const QTime &now)
{
    const QString line = render_receive_line(chunk, layout, now);
    const QString body =
        layout.hex ? serial::bytes_to_hex_string(chunk) : serial::render_chunk_text(chunk);
    if (!layout.line_end) {
        FUZZ_CHECK(line == body); // the time stamp needs the line end
        return;
    }
    FUZZ_CHECK(line.endsWith(body + console::line_end()));
    // The check above proves the line is at least this long, so the length passed to left() is not
    // negative.
    const QString head = line.left(line.size() - body.size() - console::line_end().size());
    if (layout.time_stamp) {
        FUZZ_CHECK(head == serial::time_stamp_text(now) + console::receive_prefix());
        FUZZ_CHECK(serial::time_stamp_text(now).size() == 11);
    } else {
        FUZZ_CHECK(head.isEmpty());
    }
}

void check_send_text(const QString &text, const QTime &now)
{
    // One byte per code point, not per QChar: a surrogate pair becomes a single '?'. For example
    // "é€" gives E9 3F 0D 0A.
    const QByteArray wire = serial::text_send_bytes(text);
    const QVector<uint> code_points = text.toUcs4();
    FUZZ_CHECK(wire.size() == code_points.size() + 2 && wire.endsWith("\r\n"));
    for (int i = 0; i < code_points.size(); ++i)
        FUZZ_CHECK(quint8(wire.at(i)) == (code_points.at(i) <= 0xFF ? code_points.at(i) : '?'));

    const QString echo = serial::render_send_echo(text, now);
    FUZZ_CHECK(echo.startsWith(serial::time_stamp_text(now) + console::send_echo_prefix()));
    FUZZ_CHECK(echo.endsWith(QLatin1Char(' ') + console::line_end()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // 86399999 is 24 * 3600 * 1000 - 1, the day's last millisecond, so the time is valid.
    const QTime now = QTime::fromMSecsSinceStartOfDay(data.ConsumeIntegralInRange(0, 86399999));
    const QString typed = fuzz::consume_text(data, 256);
    const QByteArray chunk = fuzz::consume_bytes(data, size);

    check_text_rendering(chunk);
    // Counting 0 to 7 sets the three flags in all eight combinations; 5, for instance, sets the
    // first and third.
    for (int bits = 0; bits < 8; ++bits)
        check_line(chunk, serial::ReceiveLayout{bool(bits & 1), bool(bits & 2), bool(bits & 4)},
                   now);
    check_send_text(typed, now);
    return 0;
}
