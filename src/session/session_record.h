// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "base/console_limits.h"
#include "protocol/describe.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>
#include <functional>
#include <optional>

namespace commands {
struct ResponseFlags;
}

namespace session {

enum class EventDirection { Received, Sent, Note };

// One event of a session: a chunk read from the port, bytes written to it, or a text the console
// showed in its receive view.
struct SessionEvent
{
    qint64 time_ms = 0; // since the epoch
    EventDirection direction = EventDirection::Note;
    QByteArray bytes; // received or sent; empty for a note
    QString text;     // a note's text
    // Received: the first key_bytes bytes are a key, or the part of one, that a read asked for.
    int key_bytes = 0;
    protocol::KeyKind key = protocol::KeyKind::Network;
};

// The frames and runs of unknown bytes in the event's bytes: a received chunk as the module's
// answers, sent bytes as commands. Nothing for a note.
QVector<protocol::ParsedItem> event_items(const SessionEvent &event);

// The descriptions of the event's frames, one per item (unknown runs included); none when its
// bytes hold no frame at all: raw data is shown by its hex alone.
QStringList event_descriptions(const SessionEvent &event, protocol::KeyVisibility keys);

// One line of the log, in UTF-8, ended by "\n", appended to out:
//   2026-12-16 18:15:03.123 ← Light Lightness Status from 0x0003: 0x8000 [00 03 82 4E 80 00]
//   2026-12-16 18:15:03.125 → [68 65 6C 6C 6F 0D 0A]
//   2026-12-16 18:15:04.001 · 提示：节点地址应为4位十六进制数，例如 0003
// Local time to the millisecond; ← received, → sent, · a note (line breaks inside it as "\n").
// Hidden keys read <network key hidden> or <application key hidden>, in the descriptions and in
// place of their 16 bytes.
void append_session_line(QByteArray &out, const SessionEvent &event, protocol::KeyVisibility keys);
QByteArray session_line(const SessionEvent &event, protocol::KeyVisibility keys);

// "mesh-console-20261216-181503.log"
QString default_log_file_name(const QDateTime &now);

// What the console saw and did; when it is full the oldest events go. The window records received
// bytes as it decoded them (add_decoded: the key is what it took as the key). add_received marks
// key bytes by counting instead: a chunk received while a key read is pending is the key, and a
// key cut in two chunks has the rest of its 16 bytes marked in the chunks that follow; it suits a
// reader that does not join an answer's pieces.
class SessionRecord
{
public:
    struct Bounds
    {
        int max_events;
        qint64 max_bytes; // bytes of chunks and characters of notes held
    };
    explicit SessionRecord(Bounds bounds = {console::kSessionRecordMaxEvents,
                                            console::kSessionRecordMaxBytes});

    // Each returns the event as recorded.
    const SessionEvent &add_received(qint64 time_ms, const QByteArray &chunk,
                                     const commands::ResponseFlags &flags);
    // Bytes as the window decoded them: key_answer when their first 16 bytes are the key a read
    // asked for (the window took them into its key field), nothing else counted as a key.
    const SessionEvent &add_decoded(qint64 time_ms, const QByteArray &bytes,
                                    std::optional<protocol::KeyKind> key_answer);
    const SessionEvent &add_sent(qint64 time_ms, const QByteArray &bytes);
    const SessionEvent &add_note(qint64 time_ms, const QString &text);
    void clear();

    int size() const { return int(m_events.size()); }
    // Oldest first.
    const SessionEvent &at(int index) const { return m_events.at(size_t(index)); }
    qint64 bytes_held() const { return m_held; }

private:
    const SessionEvent &add(SessionEvent event);

    Bounds m_bounds;
    std::deque<SessionEvent> m_events;
    qint64 m_held = 0;
    int m_key_bytes_due = 0;
    protocol::KeyKind m_key_due = protocol::KeyKind::Network;
};

// Writes head and then what append_event makes of each event of the record to path, formatted and
// written console::kSessionSaveBlockBytes at a time, replacing the file only once all is written.
// Readable by the owner only, also over an existing file: keys may be in it. On failure returns
// false and the reason in error (if given).
bool save_session_events(
    const SessionRecord &record, const QString &path, QByteArray head,
    const std::function<void(QByteArray &, const SessionEvent &)> &append_event, QString *error);

// Writes every event of the record to path as the log's lines (save_session_events).
bool save_session_record(const SessionRecord &record, const QString &path,
                         protocol::KeyVisibility keys, QString *error);

} // namespace session
