// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QString>

namespace protocol {

// Whether the 16 key bytes of frames that set or return a key are written out.
enum class KeyVisibility { Shown, Hidden };

// One English line for a frame, for logs and tools: "Generic OnOff Set Unacknowledged to 0x0003:
// on", "Light Lightness Status from 0x0003: 0x8000", "Transmit power answer: 4 dBm". Hidden keys
// read "<network key hidden>" or "<application key hidden>".
QString describe(const Frame &frame, KeyVisibility keys = KeyVisibility::Shown);

// A parsed item: the frame's line, or "Unknown bytes: 12 34 (not the start of a frame)".
QString describe(const ParsedItem &item, KeyVisibility keys = KeyVisibility::Shown);

// The item's bytes as hex, with a key's 16 bytes replaced when keys are hidden.
QString item_hex(const ParsedItem &item, KeyVisibility keys = KeyVisibility::Shown);

// What stands for a hidden key: "<network key hidden>".
QString hidden_key_text(KeyKind key);

// The words for a command code or opcode: "Transmit power read", "Scan and provision start",
// "Light Lightness Get"; "Module command 0x0B" for a code no command has.
QString module_command_name(quint8 code);
QString gateway_command_name(quint8 code);
QString mesh_message_name(quint16 opcode);

// Whether the frame carries key bytes (a key set or a key answer).
bool carries_key(const Frame &frame);

// Upper-case hex pairs separated by single blanks: "AA 04 00".
QString hex_text(const QByteArray &bytes);
// "0x0A"
QString byte_text(quint8 value);
// A Bluetooth Mesh subscription status: "success", "invalid address", …, "status 0x07".
QString subscription_status_text(quint8 status);

} // namespace protocol
