/*
 * Reads a recorded module profile from JSON and plays its answers back. load reads the file and
 * from_json checks it, giving up with an error text that names the place at the first mistake.
 * next_for then picks the recording for a frame and counts its use in m_uses, so repeated requests
 * move through repeated recordings. Keys are zeroed in recordings marked hidden, and next_for puts
 * the module's present key into the answers of key reads.
 */
#include "core/module_profile.h"

#include "protocol/protocol_codes.h"
#include "serial/hex_codec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sim {

namespace {

const QLatin1String kFormat("mesh-module-profile");
constexpr int kVersion = 1;
// Start byte, family marker and command code come before the key.
constexpr int kKeySetLength = 3 + kKeyLength;

// The size is compared first, so the reads by index stay within the frame.
bool is_key_set(const QByteArray &frame)
{
    return frame.size() == kKeySetLength && quint8(frame.at(0)) == kGatewayFrameStart &&
           quint8(frame.at(1)) == kFamilyMarker &&
           (quint8(frame.at(2)) == gateway_code::kSetNetworkKey ||
            quint8(frame.at(2)) == gateway_code::kSetApplicationKey);
}

// A key read has no parameters, so a longer frame with the same code does not count.
bool is_key_read(const QByteArray &frame)
{
    return frame.size() == 3 && quint8(frame.at(0)) == kGatewayFrameStart &&
           quint8(frame.at(1)) == kFamilyMarker &&
           (quint8(frame.at(2)) == gateway_code::kReadNetworkKey ||
            quint8(frame.at(2)) == gateway_code::kReadApplicationKey);
}

// Hex pairs as the profile writes them; false for anything else or nothing at all.
bool read_hex(const QJsonValue &value, QByteArray &bytes)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Blank text is refused here by itself, so that an empty byte list cannot pass for a recorded
    // frame or piece.
    if (text.trimmed().isEmpty() || !is_valid_hex_send_text(text))
        return false;
    bytes = hex_send_bytes(text);
    return true;
}

// Tells a wrong type from wrong digits: a number gets "expected hex pairs in a string", a string
// is quoted back.
QString bad_hex(const QString &where, const QJsonValue &value)
{
    return value.isString() ? QStringLiteral("%1: bad hex \"%2\"").arg(where, value.toString())
                            : QStringLiteral("%1: expected hex pairs in a string").arg(where);
}

// The 16 zeroed key bytes of a read's answer: all of a 16-byte answer, else the first 16 zero
// bytes in a row; -1 when there are none.
int zeroed_key_at(const QByteArray &answer)
{
    if (answer.size() == kKeyLength)
        return 0;
    // With three other bytes ahead of the zeroes, the last of them not zero, the result is 3.
    return answer.indexOf(QByteArray(kKeyLength, '\0'));
}

} // namespace

// A recorded key set with a hidden key matches on its first three bytes and its length, whatever
// key the frame carries. Other frames must match byte for byte.
bool is_recorded_frame(const RecordedExchange &exchange, const QByteArray &frame)
{
    if (frame.size() != exchange.sent.size())
        return false;
    if (exchange.hidden && is_key_set(exchange.sent))
        return frame.left(3) == exchange.sent.left(3);
    return frame == exchange.sent;
}

// On failure error is set and no profile is returned, not even the exchanges read so far; on
// success error is left untouched.
std::optional<ModuleProfile> ModuleProfile::from_json(const QByteArray &json, QString &error)
{
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: %1 at byte %2")
                    .arg(parse_error.errorString())
                    .arg(parse_error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("format")).toString() != kFormat) {
        error = QStringLiteral("format: expected \"%1\"").arg(kFormat);
        return std::nullopt;
    }
    const QJsonValue version = root.value(QLatin1String("version"));
    // The version must be a JSON number: the string "1" is refused.
    if (!version.isDouble() || version.toDouble() != kVersion) {
        error = QStringLiteral("version: only %1 is known, got \"%2\"")
                    .arg(kVersion)
                    .arg(version.toVariant().toString());
        return std::nullopt;
    }
    const QJsonValue exchanges = root.value(QLatin1String("exchanges"));
    if (!exchanges.isArray()) {
        error = QStringLiteral("exchanges: expected a list");
        return std::nullopt;
    }

    ModuleProfile profile;
    const QJsonArray list = exchanges.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("exchanges[%1]").arg(i);
        if (!list.at(i).isObject()) {
            error = QStringLiteral("%1: expected an object").arg(where);
            return std::nullopt;
        }
        const QJsonObject object = list.at(i).toObject();
        RecordedExchange exchange;
        exchange.command = object.value(QLatin1String("command")).toString();
        const QJsonValue sent = object.value(QLatin1String("sent"));
        if (!read_hex(sent, exchange.sent)) {
            error = bad_hex(where + QLatin1String(".sent"), sent);
            return std::nullopt;
        }
        const QJsonValue hidden = object.value(QLatin1String("hidden"));
        if (hidden == QLatin1String("network key")) {
            exchange.hidden = protocol::KeyKind::Network;
        } else if (hidden == QLatin1String("application key")) {
            // A missing entry is undefined and means that no key is hidden. Any other value, null
            // included, is an error, so a misspelt kind does not go unnoticed.
            exchange.hidden = protocol::KeyKind::Application;
        } else if (!hidden.isUndefined()) {
            error = QStringLiteral("%1.hidden: expected \"network key\" or \"application key\"")
                        .arg(where);
            return std::nullopt;
        }
        const QJsonValue pieces = object.value(QLatin1String("pieces"));
        if (!pieces.isArray()) {
            error = QStringLiteral("%1.pieces: expected a list").arg(where);
            return std::nullopt;
        }
        const QJsonArray piece_list = pieces.toArray();
        // An empty list is accepted and gives an exchange without an answer.
        for (int j = 0; j < piece_list.size(); ++j) {
            const QString piece_where = QStringLiteral("%1.pieces[%2]").arg(where).arg(j);
            // An entry that is no object turns into an empty one here and then fails on at_ms.
            const QJsonObject piece = piece_list.at(j).toObject();
            const QJsonValue at_ms = piece.value(QLatin1String("at_ms"));
            if (!at_ms.isDouble() || at_ms.toDouble() < 0) {
                error =
                    QStringLiteral("%1.at_ms: expected milliseconds, 0 or more").arg(piece_where);
                return std::nullopt;
            }
            // Times are stored as they stand, with no check that they rise from piece to piece.
            RecordedPiece recorded{at_ms.toDouble(), {}};
            const QJsonValue bytes = piece.value(QLatin1String("bytes"));
            if (!read_hex(bytes, recorded.bytes)) {
                error = bad_hex(piece_where + QLatin1String(".bytes"), bytes);
                return std::nullopt;
            }
            exchange.pieces.append(recorded);
        }
        profile.m_exchanges.append(exchange);
    }
    return profile;
}

std::optional<ModuleProfile> ModuleProfile::load(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    std::optional<ModuleProfile> profile = from_json(file.readAll(), error);
    // Puts the path in front of the message from from_json, which knows only the place inside the
    // JSON.
    if (!profile)
        error = QStringLiteral("%1: %2").arg(path, error);
    return profile;
}

// Gives nothing when no recording matches. The result is a copy, so the key put in below never
// reaches the stored recording.
std::optional<RecordedExchange> ModuleProfile::next_for(const QByteArray &frame,
                                                        const QByteArray &network_key,
                                                        const QByteArray &application_key)
{
    QVector<int> matching;
    for (int i = 0; i < m_exchanges.size(); ++i) {
        if (is_recorded_frame(m_exchanges.at(i), frame))
            matching.append(i);
    }
    if (matching.isEmpty())
        return std::nullopt;
    // The count is kept under the first match, so all recordings of the same frame share it.
    int &uses = m_uses[matching.first()];
    // With matches at 4, 7 and 9, the counts 0, 1, 2 and 3 give 4, 7, 9 and 9: the last recording
    // goes on repeating.
    RecordedExchange exchange = m_exchanges.at(matching.at(qMin(uses, matching.size() - 1)));
    ++uses;

    // Only the answer to a key read has a key to fill in; everything else goes out as recorded.
    if (!exchange.hidden || !is_key_read(exchange.sent))
        return exchange;
    // Put the module's key where the zeroes are, keeping the recorded piece boundaries.
    QByteArray answer;
    // The pieces are joined first because the zeroes may run across a piece boundary.
    for (const RecordedPiece &piece : exchange.pieces)
        answer += piece.bytes;
    const int key_at = zeroed_key_at(answer);
    // Without a place for the key the answer stays as recorded.
    if (key_at < 0)
        return exchange;
    // The key must be kKeyLength bytes long; another length would shift what follows it and no
    // longer fit the piece sizes.
    answer.replace(key_at, kKeyLength,
                   *exchange.hidden == protocol::KeyKind::Network ? network_key : application_key);
    int from = 0;
    for (RecordedPiece &piece : exchange.pieces) {
        // Each piece takes back as many bytes as it had: sizes 5 and 14 take bytes 0 to 4 and 5 to
        // 18, and the recorded times stay.
        piece.bytes = answer.mid(from, piece.bytes.size());
        from += piece.bytes.size();
    }
    return exchange;
}

} // namespace sim
