// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/command_plan.h"
#include "commands/response_flags.h"
#include "protocol/frame_parser.h"
#include "responses/answer_joining.h"
#include "serial/receive_render.h"

#include <QByteArray>
#include <QString>
#include <QTime>

#include <optional>

namespace responses {

// Which path took a chunk.
enum class ChunkRoute {
    Display,     // shown and counted (a scan result is also decoded on this path)
    PowerAnswer, // AA 04 and a known power code: the power text instead of the line
    AppKey,
    NetKey,
    NodeList,
    Lightness,
};

// What one chunk does to the window; receive_data applies it.
struct ChunkOutcome
{
    ChunkRoute route = ChunkRoute::Display;
    QString receive_line;            // Display: appended at the end of the view
    bool counted = false;            // Display: the chunk's size goes to the receive counter
    QString note;                    // inserted at the view's cursor (power text, no-node text)
    QString key_text;                // AppKey/NetKey: inserted at the key field's cursor
    std::optional<QString> led_addr; // scan result: replaces led_addr
    commands::IndicatorChange indicator = commands::IndicatorChange::None;
    QString table_address;                   // node list or scan: address for the node table
    std::optional<QString> brightness_label; // Lightness: new text of label_5
    commands::ResponseFlags flags;           // the flags afterwards
};

bool operator==(const ChunkOutcome &a, const ChunkOutcome &b);
inline bool operator!=(const ChunkOutcome &a, const ChunkOutcome &b)
{
    return !(a == b);
}
char *toString(const ChunkOutcome &outcome);

// The decision for one chunk, given the flags and the receive check boxes. An empty chunk changes
// nothing and shows nothing.
ChunkOutcome dispatch_chunk(const QByteArray &chunk, const commands::ResponseFlags &flags,
                            const serial::ReceiveLayout &layout, const QTime &now);

// The same for a group of received bytes (see answer_joining.h): only the read that takes the group
// sees it (none: the display path as if nothing were awaited); the other reads keep waiting.
ChunkOutcome dispatch_group(const ReceivedGroup &group, const commands::ResponseFlags &flags,
                            const serial::ReceiveLayout &layout, const QTime &now);

// The key a group's outcome took into a key field, if any: the session log hides exactly that.
std::optional<protocol::KeyKind> key_taken(ChunkRoute route);
// The reads the window awaits after an answer was decoded.
AwaitedReads after_answer(const AwaitedReads &awaited, ChunkRoute route);

// "发射功率为：<item>\r\n" for a power code 0 to 4.
std::optional<QString> rf_power_answer_text(quint8 code);

} // namespace responses
