// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QString>
#include <QVector>

#include <optional>

namespace sim {

// One read of the port while a real module answered: at_ms after the frame was written, at most
// console::kMaxProfilePieceMs, and never before the piece before it.
struct RecordedPiece
{
    double at_ms = 0;
    QByteArray bytes;
};

// A frame a real module was sent and what came back, as mesh-cli probe recorded it. In a hidden
// exchange the 16 key bytes (of a key set's frame, or of a key read's answer) were zeroed.
struct RecordedExchange
{
    QString command; // the mesh-cli words, for the log
    QByteArray sent;
    std::optional<protocol::KeyKind> hidden;
    QVector<RecordedPiece> pieces; // empty: nothing came back
};

// What the sets a profile holds (frames the module's manual defines no answer for) show of the
// module's acknowledgements.
enum class RecordedSets {
    None,             // the profile holds no set
    NoneAcknowledged, // nothing that came back acknowledges any of them
    SomeAcknowledged, // at least one was acknowledged
};

// The answers of a real module, read from a module profile file ("mesh-module-profile",
// version 1).
class ModuleProfile
{
public:
    // nullopt on a bad profile, with error saying what and where: the member, the exchange and the
    // piece ("exchanges[2].pieces[0].at_ms: …").
    static std::optional<ModuleProfile> from_json(const QByteArray &json, QString &error);
    // As from_json, for JSON already parsed.
    static std::optional<ModuleProfile> from_document(const QJsonDocument &document,
                                                      QString &error);
    // As from_json; error also names the file.
    static std::optional<ModuleProfile> load(const QString &path, QString &error);

    const QVector<RecordedExchange> &exchanges() const { return m_exchanges; }
    RecordedSets recorded_sets() const { return m_recorded_sets; }

    // The recorded exchange for this frame with a hidden key read's zeroed bytes replaced by the
    // module's key of that kind. Exchanges that match one frame are used in their recorded order,
    // the last one again once all were used; nullopt when none matches.
    std::optional<RecordedExchange> next_for(const QByteArray &frame, const QByteArray &network_key,
                                             const QByteArray &application_key);

private:
    QVector<RecordedExchange> m_exchanges;
    RecordedSets m_recorded_sets = RecordedSets::None;
    QHash<int, int> m_uses; // by the first matching exchange
};

// Whether frame is what the exchange sent; a hidden key set matches any key.
bool is_recorded_frame(const RecordedExchange &exchange, const QByteArray &frame);

} // namespace sim
