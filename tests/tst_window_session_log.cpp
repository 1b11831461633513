// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The session record and its log in the real window on a pseudo-terminal: what is recorded and in
// which order, keys kept out of the log file and out of saved logs, logs that cannot be written,
// the receive view's context menu, and the real console killed while it logs.

#include "file_size_limit.h"
#include "stderr_capture.h"
#include "window_fixture.h"

#include "app/receive_view.h"
#include "app/session_logger.h"
#include "serial/hex_codec.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// fromHex turns each pair of digits into one byte, so hex("AA0401") is the three bytes AA 04 01
// and frames can be written here as they go over the wire.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The way back from hex(), with capitals and a space between bytes: "AT\r\n" becomes "41 54 0D
// 0A". The view and the log lines show bytes in this form, so the result can be searched for in
// both.
QString hex_text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// A file that cannot be opened reads as empty, so a test that polls a log not yet created goes on
// waiting instead of failing.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that ends in a newline splits with an empty piece at the end, which is dropped: "a\nb\n"
// counts as two lines. An empty or absent file gives no lines, and a last line without its newline
// still counts as one.
QList<QByteArray> file_lines(const QString &path)
{
    QList<QByteArray> lines = read_file(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString event_summary(const session::SessionEvent &event)
{
    switch (event.direction) {
    case session::EventDirection::Received:
        return QStringLiteral("received ") + hex_text(event.bytes);
    case session::EventDirection::Sent:
        return QStringLiteral("sent ") + hex_text(event.bytes);
    case session::EventDirection::Note:
        return QStringLiteral("note ") + event.text.trimmed();
    }
    return {};
}

} // namespace

class WindowSessionLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void init() { commands::reset_response_flags(); }

    void records_everything_in_order();
    void keys_kept_out_of_logs_data();
    void keys_kept_out_of_logs();
    void log_that_cannot_be_written_is_reported_once_data();
    void log_that_cannot_be_written_is_reported_once();
    void context_menu_keeps_qt_entries();
    void clear_empties_the_record();
    void killed_console_keeps_its_log();
    void console_reports_an_unwritable_log_on_standard_error();

private:
    static SessionLogger *logger_of(const WindowOnPty &f)
    {
        return f.window->findChild<SessionLogger *>();
    }
    static bool wait_for_events(const WindowOnPty &f, int count)
    {
        SessionLogger *logger = logger_of(f);
        return QTest::qWaitFor([&] { return logger->record().size() >= count; }, 5000);
    }
    static int received_events(const WindowOnPty &f)
    {
        const session::SessionRecord &record = logger_of(f)->record();
        int received = 0;
        for (int i = 0; i < record.size(); ++i)
            received += record.at(i).direction == session::EventDirection::Received ? 1 : 0;
        return received;
    }
    static QString view_text(const WindowOnPty &f)
    {
        return f.widget<QPlainTextEdit>("revdata")->toPlainText();
    }
    static void save_by_menu(const WindowOnPty &f, const QString &path, QString *suggested);
};

// Saves the log as a user would, with the file dialog replaced by a chooser that returns the given
// path; an empty path stands for a cancelled dialog. The name the dialog would have offered goes
// to suggested, unless that is null. The chooser stays installed and keeps the pointer, so the
// string must live until the next call replaces it.
void WindowSessionLogTest::save_by_menu(const WindowOnPty &f, const QString &path,
                                        QString *suggested)
{
    logger_of(f)->set_save_path_chooser([=](QWidget *, const QString &offered) {
        if (suggested)
            *suggested = offered;
        return path;
    });
    auto *view = f.window->findChild<ReceiveView *>();
    // The menu is built but not shown, and belongs to the caller, so it is deleted when this
    // helper returns.
    const std::unique_ptr<QMenu> menu(view->context_menu(QPoint(5, 5)));
    for (QAction *action : menu->actions()) {
        if (action->text() == QStringLiteral(u"保存日志…")) {
            action->trigger();
            return;
        }
    }
    // QFAIL marks the test as failed but returns from this helper only; the calling test runs on.
    QFAIL("no 保存日志… in the context menu");
}

void WindowSessionLogTest::records_everything_in_order()
{
    QTemporaryDir dir;
    const QString log_path = dir.filePath(QStringLiteral("session.log"));
    WindowOnPty f;
    f.window->start_session_log(log_path, false);
    QVERIFY(f.wait_until_open());
    SessionLogger *logger = logger_of(f);
    QCOMPARE(logger->record().size(), 0);

    // Data from the device, shown as received.
    QVERIFY(f.pty.write("hello"));
    QVERIFY(wait_for_events(f, 1));
    // A command: its frame, then the device's answer and the console's text for it.
    QTest::mouseClick(f.widget<QPushButton>("get_rf_power"), Qt::LeftButton);
    QCOMPARE(f.pty.read_at_least(3, 2000), hex("AA0401"));
    QVERIFY(wait_for_events(f, 2));
    QVERIFY(f.pty.write(hex("AA0401")));
    QVERIFY(wait_for_events(f, 4));
    // A field hint.
    f.widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("00G3"));
    QTest::mouseClick(f.widget<QPushButton>("led1on"), Qt::LeftButton);
    QVERIFY(wait_for_events(f, 5));
    // The send box in hex, then in text.
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("e8 ff 00 03 82 4b"));
    QTest::mouseClick(f.widget<QPushButton>("senddata"), Qt::LeftButton);
    QCOMPARE(f.pty.read_at_least(6, 2000), hex("E8FF0003824B"));
    QVERIFY(wait_for_events(f, 6));
    f.widget<QCheckBox>("hexsend")->setChecked(false);
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("AT"));
    QTest::mouseClick(f.widget<QPushButton>("senddata"), Qt::LeftButton);
    QCOMPARE(f.pty.read_at_least(4, 2000), QByteArray("AT\r\n"));
    QVERIFY(wait_for_events(f, 7));
    // Timed sends, twice.
    f.widget<QSpinBox>("spinBox")->setValue(50);
    f.widget<QCheckBox>("timesend")->setChecked(true);
    QVERIFY(wait_for_events(f, 9));
    f.widget<QCheckBox>("timesend")->setChecked(false);
    QTest::qWait(100);

    const session::SessionRecord &record = logger->record();
    QStringList events;
    for (int i = 0; i < record.size(); ++i)
        events.append(event_summary(record.at(i)));
    QStringList expected{
        QStringLiteral("received 68 65 6C 6C 6F"),
        QStringLiteral("sent AA 04 01"),
        QStringLiteral("received AA 04 01"),
        QStringLiteral(u"note 发射功率为：4dbm"),
        QStringLiteral(u"note 提示：节点地址应为4位十六进制数，例如 0003"),
        QStringLiteral("sent E8 FF 00 03 82 4B"),
        QStringLiteral("sent 41 54 0D 0A"),
    };
    while (expected.size() < events.size())
        expected.append(QStringLiteral("sent 41 54 0D 0A"));
    QCOMPARE(events, expected);
    // Time stamps never go back.
    for (int i = 1; i < record.size(); ++i)
        QVERIFY(record.at(i).time_ms >= record.at(i - 1).time_ms);
    // The send echo is in the view, not in the record (the send itself is).
    QVERIFY(view_text(f).contains(QStringLiteral(u"发->：E8 FF 00 03 82 4B")));

    // The file: a line that opens the session, the note that the port opened (cleared from the
    // view and the record since), then every event as the record writes it.
    const QList<QByteArray> lines = file_lines(log_path);
    QCOMPARE(lines.size(), record.size() + 2);
    QVERIFY(lines.first().endsWith(" mesh-console " MESH_CONSOLE_VERSION
                                   ": session log started, keys hidden"));
    QVERIFY(lines.at(1).endsWith(
        QStringLiteral(u"提示：串口 %1 已打开").arg(f.pty.slave_path()).toUtf8()));
    for (int i = 0; i < record.size(); ++i)
        QCOMPARE(lines.at(i + 2) + '\n',
                 session::session_line(record.at(i), protocol::KeyVisibility::Hidden));
    QVERIFY(lines.at(4).endsWith(
        QStringLiteral(u"← Transmit power answer: 4 dBm [AA 04 01]").toUtf8()));
    QVERIFY(lines.at(7).endsWith(
        QStringLiteral(u"→ Light Lightness Get to 0x0003 [E8 FF 00 03 82 4B]").toUtf8()));
    QVERIFY(
        QRegularExpression(QStringLiteral(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ← "
                                          u"\\[68 65 6C 6C 6F\\]$"))
            .match(QString::fromUtf8(lines.at(2)))
            .hasMatch());
}

void WindowSessionLogTest::keys_kept_out_of_logs_data()
{
    QTest::addColumn<bool>("logKeys");
    QTest::newRow("keys masked") << false;
    QTest::newRow("--log-keys") << true;
}

void WindowSessionLogTest::keys_kept_out_of_logs()
{
    QFETCH(bool, logKeys);
    QTemporaryDir dir;
    const QString log_path = dir.filePath(QStringLiteral("session.log"));
    const QString saved_path = dir.filePath(QStringLiteral("saved.log"));
    WindowOnPty f;
    f.window->start_session_log(log_path, logKeys);
    QVERIFY(f.wait_until_open());
    const QString warning = QStringLiteral(u"警告：已指定 --log-keys");
    QCOMPARE(view_text(f).contains(warning), logKeys);

    const QByteArray network_key =
        serial::hex_string_to_bytes(f.widget<QPlainTextEdit>("netkey")->toPlainText());
    QCOMPARE(network_key.size(), 16);
    const QByteArray read_key = hex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");
    const QByteArray network_hex = hex_text(network_key).toLatin1();
    const QByteArray read_hex = hex_text(read_key).toLatin1();

    QuestionAnswerer yes(QMessageBox::Yes);
    QTest::mouseClick(f.widget<QPushButton>("set_net_key"), Qt::LeftButton);
    QCOMPARE(f.pty.read_at_least(19, 2000), hex("E9FF09") + network_key);
    QVERIFY(f.pty.write(hex("E9FF0900")));
    // The set, its acknowledgement and the note on it; with --log-keys after the warning and the
    // note that the port opened, which the view keeps then.
    QVERIFY(wait_for_events(f, logKeys ? 5 : 3));
    QTest::mouseClick(f.widget<QPushButton>("get_net_key"), Qt::LeftButton);
    QCOMPARE(f.pty.read_at_least(3, 2000), hex("E9FFAA"));
    QVERIFY(f.pty.write(read_key));
    auto *netkey = f.widget<QPlainTextEdit>("netkey");
    QVERIFY(QTest::qWaitFor([&] { return !netkey->toPlainText().isEmpty(); }, 3000));
    // The window shows the key it read, as ever.
    QCOMPARE(serial::hex_string_to_bytes(netkey->toPlainText()), read_key);

    QString suggested;
    save_by_menu(f, saved_path, &suggested);
    QVERIFY(QRegularExpression(QStringLiteral("/mesh-console-\\d{8}-\\d{6}\\.log$"))
                .match(suggested)
                .hasMatch());
    QVERIFY(view_text(f).contains(QStringLiteral(u"日志已保存：") + saved_path));

    for (const QString &path : {log_path, saved_path}) {
        const QByteArray content = read_file(path);
        QVERIFY2(content.contains("Network key set"), qPrintable(path));
        QVERIFY(content.contains("Network key answer"));
        QCOMPARE(content.contains(network_hex), logKeys);
        QCOMPARE(content.contains(read_hex), logKeys);
        // Not even a part of a key in the clear.
        QCOMPARE(content.contains(network_hex.left(3 * 6)), logKeys);
        QCOMPARE(content.contains(read_hex.right(3 * 6 - 1)), logKeys);
        QCOMPARE(content.contains("<network key hidden>"), !logKeys);
        QCOMPARE(content.contains(warning.toUtf8()), logKeys);
    }
}

// Three moments of failure: the folder does not exist, so opening fails; /dev/full opens but
// refuses every write; and under a size limit the first lines get through before a write fails.
void WindowSessionLogTest::log_that_cannot_be_written_is_reported_once_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("englishMessage");
    QTest::newRow("unwritable path")
        << QStringLiteral("missing/session.log") << QStringLiteral(u"无法打开日志文件")
        << QStringLiteral("cannot open the session log");
    QTest::newRow("full disk") << QStringLiteral("/dev/full")
                               << QStringLiteral(u"写入日志文件 /dev/full 失败")
                               << QStringLiteral("writing the session log /dev/full failed");
    QTest::newRow("file size limit")
        << QStringLiteral("limited.log") << QStringLiteral(u"写入日志文件")
        << QStringLiteral("writing the session log");
}

void WindowSessionLogTest::log_that_cannot_be_written_is_reported_once()
{
    QFETCH(QString, where);
    QFETCH(QString, message);
    QFETCH(QString, englishMessage);
    QTemporaryDir dir;
    const QString path = where.startsWith(QLatin1Char('/')) ? where : dir.filePath(where);
    constexpr int kLimit = 2000;
    std::unique_ptr<FileSizeLimit> limit;
    if (where == QLatin1String("limited.log")) {
        limit = std::make_unique<FileSizeLimit>(kLimit);
        QVERIFY(limit->set);
    }
    StderrCapture captured;
    WindowOnPty f;
    f.window->start_session_log(path, false);
    QVERIFY(f.wait_until_open());
    // Chunks of 20 bytes, one at a time: far more than the limit lets through.
    constexpr int kChunks = 40;
    for (int i = 0; i < kChunks; ++i) {
        QVERIFY(f.pty.write(QByteArray(20, char('A' + i % 26))));
        QVERIFY(QTest::qWaitFor([&] { return received_events(f) == i + 1; }, 5000));
    }
    QTest::qWait(300);
    const QString errors = captured.finish();
    limit.reset();

    // The console went on: every chunk is in the view, counted and recorded.
    const QString view = view_text(f);
    QVERIFY(view.contains(hex_text(QByteArray(20, char('A' + (kChunks - 1) % 26)))));
    QCOMPARE(f.widget<QLabel>("receive_count_label")->text(),
             QStringLiteral(u"接收字节数：%1").arg(20 * kChunks));
    QCOMPARE(received_events(f), kChunks);
    // One line in the view, one on standard error.
    QCOMPARE(view.count(QStringLiteral(u"日志文件")), 1);
    QVERIFY2(view.contains(message), qPrintable(view.left(500)));
    QVERIFY(view.contains(path));
    const QStringList error_lines =
        errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("session log"));
    QCOMPARE(error_lines.size(), 1);
    QVERIFY2(error_lines.first().startsWith(QStringLiteral("mesh-console: ") + englishMessage),
             qPrintable(error_lines.first()));
    QCOMPARE(logger_of(f)->log_file().state(), session::SessionLogFile::State::Failed);
    if (where == QLatin1String("limited.log")) {
        // What was written before the limit stays, in whole lines.
        const QByteArray content = read_file(path);
        QVERIFY(content.size() > kLimit / 2 && content.size() <= kLimit);
        QVERIFY(content.endsWith('\n'));
        QCOMPARE(file_lines(path).first().contains("session log started"), true);
    }
}

void WindowSessionLogTest::context_menu_keeps_qt_entries()
{
    WindowOnPty f;
    auto *view = f.window->findChild<ReceiveView *>();
    f.widget<QPlainTextEdit>("revdata")->setPlainText(QStringLiteral("some text"));
    const std::unique_ptr<QMenu> menu(view->context_menu(QPoint(5, 5)));
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    // Qt's own entries first (copy, select all), then the console's two.
    QVERIFY2(texts.size() >= 4, qPrintable(texts.join(QLatin1String(" | "))));
    // Qt's entry texts also carry a mnemonic and a shortcut, so they are searched for a part and
    // not compared whole.
    QVERIFY(texts.filter(QStringLiteral("Copy")).size() >= 1);
    QVERIFY(texts.filter(QStringLiteral("Select All")).size() == 1);
    QCOMPARE(texts.mid(texts.size() - 2),
             (QStringList{QStringLiteral(u"保存日志…"), QStringLiteral(u"查找…")}));
    const QAction *find = menu->actions().last();
    QCOMPARE(find->shortcut(), QKeySequence(QKeySequence::Find));

    // Cancelling the dialog writes nothing and says nothing.
    const QString before = view_text(f);
    // The empty path plays the cancelled dialog.
    save_by_menu(f, QString(), nullptr);
    QCOMPARE(view_text(f), before);
    QCOMPARE(logger_of(f)->record().size(), 0);
    // A save that fails says so in the view.
    QTemporaryDir dir;
    // The folder "missing" is not there, so the file cannot be created.
    save_by_menu(f, dir.filePath(QStringLiteral("missing/saved.log")), nullptr);
    QVERIFY(view_text(f).contains(QStringLiteral(u"日志保存失败：")));
}

void WindowSessionLogTest::clear_empties_the_record()
{
    QTemporaryDir dir;
    const QString log_path = dir.filePath(QStringLiteral("session.log"));
    WindowOnPty f;
    f.window->start_session_log(log_path, false);
    QVERIFY(f.wait_until_open());
    QVERIFY(f.pty.write("one"));
    QVERIFY(wait_for_events(f, 1));
    QTest::mouseClick(f.widget<QPushButton>("clear_data"), Qt::LeftButton);
    QCOMPARE(logger_of(f)->record().size(), 0);
    QVERIFY(f.pty.write("two"));
    QVERIFY(wait_for_events(f, 1));
    QCOMPARE(logger_of(f)->record().at(0).bytes, QByteArray("two"));
    // The log file keeps the whole session (received lines reach it within the log's flush time):
    // its first line, the note that the port opened, "one" and "two".
    QTRY_COMPARE(file_lines(log_path).size(), 4);

    // A saved log after a clear has only what came since.
    const QString saved_path = dir.filePath(QStringLiteral("saved.log"));
    save_by_menu(f, saved_path, nullptr);
    QCOMPARE(file_lines(saved_path).size(), 1);
}

void WindowSessionLogTest::killed_console_keeps_its_log()
{
    QTemporaryDir dir;
    const QString log_path = dir.filePath(QStringLiteral("session.log"));
    PtyPair pty;
    QProcess console;
    console.start(QStringLiteral(MESH_CONSOLE_PATH),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                   QStringLiteral("--log"), log_path, pty.slave_path()});
    QVERIFY(console.waitForStarted(5000));
    // The console opens the port named first half a second after start.
    QVERIFY(pty.write("ping"));
    constexpr int kChunks = 20;
    // The log's first line and the note that the port opened come before what was received.
    for (int i = 0; i < kChunks; ++i) {
        QVERIFY(QTest::qWaitFor([&] { return file_lines(log_path).size() >= i + 3; }, 5000));
        QVERIFY(pty.write(QByteArray::number(i).rightJustified(4, '0')));
    }
    // Each line is in the file while the console runs: nothing waits in a buffer.
    QVERIFY(QTest::qWaitFor([&] { return file_lines(log_path).size() == kChunks + 3; }, 5000));
    console.kill();
    QVERIFY(console.waitForFinished(5000));
    const QList<QByteArray> lines = file_lines(log_path);
    QCOMPARE(lines.size(), kChunks + 3);
    QVERIFY(lines.at(1).endsWith(
        QStringLiteral(u"提示：串口 %1 已打开").arg(pty.slave_path()).toUtf8()));
    QVERIFY(lines.at(2).endsWith(QStringLiteral(u"← [70 69 6E 67]").toUtf8()));
    QVERIFY(lines.last().endsWith(
        '[' + hex_text(QByteArray::number(kChunks - 1).rightJustified(4, '0')).toLatin1() + ']'));
}

// The log's folder does not exist, so the console must report that once and run on without a log.
void WindowSessionLogTest::console_reports_an_unwritable_log_on_standard_error()
{
    QTemporaryDir dir;
    const QString log_path = dir.filePath(QStringLiteral("missing/session.log"));
    PtyPair pty;
    QProcess console;
    console.start(QStringLiteral(MESH_CONSOLE_PATH),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                   QStringLiteral("--log"), log_path, QStringLiteral("--log-keys"),
                   pty.slave_path()});
    QVERIFY(console.waitForStarted(5000));
    // The report comes once the window is up, which takes longer on a busy or instrumented build.
    QByteArray error_output;
    // readAllStandardError empties the process's buffer with every call, so the pieces are added
    // up until the report is in them.
    QVERIFY(QTest::qWaitFor(
        [&] {
            error_output += console.readAllStandardError();
            return error_output.contains("session log");
        },
        20000));
    QTest::qWait(200); // a second report would come right behind the first
    // The failed log must not end the program.
    QCOMPARE(console.state(), QProcess::Running);
    console.terminate();
    QVERIFY(console.waitForFinished(5000));
    // Picks up what was written until the exit, so a late second report would still be counted.
    error_output += console.readAllStandardError();
    const QStringList lines =
        QString::fromLocal8Bit(error_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList about_log = lines.filter(QStringLiteral("session log"));
    QCOMPARE(about_log.size(), 1);
    QCOMPARE(about_log.first(), QStringLiteral("mesh-console: cannot open the session log %1: No "
                                               "such file or directory; going on without it")
                                    .arg(log_path));
    QCOMPARE(lines.filter(QStringLiteral("--log-keys")).size(), 1);
}

// Gives the test a main() with a QApplication, which widgets need. The .moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(WindowSessionLogTest)
#include "tst_window_session_log.moc"
