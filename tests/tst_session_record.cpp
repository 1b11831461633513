// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The session record, its log lines, the log file and saved logs, and the find bar's patterns:
// the widget-free part of the session log and of finding in the receive view.

#include "base/whole_file.h"
#include "commands/response_flags.h"
#include "file_size_limit.h"
#include "session/session_capture.h"
#include "session/session_log_file.h"
#include "session/session_record.h"
#include "session/text_search.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using protocol::KeyVisibility;

namespace {

const QByteArray kNetworkKey = QByteArray::fromHex("3F910C7A5ED248B61D836EF529C4075B");
const QByteArray kApplicationKey = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");

qint64 fixed_time_ms()
{
    return QDateTime(QDate(2026, 12, 16), QTime(18, 15, 3, 7), Qt::LocalTime).toMSecsSinceEpoch();
}
const QByteArray kFixedTimeText = "2026-12-16 18:15:03.007 ";

commands::ResponseFlags key_pending(int which)
{
    commands::ResponseFlags flags;
    flags.key_read_pending = which;
    return flags;
}

QString hex_of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// What a line says after its time stamp, without the line end.
QString line_body(const session::SessionEvent &event, KeyVisibility keys)
{
    const QByteArray line = session::session_line(event, keys);
    if (!line.startsWith(kFixedTimeText) || !line.endsWith('\n'))
        return QStringLiteral("(malformed: %1)").arg(QString::fromUtf8(line));
    return QString::fromUtf8(
        line.mid(kFixedTimeText.size(), line.size() - kFixedTimeText.size() - 1));
}

} // namespace

class SessionRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void line_of_each_event_data();
    void line_of_each_event();
    void descriptions_only_where_frames_are_data();
    void descriptions_only_where_frames_are();
    void key_cut_in_two_chunks_stays_hidden();
    void decoded_bytes_hide_the_key_taken_data();
    void decoded_bytes_hide_the_key_taken();
    void log_files_are_the_owners_only_data();
    void log_files_are_the_owners_only();
    void log_file_belongs_to_one_console();
    void log_file_knows_when_its_path_moved_on_data();
    void log_file_knows_when_its_path_moved_on();
    void keeps_order_within_its_bounds();
    void chunks_keep_no_spare_room();
    void time_stamps_of_the_local_time();
    void log_file_appends_whole_lines();
    void log_file_fails_once_and_stops_data();
    void log_file_fails_once_and_stops();
    void saved_log_has_every_event_data();
    void saved_log_has_every_event();
    void save_to_an_unwritable_path_fails();
    void saves_cut_short_are_not_kept_data();
    void saves_cut_short_are_not_kept();
    void saves_to_a_pipe_write_in_place();
    void default_file_name();
    void search_pattern_data();
    void search_pattern();
    void find_in_line_cases_data();
    void find_in_line_cases();
    void find_wrapping_cases_data();
    void find_wrapping_cases();
};

void SessionRecordTest::line_of_each_event_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("keyRead");
    QTest::addColumn<bool>("showKeys");
    QTest::addColumn<QString>("expected");

    const int received = int(session::EventDirection::Received);
    const int sent = int(session::EventDirection::Sent);
    const int note = int(session::EventDirection::Note);
    const QString net_hex = hex_of(kNetworkKey);
    const QString app_hex = hex_of(kApplicationKey);

    QTest::newRow("lightness status")
        << received << QByteArray::fromHex("0003824E8000") << QString() << 0 << false
        << QStringLiteral(u"← Light Lightness Status from 0x0003: 0x8000 [00 03 82 4E 80 00]");
    QTest::newRow("power answer") << received << QByteArray::fromHex("AA0401") << QString() << 0
                                  << false
                                  << QStringLiteral(u"← Transmit power answer: 4 dBm [AA 04 01]");
    QTest::newRow("two answers in one chunk")
        << received << QByteArray::fromHex("AA0300E8FF824B00") << QString() << 0 << false
        << QStringLiteral(u"← Done: Transmit power set; Done: Light Lightness Get "
                          u"[AA 03 00 E8 FF 82 4B 00]");
    QTest::newRow("answer and stray byte")
        << received << QByteArray::fromHex("AA040141") << QString() << 0 << false
        << QStringLiteral(u"← Transmit power answer: 4 dBm; Unknown bytes: 41 (incomplete "
                          u"frame) [AA 04 01 41]");
    QTest::newRow("raw text received") << received << QByteArrayLiteral("hello\r\n") << QString()
                                       << 0 << false << QStringLiteral(u"← [68 65 6C 6C 6F 0D 0A]");
    QTest::newRow("raw bytes received") << received << QByteArray::fromHex("FE00FD") << QString()
                                        << 0 << false << QStringLiteral(u"← [FE 00 FD]");
    QTest::newRow("lightness read sent")
        << sent << QByteArray::fromHex("E8FF0003824B") << QString() << 0 << false
        << QStringLiteral(u"→ Light Lightness Get to 0x0003 [E8 FF 00 03 82 4B]");
    QTest::newRow("text sent") << sent << QByteArrayLiteral("AT\r\n") << QString() << 0 << false
                               << QStringLiteral(u"→ [41 54 0D 0A]");
    QTest::newRow("network key set, hidden")
        << sent << QByteArray::fromHex("E9FF09") + kNetworkKey << QString() << 0 << false
        << QStringLiteral(u"→ Network key set: <network key hidden> "
                          u"[E9 FF 09 <network key hidden>]");
    QTest::newRow("network key set, shown")
        << sent << QByteArray::fromHex("E9FF09") + kNetworkKey << QString() << 0 << true
        << QStringLiteral(u"→ Network key set: %1 [E9 FF 09 %1]").arg(net_hex);
    QTest::newRow("application key set, hidden")
        << sent << QByteArray::fromHex("E9FF0B") + kApplicationKey << QString() << 0 << false
        << QStringLiteral(u"→ Application key set: <application key hidden> "
                          u"[E9 FF 0B <application key hidden>]");
    // Typed one pair short in the send box: still a key set, its key bytes hidden all the same.
    QTest::newRow("network key set one pair short, hidden")
        << sent << QByteArray::fromHex("E9FF09") + kNetworkKey.left(15) << QString() << 0 << false
        << QStringLiteral(u"→ Network key set: <network key hidden> "
                          u"[E9 FF 09 <network key hidden>]");
    QTest::newRow("network key set one pair short, shown")
        << sent << QByteArray::fromHex("E9FF09") + kNetworkKey.left(15) << QString() << 0 << true
        << QStringLiteral(u"→ Network key set: %1 [E9 FF 09 %1]").arg(hex_of(kNetworkKey.left(15)));
    // Typed one pair long: every byte after the head is the key's, the extra pair too.
    QTest::newRow("network key set one pair long, hidden")
        << sent << QByteArray::fromHex("E9FF09") + kNetworkKey + QByteArray::fromHex("5A")
        << QString() << 0 << false
        << QStringLiteral(u"→ Network key set: <network key hidden> "
                          u"[E9 FF 09 <network key hidden>]");
    QTest::newRow("network key set one pair long, shown")
        << sent << QByteArray::fromHex("E9FF09") + kNetworkKey + QByteArray::fromHex("5A")
        << QString() << 0 << true
        << QStringLiteral(u"→ Network key set: %1 [E9 FF 09 %1]")
               .arg(net_hex + QStringLiteral(" 5A"));
    QTest::newRow("network key set and another frame behind it, hidden")
        << sent << QByteArray::fromHex("E9FF09") + kNetworkKey + QByteArray::fromHex("AA0401")
        << QString() << 0 << false
        << QStringLiteral(u"→ Network key set: <network key hidden>; Transmit power read "
                          u"[E9 FF 09 <network key hidden> AA 04 01]");
    QTest::newRow("application key set cut short after stray bytes, hidden")
        << sent << QByteArray::fromHex("0102E9FF0B") + kApplicationKey.left(11) << QString() << 0
        << false
        << QStringLiteral(
               u"→ Unknown bytes: 01 02 (not the start of a frame); Application key "
               u"set: <application key hidden> [01 02 E9 FF 0B <application key hidden>]");
    QTest::newRow("network key answer, hidden")
        << received << kNetworkKey << QString() << commands::kKeyReadNetwork << false
        << QStringLiteral(u"← Network key answer: <network key hidden> [<network key hidden>]");
    QTest::newRow("application key answer, shown")
        << received << kApplicationKey << QString() << commands::kKeyReadApplication << true
        << QStringLiteral(u"← Application key answer: %1 [%1]").arg(app_hex);
    QTest::newRow("key answer and acknowledgement, hidden")
        << received << kApplicationKey + QByteArray::fromHex("AA0300") << QString()
        << commands::kKeyReadApplication << false
        << QStringLiteral(u"← Application key answer: <application key hidden>; Done: Transmit "
                          u"power set [<application key hidden> AA 03 00]");
    QTest::newRow("short key answer, hidden")
        << received << kNetworkKey.left(10) << QString() << commands::kKeyReadNetwork << false
        << QStringLiteral(u"← Network key answer: <network key hidden> [<network key hidden>]");
    QTest::newRow("key bytes without a read are data")
        << received << kNetworkKey << QString() << 0 << false
        << QStringLiteral(u"← [%1]").arg(net_hex);
    QTest::newRow("hint") << note << QByteArray()
                          << QStringLiteral(u"提示：节点地址应为4位十六进制数，例如 0003\r\n") << 0
                          << false
                          << QStringLiteral(u"· 提示：节点地址应为4位十六进制数，例如 0003");
    QTest::newRow("note of two lines")
        << note << QByteArray() << QStringLiteral(u"第一行\r\n第二行\n") << 0 << false
        << QStringLiteral(u"· 第一行\\n第二行");
}

void SessionRecordTest::line_of_each_event()
{
    QFETCH(int, direction);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    QFETCH(int, keyRead);
    QFETCH(bool, showKeys);
    QFETCH(QString, expected);

    session::SessionRecord record;
    const qint64 time = fixed_time_ms();
    const session::SessionEvent &event =
        direction == int(session::EventDirection::Received)
            ? record.add_received(time, bytes, key_pending(keyRead))
        : direction == int(session::EventDirection::Sent) ? record.add_sent(time, bytes)
                                                          : record.add_note(time, note);
    const KeyVisibility keys = showKeys ? KeyVisibility::Shown : KeyVisibility::Hidden;
    QCOMPARE(line_body(event, keys), expected);
    // Where a key is hidden, none of its bytes shows.
    if (expected.contains(QLatin1String("key hidden"))) {
        const QByteArray line = session::session_line(event, keys);
        QVERIFY(!line.contains(hex_of(kNetworkKey.left(10)).toLatin1()));
        QVERIFY(!line.contains(hex_of(kApplicationKey.left(10)).toLatin1()));
    }
}

void SessionRecordTest::descriptions_only_where_frames_are_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("descriptions");
    QTest::newRow("node on/off status")
        << QByteArray::fromHex("0005820401")
        << QStringList{QStringLiteral("Generic OnOff Status from 0x0005: on")};
    QTest::newRow("scan result") << QByteArray::fromHex("E9FF000112340007")
                                 << QStringList{QStringLiteral(
                                        "Scan result: device 0x1234 provisioned as 0x0007")};
    QTest::newRow("frame after garbage")
        << QByteArray::fromHex("FEAA0401")
        << QStringList{QStringLiteral("Unknown bytes: FE (not the start of a frame)"),
                       QStringLiteral("Transmit power answer: 4 dBm")};
    QTest::newRow("garbage only") << QByteArray::fromHex("FEFDFC") << QStringList();
    QTest::newRow("text only") << QByteArrayLiteral("OK\r\n") << QStringList();
}

void SessionRecordTest::descriptions_only_where_frames_are()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, descriptions);
    session::SessionRecord record;
    const session::SessionEvent &event =
        record.add_received(fixed_time_ms(), chunk, commands::ResponseFlags());
    QCOMPARE(session::event_descriptions(event, KeyVisibility::Hidden), descriptions);
}

void SessionRecordTest::key_cut_in_two_chunks_stays_hidden()
{
    session::SessionRecord record;
    const qint64 time = fixed_time_ms();
    // The key comes in 10 and 6 bytes, the second piece with an acknowledgement behind it.
    record.add_received(time, kNetworkKey.left(10), key_pending(commands::kKeyReadNetwork));
    record.add_received(time, kNetworkKey.mid(10) + QByteArray::fromHex("AA0300"),
                        commands::ResponseFlags());
    record.add_received(time, kNetworkKey.left(4), commands::ResponseFlags());
    QCOMPARE(record.at(0).key_bytes, 10);
    QCOMPARE(record.at(1).key_bytes, 6);
    QCOMPARE(record.at(2).key_bytes, 0);
    QCOMPARE(line_body(record.at(1), KeyVisibility::Hidden),
             QStringLiteral(u"← Network key answer: <network key hidden>; Done: Transmit power "
                            u"set [<network key hidden> AA 03 00]"));
    QVERIFY(!session::session_line(record.at(1), KeyVisibility::Hidden)
                 .contains(hex_of(kNetworkKey.mid(10)).toLatin1()));
    // After 16 key bytes the data is shown again.
    QCOMPARE(line_body(record.at(2), KeyVisibility::Hidden),
             QStringLiteral(u"← [%1]").arg(hex_of(kNetworkKey.left(4))));

    // A send ends the wait for the rest of a key.
    record.add_received(time, kApplicationKey.left(8), key_pending(commands::kKeyReadApplication));
    record.add_sent(time, QByteArray::fromHex("AA0401"));
    record.add_received(time, QByteArray::fromHex("AA0401"), commands::ResponseFlags());
    QCOMPARE(record.at(5).key_bytes, 0);
    QCOMPARE(line_body(record.at(5), KeyVisibility::Hidden),
             QStringLiteral(u"← Transmit power answer: 4 dBm [AA 04 01]"));
}

void SessionRecordTest::decoded_bytes_hide_the_key_taken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("keyTaken"); // 0 none, else kKeyReadNetwork or kKeyReadApplication
    QTest::addColumn<QString>("expected");
    QTest::newRow("a node's status while a key is awaited")
        << QByteArray::fromHex("0004824E1234") << 0
        << QStringLiteral(u"← Light Lightness Status from 0x0004: 0x1234 [00 04 82 4E 12 34]");
    QTest::newRow("the key taken")
        << kNetworkKey << commands::kKeyReadNetwork
        << QStringLiteral(u"← Network key answer: <network key hidden> [<network key hidden>]");
    QTest::newRow("the application key taken")
        << kApplicationKey << commands::kKeyReadApplication
        << QStringLiteral(u"← Application key answer: <application key hidden> "
                          u"[<application key hidden>]");
    // Shown in the view as data: the log says what the view showed.
    QTest::newRow("bytes too few for a key, shown as data")
        << kNetworkKey.left(4) << 0 << QStringLiteral(u"← [3F 91 0C 7A]");
}

void SessionRecordTest::decoded_bytes_hide_the_key_taken()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, keyTaken);
    QFETCH(QString, expected);
    session::SessionRecord record;
    // A key read pending in the counting of add_received does not reach add_decoded.
    record.add_received(fixed_time_ms(), QByteArray(), key_pending(commands::kKeyReadNetwork));
    std::optional<protocol::KeyKind> key;
    if (keyTaken != 0)
        key = keyTaken == commands::kKeyReadNetwork ? protocol::KeyKind::Network
                                                    : protocol::KeyKind::Application;
    const session::SessionEvent &event = record.add_decoded(fixed_time_ms(), bytes, key);
    QCOMPARE(line_body(event, KeyVisibility::Hidden), expected);
}

void SessionRecordTest::log_files_are_the_owners_only_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("existing");
    QTest::newRow("log file") << false << false;
    QTest::newRow("saved log") << true << false;
    QTest::newRow("saved over a file readable by all") << true << true;
}

void SessionRecordTest::log_files_are_the_owners_only()
{
    QFETCH(bool, saved);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.log"));
    if (existing) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QVERIFY(earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    session::SessionRecord record;
    record.add_sent(fixed_time_ms(), QByteArray::fromHex("E9FF09") + kNetworkKey);
    session::SessionLogFile log;
    if (saved) {
        QVERIFY(session::save_session_record(record, path, KeyVisibility::Shown, nullptr));
    } else {
        QVERIFY(log.open(path));
        QVERIFY(log.write_line(session::session_line(record.at(0), KeyVisibility::Shown)));
    }
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0600u);
}

void SessionRecordTest::log_file_belongs_to_one_console()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    session::SessionLogFile first;
    QVERIFY(first.open(path));
    // A second console on the same file would have its half-written lines taken back over the
    // first one's lines.
    session::SessionLogFile second;
    QVERIFY(!second.open(path));
    QCOMPARE(second.state(), session::SessionLogFile::State::Failed);
    QVERIFY(!second.error_text().isEmpty());
    first.close();
    QVERIFY(second.open(path));
}

void SessionRecordTest::log_file_knows_when_its_path_moved_on_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stillThere");
    QTest::newRow("untouched") << QStringLiteral("none") << true;
    QTest::newRow("removed") << QStringLiteral("rm") << false;
    QTest::newRow("rotated") << QStringLiteral("mv") << false;
    QTest::newRow("a saved log written over it") << QStringLiteral("save") << false;
}

void SessionRecordTest::log_file_knows_when_its_path_moved_on()
{
    QFETCH(QString, change);
    QFETCH(bool, stillThere);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    session::SessionLogFile log;
    QVERIFY(log.open(path));
    QVERIFY(log.still_at_path());
    if (change == QLatin1String("rm"))
        QVERIFY(QFile::remove(path));
    else if (change == QLatin1String("mv"))
        QVERIFY(QFile::rename(path, path + QStringLiteral(".1")));
    else if (change == QLatin1String("save"))
        QVERIFY(session::save_session_record(session::SessionRecord(), path, KeyVisibility::Hidden,
                                             nullptr));
    QCOMPARE(log.still_at_path(), stillThere);
}

void SessionRecordTest::keeps_order_within_its_bounds()
{
    session::SessionRecord record({5, 100});
    const qint64 time = fixed_time_ms();
    for (int i = 0; i < 8; ++i) {
        if (i % 3 == 0)
            record.add_note(time + i, QStringLiteral("note %1").arg(i));
        else if (i % 3 == 1)
            record.add_received(time + i, QByteArray(1, char(i)), commands::ResponseFlags());
        else
            record.add_sent(time + i, QByteArray(1, char(i)));
    }
    QCOMPARE(record.size(), 5);
    const session::EventDirection directions[] = {session::EventDirection::Note,
                                                  session::EventDirection::Received,
                                                  session::EventDirection::Sent};
    for (int k = 0; k < 5; ++k) {
        const int i = k + 3;
        QCOMPARE(record.at(k).time_ms, time + i);
        QCOMPARE(record.at(k).direction, directions[i % 3]);
    }
    QCOMPARE(record.at(0).text, QStringLiteral("note 3"));
    QCOMPARE(record.at(1).bytes, QByteArray(1, char(4)));

    // The byte bound: the oldest go until the rest fits; the newest stays even when it alone is
    // over the bound.
    record.add_received(time, QByteArray(60, 'a'), commands::ResponseFlags());
    record.add_received(time, QByteArray(60, 'b'), commands::ResponseFlags());
    QCOMPARE(record.size(), 1);
    QCOMPARE(record.at(0).bytes, QByteArray(60, 'b'));
    record.add_received(time, QByteArray(300, 'c'), commands::ResponseFlags());
    QCOMPARE(record.size(), 1);
    QCOMPARE(record.bytes_held(), 300);

    record.clear();
    QCOMPARE(record.size(), 0);
    QCOMPARE(record.bytes_held(), 0);
}

void SessionRecordTest::chunks_keep_no_spare_room()
{
    // As QIODevice::readAll returns them: 20 bytes in a block of 16 KB.
    QByteArray chunk(16384, 'x');
    chunk.resize(20);
    QVERIFY(chunk.capacity() >= 16384);
    session::SessionRecord record;
    record.add_received(fixed_time_ms(), chunk, commands::ResponseFlags());
    record.add_sent(fixed_time_ms(), chunk);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(record.at(i).bytes, QByteArray(20, 'x'));
        QVERIFY(record.at(i).bytes.capacity() < 1024);
    }
}

void SessionRecordTest::time_stamps_of_the_local_time()
{
    session::SessionRecord record;
    // Across a second and a day, in one run: the per-second cache must not keep an old text.
    const QDateTime times[] = {
        QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime),
        QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 0), Qt::LocalTime),
        QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 42), Qt::LocalTime),
        QDateTime(QDate(2027, 1, 1), QTime(10, 5, 9, 500), Qt::LocalTime),
    };
    const char *const texts[] = {"2026-12-31 23:59:59.999 ", "2027-01-01 00:00:00.000 ",
                                 "2027-01-01 00:00:00.042 ", "2027-01-01 10:05:09.500 "};
    for (int i = 0; i < 4; ++i) {
        const session::SessionEvent &event =
            record.add_note(times[i].toMSecsSinceEpoch(), QStringLiteral("x"));
        QCOMPARE(session::session_line(event, KeyVisibility::Hidden),
                 QByteArray(texts[i]) + "\xC2\xB7 x\n");
    }
}

void SessionRecordTest::log_file_appends_whole_lines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier session\n");
    }
    session::SessionLogFile log;
    QVERIFY(log.open(path));
    QVERIFY(log.is_open());
    QVERIFY(log.write_line("first\n"));
    // Written through at once: another reader sees the line before the file is closed.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QCOMPARE(reader.readAll(), QByteArray("earlier session\nfirst\n"));
    QVERIFY(log.write_line("second\n"));
    QCOMPARE(reader.readAll(), QByteArray("second\n"));
    log.close();
    QCOMPARE(log.state(), session::SessionLogFile::State::Closed);
    QVERIFY(!log.write_line("after close\n"));
}

void SessionRecordTest::log_file_fails_once_and_stops_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("missing directory")
        << QStringLiteral("missing/session.log") << false << QStringLiteral("No such file");
    QTest::newRow("a directory") << QStringLiteral(".") << false << QString();
    QTest::newRow("full disk") << QStringLiteral("/dev/full") << true
                               << QStringLiteral("No space left");
    QTest::newRow("file size limit")
        << QStringLiteral("limited.log") << true << QStringLiteral("too large");
}

void SessionRecordTest::log_file_fails_once_and_stops()
{
    QFETCH(QString, where);
    QFETCH(bool, opens);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    const QString path = where.startsWith(QLatin1Char('/')) ? where : dir.filePath(where);
    std::unique_ptr<FileSizeLimit> limit;
    if (where == QLatin1String("limited.log")) {
        limit = std::make_unique<FileSizeLimit>(1050);
        QVERIFY(limit->set);
    }
    session::SessionLogFile log;
    QCOMPARE(log.open(path), opens);
    QCOMPARE(log.path(), path);
    const QByteArray line = QByteArray(99, 'x') + '\n';
    int written = 0;
    if (opens) {
        while (written < 100 && log.write_line(line))
            ++written;
        QVERIFY(written < 100);
    }
    QCOMPARE(log.state(), session::SessionLogFile::State::Failed);
    QVERIFY2(log.error_text().contains(errorPart), qPrintable(log.error_text()));
    QVERIFY(!log.error_text().isEmpty());
    // Failed stays failed: nothing more is tried.
    QVERIFY(!log.write_line(line));
    QCOMPARE(log.state(), session::SessionLogFile::State::Failed);
    if (limit) {
        limit.reset();
        // Ten lines fit; of the eleventh, cut by the limit, nothing stays.
        QCOMPARE(written, 10);
        QCOMPARE(QFileInfo(path).size(), 1000);
    }
}

void SessionRecordTest::saved_log_has_every_event_data()
{
    QTest::addColumn<bool>("showKeys");
    QTest::newRow("keys hidden") << false;
    QTest::newRow("keys shown") << true;
}

void SessionRecordTest::saved_log_has_every_event()
{
    QFETCH(bool, showKeys);
    const KeyVisibility keys = showKeys ? KeyVisibility::Shown : KeyVisibility::Hidden;
    session::SessionRecord record;
    const qint64 time = fixed_time_ms();
    record.add_sent(time, QByteArray::fromHex("E9FF09") + kNetworkKey);
    record.add_received(time, QByteArray::fromHex("E9FF0900"), commands::ResponseFlags());
    record.add_note(time, QStringLiteral(u"发射功率：4dbm\r\n"));
    // Enough lines for several blocks of the saved file.
    for (int i = 0; i < 30000; ++i)
        record.add_received(time + i, QByteArray(20, char('A' + i % 26)),
                            commands::ResponseFlags());
    QByteArray expected;
    for (int i = 0; i < record.size(); ++i)
        expected += session::session_line(record.at(i), keys);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.log"));
    QString error;
    QVERIFY(session::save_session_record(record, path, keys, &error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    QCOMPARE(content.size(), expected.size());
    QVERIFY(content == expected);
    QCOMPARE(content.count('\n'), record.size());
    QCOMPARE(content.contains(hex_of(kNetworkKey).toLatin1()), showKeys);
    QCOMPARE(content.contains("<network key hidden>"), !showKeys);
}

void SessionRecordTest::save_to_an_unwritable_path_fails()
{
    session::SessionRecord record;
    record.add_note(fixed_time_ms(), QStringLiteral("x"));
    QTemporaryDir dir;
    QString error;
    QVERIFY(!session::save_session_record(record, dir.filePath(QStringLiteral("missing/saved.log")),
                                          KeyVisibility::Hidden, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

void SessionRecordTest::saves_cut_short_are_not_kept_data()
{
    QTest::addColumn<QString>("saver");
    QTest::newRow("saved log") << QStringLiteral("log");
    QTest::newRow("saved capture") << QStringLiteral("capture");
    QTest::newRow("whole file") << QStringLiteral("file");
}

// A full disk or a file size limit in the middle of a save: the save fails with the reason and
// the path keeps what it held. Qt's buffered write once kept the refused bytes in its buffer, and
// the file was put in place cut short.
void SessionRecordTest::saves_cut_short_are_not_kept()
{
    QFETCH(QString, saver);
    session::SessionRecord record;
    for (int i = 0; i < 200; ++i) {
        record.add_note(fixed_time_ms() + i, QStringLiteral("note %1 ").arg(i).repeated(8));
        record.add_received(fixed_time_ms() + i, QByteArray(64, char(i)),
                            commands::ResponseFlags());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("what was there");
    }
    QString error;
    bool saved = true;
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.set);
        if (saver == QLatin1String("log"))
            saved = session::save_session_record(record, path, KeyVisibility::Hidden, &error);
        else if (saver == QLatin1String("capture"))
            saved = session::save_session_capture(record, path, KeyVisibility::Hidden, &error);
        else
            saved = console::write_whole_file(path, QByteArray(20000, 'x'), &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("what was there"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved")});
}

// A path that is no regular file (/dev/null, a pipe) is written, not replaced by a file: run as
// root, a file put in place of /dev/null once took the device's place.
void SessionRecordTest::saves_to_a_pipe_write_in_place()
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QString error;
    QVERIFY2(console::write_whole_file(QFile::decodeName(pipe), QByteArray("profile"), &error,
                                       console::WholeFile::Access::OwnerOnly),
             qPrintable(error));
    struct stat status = {};
    QCOMPARE(::stat(pipe.constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    char bytes[16] = {};
    QCOMPARE(::read(reader, bytes, sizeof bytes), ssize_t(7));
    QCOMPARE(QByteArray(bytes), QByteArray("profile"));
    ::close(reader);
    QCOMPARE(QDir(dir.path()).entryList(QDir::System | QDir::Files),
             QStringList{QStringLiteral("pipe")});
}

void SessionRecordTest::default_file_name()
{
    QCOMPARE(session::default_log_file_name(QDateTime(QDate(2026, 12, 6), QTime(8, 5, 3))),
             QStringLiteral("mesh-console-20261206-080503.log"));
}

void SessionRecordTest::search_pattern_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("caseSensitive");
    QTest::newRow("text") << QStringLiteral("Power") << false << false << QStringLiteral("Power")
                          << true << false;
    QTest::newRow("text, match case")
        << QStringLiteral("Power") << false << true << QStringLiteral("Power") << true << true;
    QTest::newRow("text keeps blanks")
        << QStringLiteral(" a b ") << false << false << QStringLiteral(" a b ") << true << false;
    // The view writes hex in upper case and the pattern is made so: case matters no more.
    QTest::newRow("hex run together")
        << QStringLiteral("aa04") << true << false << QStringLiteral("AA 04") << true << true;
    QTest::newRow("hex with blanks") << QStringLiteral(" E8 ff  00 03 ") << true << false
                                     << QStringLiteral("E8 FF 00 03") << true << true;
    QTest::newRow("hex odd digits")
        << QStringLiteral("AA 0") << true << false << QString() << false << true;
    QTest::newRow("hex non-digit")
        << QStringLiteral("AG") << true << false << QString() << false << true;
    QTest::newRow("hex empty") << QStringLiteral("  ") << true << false << QString() << true
                               << true;
}

void SessionRecordTest::search_pattern()
{
    QFETCH(QString, typed);
    QFETCH(bool, hex);
    QFETCH(bool, matchCase);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(bool, caseSensitive);
    const session::SearchPattern pattern = session::make_search_pattern(typed, hex, matchCase);
    QCOMPARE(pattern.valid, valid);
    if (valid)
        QCOMPARE(pattern.text, text);
    QCOMPARE(pattern.case_sensitivity == Qt::CaseSensitive, caseSensitive);
    QCOMPARE(pattern.whole_bytes, hex);
}

void SessionRecordTest::find_in_line_cases_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("backward");

    const QString hex_line = QStringLiteral(u"[18:15:03] 收<-：1A A0 4A AA 04 00 AA 04 ");
    QTest::newRow("text, any case") << QStringLiteral("Power power POWER")
                                    << QStringLiteral("power") << false << false << 0 << 0 << 12;
    QTest::newRow("text, match case") << QStringLiteral("Power power POWER")
                                      << QStringLiteral("power") << false << true << 0 << 6 << 6;
    QTest::newRow("text from the middle")
        << QStringLiteral("Power power POWER") << QStringLiteral("power") << false << false << 7
        << 12 << 6;
    QTest::newRow("text, none") << QStringLiteral("Power") << QStringLiteral("watt") << false
                                << false << 0 << -1 << -1;
    // The bytes start at 15: AA 04 stands at 24 and 33.
    QTest::newRow("hex whole bytes")
        << hex_line << QStringLiteral("aa04") << true << false << 0 << 24 << 33;
    QTest::newRow("hex from after the first")
        << hex_line << QStringLiteral("AA 04") << true << false << 25 << 33 << 24;
    QTest::newRow("hex in the middle")
        << hex_line << QStringLiteral("A0 4A") << true << false << 0 << 18 << 18;
    QTest::newRow("hex half bytes never")
        << QStringLiteral("1AA 04B") << QStringLiteral("AA 04") << true << false << 0 << -1 << -1;
    QTest::newRow("hex after half bytes")
        << QStringLiteral("1AA 04 AA 04") << QStringLiteral("AA 04") << true << false << 0 << 7
        << 7;
    QTest::newRow("text finds half bytes")
        << QStringLiteral("1AA 04B") << QStringLiteral("AA 04") << false << false << 0 << 1 << 1;
    QTest::newRow("hex invalid") << hex_line << QStringLiteral("AA0") << true << false << 0 << -1
                                 << -1;
}

void SessionRecordTest::find_in_line_cases()
{
    QFETCH(QString, line);
    QFETCH(QString, typed);
    QFETCH(bool, hex);
    QFETCH(bool, matchCase);
    QFETCH(int, from);
    QFETCH(int, forward);
    QFETCH(int, backward);
    const session::SearchPattern pattern = session::make_search_pattern(typed, hex, matchCase);
    QCOMPARE(session::find_in_line(line, pattern, from), forward);
    // Backward from the same place, or from the end when searching from the start.
    QCOMPARE(session::find_last_in_line(line, pattern, from == 0 ? -1 : from), backward);
}

void SessionRecordTest::find_wrapping_cases_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<bool>("folds");
    // Lines as a document's raw text gives them, ended by U+2029.
    //   0          11          23
    //   "Needle one|needle two|Needle three"
    QTest::newRow("next") << QStringLiteral("needle") << false << 1 << false << 11 << false << true;
    QTest::newRow("next from a match")
        << QStringLiteral("needle") << false << 11 << false << 11 << false << true;
    QTest::newRow("next wraps") << QStringLiteral("Needle") << true << 24 << false << 0 << true
                                << false;
    QTest::newRow("next past the end wraps")
        << QStringLiteral("two") << false << 500 << false << 18 << true << true;
    QTest::newRow("previous") << QStringLiteral("needle") << false << 21 << true << 11 << false
                              << true;
    QTest::newRow("previous at a match")
        << QStringLiteral("needle") << false << 22 << true << 22 << false << true;
    QTest::newRow("previous wraps")
        << QStringLiteral("needle") << true << 10 << true << 11 << true << false;
    QTest::newRow("previous from before the start")
        << QStringLiteral("Needle") << false << -1 << true << 22 << true << true;
    QTest::newRow("no letters, no folding")
        << QStringLiteral(u"一 01") << false << 0 << false << -1 << false << false;
    QTest::newRow("none") << QStringLiteral("four") << false << 5 << false << -1 << false << true;
}

void SessionRecordTest::find_wrapping_cases()
{
    QFETCH(QString, typed);
    QFETCH(bool, matchCase);
    QFETCH(int, position);
    QFETCH(bool, backward);
    QFETCH(int, at);
    QFETCH(bool, wrapped);
    QFETCH(bool, folds);
    const QString text = QStringLiteral(u"Needle one needle two Needle three");
    const session::SearchPattern pattern = session::make_search_pattern(typed, false, matchCase);
    session::TextMatch match = find_wrapping(text, pattern, position, backward);
    QCOMPARE(match.at, at);
    QCOMPARE(match.wrapped, wrapped);
    // Folded text and pattern find the same.
    QCOMPARE(session::folds_case(pattern), folds);
    if (folds) {
        match = session::find_wrapping(text.toCaseFolded(), session::folded_pattern(pattern),
                                       position, backward);
        QCOMPARE(match.at, at);
        QCOMPARE(match.wrapped, wrapped);
    }
}

QTEST_GUILESS_MAIN(SessionRecordTest)
#include "tst_session_record.moc"
