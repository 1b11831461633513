#pragma once

// The module's serial protocol: the first bytes of the three frame families, the command codes and
// the Bluetooth Mesh opcodes. The console composes its frames from these, the simulated module
// parses them.

#include <QtGlobal>

// First bytes of the three frame families.
constexpr quint8 kModuleFrameStart = 0xAA;
constexpr quint8 kGatewayFrameStart = 0xE9;
constexpr quint8 kMeshFrameStart = 0xE8;
constexpr quint8 kFamilyMarker = 0xFF; // second byte of gateway and mesh frames

namespace module_code {
constexpr quint8 ReadNodeAddress = 0x01;
constexpr quint8 PassThrough = 0x02;
constexpr quint8 SetRfPower = 0x03;
constexpr quint8 ReadRfPower = 0x04;
constexpr quint8 ReadMac = 0x05;
constexpr quint8 Restart = 0x06;
constexpr quint8 SetBaudRate = 0x07;
constexpr quint8 ReadBaudRate = 0x08;
constexpr quint8 ReadVersion = 0x09;
constexpr quint8 FactoryReset = 0x0A;
} // namespace module_code

namespace gateway_code {
constexpr quint8 StartScan = 0x00;
constexpr quint8 ClearStorage = 0x02;
constexpr quint8 SetNetworkKey = 0x09;
constexpr quint8 SetApplicationKey = 0x0B;
constexpr quint8 ReadNetworkKey = 0xAA;
constexpr quint8 ReadApplicationKey = 0xAB;
} // namespace gateway_code

// Bluetooth Mesh opcodes, two octets, first octet in the high byte.
namespace mesh_opcode {
constexpr quint16 GenericOnOffGet = 0x8201;
constexpr quint16 GenericOnOffSetUnacknowledged = 0x8203;
constexpr quint16 GenericOnOffStatus = 0x8204;
constexpr quint16 LightLightnessGet = 0x824B;
constexpr quint16 LightLightnessSetUnacknowledged = 0x824D;
constexpr quint16 LightLightnessStatus = 0x824E;
constexpr quint16 ConfigNodeReset = 0x8049;
constexpr quint16 ConfigNodeResetStatus = 0x804A;
constexpr quint16 ConfigModelSubscriptionAdd = 0x801B;
constexpr quint16 ConfigModelSubscriptionDelete = 0x801C;
constexpr quint16 ConfigModelSubscriptionStatus = 0x801F;
constexpr quint16 ConfigSigModelSubscriptionGet = 0x8029;
constexpr quint16 ConfigSigModelSubscriptionList = 0x802A;
} // namespace mesh_opcode

// The Generic OnOff Server model, whose subscriptions the console manages.
constexpr quint16 kGenericOnOffServerModel = 0x1000;
