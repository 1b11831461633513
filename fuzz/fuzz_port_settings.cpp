// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// What the settings file, the command line and the port box hand the port choice: a baud rate
// text (baud=, --baud, the baud box) is taken exactly when it is 1 to 7 ASCII digits worth 1 to
// 4000000, and any list of remembered network ports (network=) comes back bounded, without doubles
// or empty entries, the port used first and the others in their order.

#include "base/console_limits.h"
#include "fuzz_support.h"
#include "serial/baud_rate.h"
#include "serial/port_control.h"
#include "serial/port_order.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace {

// Written out independently of parse_baud_rate.
std::optional<qint32> expected_rate(const QString &text)
{
    if (text.isEmpty() || text.size() > 7)
        return std::nullopt;
    qint64 rate = 0;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        rate = rate * 10 + (c.unicode() - '0');
    }
    if (rate < 1 || rate > console::kMaxBaudRate)
        return std::nullopt;
    return qint32(rate);
}

void check_remembered(const QStringList &remembered, const QString &used)
{
    const QStringList kept = serial::remembered_network_ports(remembered, used);
    FUZZ_CHECK(kept.size() <= console::kRememberedNetworkPorts);
    FUZZ_CHECK(QSet<QString>(kept.cbegin(), kept.cend()).size() == kept.size());
    FUZZ_CHECK(!kept.contains(QString()));
    if (!used.isEmpty())
        FUZZ_CHECK(kept.value(0) == used);
    // The others: the first distinct entries of the list, in its order, up to the bound.
    QStringList others;
    for (const QString &name : remembered) {
        if (!name.isEmpty() && name != used && !others.contains(name))
            others.append(name);
    }
    const int room = console::kRememberedNetworkPorts - (used.isEmpty() ? 0 : 1);
    FUZZ_CHECK(kept.mid(used.isEmpty() ? 0 : 1) == others.mid(0, room));
    // What the window writes, read back, is what it wrote.
    FUZZ_CHECK(serial::remembered_network_ports(kept, QString()) == kept);
}

void check_port_list(const QStringList &named, const QStringList &detected,
                     const QStringList &network)
{
    const QStringList listed = serial::port_list_names(named, detected, network);
    FUZZ_CHECK(listed.mid(0, named.size()) == named);
    for (const QString &name : network)
        FUZZ_CHECK(listed.contains(name));
    for (const QString &name : detected)
        FUZZ_CHECK(listed.contains(name) || named.contains(QStringLiteral("/dev/") + name));
    const QStringList added = listed.mid(named.size());
    FUZZ_CHECK(QSet<QString>(added.cbegin(), added.cend()).size() == added.size());
    for (const QString &name : added)
        FUZZ_CHECK(!named.contains(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString rate_text = fuzz::consume_text(data, 16);
    FUZZ_CHECK(serial::parse_baud_rate(rate_text) == expected_rate(rate_text));

    QStringList remembered;
    const int count = data.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < count; ++i) {
        // Often one seen before, so that doubles occur.
        const int again = data.ConsumeIntegralInRange(0, 3);
        remembered.append(again == 0 && !remembered.isEmpty()
                              ? remembered.at(data.ConsumeIntegralInRange(0, i - 1))
                              : fuzz::consume_text(data, 40));
    }
    const QString used = fuzz::consume_text(data, 40);
    check_remembered(remembered, used);
    check_remembered(remembered, QString());

    const int split = data.ConsumeIntegralInRange(0, int(remembered.size()));
    check_port_list(remembered.mid(0, split), remembered.mid(split),
                    QStringList{used} + remembered);
    return 0;
}
