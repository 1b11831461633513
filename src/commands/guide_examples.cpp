// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "commands/guide_examples.h"

namespace commands {

// The odd spacing and lower-case digits are part of the examples as the module's guide shows them.
const QStringList &module_guide_examples()
{
    // The position is the row that module_guide_tooltip describes, not the command code: AA 09
    // stands before AA 05. A row added or moved here needs the same change in the descriptions
    // there.
    static const QStringList examples = {
        QStringLiteral("AA 01 02"), QStringLiteral("AA 02 00 03 02 11 22"),
        QStringLiteral("AA 03 00"), QStringLiteral("AA 04 01"),
        QStringLiteral("AA 09 01"), QStringLiteral("AA 05 01"),
        QStringLiteral("AA 06 01"), QStringLiteral("AA 07 11 52 00"),
        QStringLiteral("AA 08 01"), QStringLiteral("AA 0A 01"),
    };
    return examples;
}

const QStringList &gateway_guide_examples()
{
    // Row order is shared with the descriptions in gateway_guide_tooltip. In the E8 FF rows
    // addresses go high byte first, but lightness and model low byte first: 80 1b 00 03 C0 00 00
    // 10 names node 0003, group C000 and model 1000.
    static const QStringList examples = {
        QStringLiteral("E9 FF AB"),
        QStringLiteral("E9 FF 0B D2B85E0C91F74A3E6C08B1F5273D9E4A"),
        QStringLiteral("E9 FF AA"),
        QStringLiteral("E9 FF 09 93A0F6B2C7E15D84B9F02A6E3C5817D0"),
        QStringLiteral("E9 FF 00"),
        QStringLiteral("E8 FF  00 03 80 49"),
        QStringLiteral("E8 FF 00 03 82 4D 1F 05 "),
        QStringLiteral("E8 FF 00 03 82 4B"),
        QStringLiteral("E8 FF  00 03 82 03 00 "),
        QStringLiteral("E8 FF C000 82 4D 1F 05 "),
        QStringLiteral("E8 FF  00 03 80 29 00 03 00 10  "),
        QStringLiteral("E8 FF  00 03 80 1b 00 03 C0 00 00 10"),
        QStringLiteral("E8 FF  c0 00 82 03 00 "),
        QStringLiteral("E8 FF  00 03 80 1c 00 03 C0 00 00 10"),
        QStringLiteral("E9 FF 02"),
    };
    // The list is built on the first call and lives until the program ends, so the reference stays
    // valid for callers.
    return examples;
}

} // namespace commands
