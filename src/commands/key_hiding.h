// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Which bytes and words are keys, for everything that hides them: the window's session log and
// captures, mesh-cli's reports, -v lines and messages, and any message that repeats what was typed.
//
// One rule. A key set's head is followed by key bytes only, however many there are: the frame's
// first bytes E9 FF 09 or E9 FF 0B, or in text also the command words that make that frame
// (net-key set, app-key set); a set typed a pair short or a pair long is all key after its head.
// A key read's answer is 16 bare bytes, which the frame parser takes as such when a read awaits
// them. Text may hold a key with no head before it (a misspelt command, an expect of a key's
// value): there, in a run of hex digits as long as a key or longer, everything from the first
// byte that is no frame without a key on is hidden.

#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace commands {

// What stands for hidden key bytes whose kind no head says.
QString hidden_unknown_key_text();

// Frames parsed from bytes sent to the module, with each key set whole: a key set cut short (to
// the parser an incomplete frame among unknown bytes) and the unknown bytes right behind a complete
// one become part of one key-set frame, whose parameters are every byte after its head.
QVector<protocol::ParsedItem> with_key_sets_whole(const QVector<protocol::ParsedItem> &items);

// parse_frames towards the module, key sets whole.
QVector<protocol::ParsedItem> parse_sent_frames(const QByteArray &bytes);

// The text with every key in it hidden: <network key hidden>, <application key hidden>, or
// hidden_unknown_key_text(). Hex is read as words of hex digits separated by blanks, as send and
// the key fields take it, in any grouping; quotes around a hidden key go with it. Text without a
// key comes back as it was.
QString hide_keys_in_text(const QString &text);

} // namespace commands
