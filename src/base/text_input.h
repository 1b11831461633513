// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Text from outside the program (a script file, decode's standard input and session logs, lines
// given to mesh-cli shell, arguments) decoded with its whole length. A byte order mark at the
// start says the encoding: UTF-8, or UTF-16 little- or big-endian, read as such. Without one the
// text is UTF-8. A NUL character or bytes that are not the encoding's make the line where they
// stand a problem, named by line and column: Qt's QString::fromUtf8(const QByteArray &) would
// stop at a NUL and put U+FFFD for invalid bytes, so a script or input cut short passed in
// silence.

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>

namespace console {

struct TextProblem
{
    int line = 0;    // 1-based
    int column = 0;  // 1-based, in UTF-16 units of the line, as the script parser counts
    QString message; // "a NUL byte", "invalid UTF-8 (byte 0xFF)"
};

struct TextLine
{
    QString text; // without its "\n"; a "\r" before it is kept
    int number = 0;
    // Where the line stops being text; the text is then the part before it.
    std::optional<TextProblem> problem;
    bool ended = false; // by "\n", not by the end of the input
};

// Decodes text as it comes, in pieces cut anywhere, a line at a time. A line with a problem is
// given with the problem, and the lines after it are read again from the next line end, so a
// stream of lines goes on after a bad one.
class TextDecoder
{
public:
    void feed(const QByteArray &bytes);
    // The input has ended: what is left is the last line (a character cut short a problem).
    void finish();
    // The next line that is complete: ended by "\n", or the last one once the input has ended.
    std::optional<TextLine> take_line();

private:
    enum class Encoding { Undecided, Utf8, Utf16LittleEndian, Utf16BigEndian };

    void decode();
    // Decodes from m_pending at m_at; false when the bytes there end inside a character.
    bool decode_utf8();
    bool decode_utf16();
    void take_character(uint code_point);
    void mark_problem(const QString &message);
    void end_line();

    Encoding m_encoding = Encoding::Undecided;
    QByteArray m_pending;
    int m_at = 0;        // the first byte of m_pending not decoded yet
    qint64 m_offset = 0; // bytes of the input before m_pending
    bool m_finished = false;
    bool m_without_mark = false; // UTF-8 because no byte order mark said otherwise
    QString m_line;
    int m_line_number = 1;
    std::optional<TextProblem> m_problem; // of the line being read; the rest of it is skipped
    std::deque<TextLine> m_lines;
};

// All of bytes as text: false with problem set at the first line that is not text.
bool decode_text(const QByteArray &bytes, QString &text, TextProblem &problem);

} // namespace console
