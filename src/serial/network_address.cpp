// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/network_address.h"

#include <algorithm>

namespace serial {

namespace {

// The schemes end in their slashes, so cutting off a scheme's length leaves the rest starting at
// the host.
const QString kRawTcpScheme = QStringLiteral("tcp://");
const QString kRfc2217Scheme = QStringLiteral("rfc2217://");
// pyserial's name for a raw TCP port.
const QString kSocketScheme = QStringLiteral("socket://");

// A failure carries no address, only the reason; options stay empty unless the caller fills them
// in.
NetworkAddressParse failed(const QString &reason)
{
    return NetworkAddressParse{std::nullopt, reason, QString()};
}

} // namespace

bool is_network_port_name(const QString &name)
{
    return name.startsWith(kRawTcpScheme, Qt::CaseInsensitive) ||
           name.startsWith(kRfc2217Scheme, Qt::CaseInsensitive) ||
           name.startsWith(kSocketScheme, Qt::CaseInsensitive);
}

NetworkAddressParse parse_network_address(const QString &name)
{
    NetworkAddress address;
    QString rest;
    if (name.startsWith(kRawTcpScheme, Qt::CaseInsensitive)) {
        address.protocol = NetworkProtocol::RawTcp;
        rest = name.mid(kRawTcpScheme.size());
    } else if (name.startsWith(kRfc2217Scheme, Qt::CaseInsensitive)) {
        address.protocol = NetworkProtocol::Rfc2217;
        rest = name.mid(kRfc2217Scheme.size());
    } else if (name.startsWith(kSocketScheme, Qt::CaseInsensitive)) {
        address.protocol = NetworkProtocol::RawTcp;
        rest = name.mid(kSocketScheme.size());
    } else {
        return failed(QStringLiteral("not a network address (tcp://HOST:PORT or "
                                     "rfc2217://HOST:PORT)"));
    }
    // Checked before host and port are split, so an option is reported as such and not as a bad
    // port number.
    const int query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0) {
        NetworkAddressParse refused =
            failed(QStringLiteral("%1 is a pyserial option, which is not taken here: name the "
                                  "port without it, %2")
                       .arg(rest.mid(query), name.left(name.size() - rest.size() + query)));
        refused.options = rest.mid(query);
        return refused;
    }
    QString port_text;
    // Brackets shield the colons of an IPv6 host. In [::1]:23 the closing bracket is at 4, so the
    // host is the 3 characters from 1 and the port starts at 6.
    if (rest.startsWith(QLatin1Char('['))) {
        const int close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return failed(QStringLiteral("the IPv6 address has no closing bracket"));
        address.host = rest.mid(1, close - 1);
        // mid() past the end gives an empty string, so an address that stops at the bracket is
        // refused here too.
        if (rest.mid(close + 1, 1) != QLatin1String(":"))
            return failed(QStringLiteral("no port after the host"));
        port_text = rest.mid(close + 2);
    } else {
        // Splitting at the last colon leaves any others in the host, which is how an unbracketed
        // ::1:23 is recognised and refused.
        const int colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return failed(QStringLiteral("no port after the host"));
        address.host = rest.left(colon);
        if (address.host.contains(QLatin1Char(':')))
            return failed(
                QStringLiteral("an IPv6 address stands in brackets: [%1]").arg(address.host));
        port_text = rest.mid(colon + 1);
    }
    if (port_text.endsWith(QLatin1Char('/')))
        port_text.chop(1);
    if (address.host.isEmpty() || address.host.contains(QLatin1Char('/')) ||
        address.host.contains(QLatin1Char(' ')))
        return failed(QStringLiteral("no host name"));
    bool number = false;
    const uint port = port_text.toUInt(&number, 10);
    // toUInt() alone would accept a sign or surrounding blanks, such as +23.
    const bool digits_only =
        !port_text.isEmpty() &&
        std::all_of(port_text.begin(), port_text.end(), [](QChar c) { return c.isDigit(); });
    if (!number || !digits_only || port == 0 || port > 65535)
        return failed(QStringLiteral("the port is a number from 1 to 65535"));
    // The range test above makes this narrowing lossless; 65536 would otherwise wrap to 0.
    address.port = quint16(port);
    return NetworkAddressParse{address, QString(), QString()};
}

QString network_port_name(const NetworkAddress &address)
{
    const QString scheme =
        address.protocol == NetworkProtocol::Rfc2217 ? kRfc2217Scheme : kRawTcpScheme;
    // The host is stored without brackets; a colon in it shows that they are needed for the name
    // to parse again.
    const QString host = address.host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + address.host + QLatin1Char(']')
                             : address.host;
    return scheme + host + QLatin1Char(':') + QString::number(address.port);
}

} // namespace serial
