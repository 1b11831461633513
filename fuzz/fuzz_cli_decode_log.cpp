// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The log reader of mesh-cli decode --log: any bytes as a session log. Either one problem that
// names a line and column inside the input, or every line that is not blank read in order; a line
// with bytes gives them whole to the frame parser, which accounts for each of them, with a hidden
// key read back as 16 zero bytes. The decoder gives the same lines when the bytes come in two
// pieces, as standard input brings them.

#include "base/text_input.h"
#include "cli/decode.h"
#include "fuzz_support.h"
#include "protocol/describe.h"

#include <QRegularExpression>

namespace {

QStringList lines_of(console::TextDecoder &decoder)
{
    QStringList lines;
    while (const std::optional<console::TextLine> line = decoder.take_line()) {
        lines.append(line->text);
        if (line->problem) {
            lines.append(QStringLiteral("%1:%2 %3")
                             .arg(line->problem->line)
                             .arg(line->problem->column)
                             .arg(line->problem->message));
        }
    }
    return lines;
}

void check_bytes_line(const cli::SessionLogBytes &read)
{
    static const QRegularExpression time(
        QStringLiteral("\\A[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\z"));
    FUZZ_CHECK(time.match(read.time).hasMatch());
    FUZZ_CHECK(!read.bytes.isEmpty());
    FUZZ_CHECK(!read.key || read.key_hidden);
    if (read.key_hidden)
        FUZZ_CHECK(read.bytes.contains(QByteArray(16, '\0')));
    const protocol::KeyVisibility keys =
        read.key_hidden ? protocol::KeyVisibility::Hidden : protocol::KeyVisibility::Shown;
    const QVector<cli::DecodeReading> readings =
        cli::decode_readings(read.bytes, read.direction, read.key);
    FUZZ_CHECK(readings.size() == 1);
    for (const cli::DecodeReading &reading : readings) {
        QByteArray parsed;
        for (const protocol::ParsedItem &item : reading.items) {
            parsed += item.is_frame ? item.frame.bytes : item.unknown_bytes;
            FUZZ_CHECK(!protocol::describe(item, keys).isEmpty());
            FUZZ_CHECK(!protocol::item_hex(item, keys).isEmpty());
        }
        FUZZ_CHECK(parsed == read.bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray log(reinterpret_cast<const char *>(data), int(size));
    // A line end in UTF-16 holds a 0A byte too: no text has more lines than those bytes make.
    const int most_lines = log.count('\n') + 1;

    QVector<cli::SessionLogEntry> entries;
    console::TextProblem problem;
    if (!read_session_log(log, entries, problem)) {
        FUZZ_CHECK(entries.isEmpty());
        FUZZ_CHECK(problem.line >= 1 && problem.line <= most_lines);
        FUZZ_CHECK(problem.column >= 1 && problem.column <= int(size) + 1);
        FUZZ_CHECK(!problem.message.isEmpty());
    } else {
        int previous = 0;
        for (const cli::SessionLogEntry &entry : entries) {
            FUZZ_CHECK(entry.line > previous && entry.line <= most_lines);
            previous = entry.line;
            if (entry.kind == cli::SessionLogLine::Bytes)
                check_bytes_line(entry.bytes);
        }
    }

    console::TextDecoder whole;
    whole.feed(log);
    whole.finish();
    console::TextDecoder pieces;
    const int cut = size > 0 ? int(data[0]) % int(size + 1) : 0;
    pieces.feed(log.left(cut));
    QStringList lines = lines_of(pieces);
    pieces.feed(log.mid(cut));
    pieces.finish();
    lines += lines_of(pieces);
    FUZZ_CHECK(lines == lines_of(whole));
    return 0;
}
