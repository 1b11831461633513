// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "plot/sample_lines.h"

#include "base/console_limits.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

namespace plot {

namespace {

// Bytes taken from the device at a time while a line is read.
constexpr int kReadChunkBytes = 4096;

bool is_hex_digit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// The sample of one line; empty with why set when the line is not a request.
std::optional<measure::Sample> parse_request(const QJsonObject &object, QString *why)
{
    measure::Sample sample;
    const QString node = object.value(QLatin1String("node")).toString();
    // Exactly four digits: QString::toUInt alone also takes " 3", "+003" and "0x03".
    if (node.size() != 4 || !std::all_of(node.cbegin(), node.cend(), is_hex_digit)) {
        *why = QStringLiteral("\"node\" must be an address of 4 hex digits");
        return std::nullopt;
    }
    sample.node = quint16(node.toUInt(nullptr, 16));
    const QJsonValue sent = object.value(QLatin1String("sent_ms"));
    // The bound also keeps the conversion to a whole number defined.
    if (!sent.isDouble() || !(sent.toDouble() >= 0 && sent.toDouble() <= console::kPlotMaxSentMs)) {
        *why = QStringLiteral("\"sent_ms\" must be a number of milliseconds from 0 to %1")
                   .arg(qint64(console::kPlotMaxSentMs));
        return std::nullopt;
    }
    sample.sent_ms = qint64(sent.toDouble());
    const QJsonValue latency = object.value(QLatin1String("latency_ms"));
    if (latency.isDouble() && latency.toDouble() >= 0 &&
        latency.toDouble() <= console::kMaxTimeMs) {
        sample.latency_ms = latency.toDouble();
    } else if (!latency.isNull()) {
        // No request waits longer than a typed time may be.
        *why = QStringLiteral("\"latency_ms\" must be a number of milliseconds from 0 to %1, or "
                              "null")
                   .arg(console::kMaxTimeMs);
        return std::nullopt;
    }
    return sample;
}

// The next line of device, its end included; false when it is longer than kPlotMaxLineBytes (the
// rest of it is left unread).
bool read_line(QIODevice *device, QByteArray *line)
{
    line->resize(0);
    char chunk[kReadChunkBytes];
    while (!line->endsWith('\n')) {
        const qint64 got = device->readLine(chunk, sizeof chunk);
        if (got <= 0)
            break;
        line->append(chunk, int(got));
        if (line->size() > console::kPlotMaxLineBytes + 1)
            return false;
    }
    return line->size() - (line->endsWith('\n') ? 1 : 0) <= console::kPlotMaxLineBytes;
}

} // namespace

bool read_sample_lines(QIODevice *device, QVector<measure::Sample> *samples, QString *error)
{
    int number = 0;
    QByteArray line;
    while (!device->atEnd()) {
        ++number;
        QString why;
        if (!read_line(device, &line)) {
            why = QStringLiteral("longer than %1 bytes").arg(console::kPlotMaxLineBytes);
        } else {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            QJsonParseError parse_error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
            if (document.isNull()) {
                why = parse_error.errorString();
            } else if (!document.isObject()) {
                why = QStringLiteral("not a JSON object");
            } else if (document.object().value(QLatin1String("summary")).isObject()) {
                continue;
            } else if (const auto sample = parse_request(document.object(), &why)) {
                samples->append(*sample);
                continue;
            }
        }
        if (error)
            *error = QStringLiteral("line %1: %2").arg(number).arg(why);
        return false;
    }
    return true;
}

} // namespace plot
