// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Which serial ports are USB serial adapters, the kind a module on the bench hangs on, the order
// the window lists them in, and how a port is known again when it comes back.

#include <QSerialPortInfo>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace serial {

// What the system reports about one port, as plain values (QSerialPortInfo cannot be made up).
struct SerialPortFacts
{
    QString port_name;       // ttyUSB0
    QString system_location; // /dev/ttyUSB0
    std::optional<quint16> vendor_id;
    std::optional<quint16> product_id;
    QString serial_number;
    QString manufacturer;
    QString description;
};

SerialPortFacts port_facts(const QSerialPortInfo &info);

// The ports present, in the system's order.
QVector<SerialPortFacts> available_port_facts();

// A USB serial adapter: a ttyUSB or ttyACM device, or any port with a USB vendor id. On-board ports
// (ttyS) are listed by many machines with nothing behind them.
bool is_usb_adapter(const SerialPortFacts &port);

// The USB adapters among the ports, in their order.
QVector<SerialPortFacts> usb_adapters(const QVector<SerialPortFacts> &ports);

// The port names with the USB adapters first, each group in the given order.
QStringList usb_adapters_first(const QVector<SerialPortFacts> &ports);

// How a port is recognised when it comes back, also under another name: by its serial number, else
// by its vendor and product, else by its name. /dev/ttyUSB0 and ttyUSB0 are one name.
QString port_identity(const SerialPortFacts &port);

// The entry to open after the port list is rebuilt: the first whose identity is `wanted`, else the
// first entry; -1 for an empty list.
int preferred_port_index(const QStringList &identities, const QString &wanted);

// The entry to open after the port list is rebuilt while `current` was selected: `current` while it
// is listed and is the wanted adapter (two boards of one identity: the one in use stays in use),
// else as preferred_port_index chooses.
int port_to_keep_or_choose(const QStringList &names, const QStringList &identities,
                           const QString &current, const QString &wanted);

// The entry of names that is the port `name` (ttyUSB0 and /dev/ttyUSB0 are one); -1 for none.
int listed_port_index(const QStringList &names, const QString &name);

// The network ports remembered between starts after `used` was typed in or opened: `used` first,
// then the others from the most recently used, at most console::kRememberedNetworkPorts. Also
// bounds a list read from the settings (used empty), which holds the newest first.
QStringList remembered_network_ports(const QStringList &remembered, const QString &used);

// The system's ports, USB adapters first; remembers what it found for system_port_identity.
QStringList system_port_names_usb_first();

// The identity of a port name from the last system_port_names_usb_first(); a name the system did
// not list (a pseudo-terminal named on the command line) is known by its name.
QString system_port_identity(const QString &name);

} // namespace serial
