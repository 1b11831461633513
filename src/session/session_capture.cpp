// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "session/session_capture.h"

#include "base/whole_file.h"

#include <QFileInfo>

namespace session {

protocol::Direction event_capture_direction(const SessionEvent &event)
{
    return event.direction == EventDirection::Sent ? protocol::Direction::ToModule
                                                   : protocol::Direction::FromModule;
}

void append_event_records(QByteArray &out, const SessionEvent &event, protocol::KeyVisibility keys)
{
    if (event.direction == EventDirection::Note)
        return;
    const protocol::Direction direction = event_capture_direction(event);
    for (const protocol::ParsedItem &item : event_items(event))
        protocol::append_capture_record(out, item, direction, event.time_ms * 1000, keys);
}

bool save_session_capture(const SessionRecord &record, const QString &path,
                          protocol::KeyVisibility keys, QString *error)
{
    // Keys may be in it, as in a saved log: readable by the owner only.
    console::WholeFile file(path, console::WholeFile::Access::OwnerOnly);
    const auto fail = [&] {
        if (error)
            *error = file.error();
        file.cancel();
        return false;
    };
    if (!file.open())
        return fail();
    QByteArray block = protocol::capture_file_header(
        QStringLiteral("mesh-console %1").arg(QStringLiteral(MESH_CONSOLE_VERSION)));
    for (int i = 0; i < record.size(); ++i) {
        append_event_records(block, record.at(i), keys);
        if (block.size() >= console::kSessionSaveBlockBytes || i + 1 == record.size()) {
            if (!file.write(block))
                return fail();
            block.resize(0);
        }
    }
    if ((!block.isEmpty() && !file.write(block)) || !file.commit())
        return fail();
    return true;
}

bool is_capture_path(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("pcapng"), Qt::CaseInsensitive) == 0;
}

} // namespace session
