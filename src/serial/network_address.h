// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QString>

#include <optional>

namespace serial {

// A serial port shared over the network (by ser2net on a lab machine): tcp://HOST:PORT carries
// the line's bytes as they are, rfc2217://HOST:PORT speaks telnet with the COM-port option, which
// also carries the line settings. An IPv6 host stands in brackets: rfc2217://[::1]:7000. The URLs
// that pyserial (and so labgrid and Robot Framework) write are taken too: socket://HOST:PORT is
// tcp://HOST:PORT; their options after a ? (?logging=debug, ?ign_set_control) are refused, not
// dropped in silence, as nothing here does what they ask.
enum class NetworkProtocol {
    RawTcp,
    Rfc2217,
};

struct NetworkAddress
{
    NetworkProtocol protocol = NetworkProtocol::RawTcp;
    QString host; // without the brackets
    quint16 port = 0;
};

struct NetworkAddressParse
{
    std::optional<NetworkAddress> address;
    QString error;   // why the text is no address, when it begins like one
    QString options; // a refused pyserial option part, from its ? on
};

// Whether a port name is meant as a network address (it begins with tcp://, rfc2217:// or
// socket://).
bool is_network_port_name(const QString &name);

// The address in a port name; a name that begins like one but is not gets the reason.
NetworkAddressParse parse_network_address(const QString &name);

// The address written back as a port name, the host in brackets when it holds a colon.
QString network_port_name(const NetworkAddress &address);

} // namespace serial
