// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "base/text_input.h"

#include <QStringList>

namespace console {

namespace {

// Decodes UTF-8 or UTF-16 bytes into lines and records where a line stops being text. feed and
// finish both lead to decode, which settles the encoding once, runs the decoder for it and drops
// the bytes that were used; a character cut by the end of a piece stays pending for the next feed.
// Complete lines wait in a queue until take_line fetches them. decode_text runs this path over one
// byte array and gives up at the first line with a problem.
const QByteArray &utf8_byte_order_mark()
{
    static const QByteArray mark("\xEF\xBB\xBF");
    return mark;
}

QString byte_text(uchar byte)
{
    return QStringLiteral("0x") +
           QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString unit_text(ushort unit)
{
    return QStringLiteral("0x") +
           QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

void TextDecoder::feed(const QByteArray &bytes)
{
    if (m_finished)
        return;
    m_pending += bytes;
    decode();
}

void TextDecoder::finish()
{
    if (m_finished)
        return;
    // Set before decode runs, which then no longer waits for more bytes and closes the last line.
    m_finished = true;
    decode();
}

std::optional<TextLine> TextDecoder::take_line()
{
    std::optional<TextLine> line;
    if (!m_lines.empty()) {
        line.emplace(std::move(m_lines.front()));
        m_lines.pop_front();
    }
    return line;
}

void TextDecoder::decode()
{
    if (m_encoding == Encoding::Undecided) {
        const QByteArray start = m_pending.left(3);
        // Wait for the bytes that tell whether a byte order mark starts the text.
        const bool may_be_mark = utf8_byte_order_mark().startsWith(start) ||
                                 start == QByteArray("\xFF") || start == QByteArray("\xFE");
        // EF BB waits for its third byte, while FF FE is settled at two. After finish there is
        // nothing to wait for: a lone FF goes on as UTF-8 and becomes a problem there.
        if (may_be_mark && start.size() < 3 && !m_finished)
            return;
        if (start.startsWith(utf8_byte_order_mark())) {
            m_encoding = Encoding::Utf8;
            m_at = 3;
        } else if (start.startsWith("\xFF\xFE")) {
            m_encoding = Encoding::Utf16LittleEndian;
            m_at = 2;
        } else if (start.startsWith("\xFE\xFF")) {
            m_encoding = Encoding::Utf16BigEndian;
            m_at = 2;
        } else {
            m_encoding = Encoding::Utf8;
            m_without_mark = true;
        }
    }
    const bool whole = m_encoding == Encoding::Utf8 ? decode_utf8() : decode_utf16();
    // Before finish, an incomplete character only waits for more bytes. A problem already found in
    // the line is kept, as it stands earlier.
    if (m_finished && !whole && !m_problem)
        mark_problem(QStringLiteral("the text ends inside a character"));
    if (m_finished) {
        m_at = m_pending.size();
    }
    // m_offset plus m_at is the position in the whole input however it was cut, which the NUL
    // check in decode_utf8 relies on.
    m_offset += m_at;
    m_pending.remove(0, m_at);
    m_at = 0;
    // "a\nb" leaves "b" as a last line that is not ended. Input that stops right after "\n" gives
    // no further line.
    if (m_finished && (!m_line.isEmpty() || m_problem)) {
        m_lines.push_back(TextLine{m_line, m_line_number, m_problem, false});
        m_line.clear();
        m_problem.reset();
    }
}

// The lead byte sets the length, the first payload bits and the range of the second byte. m_at
// moves only past what is dealt with, so after a return of false the next call starts at the same
// lead byte.
bool TextDecoder::decode_utf8()
{
    const auto *data = reinterpret_cast<const uchar *>(m_pending.constData());
    const int size = m_pending.size();
    while (m_at < size) {
        if (m_problem) {
            // The rest of a line that is not text is not read.
            const int line_end = m_pending.indexOf('\n', m_at);
            if (line_end < 0) {
                // The end of the bad line has not come yet. These bytes are dropped, and m_problem
                // stays set so that the next feed goes on skipping.
                m_at = size;
                return true;
            }
            m_at = line_end + 1;
            end_line();
            continue;
        }
        const uchar lead = data[m_at];
        if (lead < 0x80) {
            if (lead == '\n') {
                ++m_at;
                end_line();
            } else if (lead == 0) {
                // Text saved as UTF-16 without its mark starts with a NUL or has one second.
                const bool first_pair = m_without_mark && m_offset + m_at < 2;
                mark_problem(first_pair ? QStringLiteral("a NUL byte (text saved as UTF-16 needs "
                                                         "its byte order mark)")
                                        : QStringLiteral("a NUL byte"));
                ++m_at;
            } else {
                m_line.append(QLatin1Char(char(lead)));
                ++m_at;
            }
            continue;
        }
        int length = 0;
        uint code_point = 0;
        // The second byte's range excludes overlong forms, surrogates and code points beyond
        // U+10FFFF.
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code_point = lead & 0x0F;
            // E0 80 80 would be an overlong NUL, so E0 needs at least A0 next; ED A0 would begin
            // the surrogates at U+D800.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code_point = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            // 80 to BF only continue a character, C0 and C1 could only start overlong forms, and
            // F5 to FF start none.
            mark_problem(QStringLiteral("invalid UTF-8 (byte %1)").arg(byte_text(lead)));
            ++m_at;
            continue;
        }
        bool valid = true;
        for (int k = 1; k < length && valid; ++k) {
            // The bytes at hand are checked before more are asked for, so a wrong one is reported
            // without waiting for the rest.
            if (m_at + k >= size)
                return false;
            const uchar next = data[m_at + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                QStringList bytes;
                for (int j = 0; j <= k; ++j)
                    bytes.append(byte_text(data[m_at + j]));
                mark_problem(
                    QStringLiteral("invalid UTF-8 (bytes %1)").arg(bytes.join(QLatin1Char(' '))));
                valid = false;
            }
            // Each further byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            code_point = (code_point << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only the lead byte is passed. The byte that broke the sequence may be the "\n" that
            // ends the line, as in E2 0A, and the skipping above must still find it.
            ++m_at;
            continue;
        }
        take_character(code_point);
        m_at += length;
    }
    return true;
}

bool TextDecoder::decode_utf16()
{
    const auto *data = reinterpret_cast<const uchar *>(m_pending.constData());
    const int size = m_pending.size();
    const bool little = m_encoding == Encoding::Utf16LittleEndian;
    const auto unit_at = [&](int at) {
        // The bytes 41 00 are 0x0041 in little-endian order and 0x4100 in big-endian order.
        return little ? ushort(data[at] | data[at + 1] << 8) : ushort(data[at] << 8 | data[at + 1]);
    };
    while (m_at + 1 < size) {
        const ushort unit = unit_at(m_at);
        if (m_problem) {
            m_at += 2;
            if (unit == '\n')
                end_line();
            continue;
        }
        if (unit == '\n') {
            m_at += 2;
            end_line();
        } else if (unit == 0) {
            mark_problem(QStringLiteral("a NUL character"));
            m_at += 2;
        } else if (QChar::isHighSurrogate(unit)) {
            // The second half of the pair has not come, so the first stays pending with it.
            if (m_at + 3 >= size)
                return false;
            const ushort next = unit_at(m_at + 2);
            if (!QChar::isLowSurrogate(next)) {
                mark_problem(QStringLiteral("invalid UTF-16 (unit %1 without its pair)")
                                 .arg(unit_text(unit)));
                // The unit after a lone high surrogate is read again by itself, since it may be
                // the line end.
                m_at += 2;
                continue;
            }
            take_character(QChar::surrogateToUcs4(unit, next));
            m_at += 4;
        } else if (QChar::isLowSurrogate(unit)) {
            mark_problem(
                QStringLiteral("invalid UTF-16 (unit %1 without its pair)").arg(unit_text(unit)));
            m_at += 2;
        } else {
            take_character(unit);
            m_at += 2;
        }
    }
    // One byte left over is half a unit.
    return m_at == size;
}

void TextDecoder::take_character(uint code_point)
{
    if (QChar::requiresSurrogates(code_point)) {
        m_line.append(QChar(QChar::highSurrogate(code_point)));
        m_line.append(QChar(QChar::lowSurrogate(code_point)));
    } else {
        m_line.append(QChar(ushort(code_point)));
    }
}

void TextDecoder::mark_problem(const QString &message)
{
    // The column follows the text kept so far: after "ab" a bad byte stands in column 3.
    m_problem = TextProblem{m_line_number, int(m_line.size()) + 1, message};
}

void TextDecoder::end_line()
{
    m_lines.push_back(TextLine{m_line, m_line_number, m_problem, true});
    m_line.clear();
    m_problem.reset();
    ++m_line_number;
}

bool decode_text(const QByteArray &bytes, QString &text, TextProblem &problem)
{
    TextDecoder decoder;
    decoder.feed(bytes);
    decoder.finish();
    text.clear();
    // Enough for either encoding, as neither gives more UTF-16 units than it has bytes.
    text.reserve(bytes.size());
    bool ended = false;
    bool first = true;
    while (std::optional<TextLine> line = decoder.take_line()) {
        if (line->problem) {
            problem = *line->problem;
            text.clear();
            return false;
        }
        if (!first)
            text += QLatin1Char('\n');
        text += line->text;
        ended = line->ended;
        first = false;
    }
    // The loop puts line ends between lines only, so "a\n" would lose its own without this.
    if (ended)
        text += QLatin1Char('\n');
    return true;
}

} // namespace console
