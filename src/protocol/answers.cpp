// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/answers.h"

#include "protocol/byte_fields.h"
#include "protocol/protocol_codes.h"
#include "protocol/rf_power.h"

namespace protocol {

namespace {

// Turns the value of a module answer into a typed result, or into nothing (found left false for a
// scan) when the bytes cannot hold it. The decoders of fixed fields check the length before they
// read, because byte_at and word_at give 0 for a missing byte, and that 0 would pass for a real
// status or address. No state is kept between calls, and power_answer_code alone takes a chunk
// with its header still on.
constexpr int kAddressSize = 2;
constexpr int kMacSize = 6;
constexpr int kVersionSize = 3;
constexpr int kScanResultSize = 5; // status, device (2), address (2)
constexpr int kScanDeviceAt = 1;
constexpr int kScanAddressAt = 3;
constexpr int kLightnessSize = 2;

} // namespace

std::optional<quint16> decode_node_address(const QByteArray &value)
{
    if (value.size() < kAddressSize)
        return std::nullopt;
    return word_at(value, 0);
}

std::optional<quint8> decode_power(const QByteArray &value)
{
    // The codes accepted are those rf_power_dbm has a figure for, so the range is kept there and
    // not repeated here.
    if (value.isEmpty() || !rf_power_dbm(byte_at(value, 0)))
        return std::nullopt;
    return byte_at(value, 0);
}

std::optional<QByteArray> decode_mac(const QByteArray &value)
{
    if (value.size() < kMacSize)
        return std::nullopt;
    return value.left(kMacSize);
}

std::optional<qint64> decode_baud_rate(const QByteArray &value)
{
    qint64 rate = 0;
    for (const char byte : value) {
        const int high = quint8(byte) >> 4;
        const int low = quint8(byte) & 0x0F;
        if (high > 9 || low > 9)
            return std::nullopt;
        // Each byte brings two decimal digits, so the rate so far moves up two places: 11 52 00
        // goes 11, 1152, 115200.
        rate = rate * 100 + high * 10 + low;
    }
    return rate;
}

std::optional<FirmwareVersion> decode_version(const QByteArray &value)
{
    if (value.size() < kVersionSize)
        return std::nullopt;
    return FirmwareVersion{byte_at(value, 0), byte_at(value, 1), byte_at(value, 2)};
}

std::optional<quint8> decode_acknowledgement(const QByteArray &value)
{
    if (value.isEmpty())
        return std::nullopt;
    return byte_at(value, 0);
}

ScanResult decode_scan_result(const QByteArray &value)
{
    ScanResult result;
    // The status byte at 0 is not looked at. 00 00 12 00 05 gives device 0x0012 and address
    // 0x0005.
    if (value.size() < kScanResultSize)
        return result;
    result.found = true;
    result.device = word_at(value, kScanDeviceAt);
    result.address = word_at(value, kScanAddressAt);
    return result;
}

std::optional<QByteArray> decode_key(const QByteArray &value)
{
    if (value.size() < kKeyLength)
        return std::nullopt;
    return value.left(kKeyLength);
}

std::optional<quint16> decode_node_source(const QByteArray &message)
{
    if (message.size() < kAddressSize)
        return std::nullopt;
    return word_at(message, 0);
}

std::optional<bool> decode_on_off_status(const QByteArray &value)
{
    if (value.isEmpty() || byte_at(value, 0) > 1)
        return std::nullopt;
    return byte_at(value, 0) == 1;
}

std::optional<quint16> decode_lightness_status(const QByteArray &value)
{
    if (value.size() < kLightnessSize)
        return std::nullopt;
    return word_at(value, 0);
}

std::optional<quint8> decode_subscription_status(const QByteArray &value)
{
    if (value.isEmpty())
        return std::nullopt;
    return byte_at(value, 0);
}

std::optional<SubscriptionList> decode_subscription_list(const QByteArray &value)
{
    if (value.isEmpty())
        return std::nullopt;
    SubscriptionList list;
    list.status = byte_at(value, 0);
    // Both bytes of a group must be there: with 6 bytes, groups are read at 1 and 3, and the lone
    // byte at 5 is left.
    for (int at = 1; at + 1 < value.size(); at += kAddressSize)
        list.groups.append(word_at(value, at));
    return list;
}

std::optional<quint8> power_answer_code(const QByteArray &chunk)
{
    // A chunk shorter than the header needs no check of its own: its missing bytes read as 0 and
    // do not match, and a bare header leaves decode_power an empty value.
    if (byte_at(chunk, 0) != kModuleFrameStart || byte_at(chunk, 1) != module_code::kReadRfPower)
        return std::nullopt;
    return decode_power(chunk.mid(kModuleAnswerHeaderSize));
}

} // namespace protocol
