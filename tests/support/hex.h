// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Bytes written as hex in tests, and bytes shown as hex in failure messages.

#include <QByteArray>
#include <QString>

// The bytes of hex text such as "E8FF0003" or "E8 FF 00 03". Anything but hex digit pairs and
// blanks between them stops the test program: a typo in an expected frame must not quietly
// become another frame.
QByteArray hex_bytes(const QByteArray &text);

// Upper-case pairs with one blank between them ("E8 FF 00 03"), the form the simulator logs.
QString hex_text(const QByteArray &bytes);

// text as UTF-16 bytes, little- or big-endian, with its byte order mark first when mark is set.
QByteArray utf16(const QString &text, bool little_endian, bool mark);
