// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Defaults, limits and fixed identities of the simulated module, in one place.

#include <QByteArray>
#include <QtGlobal>

#include "protocol/protocol_codes.h"

namespace sim {

// Answers wait this long by default: the console closes and reopens its port within 100 ms after
// most command buttons, and bytes written in that gap can be lost.
constexpr int kDefaultAnswerDelayMs = 250;
constexpr int kMaxAnswerDelayMs = 1000;
constexpr int kDefaultScanDelayMs = 3000;
constexpr int kMaxScanDelayMs = 60000;

constexpr int kDefaultProvisionedNodes = 3;
constexpr int kDefaultWaitingDevices = 2;
// Provisioned and waiting together; keeps a node-list answer inside the console's 4 s window.
constexpr int kMaxDevices = 64;
constexpr int kMaxSubscriptionsPerNode = 8;

// The answers to an all-nodes query are spread over about this long after the answer delay.
constexpr int kNodeListSpreadMs = 1000;
// Shortest pause between two answers, so that the console reads each as a chunk of its own.
constexpr int kMinAnswerGapMs = 40;
// A real module has no such gap (--answer-gap changes it); the longest one allowed.
constexpr int kMaxAnswerGapMs = 1000;
// A frame whose remaining bytes have not come within this long is given up as incomplete.
constexpr int kIncompleteFrameTimeoutMs = 500;

// One seed drives every random choice, so that a run can be repeated.
constexpr quint32 kDefaultSeed = 1;
constexpr int kMaxJitterMs = 5000;
constexpr double kMinNoisePerSecond = 0.1;
constexpr double kMaxNoisePerSecond = 1000;
// A USB adapter's latency timer hands an answer over in pieces a few milliseconds apart; a reader
// that joins pieces less than 50 ms apart gets each answer whole.
constexpr int kMinPieceGapMs = 2;
constexpr int kMaxPieceGapMs = 8;
// Unsolicited bytes keep this far from an answer's pieces, so a reader's 50 ms join never merges
// the two. A few ms more than the 60 documented: the log's rounded time stamps still show 60.
constexpr int kNoiseClearanceMs = 62;
// About one unsolicited event in five is stray bytes rather than a node's status message.
constexpr int kStrayNoiseOneIn = 5;
constexpr int kMinStrayBytes = 2;
constexpr int kMaxStrayBytes = 5;

// Hops through the mesh (--hops, --hop-delay, --hop-loss): Bluetooth Mesh's largest TTL bounds
// the hops, and each hop's delay varies by up to this share either way.
constexpr int kMaxHops = 127;
constexpr int kMaxHopDelayMs = 1000;
constexpr int kHopJitterPercent = 20;

constexpr int kDefaultStreamChunkBytes = 64;
constexpr int kMaxStreamChunkBytes = 4096;
constexpr qint64 kMaxStreamBytesPerSecond = 100 * 1000 * 1000;

// Addresses of the mesh network.
constexpr quint16 kGatewayAddress = 0x0001;
constexpr quint16 kFirstNodeAddress = 0x0002;
// Devices are told apart by a short identifier, the last two bytes of their MAC address.
constexpr quint16 kFirstDeviceId = 0xD001;

constexpr quint16 kFullLightness = 0xFFFF;

// The module's identity and settings after a factory reset.
constexpr quint8 kDefaultRfPowerCode = 0x00; // 8dbm
inline QByteArray default_baud_rate()
{
    return QByteArray::fromHex("115200");
} // decimal digits
inline QByteArray module_mac_address()
{
    return QByteArray::fromHex("C04D45534801");
}
inline QByteArray software_version()
{
    return QByteArray::fromHex("010200");
} // 1.2.0
// Different from the console's start text, so that a key read visibly changes the field.
inline QByteArray default_network_key()
{
    return QByteArray::fromHex("7D2E41C809B35AF6128ED4673BA0C519");
}
inline QByteArray default_application_key()
{
    return QByteArray::fromHex("A6135FE82C9740DB710EB54A86F23DC9");
}

} // namespace sim
