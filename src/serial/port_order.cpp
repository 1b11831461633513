// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/port_order.h"

#include "base/console_limits.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace serial {

namespace {

// Reduces Qt's port information to plain facts, then orders, identifies and selects ports from
// them. system_port_names_usb_first queries the system and stores the result in a shared static
// list; system_port_identity searches that list without a new query, so its answers are as old as
// the last listing. The index functions take names and identities as parallel lists, where one
// position means one port. Names are compared without their /dev/ prefix where either form may
// arrive.
const QString kDevPrefix = QStringLiteral("/dev/");

QString without_dev_prefix(const QString &name)
{
    return name.startsWith(kDevPrefix) ? name.mid(kDevPrefix.size()) : name;
}

QVector<SerialPortFacts> &last_system_ports()
{
    static QVector<SerialPortFacts> ports;
    return ports;
}

} // namespace

SerialPortFacts port_facts(const QSerialPortInfo &info)
{
    SerialPortFacts facts;
    facts.port_name = info.portName();
    facts.system_location = info.systemLocation();
    // Qt returns 0 for an id it doesn't have, so the has-checks keep "not reported" apart from a
    // real value.
    if (info.hasVendorIdentifier())
        facts.vendor_id = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        facts.product_id = info.productIdentifier();
    facts.serial_number = info.serialNumber();
    facts.manufacturer = info.manufacturer();
    facts.description = info.description();
    return facts;
}

QVector<SerialPortFacts> available_port_facts()
{
    QVector<SerialPortFacts> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos)
        ports.append(port_facts(info));
    return ports;
}

bool is_usb_adapter(const SerialPortFacts &port)
{
    const QString name = without_dev_prefix(port.port_name);
    // A vendor id is enough under any name; the name prefixes catch adapters for which no id was
    // reported.
    return port.vendor_id.has_value() || name.startsWith(QLatin1String("ttyUSB")) ||
           name.startsWith(QLatin1String("ttyACM"));
}

QVector<SerialPortFacts> usb_adapters(const QVector<SerialPortFacts> &ports)
{
    QVector<SerialPortFacts> adapters;
    std::copy_if(ports.cbegin(), ports.cend(), std::back_inserter(adapters),
                 [](const SerialPortFacts &port) { return is_usb_adapter(port); });
    return adapters;
}

QStringList usb_adapters_first(const QVector<SerialPortFacts> &ports)
{
    QStringList adapters;
    QStringList others;
    // One pass keeps the given order within each group: ttyS0, ttyUSB1, ttyACM0 becomes ttyUSB1,
    // ttyACM0, ttyS0.
    for (const SerialPortFacts &port : ports)
        (is_usb_adapter(port) ? adapters : others).append(port.port_name);
    return adapters + others;
}

QString port_identity(const SerialPortFacts &port)
{
    if (!port.serial_number.isEmpty())
        return QStringLiteral("serial:") + port.serial_number;
    // Both ids are required and padded to four hex digits: 0x403 and 0x6001 give "usb:0403:6001".
    // Two adapters of one model without serial numbers therefore share an identity. The prefixes
    // keep the three kinds of identity from matching each other.
    if (port.vendor_id && port.product_id) {
        return QStringLiteral("usb:%1:%2")
            .arg(*port.vendor_id, 4, 16, QLatin1Char('0'))
            .arg(*port.product_id, 4, 16, QLatin1Char('0'));
    }
    return QStringLiteral("name:") + without_dev_prefix(port.port_name);
}

int preferred_port_index(const QStringList &identities, const QString &wanted)
{
    if (identities.isEmpty())
        return -1;
    const int found = wanted.isEmpty() ? -1 : identities.indexOf(wanted);
    return found >= 0 ? found : 0;
}

int port_to_keep_or_choose(const QStringList &names, const QStringList &identities,
                           const QString &current, const QString &wanted)
{
    const int kept = current.isEmpty() ? -1 : names.indexOf(current);
    // With identities A, A, the second port current and A wanted, this keeps index 1, where
    // preferred_port_index would move to 0. The size check covers an identity list shorter than
    // the names.
    if (kept >= 0 && kept < identities.size() && identities.at(kept) == wanted)
        return kept;
    return preferred_port_index(identities, wanted);
}

int listed_port_index(const QStringList &names, const QString &name)
{
    const QString bare = without_dev_prefix(name);
    for (int index = 0; index < names.size(); ++index) {
        if (without_dev_prefix(names.at(index)) == bare)
            return index;
    }
    return -1;
}

QStringList remembered_network_ports(const QStringList &remembered, const QString &used)
{
    QStringList kept;
    QSet<QString> seen;
    // Marking the used name as seen drops its older place in the list: b used with a, b, c
    // remembered gives b, a, c, if the limit allows three.
    if (!used.isEmpty()) {
        kept.append(used);
        seen.insert(used);
    }
    for (const QString &name : remembered) {
        if (kept.size() >= console::kRememberedNetworkPorts)
            break;
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        kept.append(name);
    }
    return kept;
}

QStringList system_port_names_usb_first()
{
    const QVector<SerialPortFacts> ports = available_port_facts();
    // Stored before sorting, so later identity lookups describe the same snapshot as the names
    // returned here.
    last_system_ports() = ports;
    return usb_adapters_first(ports);
}

QString system_port_identity(const QString &name)
{
    const QString bare = without_dev_prefix(name);
    for (const SerialPortFacts &port : qAsConst(last_system_ports())) {
        if (port.port_name == bare)
            return port_identity(port);
    }
    // With only a name filled in, port_identity falls through to its last form: /dev/pts/3 gives
    // "name:pts/3".
    SerialPortFacts unlisted;
    unlisted.port_name = bare;
    return port_identity(unlisted);
}

} // namespace serial
