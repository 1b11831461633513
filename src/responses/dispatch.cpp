#include "responses/dispatch.h"

#include "commands/lightness.h"
#include "commands/rf_power.h"
#include "constants.h"
#include "serial/hex_codec.h"

namespace {

constexpr int kKeyReadApp = 1;
constexpr int kKeyReadNet = 2;

// Bytes 4 and 5 of a brightness answer hold the lightness, byte 4 first.
constexpr int kLightnessAnswerSize = 6;
// Bytes 6 and 7 of a scan result hold the new node's address.
constexpr int kScanResultSize = 8;
// Bytes 0 and 1 of the hex rendering with the blank between them.
constexpr int kAddressTextLength = 5;
constexpr int kScanAddressPosition = 3 * 6;

quint8 byte_at(const QByteArray &chunk, int index)
{
    return static_cast<quint8>(chunk.at(index));
}

std::optional<QString> power_answer_text(const QByteArray &chunk)
{
    if (chunk.size() < 3 || byte_at(chunk, 0) != 0xAA || byte_at(chunk, 1) != 0x04)
        return std::nullopt;
    return rf_power_answer_text(byte_at(chunk, 2));
}

void decode_scan_result(const QByteArray &chunk, ChunkOutcome &outcome)
{
    outcome.flags.scan_pending = 0;
    if (chunk.size() < kScanResultSize) {
        outcome.led_addr = QString();
        outcome.indicator = IndicatorChange::Off;
        outcome.note += console::noNodeFoundText();
        return;
    }
    const QString address =
        bytes_to_hex_string(chunk).mid(kScanAddressPosition, kAddressTextLength);
    outcome.led_addr = address;
    outcome.indicator = IndicatorChange::On;
    outcome.table_address = address;
    ++outcome.flags.scan_row;
}

void take_display_path(const QByteArray &chunk, const ReceiveLayout &layout, const QTime &now,
                       ChunkOutcome &outcome)
{
    if (const std::optional<QString> power = power_answer_text(chunk)) {
        outcome.route = ChunkRoute::PowerAnswer;
        outcome.note = *power;
    } else {
        outcome.route = ChunkRoute::Display;
        outcome.receive_line = render_receive_line(chunk, layout, now);
        outcome.counted = true;
    }
    if (outcome.flags.scan_pending == 1)
        decode_scan_result(chunk, outcome);
}

} // namespace

ChunkOutcome dispatch_chunk(const QByteArray &chunk, const ResponseFlags &flags,
                            const ReceiveLayout &layout, const QTime &now)
{
    ChunkOutcome outcome;
    outcome.flags = flags;
    if (chunk.isEmpty())
        return outcome;

    if (flags.key_read_pending == kKeyReadApp || flags.key_read_pending == kKeyReadNet) {
        outcome.route =
            flags.key_read_pending == kKeyReadNet ? ChunkRoute::NetKey : ChunkRoute::AppKey;
        outcome.key_text = bytes_to_hex_string(chunk);
        outcome.flags.key_read_pending = 0;
        return outcome;
    }

    if (flags.node_list_pending == 1) {
        outcome.route = ChunkRoute::NodeList;
        outcome.table_address = bytes_to_hex_string(chunk).left(kAddressTextLength);
        ++outcome.flags.node_list_row;
        return outcome;
    }

    if (flags.lightness_read_pending == 1) {
        outcome.flags.lightness_read_pending = 0;
        if (chunk.size() >= kLightnessAnswerSize) {
            const quint16 lightness = quint16(byte_at(chunk, 4) << 8 | byte_at(chunk, 5));
            outcome.route = ChunkRoute::Lightness;
            outcome.brightness_label = QString::number(level_for_lightness(lightness));
            return outcome;
        }
        // Too short to hold a lightness: shown like any other data instead of a made-up level.
    }

    take_display_path(chunk, layout, now, outcome);
    return outcome;
}

int node_table_placement(const QStringList &column, const QString &address)
{
    if (column.contains(address))
        return -1;
    const int empty_row = column.indexOf(QString());
    return empty_row >= 0 ? empty_row : column.size();
}
