#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Module command frame: AA, command code, parameter byte.
QByteArray module_frame(quint8 code, quint8 parameter);

// Gateway command frame: E9 FF, command code, then the 16 key bytes for the two set-key commands.
QByteArray gateway_frame(quint8 code, const QByteArray &key = {});

// Mesh message frame: E8 FF, destination (most significant byte first), opcode (two octets, first
// octet first), parameters.
QByteArray mesh_frame(const QByteArray &destination, quint16 opcode, const QByteArray &parameters = {});

// A node or group address field: exactly four hex digits, either case, one blank allowed between the
// two pairs, blanks or line breaks allowed around. Gives the two address bytes, or nothing.
std::optional<QByteArray> parse_address_field(const QString &text);

// A key field: 32 hex digits as 16 pairs, blanks allowed between pairs, blanks or line breaks around.
std::optional<QByteArray> parse_key_field(const QString &text);
