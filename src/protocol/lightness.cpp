// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/lightness.h"

namespace protocol {

namespace {

constexpr int kLightnessStep = 6550;
constexpr int kLightnessOffset = 35;
// Reading back divides by 6553, not by the step: the module's levels are read that way.
constexpr int kReadBackDivisor = 6553;

} // namespace

quint16 lightness_for_level(int level)
{
    const int bounded = qBound(0, level, kMaxLightnessLevel);
    if (bounded == 0)
        return 0;
    return quint16(bounded * kLightnessStep + kLightnessOffset);
}

QByteArray lightness_bytes(quint16 lightness)
{
    QByteArray bytes;
    bytes.append(char(lightness & 0xFF));
    bytes.append(char(lightness >> 8));
    return bytes;
}

int level_for_lightness(quint16 lightness)
{
    if (lightness == 0)
        return 0;
    // Below the offset the quotient truncates toward zero, so the level is still 1.
    return (int(lightness) - kLightnessOffset) / kReadBackDivisor + 1;
}

} // namespace protocol
