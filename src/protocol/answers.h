// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// One decoder per answer the module gives. Each reads the answer's value: the bytes after its
// header (AA code, E9 FF code, E8 FF opcode, or a node message's source and opcode). A decoder
// reads fixed positions and needs only the bytes it reads, so the window can hand it the rest of
// a chunk and the command-line tool a parsed frame's parameters; bytes beyond those are ignored.
// Nothing comes back when the value is too short or outside its range.

#include <QByteArray>
#include <QVector>

#include <optional>

namespace protocol {

// The headers before an answer's value.
constexpr int kModuleAnswerHeaderSize = 2;  // AA code
constexpr int kGatewayAnswerHeaderSize = 3; // E9 FF code
constexpr int kNodeMessageHeaderSize = 4;   // source (2) opcode (2)

// AA 01: the module's own address, two bytes, most significant first.
std::optional<quint16> decode_node_address(const QByteArray &value);

// AA 04: a power code 00 to 04.
std::optional<quint8> decode_power(const QByteArray &value);

// AA 05: the six bytes of the MAC address.
std::optional<QByteArray> decode_mac(const QByteArray &value);

// AA 08 (and the AA 07 set): the rate's decimal digits, two per byte: 11 52 00 is 115200. Nothing
// when a half-byte is not a decimal digit.
std::optional<qint64> decode_baud_rate(const QByteArray &value);

struct FirmwareVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// AA 09: major, minor, patch.
std::optional<FirmwareVersion> decode_version(const QByteArray &value);

// The status byte of an acknowledgement (AA code, E9 FF code, E8 FF opcode): see AckStatus.
std::optional<quint8> decode_acknowledgement(const QByteArray &value);

struct ScanResult
{
    bool found = false; // a device was provisioned
    quint16 device = 0;
    quint16 address = 0; // the address the new node was given
};

// E9 FF 00: a status, the device (2) and its new address (2); a value too short to hold the
// address (E9 FF 00 00, nothing waiting) found nothing. The length decides, as the window always
// judged a scan's answer.
ScanResult decode_scan_result(const QByteArray &value);

// A key read's answer: the bare 16 key bytes, no header.
std::optional<QByteArray> decode_key(const QByteArray &value);

// A node list entry, or any node message: the source address in its first two bytes.
std::optional<quint16> decode_node_source(const QByteArray &message);

// Generic OnOff Status (82 04): 00 off, 01 on.
std::optional<bool> decode_on_off_status(const QByteArray &value);

// Light Lightness Status (82 4E): the lightness, high byte first as the module writes it.
std::optional<quint16> decode_lightness_status(const QByteArray &value);

// Config Model Subscription Status (80 1F): the status code, see SubscriptionStatus.
std::optional<quint8> decode_subscription_status(const QByteArray &value);

struct SubscriptionList
{
    quint8 status = 0;
    QVector<quint16> groups; // most significant byte first each; an odd last byte is no group
};

// Config SIG Model Subscription List (80 2A): status, then the groups.
std::optional<SubscriptionList> decode_subscription_list(const QByteArray &value);

// A transmit power answer at the start of a chunk: AA 04 and a power code.
std::optional<quint8> power_answer_code(const QByteArray &chunk);

} // namespace protocol
