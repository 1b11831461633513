// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The module's serial protocol: the first bytes of the three frame families, the command codes,
// the Bluetooth Mesh opcodes and the status values of the answers. The console composes its frames
// from these; the frame parser, the decoders and the simulated module read them.

#include <QtGlobal>

namespace protocol {

// First bytes of the three frame families.
constexpr quint8 kModuleFrameStart = 0xAA;
constexpr quint8 kGatewayFrameStart = 0xE9;
constexpr quint8 kMeshFrameStart = 0xE8;
constexpr quint8 kFamilyMarker = 0xFF; // second byte of gateway and mesh frames

constexpr int kKeyLength = 16;
constexpr quint16 kAllNodesAddress = 0xFFFF;
// Unicast addresses (nodes, the gateway) have the top bit clear; groups start here and end at
// kLastGroupAddress, below the fixed groups such as all nodes.
constexpr quint16 kFirstGroupAddress = 0xC000;
constexpr quint16 kLastGroupAddress = 0xFEFF;
constexpr quint16 kLastUnicastAddress = 0x7FFF;

// A unicast address names one node (or the gateway), which answers on its own; 0x0000 is the
// unassigned address.
constexpr bool is_unicast_address(quint16 address)
{
    return address != 0 && address <= kLastUnicastAddress;
}

// A group address that nodes can subscribe to.
constexpr bool is_group_address(quint16 address)
{
    return address >= kFirstGroupAddress && address <= kLastGroupAddress;
}

namespace module_code {
constexpr quint8 kReadNodeAddress = 0x01;
constexpr quint8 kPassThrough = 0x02;
constexpr quint8 kSetRfPower = 0x03;
constexpr quint8 kReadRfPower = 0x04;
constexpr quint8 kReadMac = 0x05;
constexpr quint8 kRestart = 0x06;
constexpr quint8 kSetBaudRate = 0x07;
constexpr quint8 kReadBaudRate = 0x08;
constexpr quint8 kReadVersion = 0x09;
constexpr quint8 kFactoryReset = 0x0A;
} // namespace module_code

// The fixed parameter byte of the module's read and reset commands.
constexpr quint8 kModuleReadParameter = 0x01;
constexpr quint8 kNodeAddressReadParameter = 0x02;

namespace gateway_code {
constexpr quint8 kStartScan = 0x00;
constexpr quint8 kClearStorage = 0x02;
constexpr quint8 kSetNetworkKey = 0x09;
constexpr quint8 kSetApplicationKey = 0x0B;
constexpr quint8 kReadNetworkKey = 0xAA;
constexpr quint8 kReadApplicationKey = 0xAB;
} // namespace gateway_code

// Bluetooth Mesh opcodes, two octets, first octet in the high byte.
namespace mesh_opcode {
constexpr quint16 kGenericOnOffGet = 0x8201;
constexpr quint16 kGenericOnOffSetUnacknowledged = 0x8203;
constexpr quint16 kGenericOnOffStatus = 0x8204;
constexpr quint16 kLightLightnessGet = 0x824B;
constexpr quint16 kLightLightnessSetUnacknowledged = 0x824D;
constexpr quint16 kLightLightnessStatus = 0x824E;
constexpr quint16 kConfigNodeReset = 0x8049;
constexpr quint16 kConfigNodeResetStatus = 0x804A;
constexpr quint16 kConfigModelSubscriptionAdd = 0x801B;
constexpr quint16 kConfigModelSubscriptionDelete = 0x801C;
constexpr quint16 kConfigModelSubscriptionStatus = 0x801F;
constexpr quint16 kConfigSigModelSubscriptionGet = 0x8029;
constexpr quint16 kConfigSigModelSubscriptionList = 0x802A;
} // namespace mesh_opcode

// The Generic OnOff Server model, whose subscriptions the console manages.
constexpr quint16 kGenericOnOffServerModel = 0x1000;

// Status byte of the module's own acknowledgements.
enum class AckStatus : quint8 {
    Done = 0x00,
    NoNodeReached = 0x01, // mesh messages: no node has the destination address or answered
};

// Status byte of a scan result: E9 FF 00, then 00 (no device) or 01 with device and address.
constexpr quint8 kScanNoDevice = 0x00;
constexpr quint8 kScanProvisioned = 0x01;

// Status codes of the Bluetooth Mesh subscription messages.
enum class SubscriptionStatus : quint8 {
    Success = 0x00,
    InvalidAddress = 0x01,
    InvalidModel = 0x02,
    InsufficientResources = 0x05,
};

} // namespace protocol
