// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/session_logger.h"

#include "session/session_capture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace {

// The log's path is compared with the open file at most this often: a stat per line would double
// the log's cost.
constexpr int kPathCheckMs = 1000;
// Lines waiting to be written are written at once past this size.
constexpr int kMaxWaitingBytes = 256 * 1024;

qint64 now_ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Errors and warnings also go to standard error, in English, for whoever started the console.
void print_error(const QString &text)
{
    std::fprintf(stderr, "mesh-console: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString file_dialog_path(QWidget *parent, const QString &suggested_path)
{
    // The capture filter has to stay second in this list: the test below picks it as section 1,
    // counted from 0, of the translated text. With it chosen, a typed "run1" becomes
    // "run1.pcapng".
    const QString filters = QCoreApplication::translate(
        "MainWindow", "日志文件 (*.log);;Wireshark 抓包文件 (*.pcapng);;所有文件 (*)");
    QString chosen_filter;
    QString path =
        QFileDialog::getSaveFileName(parent, QCoreApplication::translate("MainWindow", "保存日志"),
                                     suggested_path, filters, &chosen_filter);
    // The capture filter with a name typed without its suffix: the filter decides.
    if (!path.isEmpty() && chosen_filter == filters.section(QStringLiteral(";;"), 1, 1) &&
        !session::is_capture_path(path))
        path += QStringLiteral(".pcapng");
    // A cancelled dialog leaves the path empty, which ask_and_save() takes as no save.
    return path;
}

} // namespace

SessionLogger::SessionLogger(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_choose_save_path(file_dialog_path)
{
    setObjectName(QStringLiteral("session_logger"));
    m_save = new QAction(QCoreApplication::translate("MainWindow", "保存日志…"), this);
    m_save->setObjectName(QStringLiteral("save_log_action"));
    connect(m_save, &QAction::triggered, this, &SessionLogger::ask_and_save);
    m_flush_timer.setObjectName(QStringLiteral("session_log_flush_timer"));
    // write() starts the timer only when it is not running, so lines that follow do not put the
    // write off: kLogFlushMs counts from the first line waiting.
    m_flush_timer.setSingleShot(true);
    m_flush_timer.setInterval(kLogFlushMs);
    connect(&m_flush_timer, &QTimer::timeout, this, &SessionLogger::flush);
}

// The timer will not fire again, so received lines still waiting go out here. The capture needs
// nothing of the kind, as its records are written event by event.
SessionLogger::~SessionLogger()
{
    // The window is being taken down: no notice any more, only the lines.
    if (m_file.is_open() && !m_lines.isEmpty())
        m_file.write_line(m_lines);
}

// One setting for the log file, the capture and saved files alike; keys stay hidden until start()
// says otherwise.
protocol::KeyVisibility SessionLogger::key_visibility() const
{
    return m_keys_shown ? protocol::KeyVisibility::Shown : protocol::KeyVisibility::Hidden;
}

// The capture and the log are independent: when one cannot be opened, that is reported on standard
// error and in the view, and the other is still tried.
void SessionLogger::start(const QString &log_path, bool log_keys, const QString &capture_path)
{
    // Set before anything is opened, because the capture is given key_visibility() as it opens and
    // the first log line is rendered with it.
    m_keys_shown = log_keys;
    if (!capture_path.isEmpty() &&
        !m_capture.open(capture_path,
                        QStringLiteral("mesh-console %1").arg(QStringLiteral(MESH_CONSOLE_VERSION)),
                        key_visibility())) {
        print_error(QStringLiteral("cannot open the capture %1: %2; going on without it")
                        .arg(capture_path, m_capture.error_text()));
        emit notice(QCoreApplication::translate("MainWindow",
                                                "无法打开抓包文件 %1（%2），本次不写抓包文件\r\n")
                        .arg(capture_path, m_capture.error_text()));
    }
    if (!log_path.isEmpty()) {
        if (m_file.open(log_path)) {
            // Started with the file, so that follow_replaced_file() has a time to measure from.
            m_since_path_check.start();
            session::SessionEvent start;
            start.time_ms = now_ms();
            start.text =
                QStringLiteral("mesh-console %1: session log started, keys %2")
                    .arg(QStringLiteral(MESH_CONSOLE_VERSION),
                         log_keys ? QStringLiteral("in the clear") : QStringLiteral("hidden"));
            // Goes to the log file without entering m_session, so a saved record does not contain
            // this line.
            write(start, true);
        } else {
            print_error(QStringLiteral("cannot open the session log %1: %2; going on without it")
                            .arg(log_path, m_file.error_text()));
            emit notice(QCoreApplication::translate("MainWindow",
                                                    "无法打开日志文件 %1（%2），本次不记录日志\r\n")
                            .arg(log_path, m_file.error_text()));
        }
    }
    if (log_keys) {
        print_error(QStringLiteral("warning: --log-keys: the network and application keys are "
                                   "written to the log and to saved logs in the clear"));
        emit notice(QCoreApplication::translate(
            "MainWindow", "警告：已指定 --log-keys，日志文件和保存的日志中的密钥为明文\r\n"));
    }
}

// The event enters the record first, then the capture and the log lines, and only then is
// announced, so a listener finds it already recorded. Its log line may wait for the timer.
void SessionLogger::record_received(const QByteArray &bytes,
                                    std::optional<protocol::KeyKind> key_answer)
{
    const session::SessionEvent &event = m_session.add_decoded(now_ms(), bytes, key_answer);
    write(event, false);
    emit recorded(event);
}

void SessionLogger::record_sent(const QByteArray &bytes)
{
    const session::SessionEvent &event = m_session.add_sent(now_ms(), bytes);
    // Written at once, which also pushes out the received lines waiting before it and so keeps the
    // file in order.
    write(event, true);
    emit recorded(event);
}

// Notes do not emit recorded(), which is for bytes only. Notices come back through here, so they
// end up in the record and, while the log is open, in its file.
void SessionLogger::record_note(const QString &text)
{
    write(m_session.add_note(now_ms(), text), true);
}

// Empties only the record that save_to() writes; the log file, the capture and the lines waiting
// are left as they are.
void SessionLogger::clear()
{
    m_session.clear();
}

// Called by flush() just before it writes, so the lines waiting land in whichever file is open
// after this.
void SessionLogger::follow_replaced_file()
{
    if (m_since_path_check.elapsed() < kPathCheckMs)
        return;
    // Restarted before the check: if a notice below comes back as a note and causes another
    // flush(), that one returns at the test above instead of checking again.
    m_since_path_check.restart();
    if (m_file.still_at_path())
        return;
    // A copy, as the same object is opened anew with it and the messages still need it afterwards.
    const QString path = m_file.path();
    if (!m_file.open(path)) {
        print_error(QStringLiteral("the session log %1 was removed or replaced and cannot be "
                                   "opened again: %2; logging stopped")
                        .arg(path, m_file.error_text()));
        emit notice(QCoreApplication::translate("MainWindow",
                                                "写入日志文件 %1 失败（%2），已停止记录日志\r\n")
                        .arg(path, m_file.error_text()));
        return;
    }
    session::SessionEvent start;
    start.time_ms = now_ms();
    start.text = QStringLiteral("mesh-console %1: session log continued; the file that was at %2 "
                                "was removed or replaced")
                     .arg(QStringLiteral(MESH_CONSOLE_VERSION), path);
    // Built in a buffer of its own and written directly: m_lines still holds the lines flush() is
    // about to write, and this one has to stand before them in the new file.
    QByteArray line;
    session::append_session_line(line, start, key_visibility());
    m_file.write_line(line);
    print_error(
        QStringLiteral("the session log %1 was removed or replaced; logging goes on in a new "
                       "file at that path")
            .arg(path));
    emit notice(
        QCoreApplication::translate(
            "MainWindow", "提示：日志文件 %1 已被删除或替换，已在原路径新建文件继续记录\r\n")
            .arg(path));
}

void SessionLogger::capture(const session::SessionEvent &event)
{
    // Notes carry no traffic, so the notice about a failed capture cannot lead back into a capture
    // write.
    if (!m_capture.is_open() || event.direction == session::EventDirection::Note)
        return;
    // The time is taken here in microseconds, not from the event's time_ms.
    if (m_capture.write(session::event_capture_direction(event), session::event_items(event),
                        protocol::capture_time_now_us()))
        return;
    // Said once: the capture is closed now, and the file ends with whole records.
    print_error(QStringLiteral("writing the capture %1 failed: %2; capture stopped")
                    .arg(m_capture.path(), m_capture.error_text()));
    emit notice(
        QCoreApplication::translate("MainWindow", "写入抓包文件 %1 失败（%2），已停止抓包\r\n")
            .arg(m_capture.path(), m_capture.error_text()));
}

void SessionLogger::write(const session::SessionEvent &event, bool at_once)
{
    // Comes before the log file test, so a capture works without a log file.
    capture(event);
    if (!m_file.is_open())
        return;
    // Even an event to be written at once is appended first, so flush() writes it after the older
    // lines in a single write.
    session::append_session_line(m_lines, event, key_visibility());
    // Flat out, a few lines of 64 KB chunks make a write.
    if (at_once || m_lines.size() >= kMaxWaitingBytes)
        flush();
    else if (!m_flush_timer.isActive())
        m_flush_timer.start();
}

void SessionLogger::flush()
{
    // flush() is also called directly by write(); a timer left running would fire for lines
    // already written.
    m_flush_timer.stop();
    if (m_lines.isEmpty())
        return;
    // This can change whether the file is open, so is_open() is asked again below. With no file
    // open then, the lines are dropped without a further notice.
    if (m_file.is_open())
        follow_replaced_file();
    // Kept for the next lines: growing it again costs a reallocation per doubling.
    const bool written = !m_file.is_open() || m_file.write_line(m_lines);
    // Emptied after a failed write too, so those lines are not tried again, and before the notice,
    // which may come back as a new event.
    m_lines.resize(0);
    if (written)
        return;
    // The file is closed now: the notice below is recorded, but not written again.
    print_error(QStringLiteral("writing the session log %1 failed: %2; logging stopped")
                    .arg(m_file.path(), m_file.error_text()));
    emit notice(
        QCoreApplication::translate("MainWindow", "写入日志文件 %1 失败（%2），已停止记录日志\r\n")
            .arg(m_file.path(), m_file.error_text()));
}

void SessionLogger::set_save_path_chooser(SavePathChooser chooser)
{
    m_choose_save_path = std::move(chooser);
}

// Suggests a name made from the current time, in the directory of the last successful save, or in
// the home directory before there is one.
void SessionLogger::ask_and_save()
{
    const QString directory = m_save_directory.isEmpty() ? QDir::homePath() : m_save_directory;
    const QString suggested =
        QDir(directory).filePath(session::default_log_file_name(QDateTime::currentDateTime()));
    const QString path = m_choose_save_path(m_window, suggested);
    if (!path.isEmpty())
        save_to(path);
}

// Writes from the record in memory, not from the log file, so it works without --log and holds
// only what came since the last clear().
bool SessionLogger::save_to(const QString &path)
{
    QString error;
    const bool saved =
        session::is_capture_path(path)
            ? session::save_session_capture(m_session, path, key_visibility(), &error)
            : session::save_session_record(m_session, path, key_visibility(), &error);
    if (!saved) {
        emit notice(QCoreApplication::translate("MainWindow", "日志保存失败：%1（%2）\r\n")
                        .arg(path, error));
        return false;
    }
    // Remembered only after success, so a path that failed does not become the next suggestion.
    m_save_directory = QFileInfo(path).absolutePath();
    // The count is taken before this notice is itself recorded as a note, so it matches what was
    // saved.
    emit notice(QCoreApplication::translate("MainWindow", "日志已保存：%1（%2 条记录）\r\n")
                    .arg(path)
                    .arg(m_session.size()));
    return true;
}
