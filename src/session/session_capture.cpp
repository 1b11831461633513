// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "session/session_capture.h"

#include <QFileInfo>

namespace session {

// Writes session events as capture records. save_session_capture passes the capture's header and a
// callback to save_session_events, which does the file work; the callback runs
// append_event_records, which splits an event into items and gives each the event's direction and
// time.
protocol::Direction event_capture_direction(const SessionEvent &event)
{
    return event.direction == EventDirection::Sent ? protocol::Direction::ToModule
                                                   : protocol::Direction::FromModule;
}

void append_event_records(QByteArray &out, const SessionEvent &event, protocol::KeyVisibility keys)
{
    // Must come before the direction is asked for: event_capture_direction would map a note to
    // FromModule.
    if (event.direction == EventDirection::Note)
        return;
    const protocol::Direction direction = event_capture_direction(event);
    // Items of one event share its time, in microseconds here: 1500 ms becomes 1500000.
    for (const protocol::ParsedItem &item : event_items(event))
        protocol::append_capture_record(out, item, direction, event.time_ms * 1000, keys);
}

bool save_session_capture(const SessionRecord &record, const QString &path,
                          protocol::KeyVisibility keys, QString *error)
{
    // Keys may be in it, as in a saved log.
    return save_session_events(
        record, path,
        protocol::capture_file_header(
            QStringLiteral("mesh-console %1").arg(QStringLiteral(MESH_CONSOLE_VERSION))),
        [keys](QByteArray &block, const SessionEvent &event) {
            append_event_records(block, event, keys);
        },
        error);
}

bool is_capture_path(const QString &path)
{
    // suffix() is what follows the last dot: "RUN.PCAPNG" is a capture, "run.pcapng.log" is not.
    return QFileInfo(path).suffix().compare(QLatin1String("pcapng"), Qt::CaseInsensitive) == 0;
}

} // namespace session
