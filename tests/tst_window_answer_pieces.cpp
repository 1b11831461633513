// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The real window against a module that answers as real ones do: answers cut in pieces, node
// statuses arriving at any time, stray bytes, no answer at all; and what the window then says:
// the session log with its keys, a log file replaced under it, two boards that look alike, a port
// that cannot be opened at start, the port kept open.

#include "hex.h"
#include "window_fixture.h"

#include "app/session_logger.h"
#include "base/console_limits.h"
#include "protocol/lightness.h"
#include "session/session_record.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the window against the far end of a pseudo terminal. A typical test waits until the port is
// open, clicks a button, reads the command bytes, writes an answer and then compares the widgets,
// the text view, the session record or the log file. The window handles bytes in the event loop,
// so results are polled rather than read at once. The pending reads live in
// commands::response_flags, which outlives each window and is reset before every test row. kKey is
// the 16-byte key the answers carry.
const QByteArray kKey = hex_bytes("3F910C7A5ED248B61D836EF529C4075B");

// A file that cannot be opened reads as empty, so a caller polling for a text sees no match yet
// and tries again, for instance while the log is removed and not yet written anew.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test builds its own fixture on the stack, so window, port and terminal last for one row.
// The helpers below take that fixture and keep nothing themselves.
class WindowAnswerPiecesTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test and each data row. The flags are global and an unanswered
    // read leaves its flag set, so without the reset the next row would start with a read still
    // pending.
    void init() { commands::reset_response_flags(); }

    void answer_in_pieces_data();
    void answer_in_pieces();
    void node_list_statuses_in_pieces();
    void stray_bytes_before_a_key();
    void log_hides_keys_by_what_the_frames_are_data();
    void log_hides_keys_by_what_the_frames_are();
    void log_starts_again_when_its_file_is_replaced_data();
    void log_starts_again_when_its_file_is_replaced();
    void board_in_use_stays_among_boards_alike();
    void unanswered_read_says_so_data();
    void unanswered_read_says_so();
    void node_list_says_how_many_answered();
    void port_that_cannot_be_opened_at_start_data();
    void port_that_cannot_be_opened_at_start();
    void port_kept_open_data();
    void port_kept_open();

private:
    // Looks the logger up among the window's child objects; the pointer is good for as long as the
    // fixture lives.
    static SessionLogger *logger_of(const WindowFixture &f)
    {
        return f.window->findChild<SessionLogger *>();
    }
    // The log lines of what was received, after their time stamps.
    static QStringList received_lines(const WindowFixture &f)
    {
        // Reads the record in memory, not the log file, so it also works in tests that never start
        // a log.
        const session::SessionRecord &record = logger_of(f)->record();
        QStringList lines;
        for (int i = 0; i < record.size(); ++i) {
            if (record.at(i).direction != session::EventDirection::Received)
                continue;
            const QString line = QString::fromUtf8(
                session::session_line(record.at(i), protocol::KeyVisibility::Hidden));
            // Cuts everything before the left arrow (U+2190), which leaves out the time stamp, and
            // trims the line end, so the lines can be compared with fixed texts.
            lines.append(line.mid(line.indexOf(QChar(0x2190))).trimmed());
        }
        return lines;
    }
    static QString view_text(const WindowFixture &f)
    {
        return f.widget<QPlainTextEdit>("revdata")->toPlainText();
    }
    // Writes each piece a few milliseconds after the one before, as an adapter's latency timer
    // cuts an answer.
    static void write_pieces(WindowOnPty &f, const QByteArrayList &pieces)
    {
        // The answer comes after the command's reopen, as the module's would.
        QVERIFY(QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; },
                                1000));
        // A failed check in this helper returns from the helper only; the calling test goes on,
        // though it is already marked as failed.
        for (const QByteArray &piece : pieces) {
            QVERIFY(f.pty.write(piece));
            // qWait runs the event loop, so the window can read this piece before the next is
            // written. Without it the pieces could arrive joined and the test would no longer
            // cover cut answers.
            QTest::qWait(5);
        }
    }
};

void WindowAnswerPiecesTest::answer_in_pieces_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArray>("field"); // the widget the answer fills
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown"); // the view after the echo, time stamps left out
    QTest::addColumn<QStringList>("logged");

    const QString key_hidden =
        QStringLiteral(u"← Network key answer: <network key hidden> [<network key hidden>]");
    // The 16 bytes are cut 5 + 6 + 5. None of them may show up in the view as loose bytes, hence
    // the empty text for it.
    QTest::newRow("key in three pieces 5 ms apart")
        << QByteArray("get_net_key") << QByteArrayList{kKey.left(5), kKey.mid(5, 6), kKey.mid(11)}
        << QByteArray("netkey") << hex_text(kKey) + QLatin1Char(' ') << QString()
        << QStringList{key_hidden};
    // Computed with the protocol's own conversion, so the expected label follows it if the scale
    // changes.
    const QString level = QString::number(protocol::level_for_lightness(0x8000));
    // The cut falls between the head of the status and its value: 00 03 82 4E, then 80 00. It has
    // to be logged as one six-byte frame.
    QTest::newRow("brightness in two pieces")
        << QByteArray("get_led_lig") << QByteArrayList{hex_bytes("0003824E"), hex_bytes("8000")}
        << QByteArray("label_5") << level << QString()
        << QStringList{QStringLiteral(u"← Light Lightness Status from 0x0003: 0x8000 "
                                      u"[00 03 82 4E 80 00]")};
    // The test asks for the brightness of 0003. The status from 0004 comes first but must not fill
    // the label: it goes to the view, and the read waits on for 80 00 from 0003.
    QTest::newRow("another node's status before the brightness")
        << QByteArray("get_led_lig")
        << QByteArrayList{hex_bytes("0004824E1234"), hex_bytes("0003824E8000")}
        << QByteArray("label_5") << level << QStringLiteral(u"收<-：00 04 82 4E 12 34 \n")
        << QStringList{
               QStringLiteral(u"← Light Lightness Status from 0x0004: 0x1234 [00 04 82 4E 12 34]"),
               QStringLiteral(u"← Light Lightness Status from 0x0003: 0x8000 [00 03 82 4E 80 00]")};
    // One write of 21 bytes that has to be taken apart as 5 + 16: the status goes to the view, the
    // rest into the key field.
    QTest::newRow("a node's status and the key in one piece")
        << QByteArray("get_net_key") << QByteArrayList{hex_bytes("0004820401") + kKey}
        << QByteArray("netkey") << hex_text(kKey) + QLatin1Char(' ')
        << QStringLiteral(u"收<-：00 04 82 04 01 \n")
        << QStringList{QStringLiteral(u"← Generic OnOff Status from 0x0004: on [00 04 82 04 01]"),
                       key_hidden};
}

// One pass of click, command, answer and four places to look: the record, the field, the view and
// the flags.
void WindowAnswerPiecesTest::answer_in_pieces()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, field);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(QStringList, logged);

    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    // The address the brightness rows ask for; their matching answer starts with the same 00 03.
    f.widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    f.click(button.constData());
    // Kept because the view starts with the echo of this command, which is worked out from these
    // bytes below.
    const QByteArray frame = f.pty.read_at_least(3, 2000);
    QVERIFY(!frame.isEmpty());
    write_pieces(f, pieces);

    QTRY_COMPARE(received_lines(f), logged);
    // The view is painted in batches after the log line is written: wait for it as well.
    auto *edit = f.widget<QPlainTextEdit>(field.constData());
    // The keys are shown in a text edit and the brightness in a label, so the lookup as a text
    // edit decides which of the two is read.
    QTRY_COMPARE(edit ? edit->toPlainText() : f.widget<QLabel>(field.constData())->text(), value);
    QTRY_COMPARE(without_time_stamps(view_text(f)), command_echo(frame) + shown);
    // The answer has ended the read. For the kind of read the row did not start, this shows that
    // the flag stayed clear.
    QCOMPARE(commands::response_flags.key_read_pending, 0);
    QCOMPARE(commands::response_flags.lightness_read_pending, 0);
}

// Three nodes answer one request, each status cut 3 + 3, which is inside the 82 4E: 00 02 82, then
// 4E 12 34.
void WindowAnswerPiecesTest::node_list_statuses_in_pieces()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.click("get_pr_me");
    QCOMPARE(f.pty.read_at_least(6, 2000), hex_bytes("E8FFFFFF824B"));
    for (const char *status : {"0002824E1234", "0003824E0000", "0005824EFFFF"}) {
        const QByteArray bytes = hex_bytes(status);
        write_pieces(f, {bytes.left(3), bytes.mid(3)});
    }
    auto *table = f.widget<QTableWidget>("tableWidget");
    // Rows are filled from the top, so once the third is there the first two can be read without
    // waiting.
    QTRY_VERIFY(table->item(2, 0) != nullptr);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("00 02"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("00 03"));
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("00 05"));
    QCOMPARE(table->item(3, 0), nullptr);
    // The row the next node would get: rows 0 to 2 are taken.
    QCOMPARE(commands::response_flags.node_list_row, 3);
    QCOMPARE(received_lines(f).size(), 3);
    // The entries are rows, not lines.
    QCOMPARE(without_time_stamps(view_text(f)), command_echo(hex_bytes("E8FFFFFF824B")));
}

// Bytes that are no answer arrive while a key is awaited. They must neither end the read nor
// become the start of the key.
void WindowAnswerPiecesTest::stray_bytes_before_a_key()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.click("get_app_key");
    QCOMPARE(f.pty.read_at_least(3, 2000), hex_bytes("E9FFAB"));
    write_pieces(f, {hex_bytes("0D0A")});
    // Too short for a key once the line is quiet: shown, and the read keeps waiting.
    QTRY_VERIFY(view_text(f).endsWith(QStringLiteral("0D 0A \n")));
    QCOMPARE(f.widget<QPlainTextEdit>("appkey")->toPlainText(), QString());
    // Still waiting, so the key written next is taken as the answer.
    QCOMPARE(commands::response_flags.key_read_pending, commands::kKeyReadApplication);

    write_pieces(f, {kKey});
    QTRY_COMPARE(f.widget<QPlainTextEdit>("appkey")->toPlainText(),
                 hex_text(kKey) + QLatin1Char(' '));
    // Two entries: the stray bytes stay on their own, without a meaning, and are not joined to the
    // key.
    QCOMPARE(received_lines(f),
             (QStringList{QStringLiteral(u"← [0D 0A]"),
                          QStringLiteral(u"← Application key answer: <application key hidden> "
                                         u"[<application key hidden>]")}));
}

void WindowAnswerPiecesTest::log_hides_keys_by_what_the_frames_are_data()
{
    QTest::addColumn<QByteArray>("button"); // empty: the send box
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("logged"); // a part of the log file

    // The key does not stand at the start of what arrives, so hiding by position would leave part
    // of it readable.
    QTest::newRow("a status before the key answer")
        << QByteArray("get_net_key") << QString() << hex_bytes("0004824E1234") + kKey
        << QByteArray("Light Lightness Status from 0x0004: 0x1234 [00 04 82 4E 12 34]");
    // The head E9 FF 09 is followed by 15 of the 16 key bytes. The frame is incomplete, yet what
    // there is of the key has to be hidden.
    QTest::newRow("a key set typed one pair short")
        << QByteArray() << QStringLiteral("E9 FF 09 ") + hex_text(kKey.left(15)) << QByteArray()
        << QByteArray("Network key set: <network key hidden> [E9 FF 09 <network key hidden>]");
}

// Checks the log file itself, for a key received as well as for one typed into the send box.
void WindowAnswerPiecesTest::log_hides_keys_by_what_the_frames_are()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, typed);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, logged);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    WindowOnPty f;
    f.window->start_session_log(path, false);
    QVERIFY(f.wait_until_open());
    if (button.isEmpty()) {
        f.widget<QPlainTextEdit>("send")->setPlainText(typed);
        f.click("senddata");
    } else {
        f.click(button.constData());
    }
    QVERIFY(!f.pty.read_at_least(3, 2000).isEmpty());
    if (!answer.isEmpty())
        write_pieces(f, {answer});
    // Waits for the entry first: the checks below look for something absent and would pass on a
    // log not yet written.
    QTRY_VERIFY(read_file(path).contains(logged));
    const QByteArray log = read_file(path);
    // Not one piece of the key in the clear, neither its start nor its end.
    QVERIFY2(!log.contains(hex_text(kKey.left(3)).toLatin1()), log.constData());
    // Bytes 12 to 14 of the key. Byte 14 is the last one in the row typed a pair short, so this
    // covers the end of the key in both rows.
    QVERIFY2(!log.contains(hex_text(kKey.mid(12, 3)).toLatin1()), log.constData());
}

void WindowAnswerPiecesTest::log_starts_again_when_its_file_is_replaced_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << QStringLiteral("rm");
    QTest::newRow("rotated") << QStringLiteral("mv");
    QTest::newRow("saved onto it") << QStringLiteral("save");
}

// Three ways to lose the file under an open log: it is deleted, it is renamed, or the logger's own
// save_to() writes onto the same path.
void WindowAnswerPiecesTest::log_starts_again_when_its_file_is_replaced()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    WindowOnPty f;
    f.window->start_session_log(path, false);
    QVERIFY(f.wait_until_open());
    QVERIFY(read_file(path).contains("session log started"));
    if (change == QLatin1String("rm"))
        QVERIFY(QFile::remove(path));
    else if (change == QLatin1String("mv"))
        QVERIFY(QFile::rename(path, path + QStringLiteral(".1")));
    else
        QVERIFY(logger_of(f)->save_to(path));

    // Bytes keep coming; the log notices within a second and goes on at its path.
    int sent = 0;
    // Each poll sends another numbered line, so the logger keeps getting something to write until
    // the new file shows that it went on.
    QVERIFY(QTest::qWaitFor(
        [&] {
            f.pty.write(QByteArray::number(++sent) + "\r\n");
            return read_file(path).contains("session log continued");
        },
        5000));
    QVERIFY(f.pty.write("last\r\n"));
    // The bytes of "last\r\n" with the closing bracket. The start is left open because they may be
    // joined to the numbered line before them.
    QTRY_VERIFY(read_file(path).contains("6C 61 73 74 0D 0A]"));
    const QString note = QStringLiteral(u"提示：日志文件 %1 已被删除或替换").arg(path);
    // The user is told once, however many lines arrived meanwhile.
    QCOMPARE(view_text(f).count(note), 1);
    // After removing or renaming, the path holds a new file that starts with this line. After
    // saving, the saved content comes first, so that row is left out.
    if (change != QLatin1String("save"))
        QVERIFY(read_file(path).split('\n').first().contains("session log continued"));
}

void WindowAnswerPiecesTest::board_in_use_stays_among_boards_alike()
{
    // Two CH340 adapters without serial numbers: one identity for both; a third board of another
    // make.
    WindowOnPty f;
    auto second = std::make_unique<PtyPair>();
    PtyPair third;
    const QString first_name = f.pty.slave_path();
    const QString second_name = second->slave_path();
    const QString third_name = third.slave_path();
    // The first two ports share one identity and the third has its own, so identity alone cannot
    // tell the first two apart.
    f.window->set_port_identities([third_name](const QString &name) {
        return name == third_name ? QStringLiteral("usb:2341:0043")
                                  : QStringLiteral("usb:1a86:7523");
    });
    *f.ports = QStringList{first_name, second_name};
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2 && f.port->isOpen(); }, 3000));
    // Picks the second of the two boards alike, the one a search by identity from the top would
    // miss.
    box->setCurrentIndex(1);
    // Drops the five characters of "/dev/", since QSerialPort gives its port name without them.
    QCOMPARE(f.port->portName(), second_name.mid(5));

    // A third port appears: the list is rebuilt, the board in use stays in use.
    *f.ports = QStringList{third.slave_path(), first_name, second_name};
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 3; }, 3000));
    QCOMPARE(box->currentText(), second_name);
    QVERIFY(f.port->isOpen());
    QCOMPARE(f.port->portName(), second_name.mid(5));
    f.click("get_version");
    QCOMPARE(second->read_at_least(3, 2000), hex_bytes("AA0901"));
    // The command reached the second board only; the first gets nothing within 100 ms.
    QCOMPARE(f.pty.read_for(100), QByteArray());

    // Gone: now the identity chooses, and the view names the port opened.
    second->hang_up();
    *f.ports = QStringList{third.slave_path(), first_name};
    // The third port is first in the list but has another identity, so the remaining board alike
    // is the one opened.
    QVERIFY(QTest::qWaitFor([&] { return box->count() == 2 && f.port->isOpen(); }, 3000));
    QCOMPARE(f.port->portName(), first_name.mid(5));
    QVERIFY(view_text(f).contains(QStringLiteral(u"提示：串口 %1 已重新打开").arg(first_name)));
}

void WindowAnswerPiecesTest::unanswered_read_says_so_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QByteArray>("answer"); // none: no answer comes
    QTest::addColumn<QString>("note");      // none: no note

    QTest::newRow("transmit power") << QByteArray("get_rf_power") << 3000 << QByteArray()
                                    << QStringLiteral(u"提示：获取模块发射功率未收到应答");
    // In the answered rows the time runs out as well, but the empty note means that nothing may be
    // said.
    QTest::newRow("transmit power answered")
        << QByteArray("get_rf_power") << 3000 << hex_bytes("AA0401") << QString();
    QTest::newRow("network key") << QByteArray("get_net_key") << 3000 << QByteArray()
                                 << QStringLiteral(u"提示：获取网络密钥未收到应答");
    QTest::newRow("application key") << QByteArray("get_app_key") << 3000 << QByteArray()
                                     << QStringLiteral(u"提示：读取应用密钥未收到应答");
    QTest::newRow("brightness") << QByteArray("get_led_lig") << 3000 << QByteArray()
                                << QStringLiteral(u"提示：获取亮度未收到应答");
    QTest::newRow("brightness answered")
        << QByteArray("get_led_lig") << 3000 << hex_bytes("0003824E8000") << QString();
    // A scan is given 15 s where the reads above get 3 s.
    QTest::newRow("scan") << QByteArray("startscan") << 15000 << QByteArray()
                          << QStringLiteral(u"提示：开始扫描组网未收到应答");
}

// Lets the time of a read run out by hand and checks the note, with and without an answer before
// it.
void WindowAnswerPiecesTest::unanswered_read_says_so()
{
    QFETCH(QByteArray, button);
    QFETCH(int, waitMs);
    QFETCH(QByteArray, answer);
    QFETCH(QString, note);

    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0003"));
    f.click(button.constData());
    // A copy of the flags as the click left them, to show further down that the timeout does not
    // change them.
    const commands::ResponseFlags awaiting = commands::response_flags;
    QVERIFY(!f.pty.read_at_least(3, 2000).isEmpty());
    if (!answer.isEmpty()) {
        write_pieces(f, {answer});
        QTRY_COMPARE(received_lines(f).size(), 1);
    }
    // The timers are found by name, made from the button's: get_rf_power gives
    // answer_timer_get_rf_power.
    auto *timer =
        f.window->findChild<QTimer *>(QStringLiteral("answer_timer_") + QLatin1String(button));
    QVERIFY(timer);
    // Holds for the answered rows too: an answer does not stop the timer, so whether to speak is
    // decided when it fires.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), waitMs);
    // The read's time is up now rather than after seconds.
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");

    const QString view = view_text(f);
    // Counts the ending the notes have in common, so a note for some other read would be noticed
    // too.
    QCOMPARE(view.count(QStringLiteral(u"未收到应答")), note.isEmpty() ? 0 : 1);
    if (!note.isEmpty()) {
        QVERIFY2(view.contains(note), qPrintable(view));
        // The read keeps its flag: a late answer is still taken.
        QCOMPARE(commands::response_flags.key_read_pending, awaiting.key_read_pending);
        QCOMPARE(commands::response_flags.lightness_read_pending, awaiting.lightness_read_pending);
        QCOMPARE(commands::response_flags.scan_pending, awaiting.scan_pending);
    }
}

// Three statuses arrive, but 0002 answers twice, so the note has to count 2 nodes and not 3.
void WindowAnswerPiecesTest::node_list_says_how_many_answered()
{
    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    f.click("get_pr_me");
    QCOMPARE(f.pty.read_at_least(6, 2000), hex_bytes("E8FFFFFF824B"));
    write_pieces(f,
                 {hex_bytes("0002824E1234"), hex_bytes("0003824E0000"), hex_bytes("0002824E1234")});
    // All three have to be taken in before the timer is fired, or the count would be made too
    // early.
    QTRY_COMPARE(received_lines(f).size(), 3);
    auto *timer = f.window->findChild<QTimer *>(QStringLiteral("node_list_timer"));
    QCOMPARE(timer->interval(), 4000);
    QMetaObject::invokeMethod(timer, "timeout");
    QVERIFY2(view_text(f).contains(QStringLiteral(u"提示：获取已入网节点结束，共有 2 个节点应答")),
             qPrintable(view_text(f)));
}

void WindowAnswerPiecesTest::port_that_cannot_be_opened_at_start_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("named on the command line") << true;
    QTest::newRow("first listed") << false;
}

void WindowAnswerPiecesTest::port_that_cannot_be_opened_at_start()
{
    QFETCH(bool, named);
    QTemporaryDir dir;
    // A path inside a new, empty folder, so no such device can exist on any machine.
    const QString missing = dir.filePath(QStringLiteral("ttyUSB-missing"));
    MessageBoxCloser boxes;
    // The port is either given to the window from the start or only found in the list of ports;
    // both ways have to end in the same message.
    WindowFixture f(named ? QStringList{missing} : QStringList());
    if (!named)
        *f.ports = QStringList{missing};
    // Runs the port scan now instead of waiting for its interval.
    QMetaObject::invokeMethod(f.window->findChild<QTimer *>(QStringLiteral("port_scan_timer")),
                              "timeout");
    QTRY_VERIFY(view_text(f).contains(QStringLiteral(u"串口打开失败")));
    QVERIFY2(
        view_text(f).contains(QStringLiteral(u"原因：没有这个设备（%1），可能已拔出").arg(missing)),
        qPrintable(view_text(f)));
    QVERIFY(!f.port->isOpen());
    // The failure is told in the view and not in a message box, which would stop the start until
    // someone closed it.
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(view_text(f).count(QStringLiteral(u"串口打开失败")), 1);
}

void WindowAnswerPiecesTest::port_kept_open_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("keptOpen");
    QTest::newRow("by default reopened") << QString() << false;
    QTest::newRow("keep_open in the settings file") << QStringLiteral("settings") << true;
    QTest::newRow("--keep-open") << QStringLiteral("option") << true;
}

void WindowAnswerPiecesTest::port_kept_open()
{
    QFETCH(QString, how);
    QFETCH(bool, keptOpen);
    // Comes before the QSettings object, which settles on its file when it is constructed.
    isolated_settings_folder();
    QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    // The other two rows write false, so a value left from an earlier row cannot decide them.
    // sync() puts it on disk before the window is built.
    settings.setValue(QStringLiteral("port/keep_open"), how == QLatin1String("settings"));
    settings.sync();
    WindowOnPty f;
    // The window has been built by now, so the entry can go again and does not reach later tests.
    settings.remove(QStringLiteral("port"));
    settings.sync();
    if (how == QLatin1String("option"))
        f.window->set_keep_port_open(true);
    QVERIFY(f.wait_until_open());
    // Set up once the port is open, so that closes during the start are not counted.
    QSignalSpy closes(f.port, &QIODevice::aboutToClose);

    f.click("get_version");
    QCOMPARE(f.pty.read_at_least(3, 2000), hex_bytes("AA0901"));
    // The reopen tick after the command closes and opens the port, unless it is kept open. (The
    // flag itself is gone within 100 ms, so a slow build may not see it set.)
    if (keptOpen) {
        QCOMPARE(commands::response_flags.port_reopen_pending, 0);
        // Three reopen intervals pass, enough for a tick to have closed the port if it were going
        // to.
        QTest::qWait(3 * console::kReopenIntervalMs);
        QCOMPARE(closes.count(), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(closes.count() > 0, 2000);
    }
    // The closes so far belong to the first command; the send is judged by what is added to them.
    const int closes_after_command = closes.count();
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("AA 08 01"));
    f.click("senddata");
    QCOMPARE(f.pty.read_at_least(3, 2000), hex_bytes("AA0801"));
    // The send reopens at once unless the port is kept open.
    QCOMPARE(closes.count() > closes_after_command, !keptOpen);
    // Whether it was reopened or left alone, the port has to be usable afterwards.
    QVERIFY(f.port->isOpen());
}

// The tests build widgets, so this main creates the application object they need.
QTEST_MAIN(WindowAnswerPiecesTest)
#include "tst_window_answer_pieces.moc"
