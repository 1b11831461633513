#pragma once

// The values the console reads out of one answer chunk. The module writes each answer in one
// piece, and the console takes a chunk whole: these read fixed byte positions of it, as the
// module's answers place them, and say nothing when the chunk is too short.

#include <QByteArray>

#include <optional>

// AA 04 and a power code 00 to 04 at the start of the chunk.
std::optional<quint8> power_answer_code(const QByteArray &chunk);

// Bytes 6 and 7 of a scan result (E9 FF 00 01 device address): the new node's address.
std::optional<QByteArray> scan_result_address(const QByteArray &chunk);

// Bytes 4 and 5 of a Light Lightness Status (source, 82 4E, lightness high byte first).
std::optional<quint16> lightness_status_value(const QByteArray &chunk);

// Bytes 0 and 1 of a node's status message: the node's address.
QByteArray node_message_source(const QByteArray &chunk);
