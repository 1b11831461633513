#pragma once

#include "protocol/describe.h"
#include "serial/session_log_file.h"
#include "serial/session_record.h"

#include <QObject>

#include <functional>

class QAction;
class QWidget;
struct ResponseFlags;

// The window's session record, the log file it is appended to (--log), and "保存日志…". Each event
// is recorded with the time it happened; with a log file it is written there at once.
class SessionLogger : public QObject
{
    Q_OBJECT

public:
    // Asks where to save the log, starting from suggested_path; an empty answer cancels. The file
    // dialog by default; tests answer without one.
    using SavePathChooser = std::function<QString(QWidget *parent, const QString &suggested_path)>;

    explicit SessionLogger(QWidget *window);

    // The command line's --log FILE (empty for none) and --log-keys.
    void start(const QString &log_path, bool log_keys);

    // A chunk read from the port, with the flags as they stood when it came (before its dispatch).
    void record_received(const QByteArray &chunk, const ResponseFlags &flags);
    void record_sent(const QByteArray &bytes);
    void record_note(const QString &text);
    void clear();

    QAction *save_action() const { return save; }
    void set_save_path_chooser(SavePathChooser chooser);
    // Writes the record to path; says in the view how it went.
    bool save_to(const QString &path);

    const SessionRecord &record() const { return session; }
    const SessionLogFile &log_file() const { return file; }
    protocol::KeyVisibility key_visibility() const;

signals:
    // A line for the receive view (it comes back as a note).
    void notice(const QString &text);

private:
    void write(const SessionEvent &event);
    void ask_and_save();

    QWidget *window;
    SessionRecord session;
    SessionLogFile file;
    // Reused for every line: one allocation for the session, not one a chunk.
    QByteArray line;
    bool keys_shown = false;
    QAction *save = nullptr;
    SavePathChooser choose_save_path;
    QString save_directory;
};
