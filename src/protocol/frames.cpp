// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/frames.h"

namespace protocol {

// A command and an answer of the AA family share one layout, so the single parameter byte is
// passed to module_answer as a one-byte value: code 0x04 with parameter 0x01 gives AA 04 01.
QByteArray module_frame(quint8 code, quint8 parameter)
{
    return module_answer(code, QByteArray(1, char(parameter)));
}

QByteArray gateway_frame(quint8 code, const QByteArray &key)
{
    return gateway_answer(code, key);
}

QByteArray mesh_frame(const QByteArray &destination, quint16 opcode, const QByteArray &parameters)
{
    QByteArray frame;
    frame.append(char(kMeshFrameStart));
    frame.append(char(kFamilyMarker));
    // Appended as it stands, so the caller must pass exactly two bytes, most significant first;
    // another length would shift the opcode.
    frame.append(destination);
    frame.append(address_bytes(opcode));
    frame.append(parameters);
    return frame;
}

QByteArray address_bytes(quint16 address)
{
    QByteArray bytes;
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    return bytes;
}

QByteArray on_off_server_model_bytes()
{
    // The reverse of address_bytes: 0x1000 becomes 00 10.
    QByteArray bytes;
    bytes.append(char(kGenericOnOffServerModel & 0xFF));
    bytes.append(char(kGenericOnOffServerModel >> 8));
    return bytes;
}

QByteArray module_answer(quint8 code, const QByteArray &value)
{
    QByteArray frame;
    frame.append(char(kModuleFrameStart));
    frame.append(char(code));
    frame.append(value);
    return frame;
}

QByteArray gateway_answer(quint8 code, const QByteArray &value)
{
    QByteArray frame;
    frame.append(char(kGatewayFrameStart));
    frame.append(char(kFamilyMarker));
    frame.append(char(code));
    frame.append(value);
    return frame;
}

QByteArray mesh_acknowledgement(quint16 opcode, AckStatus status)
{
    QByteArray frame;
    frame.append(char(kMeshFrameStart));
    frame.append(char(kFamilyMarker));
    // The opcode stands where a command has its destination, so direction alone tells the two
    // apart.
    frame.append(address_bytes(opcode));
    frame.append(char(status));
    return frame;
}

QByteArray node_message(quint16 source, quint16 opcode, const QByteArray &parameters)
{
    // No start byte marks this frame; without parameters it is four bytes long.
    return address_bytes(source) + address_bytes(opcode) + parameters;
}

} // namespace protocol
