// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// What arrived from the module, as scripts see it, and how an expectation is checked against it:
// by the answer's value ("4dbm", "7", "0005", "done") or by a hex pattern with wildcards.

#include "protocol/describe.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace cli {

// One frame or run of unknown bytes from the module, or the summary of a node list.
struct ReceivedItem
{
    QByteArray bytes;
    QString hidden_key_hex; // a key's item with the key hidden: its hex as reports show it
    QString description;    // protocol::describe
    std::optional<QString> value;
    bool is_frame = false;
    bool is_summary = false; // made up from several answers; has no bytes of its own
};

ReceivedItem received_item(const protocol::ParsedItem &item,
                           protocol::KeyVisibility keys = protocol::KeyVisibility::Shown);

// The nodes that answered an all-nodes or group query, in the order they answered.
ReceivedItem node_list_item(const QStringList &addresses);

// The bytes as hex pairs for reports, a hidden key's 16 bytes replaced.
QString report_hex(const ReceivedItem &item);

// "AA 04 00 | Transmit power answer: 8 dBm"; a summary has no hex part.
QString item_line(const ReceivedItem &item);

// A hex pattern: byte values, any one byte (??), or any run of bytes (*).
constexpr int kAnyByte = -1;
constexpr int kAnyRun = -2;
struct HexPattern
{
    QVector<int> elements;
};

struct HexPatternParse
{
    std::optional<HexPattern> pattern;
    int bad_word = -1;
};

// Words of pairs (two hex digits or ??), or a lone * for any run: "AA 04 ??", "E8FF * 01".
HexPatternParse parse_hex_pattern(const QStringList &words);

// The pattern covers all of the bytes.
bool hex_pattern_matches(const HexPattern &pattern, const QByteArray &bytes);

struct Expectation
{
    enum class Kind { Value, Hex };
    Kind kind = Kind::Value;
    QString text; // the value, or the pattern as written
    HexPattern pattern;
};

// Values compare without regard to case and blanks: "4 dBm" is 4dbm, "00 05" is 0005.
QString normalized_value(const QString &text);

// A value expectation is met by an answer with that value, a hex pattern by a frame or a run of
// unknown bytes it covers.
bool expectation_met(const Expectation &expectation, const ReceivedItem &item);

// What arrived instead of the expectation, as the reports show it: the newest value for a value
// expectation (the newest item's line when none has one), the newest item's hex for a pattern;
// nothing when nothing arrived.
std::optional<QString> arrived_value(const Expectation &expectation,
                                     const QVector<ReceivedItem> &items);

} // namespace cli
