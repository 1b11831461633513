// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Composing frames, both ways: what the console sends and what the module answers. Multi-byte
// values are written most significant byte first unless a function says otherwise.

#include "protocol/protocol_codes.h"

#include <QByteArray>

namespace protocol {

// Module command frame: AA, command code, parameter byte.
QByteArray module_frame(quint8 code, quint8 parameter);

// Gateway command frame: E9 FF, command code, then the 16 key bytes for the two set-key commands.
QByteArray gateway_frame(quint8 code, const QByteArray &key = {});

// Mesh message frame: E8 FF, destination (most significant byte first), opcode (two octets, first
// octet first), parameters.
QByteArray mesh_frame(const QByteArray &destination, quint16 opcode,
                      const QByteArray &parameters = {});

// Two bytes, most significant first, as addresses travel.
QByteArray address_bytes(quint16 address);

// The Generic OnOff Server model identifier, low byte first as frames carry it.
QByteArray on_off_server_model_bytes();

// Module answer: AA, the command code, the value (a status byte or the value read).
QByteArray module_answer(quint8 code, const QByteArray &value);
// Gateway answer: E9 FF, the command code, the value.
QByteArray gateway_answer(quint8 code, const QByteArray &value);
// The module's acknowledgement of a mesh message: E8 FF, the opcode, the status.
QByteArray mesh_acknowledgement(quint16 opcode, AckStatus status);
// A message from a node, relayed by the gateway: the node's address, the opcode, the parameters.
QByteArray node_message(quint16 source, quint16 opcode, const QByteArray &parameters = {});

} // namespace protocol
