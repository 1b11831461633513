#include "plot/sample_lines.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace plot {

namespace {

// The sample of one line; empty with why set when the line is not a request.
std::optional<measure::Sample> parse_request(const QJsonObject &object, QString *why)
{
    measure::Sample sample;
    const QString node = object.value(QLatin1String("node")).toString();
    bool hex = false;
    const uint address = node.toUInt(&hex, 16);
    if (node.size() != 4 || !hex) {
        *why = QStringLiteral("\"node\" must be an address of 4 hex digits");
        return std::nullopt;
    }
    sample.node = quint16(address);
    const QJsonValue sent = object.value(QLatin1String("sent_ms"));
    if (!sent.isDouble() || sent.toDouble() < 0) {
        *why = QStringLiteral("\"sent_ms\" must be a number of milliseconds, 0 or more");
        return std::nullopt;
    }
    sample.sent_ms = qint64(sent.toDouble());
    const QJsonValue latency = object.value(QLatin1String("latency_ms"));
    if (latency.isDouble() && latency.toDouble() >= 0) {
        sample.latency_ms = latency.toDouble();
    } else if (!latency.isNull()) {
        *why = QStringLiteral("\"latency_ms\" must be a number of milliseconds or null");
        return std::nullopt;
    }
    return sample;
}

} // namespace

bool read_sample_lines(QIODevice *device, QVector<measure::Sample> *samples, QString *error)
{
    int number = 0;
    while (!device->atEnd()) {
        const QByteArray line = device->readLine().trimmed();
        ++number;
        if (line.isEmpty())
            continue;
        QJsonParseError parse_error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parse_error);
        QString why;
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
        if (error)
            *error = QStringLiteral("line %1: %2").arg(number).arg(why);
        return false;
    }
    return true;
}

} // namespace plot
