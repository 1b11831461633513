// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace session {

// The session log on disk: lines appended to a file, each call's lines written to the file at once
// (no buffer here), so a console that is killed loses at most what it had not handed over yet.
// After the first failure it writes nothing more; the caller reports the failure once.
//
// A log file belongs to one console: it is created readable by its owner only and locked (flock)
// while open, so a second console cannot log into it, and a line cut short by a full disk is taken
// back only while nothing follows it.
class SessionLogFile
{
public:
    enum class State { Closed, Open, Failed };

    // Opens path for appending; false (and Failed) if it cannot be or another console logs there.
    bool open(const QString &path);
    // One line or several, each ended by "\n", written through at once. false once the file has
    // failed, now or before; a line written in part counts as failed and is taken back.
    bool write_line(const QByteArray &line);
    void close();

    // Whether the path still names the open file: false once it was removed, renamed away or
    // replaced (a log rotation, a saved log written over it).
    bool still_at_path() const;

    State state() const { return m_current; }
    bool is_open() const { return m_current == State::Open; }
    QString path() const { return m_file_path; }
    // Why it failed, as the system says it ("No space left on device").
    QString error_text() const { return m_error; }

private:
    bool fail();

    QFile m_file;
    QString m_file_path;
    State m_current = State::Closed;
    QString m_error;
};

} // namespace session
