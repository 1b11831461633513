// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Fixed fields of a frame's bytes. Frames from the parser always have their full length; a frame
// built by hand may not, and its missing bytes read as 0.

#include <QByteArray>

namespace protocol {

inline quint8 byte_at(const QByteArray &bytes, int index)
{
    return index >= 0 && index < bytes.size() ? quint8(bytes.at(index)) : 0;
}

// Two bytes, most significant first: addresses, opcodes, the lightness of a status.
inline quint16 word_at(const QByteArray &bytes, int index)
{
    return quint16(byte_at(bytes, index) << 8 | byte_at(bytes, index + 1));
}

// Two bytes, least significant first: the lightness of a set, model identifiers.
inline quint16 little_endian_word_at(const QByteArray &bytes, int index)
{
    return quint16(byte_at(bytes, index) | byte_at(bytes, index + 1) << 8);
}

} // namespace protocol
