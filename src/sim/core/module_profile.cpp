// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "core/module_profile.h"

#include "base/console_limits.h"
#include "protocol/exchange.h"
#include "protocol/protocol_codes.h"
#include "serial/hex_codec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace sim {

namespace {

// Reads a recorded profile from JSON and replays its exchanges as answers to frames. load,
// from_json and from_document form a chain in which each step adds its own checks, and reading
// stops at the first problem with a message naming the place, such as
// exchanges[2].pieces[0].at_ms. On the way, exchanges that sent a set command are classed by
// whether an acknowledgement came back. next_for then looks up a frame, steps through repeated
// recordings of it and fills in the current key where a recorded key read holds zeroes.
const QLatin1String kFormat("mesh-module-profile");
constexpr int kVersion = 1;
// Two start bytes and the code, then the key.
constexpr int kKeySetLength = 3 + protocol::kKeyLength;

// The size is tested first so that the at() calls stay within the frame; is_key_read relies on the
// same order.
bool is_key_set(const QByteArray &frame)
{
    return frame.size() == kKeySetLength && quint8(frame.at(0)) == protocol::kGatewayFrameStart &&
           quint8(frame.at(1)) == protocol::kFamilyMarker &&
           (quint8(frame.at(2)) == protocol::gateway_code::kSetNetworkKey ||
            quint8(frame.at(2)) == protocol::gateway_code::kSetApplicationKey);
}

bool is_key_read(const QByteArray &frame)
{
    return frame.size() == 3 && quint8(frame.at(0)) == protocol::kGatewayFrameStart &&
           quint8(frame.at(1)) == protocol::kFamilyMarker &&
           (quint8(frame.at(2)) == protocol::gateway_code::kReadNetworkKey ||
            quint8(frame.at(2)) == protocol::gateway_code::kReadApplicationKey);
}

// Hex pairs as the profile writes them; false for anything else or nothing at all.
bool read_hex(const QJsonValue &value, QByteArray &bytes)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Blank text is refused here, whatever the codec makes of it, so an accepted value has some
    // text to convert. On false, bytes is left as it was.
    if (text.trimmed().isEmpty() || !serial::is_valid_hex_send_text(text))
        return false;
    bytes = serial::hex_send_bytes(text);
    return true;
}

// A text of the file as an error quotes it: on the error's one line, control characters and
// unpaired surrogates as "?", cut after kQuotedChars characters.
QString quoted(const QString &text)
{
    constexpr int kQuotedChars = 60;
    QString clean;
    int at = 0;
    for (; at < text.size() && clean.size() < kQuotedChars; ++at) {
        const QChar c = text.at(at);
        // A surrogate pair is copied whole, so that the cut cannot fall inside it; a pair that
        // begins at character 59 makes the text 61 long.
        if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            clean += c;
            clean += text.at(++at);
            continue;
        }
        const bool shown = c.unicode() >= 0x20 && c.unicode() != 0x7F && !c.isSurrogate();
        clean += shown ? c : QLatin1Char('?');
    }
    // at falls short of the size only when the limit ended the loop, so the ellipsis marks text
    // that was really cut. Both arguments go into one arg() call, because with two calls a "%2"
    // inside the quoted text would be replaced as well.
    return QStringLiteral("\"%1%2\"")
        .arg(clean, at < text.size() ? QStringLiteral("…") : QString());
}

QString bad_hex(const QString &where, const QJsonValue &value)
{
    return value.isString() ? QStringLiteral("%1: bad hex %2").arg(where, quoted(value.toString()))
                            : QStringLiteral("%1: expected hex pairs in a string").arg(where);
}

// A number as the profile may have written it: 3000000000, not 3e+09.
QString number_text(double value)
{
    // With 17 significant digits, different doubles print differently, so a value just past a
    // limit does not read as the limit itself.
    return QString::number(value, 'g', 17);
}

// Why at_ms is no time for a piece that follows one at previous_ms (nullopt for the first piece);
// empty when it is one.
QString piece_time_problem(const QJsonValue &at_ms, std::optional<double> previous_ms)
{
    // A missing at_ms is Undefined, not a double, and so gets this message too.
    if (!at_ms.isDouble())
        return QStringLiteral("expected milliseconds from 0 to %1")
            .arg(console::kMaxProfilePieceMs);
    const double ms = at_ms.toDouble();
    if (!std::isfinite(ms) || ms < 0 || ms > console::kMaxProfilePieceMs)
        return QStringLiteral("%1 ms is not from 0 to %2 ms (a piece comes at most %3 s after "
                              "its frame)")
            .arg(number_text(ms))
            .arg(console::kMaxProfilePieceMs)
            .arg(console::kMaxProfilePieceMs / 1000);
    // The pieces are the reads of the port in the order they came.
    if (previous_ms && ms < *previous_ms)
        return QStringLiteral("%1 ms is before the piece before it (%2 ms)")
            .arg(number_text(ms), number_text(*previous_ms));
    // Equal times are accepted: 0, 12.5, 12.5 passes, while 0, 12.5, 12 is refused at the third
    // piece.
    return QString();
}

// Whether what came back acknowledges the set the exchange sent; nullopt when it sent no set.
std::optional<bool> set_acknowledged(const RecordedExchange &exchange)
{
    const QVector<protocol::ParsedItem> sent =
        protocol::parse_frames(protocol::Direction::ToModule, exchange.sent);
    // Only a recording that sent exactly one frame and nothing else is judged; others have no say
    // in whether sets are acknowledged.
    if (sent.size() != 1 || !sent.first().is_frame)
        return std::nullopt;
    const protocol::Frame &command = sent.first().frame;
    if (protocol::awaited_answer(command).kind != protocol::AnswerKind::OptionalAcknowledgement)
        return std::nullopt;
    // The pieces are joined before parsing, because a frame may be cut across two of them.
    QByteArray answer;
    for (const RecordedPiece &piece : exchange.pieces)
        answer += piece.bytes;
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::FromModule, answer)) {
        // One matching frame is enough, so unrelated traffic recorded around the acknowledgement
        // does no harm.
        if (item.is_frame && protocol::answers(command, item.frame))
            return true;
    }
    // A set recorded with no pieces ends here as well and counts as not acknowledged.
    return false;
}

// The 16 zeroed key bytes of a read's answer: all of a 16-byte answer, else the first 16 zero
// bytes in a row; -1 when there are none.
int zeroed_key_at(const QByteArray &answer)
{
    // An answer of exactly the key's length is taken as the key without looking at its bytes. In a
    // 20-byte answer with zeroes at 3 to 18 the search below gives 3.
    if (answer.size() == protocol::kKeyLength)
        return 0;
    return answer.indexOf(QByteArray(protocol::kKeyLength, '\0'));
}

} // namespace

bool is_recorded_frame(const RecordedExchange &exchange, const QByteArray &frame)
{
    // The size has to agree before the shortened comparison below; otherwise a key set cut off
    // after its code would match a whole one.
    if (frame.size() != exchange.sent.size())
        return false;
    // For a key set recorded as hidden only the start bytes and the code are compared, so a set
    // with a different key still finds its recording.
    if (exchange.hidden && is_key_set(exchange.sent))
        return frame.left(3) == exchange.sent.left(3);
    return frame == exchange.sent;
}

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
    return from_document(document, error);
}

std::optional<ModuleProfile> ModuleProfile::from_document(const QJsonDocument &document,
                                                          QString &error)
{
    if (!document.isObject()) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A missing or non-string format reads as an empty string and fails here too.
    if (root.value(QLatin1String("format")).toString() != kFormat) {
        error = QStringLiteral("format: expected \"%1\"").arg(kFormat);
        return std::nullopt;
    }
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != kVersion) {
        error = QStringLiteral("version: only %1 is known, got %2")
                    .arg(kVersion)
                    .arg(quoted(version.toVariant().toString()));
        return std::nullopt;
    }
    // Informational, but a number all the same: checked as every number is.
    const QJsonValue baud_rate = root.value(QLatin1String("baud_rate"));
    // The field may be absent. A rate that is present is only checked and not kept in the profile.
    if (!baud_rate.isUndefined() && (!baud_rate.isDouble() || baud_rate.toDouble() < 1 ||
                                     baud_rate.toDouble() > console::kMaxBaudRate ||
                                     baud_rate.toDouble() != std::floor(baud_rate.toDouble()))) {
        error = QStringLiteral("baud_rate: expected a whole number of bit/s from 1 to %1, got %2")
                    .arg(console::kMaxBaudRate)
                    .arg(quoted(baud_rate.toVariant().toString()));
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
        // Optional: a missing command becomes an empty string and is no error.
        exchange.command = object.value(QLatin1String("command")).toString();
        const QJsonValue sent = object.value(QLatin1String("sent"));
        if (!read_hex(sent, exchange.sent)) {
            error = bad_hex(where + QLatin1String(".sent"), sent);
            return std::nullopt;
        }
        const QJsonValue hidden = object.value(QLatin1String("hidden"));
        // An absent mark leaves hidden unset, but an unknown one is an error. If it were ignored,
        // next_for would replay the recorded bytes of a key read without filling in the key.
        if (hidden == QLatin1String("network key")) {
            exchange.hidden = protocol::KeyKind::Network;
        } else if (hidden == QLatin1String("application key")) {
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
        // Starts afresh for each exchange, so times are compared only among the pieces of one
        // exchange.
        std::optional<double> previous_ms;
        for (int j = 0; j < piece_list.size(); ++j) {
            const QString piece_where = QStringLiteral("%1.pieces[%2]").arg(where).arg(j);
            if (!piece_list.at(j).isObject()) {
                error = QStringLiteral("%1: expected an object").arg(piece_where);
                return std::nullopt;
            }
            const QJsonObject piece = piece_list.at(j).toObject();
            const QJsonValue at_ms = piece.value(QLatin1String("at_ms"));
            const QString time_problem = piece_time_problem(at_ms, previous_ms);
            if (!time_problem.isEmpty()) {
                error = QStringLiteral("%1.at_ms: %2").arg(piece_where, time_problem);
                return std::nullopt;
            }
            previous_ms = at_ms.toDouble();
            RecordedPiece recorded{at_ms.toDouble(), {}};
            const QJsonValue bytes = piece.value(QLatin1String("bytes"));
            if (!read_hex(bytes, recorded.bytes)) {
                error = bad_hex(piece_where + QLatin1String(".bytes"), bytes);
                return std::nullopt;
            }
            exchange.pieces.append(recorded);
        }
        // The outer test asks whether a set was sent, the inner one whether it was acknowledged.
        // One acknowledged set decides for the whole profile: a later unacknowledged one finds the
        // state no longer None and leaves it alone.
        if (const std::optional<bool> acknowledged = set_acknowledged(exchange)) {
            if (*acknowledged)
                profile.m_recorded_sets = RecordedSets::SomeAcknowledged;
            else if (profile.m_recorded_sets == RecordedSets::None)
                profile.m_recorded_sets = RecordedSets::NoneAcknowledged;
        }
        profile.m_exchanges.append(exchange);
    }
    // An empty list of exchanges is accepted and gives a profile that answers no frame.
    return profile;
}

std::optional<ModuleProfile> ModuleProfile::load(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // from_json knows no path, so its message is prefixed with one below; the messages of a file
    // then read like the one for a failed open.
    std::optional<ModuleProfile> profile = from_json(file.readAll(), error);
    if (!profile)
        error = QStringLiteral("%1: %2").arg(path, error);
    return profile;
}

std::optional<RecordedExchange> ModuleProfile::next_for(const QByteArray &frame,
                                                        const QByteArray &network_key,
                                                        const QByteArray &application_key)
{
    // Indices are gathered in file order, which is the order in which repeated recordings are
    // replayed.
    QVector<int> matching;
    for (int i = 0; i < m_exchanges.size(); ++i) {
        if (is_recorded_frame(m_exchanges.at(i), frame))
            matching.append(i);
    }
    if (matching.isEmpty())
        return std::nullopt;
    // The count is kept under the first matching index, so that the recordings of one frame share
    // it.
    int &uses = m_uses[matching.first()];
    // With recordings 4, 7 and 9 of a frame, the first three requests get them in turn and later
    // ones get 9 again. The exchange is a copy, so filling in a key leaves the recording
    // unchanged.
    RecordedExchange exchange = m_exchanges.at(matching.at(qMin(uses, matching.size() - 1)));
    ++uses;

    // Only key reads are filled in; a hidden key set is answered as recorded.
    if (!exchange.hidden || !is_key_read(exchange.sent))
        return exchange;
    // Put the module's key where the zeroes are, keeping the recorded piece boundaries.
    QByteArray answer;
    for (const RecordedPiece &piece : exchange.pieces)
        answer += piece.bytes;
    const int key_at = zeroed_key_at(answer);
    // Without a run of zeroes there is no place for the key, and the answer goes out as recorded.
    if (key_at < 0)
        return exchange;
    // The key passed in must be kKeyLength bytes long: a different length would shift the bytes
    // after it against the recorded piece sizes.
    answer.replace(key_at, protocol::kKeyLength,
                   *exchange.hidden == protocol::KeyKind::Network ? network_key : application_key);
    int from = 0;
    // Each piece keeps its recorded size: sizes 5 and 14 take bytes 0 to 4 and 5 to 18, so a key
    // that lay across a boundary is cut at the same spot again.
    for (RecordedPiece &piece : exchange.pieces) {
        piece.bytes = answer.mid(from, piece.bytes.size());
        from += piece.bytes.size();
    }
    return exchange;
}

} // namespace sim
