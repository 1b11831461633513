// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace protocol {

constexpr int kMaxLightnessLevel = 10;

// Level 0 to 10 to a 16-bit lightness: 0 for level 0, otherwise level * 6550 + 35.
quint16 lightness_for_level(int level);

// The two parameter bytes of a lightness set message: low byte first.
QByteArray lightness_bytes(quint16 lightness);

// A lightness read back to a level: 0 for 0x0000, otherwise (lightness - 35) / 6553 + 1,
// truncating.
int level_for_lightness(quint16 lightness);

} // namespace protocol
