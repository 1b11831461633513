// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "protocol/capture_file.h"
#include "protocol/describe.h"
#include "session/session_log_file.h"
#include "session/session_record.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QAction;
class QWidget;

// The window's session record, the log file it is appended to (--log), the capture it is written
// to (--capture), and "保存日志…" (a text log or a pcapng capture). Each event
// is recorded with the time it happened. With a log file, sent bytes and notes are written there at
// once; received chunks are gathered for at most kLogFlushMs and written together (after the
// lines before them), which at the line's top rate saves a system call per chunk.
class SessionLogger : public QObject
{
    Q_OBJECT

public:
    // Asks where to save the log, starting from suggested_path; an empty answer cancels. The file
    // dialog by default; tests answer without one.
    using SavePathChooser = std::function<QString(QWidget *parent, const QString &suggested_path)>;

    // The longest a received chunk's line waits before it is written to the log file.
    static constexpr int kLogFlushMs = 100;

    explicit SessionLogger(QWidget *window);
    ~SessionLogger() override;

    // The command line's --log FILE (empty for none), --log-keys and --capture FILE.
    void start(const QString &log_path, bool log_keys, const QString &capture_path = QString());

    // Received bytes as the window decoded them: key_answer when it took their first 16 bytes as
    // the key a read asked for.
    void record_received(const QByteArray &bytes, std::optional<protocol::KeyKind> key_answer);
    void record_sent(const QByteArray &bytes);
    void record_note(const QString &text);
    void clear();

    QAction *save_action() const { return m_save; }
    void set_save_path_chooser(SavePathChooser chooser);
    // Writes the record to path, as a capture when the name ends in .pcapng, else as a text log;
    // says in the view how it went.
    bool save_to(const QString &path);

    const session::SessionRecord &record() const { return m_session; }
    const session::SessionLogFile &log_file() const { return m_file; }
    bool capturing() const { return m_capture.is_open(); }
    protocol::KeyVisibility key_visibility() const;

signals:
    // A line for the receive view (it comes back as a note).
    void notice(const QString &text);
    // Bytes sent or received, as just recorded.
    void recorded(const session::SessionEvent &event);

private:
    // The event's line goes after the lines waiting; written now, or with them within
    // kLogFlushMs.
    void write(const session::SessionEvent &event, bool at_once);
    void capture(const session::SessionEvent &event);
    // Writes the lines waiting.
    void flush();
    // The file at the log's path is no longer the one open (removed, renamed, replaced): start
    // again at the path. Looked at most once a second.
    void follow_replaced_file();
    void ask_and_save();

    QWidget *m_window;
    session::SessionRecord m_session;
    session::SessionLogFile m_file;
    // --capture: each sent and received event's records, written at once.
    protocol::CaptureFile m_capture;
    // The lines not yet written; reused, so one allocation for the session, not one a chunk.
    QByteArray m_lines;
    QTimer m_flush_timer;
    bool m_keys_shown = false;
    QAction *m_save = nullptr;
    SavePathChooser m_choose_save_path;
    QString m_save_directory;
    QElapsedTimer m_since_path_check;
};
