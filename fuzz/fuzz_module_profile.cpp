// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The simulator's module profile loader: any bytes as a profile file. Either an error on one line
// that names a place the file has (the exchange and piece it names exist), or a profile whose
// every time lies within its bound and after the piece before; replayed, its answers come at the
// recorded times within that bound, byte for byte as recorded, and a profile that shows no set
// acknowledged leaves every other set unacknowledged.

#include "base/console_limits.h"
#include "core/module_profile.h"
#include "core/simulated_module.h"
#include "fuzz_support.h"
#include "protocol/exchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sanitizer/lsan_interface.h>

namespace {

using namespace sim;

// Qt 5.15's JSON parser loses a container when a key repeats with an object or an array as its
// earlier value ({"a": [1], "a": 2} leaks a few bytes); the parse is Qt's, not the loader's, and
// is left out of the leak check. What the loader does with the document is not.
QJsonDocument parse_json(const QByteArray &json, QJsonParseError *parse_error)
{
    const __lsan::ScopedDisabler qt_parser;
    return QJsonDocument::fromJson(json, parse_error);
}

bool is_set(const QByteArray &frame)
{
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, frame);
    return items.size() == 1 && items.first().is_frame &&
           protocol::awaited_answer(items.first().frame).kind ==
               protocol::AnswerKind::OptionalAcknowledgement;
}

// The exchange and piece an error names are in the document.
void check_error(const QByteArray &json, const QString &error)
{
    FUZZ_CHECK(!error.isEmpty());
    FUZZ_CHECK(!error.contains(QLatin1Char('\n')));
    // Text that any terminal shows: no unpaired surrogate from the file's \u escapes.
    FUZZ_CHECK(QString::fromUtf8(error.toUtf8()) == error);
    static const QRegularExpression place(
        QStringLiteral("\\A(not JSON|not a JSON object|format|version|baud_rate|exchanges)"));
    FUZZ_CHECK(place.match(error).hasMatch());
    static const QRegularExpression indices(
        QStringLiteral("\\Aexchanges\\[(\\d+)\\](?:\\.pieces\\[(\\d+)\\])?"));
    const QRegularExpressionMatch named = indices.match(error);
    if (!named.hasMatch())
        return;
    const QJsonArray exchanges =
        parse_json(json, nullptr).object().value(QLatin1String("exchanges")).toArray();
    const int exchange = named.captured(1).toInt();
    FUZZ_CHECK(exchange < exchanges.size());
    if (named.capturedLength(2) > 0) {
        const QJsonArray pieces =
            exchanges.at(exchange).toObject().value(QLatin1String("pieces")).toArray();
        FUZZ_CHECK(named.captured(2).toInt() < pieces.size());
    }
}

void check_profile(const ModuleProfile &profile)
{
    bool any_set = false;
    for (const RecordedExchange &exchange : profile.exchanges()) {
        FUZZ_CHECK(!exchange.sent.isEmpty());
        any_set = any_set || is_set(exchange.sent);
        double previous_ms = 0;
        for (const RecordedPiece &piece : exchange.pieces) {
            FUZZ_CHECK(!piece.bytes.isEmpty());
            FUZZ_CHECK(piece.at_ms >= previous_ms && piece.at_ms <= console::kMaxProfilePieceMs);
            previous_ms = piece.at_ms;
        }
    }
    FUZZ_CHECK((profile.recorded_sets() == RecordedSets::None) == !any_set);
}

void check_answers(const ModuleOutput &output)
{
    for (const Answer &answer : output.answers) {
        if (answer.recorded_pieces.isEmpty())
            continue;
        FUZZ_CHECK(answer.delay_ms >= 0);
        int at_ms = answer.delay_ms;
        QByteArray joined;
        for (const AnswerPiece &piece : answer.recorded_pieces) {
            FUZZ_CHECK(piece.after_ms >= 0 && !piece.bytes.isEmpty());
            at_ms += piece.after_ms;
            joined += piece.bytes;
        }
        FUZZ_CHECK(at_ms <= console::kMaxProfilePieceMs);
        FUZZ_CHECK(joined == answer.bytes);
    }
}

// Every recorded frame twice (the second use of a frame recorded once repeats it), then sets the
// profile may not hold.
void replay(const ModuleProfile &profile)
{
    SimulatedModule module;
    module.set_profile(profile);
    FUZZ_CHECK(module.profile_withholds_acknowledgements() ==
               (profile.recorded_sets() == RecordedSets::NoneAcknowledged));
    for (int round = 0; round < 2; ++round) {
        for (const RecordedExchange &exchange : profile.exchanges()) {
            ModuleOutput output = module.receive(exchange.sent);
            output.answers += module.discard_incomplete().answers;
            check_answers(output);
        }
    }
    const QByteArray sets[] = {
        QByteArray::fromHex("E8FF0003820301"), // on 0003
        QByteArray::fromHex("AA0302"),         // rf-power set
        QByteArray::fromHex("E9FF02"),         // clear-storage
    };
    for (const QByteArray &set : sets) {
        const ModuleOutput output = module.receive(set);
        check_answers(output);
        if (!module.profile_withholds_acknowledgements())
            continue;
        for (const Answer &answer : output.answers)
            FUZZ_CHECK(!answer.is_acknowledgement);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    QString error;
    QJsonParseError parse_error{};
    const QJsonDocument document = parse_json(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        const __lsan::ScopedDisabler qt_parser;
        FUZZ_CHECK(!ModuleProfile::from_json(json, error));
        check_error(json, error);
        FUZZ_CHECK(error.startsWith(QLatin1String("not JSON: ")));
        return 0;
    }
    const std::optional<ModuleProfile> profile = ModuleProfile::from_document(document, error);
    if (!profile) {
        check_error(json, error);
        return 0;
    }
    check_profile(*profile);
    replay(*profile);
    return 0;
}
