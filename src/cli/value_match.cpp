// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/value_match.h"

#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "serial/hex_codec.h"

namespace cli {

namespace {

// Turns parsed frames and node lists into ReceivedItem records, and tests those against what a
// script expects, either as a hex pattern or as a value. Matching works on the real bytes and
// value, while the text for reports goes through report_hex, which puts the hidden form in place
// of key bytes. When an expectation is not met, arrived_value picks what to name as having come
// instead.
bool is_blank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// One word of pairs: two hex digits or ??. Gives false for anything else.
bool append_pairs(const QString &word, QVector<int> &elements)
{
    // An even length keeps the read at i + 1 in range. On a false return, pairs already appended
    // stay in elements, so the caller has to discard the list.
    if (word.isEmpty() || word.size() % 2 != 0)
        return false;
    for (int i = 0; i < word.size(); i += 2) {
        const QChar high = word.at(i);
        const QChar low = word.at(i + 1);
        if (high == QLatin1Char('?') && low == QLatin1Char('?')) {
            elements.append(kAnyByte);
            continue;
        }
        const int high_value = serial::hex_digit_value(high.toLatin1());
        const int low_value = serial::hex_digit_value(low.toLatin1());
        // toLatin1 gives 0 for characters beyond Latin-1, which is no digit either.
        if (high.unicode() > 0xFF || low.unicode() > 0xFF || high_value < 0 || low_value < 0)
            return false;
        // "A5" gives 10 * 16 + 5 = 165. Literal bytes are 0 to 255, so kAnyByte and kAnyRun must
        // stay outside that range to be told apart from them.
        elements.append(high_value * 16 + low_value);
    }
    return true;
}

} // namespace

ReceivedItem received_item(const protocol::ParsedItem &item, protocol::KeyVisibility keys)
{
    ReceivedItem received;
    received.is_frame = item.is_frame;
    // The bytes are kept as received even when keys are hidden, since hex patterns are matched
    // against them. Output must therefore go through report_hex.
    received.bytes = item.is_frame ? item.frame.bytes : item.unknown_bytes;
    // Only then: a long run may hold many items.
    if (keys == protocol::KeyVisibility::Hidden && item.is_frame &&
        protocol::carries_key(item.frame))
        received.hidden_key_hex = protocol::item_hex(item, keys);
    received.description = protocol::describe(item, keys);
    // Unknown bytes get no value, so they can meet a hex expectation but not one on a value.
    if (item.is_frame)
        received.value = protocol::answer_value(item.frame);
    return received;
}

ReceivedItem node_list_item(const QStringList &addresses)
{
    ReceivedItem item;
    item.is_summary = true;
    if (addresses.isEmpty()) {
        item.description = QStringLiteral("Node list: no node answered");
        item.value = QStringLiteral("none");
        return item;
    }
    QStringList texts;
    for (const QString &address : addresses)
        texts.append(QStringLiteral("0x") + address);
    item.description = QStringLiteral("Node list: %1").arg(texts.join(QLatin1String(", ")));
    // The value leaves out the 0x that the description shows, so an expected node list is compared
    // without it.
    item.value = addresses.join(QLatin1Char(' '));
    return item;
}

QString report_hex(const ReceivedItem &item)
{
    return item.hidden_key_hex.isEmpty() ? protocol::hex_text(item.bytes) : item.hidden_key_hex;
}

QString item_line(const ReceivedItem &item)
{
    if (item.is_summary)
        return item.description;
    return report_hex(item) + QStringLiteral(" | ") + item.description;
}

HexPatternParse parse_hex_pattern(const QStringList &words)
{
    HexPatternParse parse;
    HexPattern pattern;
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (word == QLatin1String("*")) {
            // Two runs in a row match what one matches.
            if (pattern.elements.isEmpty() || pattern.elements.last() != kAnyRun)
                pattern.elements.append(kAnyRun);
            continue;
        }
        if (!append_pairs(word, pattern.elements)) {
            // The index lets the caller point at the word at fault. The pattern built so far is
            // dropped.
            parse.bad_word = i;
            return parse;
        }
    }
    // With no words at all, neither bad_word nor pattern is set here.
    if (pattern.elements.isEmpty())
        return parse;
    parse.pattern = pattern;
    return parse;
}

bool hex_pattern_matches(const HexPattern &pattern, const QByteArray &bytes)
{
    // matched[j]: the pattern so far covers the first j bytes. One row per element, so the cost
    // is elements times bytes however many runs the pattern has.
    const int size = bytes.size();
    QVector<bool> matched(size + 1, false);
    // Before the first element, only the empty prefix is covered.
    matched[0] = true;
    for (const int element : pattern.elements) {
        QVector<bool> next(size + 1, false);
        if (element == kAnyRun) {
            bool reachable = false;
            for (int j = 0; j <= size; ++j) {
                // A run takes zero or more bytes, so every length from the first one covered
                // onwards is covered too. For "AA * 01" on AA 04 01, the covered lengths go from
                // {1} after AA to {1, 2, 3} after the run, then {3} after 01: a match.
                reachable = reachable || matched.at(j);
                next[j] = reachable;
            }
        } else {
            for (int j = 0; j < size; ++j) {
                // Without the cast, a byte such as 0xAA would be negative where char is signed and
                // would not equal its element.
                if (matched.at(j) && (element == kAnyByte || quint8(bytes.at(j)) == element))
                    next[j + 1] = true;
            }
        }
        matched = next;
    }
    // The pattern must cover all the bytes: "AA" alone does not match AA 04.
    return matched.at(size);
}

QString normalized_value(const QString &text)
{
    QString normalized;
    normalized.reserve(text.size());
    for (const QChar c : text) {
        // Spaces and tabs go even from inside the text, so "12 3" and "123" compare equal.
        if (!is_blank(c))
            normalized.append(c.toLower());
    }
    return normalized;
}

bool expectation_met(const Expectation &expectation, const ReceivedItem &item)
{
    // A summary has no bytes of its own, and a lone * would otherwise match that empty array.
    if (expectation.kind == Expectation::Kind::Hex)
        return !item.is_summary && hex_pattern_matches(expectation.pattern, item.bytes);
    return item.value && normalized_value(*item.value) == normalized_value(expectation.text);
}

std::optional<QString> arrived_value(const Expectation &expectation,
                                     const QVector<ReceivedItem> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    if (expectation.kind == Expectation::Kind::Hex) {
        const ReceivedItem &newest = items.last();
        return newest.is_summary ? newest.value : report_hex(newest);
    }
    // Goes from newest to oldest, so the latest item with a value or a hidden key is the one
    // named, even if items without either came after it.
    for (auto item = items.crbegin(); item != items.crend(); ++item) {
        // A hidden key stays hidden: a key read's value is shown only to whom asked for it.
        if (!item->hidden_key_hex.isEmpty())
            return item->hidden_key_hex;
        if (item->value)
            return item->value;
    }
    // Nothing held a value: the newest item is shown whole, hex and description.
    return item_line(items.last());
}

} // namespace cli
