// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "commands/key_hiding.h"

#include "commands/command_catalogue.h"
#include "protocol/describe.h"
#include "protocol/protocol_codes.h"

#include <algorithm>
#include <optional>

namespace commands {

namespace {

using protocol::KeyKind;
using protocol::ParsedItem;

bool is_key_set(const ParsedItem &item)
{
    return item.is_frame && item.frame.direction == protocol::Direction::ToModule &&
           protocol::carries_key(item.frame);
}

// Marks that may stand before or after a word's hex without being part of it: quotes, brackets,
// and the punctuation of a message that repeats the word.
bool is_leading_mark(QChar c)
{
    return QStringLiteral("\"'([{<").contains(c);
}

bool is_trailing_mark(QChar c)
{
    return QStringLiteral("\"')]}>,;:.!?").contains(c);
}

bool is_quote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool is_hex_digit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A word between blanks, and its core: the word without its leading and trailing marks.
struct TextWord
{
    int start = 0;
    int end = 0; // one past the last character
    int core_start = 0;
    int core_end = 0;
    bool hex = false; // the core is hex digits only

    bool has_leading_mark() const { return core_start > start; }
    bool has_trailing_mark() const { return core_end < end; }
};

QVector<TextWord> words_of(const QString &text)
{
    QVector<TextWord> words;
    int at = 0;
    while (at < text.size()) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        if (at == text.size())
            break;
        TextWord word;
        word.start = at;
        while (at < text.size() && !text.at(at).isSpace())
            ++at;
        word.end = at;
        word.core_start = word.start;
        while (word.core_start < word.end && is_leading_mark(text.at(word.core_start)))
            ++word.core_start;
        word.core_end = word.end;
        while (word.core_end > word.core_start && is_trailing_mark(text.at(word.core_end - 1)))
            --word.core_end;
        word.hex = word.core_end > word.core_start;
        for (int i = word.core_start; i < word.core_end && word.hex; ++i)
            word.hex = is_hex_digit(text.at(i));
        words.append(word);
    }
    return words;
}

// Hex words in a row, as send takes a frame: no mark between them.
struct HexRun
{
    int first_word = 0;
    QVector<int> digit_at; // the text position of each digit
};

QVector<HexRun> hex_runs(const QVector<TextWord> &words)
{
    QVector<HexRun> runs;
    bool open = false;
    for (int i = 0; i < words.size(); ++i) {
        const TextWord &word = words.at(i);
        if (!word.hex) {
            open = false;
            continue;
        }
        if (!open || word.has_leading_mark()) {
            runs.append(HexRun{i, {}});
            open = true;
        }
        for (int at = word.core_start; at < word.core_end; ++at)
            runs.last().digit_at.append(at);
        if (word.has_trailing_mark())
            open = false;
    }
    return runs;
}

QString core_of(const QString &text, const TextWord &word)
{
    return text.mid(word.core_start, word.core_end - word.core_start);
}

// The key a command's words set when the run follows them: net-key set, app-key set.
std::optional<KeyKind> key_command_before(const QString &text, const QVector<TextWord> &words,
                                          int run_start)
{
    if (run_start < 2)
        return std::nullopt;
    const TextWord &name = words.at(run_start - 2);
    const TextWord &subword = words.at(run_start - 1);
    if (name.has_trailing_mark() || subword.has_trailing_mark() || subword.has_leading_mark())
        return std::nullopt;
    for (const CommandEntry &entry : command_catalogue()) {
        if (!entry.arguments.contains(ArgumentKind::Key) || entry.subword.isEmpty())
            continue;
        if (core_of(text, name) == entry.name && core_of(text, subword) == entry.subword) {
            return entry.frame.parameters == Parameters::AppKey ? KeyKind::Application
                                                                : KeyKind::Network;
        }
    }
    return std::nullopt;
}

// Digits of a run to hide, first to last, and what stands for them.
struct HiddenDigits
{
    int first = 0;
    int last = 0;
    QString text;
};

// The run's digits read as the bytes they spell (an odd last digit as the high half of a byte),
// hidden by the rule for bytes sent to the module.
QVector<HiddenDigits> hidden_in_hex(const QString &text, const HexRun &run)
{
    const int digits = run.digit_at.size();
    QByteArray hex;
    hex.reserve(digits + 1);
    for (const int at : run.digit_at)
        hex.append(char(text.at(at).unicode()));
    if (hex.size() % 2 != 0)
        hex.append('0');
    QVector<HiddenDigits> hidden;
    // A run as long as a key that is not frames alone may be a key with no head, whose bytes may
    // happen to start a frame, with its own last bytes or with the text after it, or hold a key
    // set's head: from the first byte that is no frame without a key on, all of it is hidden.
    const bool key_long = digits >= 2 * protocol::kKeyLength;
    int byte_offset = 0;
    for (const ParsedItem &item : parse_sent_frames(QByteArray::fromHex(hex))) {
        const int size = item.is_frame ? item.frame.bytes.size() : item.unknown_bytes.size();
        const int first_digit = 2 * byte_offset;
        const int end_digit = qMin(2 * (byte_offset + size), digits);
        byte_offset += size;
        if (item.is_frame && !is_key_set(item))
            continue;
        if (!is_key_set(item)) {
            if (key_long) {
                hidden.append(HiddenDigits{first_digit, digits - 1, hidden_unknown_key_text()});
                break;
            }
            continue;
        }
        const int head = item.frame.bytes.size() - item.frame.parameters.size();
        const int key_start = first_digit + 2 * head;
        const int key_end = key_long ? digits : end_digit;
        if (key_start < key_end) {
            hidden.append(
                HiddenDigits{key_start, key_end - 1, protocol::hidden_key_text(item.frame.key)});
        }
        if (key_long)
            break;
    }
    return hidden;
}

} // namespace

QString hidden_unknown_key_text()
{
    return QStringLiteral("<key hidden>");
}

QVector<ParsedItem> with_key_sets_whole(const QVector<ParsedItem> &items)
{
    static const QByteArray network_set = QByteArray::fromHex("E9FF09");
    static const QByteArray application_set = QByteArray::fromHex("E9FF0B");
    QVector<ParsedItem> result;
    result.reserve(items.size());
    for (const ParsedItem &item : items) {
        if (item.is_frame) {
            result.append(item);
            continue;
        }
        // Bytes right behind a key set: a key typed a pair long.
        if (!result.isEmpty() && is_key_set(result.last())) {
            result.last().frame.bytes += item.unknown_bytes;
            result.last().frame.parameters += item.unknown_bytes;
            continue;
        }
        const int network_at = item.unknown_bytes.indexOf(network_set);
        const int application_at = item.unknown_bytes.indexOf(application_set);
        int at = network_at;
        if (at < 0 || (application_at >= 0 && application_at < at))
            at = application_at;
        if (at < 0) {
            result.append(item);
            continue;
        }
        if (at > 0) {
            ParsedItem before = item;
            before.unknown_bytes = item.unknown_bytes.left(at);
            result.append(before);
        }
        // Cut short, the set is no complete frame for the parser; its bytes are key bytes all
        // the same.
        ParsedItem key_set;
        key_set.is_frame = true;
        key_set.frame.direction = protocol::Direction::ToModule;
        key_set.frame.family = protocol::FrameFamily::Gateway;
        key_set.frame.code = quint8(item.unknown_bytes.at(at + 2));
        key_set.frame.key = at == application_at ? KeyKind::Application : KeyKind::Network;
        key_set.frame.bytes = item.unknown_bytes.mid(at);
        key_set.frame.parameters = key_set.frame.bytes.mid(network_set.size());
        result.append(key_set);
    }
    return result;
}

QVector<ParsedItem> parse_sent_frames(const QByteArray &bytes)
{
    return with_key_sets_whole(protocol::parse_frames(protocol::Direction::ToModule, bytes));
}

QString hide_keys_in_text(const QString &text)
{
    struct Span
    {
        int start = 0;
        int end = 0; // one past the last character
        QString text;
    };
    const QVector<TextWord> words = words_of(text);
    QVector<Span> spans;
    for (const HexRun &run : hex_runs(words)) {
        QVector<HiddenDigits> hidden;
        if (const std::optional<KeyKind> kind = key_command_before(text, words, run.first_word)) {
            hidden.append(
                HiddenDigits{0, int(run.digit_at.size()) - 1, protocol::hidden_key_text(*kind)});
        } else {
            hidden = hidden_in_hex(text, run);
        }
        for (const HiddenDigits &part : hidden)
            spans.append(
                Span{run.digit_at.at(part.first), run.digit_at.at(part.last) + 1, part.text});
    }
    QString result = text;
    for (auto span = spans.crbegin(); span != spans.crend(); ++span) {
        int start = span->start;
        int end = span->end;
        // A key in quotes goes with its quotes: app-key set "<application key hidden>" is no
        // quoted word any more.
        if (start > 0 && end < text.size() && is_quote(text.at(start - 1)) &&
            text.at(end) == text.at(start - 1)) {
            --start;
            ++end;
        }
        QString replacement = span->text;
        // A key cut from the middle of a word (E9FF09 and its key written as one) stands apart.
        if (start > 0 && !text.at(start - 1).isSpace() && !is_leading_mark(text.at(start - 1)))
            replacement.prepend(QLatin1Char(' '));
        if (end < text.size() && text.at(end).isLetterOrNumber())
            replacement.append(QLatin1Char(' '));
        result.replace(start, end - start, replacement);
    }
    return result;
}

} // namespace commands
