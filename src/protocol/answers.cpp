#include "protocol/answers.h"

#include "protocol/byte_fields.h"
#include "protocol/protocol_codes.h"
#include "protocol/rf_power.h"

namespace {

using protocol::byte_at;
using protocol::word_at;

constexpr int kPowerAnswerSize = 3;
constexpr int kScanResultSize = 8;
constexpr int kScanAddressAt = 6;
constexpr int kLightnessStatusSize = 6;
constexpr int kLightnessAt = 4;
constexpr int kAddressSize = 2;

} // namespace

std::optional<quint8> power_answer_code(const QByteArray &chunk)
{
    if (chunk.size() < kPowerAnswerSize || byte_at(chunk, 0) != kModuleFrameStart ||
        byte_at(chunk, 1) != module_code::kReadRfPower)
        return std::nullopt;
    const quint8 code = byte_at(chunk, 2);
    if (!rf_power_dbm(code))
        return std::nullopt;
    return code;
}

std::optional<QByteArray> scan_result_address(const QByteArray &chunk)
{
    if (chunk.size() < kScanResultSize)
        return std::nullopt;
    return chunk.mid(kScanAddressAt, kAddressSize);
}

std::optional<quint16> lightness_status_value(const QByteArray &chunk)
{
    if (chunk.size() < kLightnessStatusSize)
        return std::nullopt;
    return word_at(chunk, kLightnessAt);
}

QByteArray node_message_source(const QByteArray &chunk)
{
    return chunk.left(kAddressSize);
}
