// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The real mesh-module-sim executable, talked to over its pseudo-terminal the way the console does.

#include "hex.h"

#include "protocol/frame_parser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Generous: the machine running the tests may be busy.
constexpr int kStartTimeoutMs = 20000;
// An upper bound and not a pause: the reads and waits that use it return as soon as what they wait
// for is there, so only a failing run takes this long.
constexpr int kAnswerTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 20000;
// After the expected bytes, how long to look for bytes that should not come.
constexpr int kQuietWindowMs = 300;

// The simulator as a child process.
class Simulator
{
public:
    // A failed QVERIFY returns from the test function at once, so this destructor is what ends the
    // child on every early way out. It waits after the kill because a QProcess must not be
    // destroyed while its process still runs.
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kStopTimeoutMs);
        }
    }

    // Starts it and waits for the device path on the first line of standard output.
    bool start(const QStringList &arguments)
    {
        // The path macro has to expand to a string literal, since QStringLiteral builds the string
        // at compile time.
        m_process.start(QStringLiteral(MESH_MODULE_SIM_PATH), arguments);
        if (!m_process.waitForStarted(kStartTimeoutMs))
            return false;
        QElapsedTimer clock;
        clock.start();
        // Waits for a whole line, so that a path arriving in two parts is not taken half. The wait
        // goes in slices of 100 ms, which lets a child that ends early be noticed long before the
        // start timeout.
        while (!m_process.canReadLine() && clock.elapsed() < kStartTimeoutMs) {
            // waitForReadyRead gives false both when a slice passes without output and when the
            // child has ended. Only the process state tells the two apart, and only the second is
            // a reason to give up.
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning)
                return false;
        }
        // The line still carries its newline, which would make the path unusable for open(). When
        // nothing was printed in time the result is empty and start() reports failure.
        m_device_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !m_device_path.isEmpty();
    }

    QString device_path() const { return m_device_path; }
    qint64 pid() const { return m_process.processId(); }

    // Sends the signal and returns whether the child ended within the timeout. Call it only while
    // the child runs: QProcess gives 0 as the id of a process that is not running, and kill() with
    // 0 signals the caller's whole process group.
    bool stop(int signal)
    {
        ::kill(pid_t(m_process.processId()), signal);
        return m_process.waitForFinished(kStopTimeoutMs);
    }

    // Runs to its end on its own, for invocations that should not serve.
    bool run_to_end(const QStringList &arguments)
    {
        // No wait for a first line here: invocations that are refused or just print help end by
        // themselves. False means that the child did not end in time or could not be started; exit
        // code and output are then read through process().
        m_process.start(QStringLiteral(MESH_MODULE_SIM_PATH), arguments);
        return m_process.waitForFinished(kStopTimeoutMs);
    }

    QProcess &process() { return m_process; }
    // Returns everything logged so far, not just what is new. It sees what QProcess has already
    // taken from the pipe, which happens in the event loop or in a waitFor call, so tests poll it
    // inside QTest::qWaitFor or call it after the child has ended.
    QString log()
    {
        // Reading empties QProcess's buffer, so the text is collected in m_log; otherwise a second
        // call would miss the lines the first one returned.
        m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_log;
    }

private:
    QProcess m_process;
    QString m_device_path;
    QString m_log;
};

// The console's end of the line: the device opened in raw mode.
class ConsoleEnd
{
public:
    ~ConsoleEnd() { close(); }

    bool open(const QString &path)
    {
        // O_NOCTTY keeps the device from becoming the test's controlling terminal. O_NONBLOCK
        // makes read() and write() return at once, so that the timeouts are decided by poll() and
        // the clock alone.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios settings{};
        if (::tcgetattr(m_fd, &settings) != 0)
            return false;
        // Without raw mode the terminal would hold input until a newline, echo it back and act on
        // control characters. The frames are binary: in AA 04 00, for example, the byte 04 would
        // be taken as the end-of-file character and not delivered.
        cfmakeraw(&settings);
        return ::tcsetattr(m_fd, TCSANOW, &settings) == 0;
    }

    // May be called repeatedly, and before the destructor does so again: the descriptor is set to
    // -1 after closing, so a number that the system has since given to something else is not
    // closed by mistake. After it, open() can be called anew.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Throws away what the line holds, as a port that is opened afresh may.
    void discard_input() { ::tcflush(m_fd, TCIOFLUSH); }

    // True only if the line took all bytes in one call. The descriptor does not block, so a full
    // line gives a short count or -1, and both count as failure; there is no retry.
    bool write(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // What arrives until at least minBytes have come or timeoutMs has passed.
    QByteArray read_at_least(int min_bytes, int timeout_ms)
    {
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        // The result can be longer than min_bytes, because each read takes whatever is there, up
        // to the buffer's size. It is shorter when the time runs out, so callers have to check
        // size or content themselves.
        while (received.size() < min_bytes) {
            // Worked out anew from the clock on each turn, so that many small reads do not stretch
            // the total beyond timeout_ms.
            const qint64 left = timeout_ms - clock.elapsed();
            if (left <= 0)
                break;
            pollfd request{m_fd, POLLIN, 0};
            // Waits for the shorter of 100 ms and the time left. With 30 ms left it waits 30 ms; a
            // timeout or an interrupted poll() goes back to the top, where the deadline is
            // checked.
            if (::poll(&request, 1, int(qMin<qint64>(left, 100))) <= 0)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            if (count > 0)
                received.append(buffer, int(count));
        }
        return received;
    }

    // Each read of the line with the time it came, until at least min_bytes have come.
    QVector<QByteArray> reads(int min_bytes, int timeout_ms)
    {
        // One entry for each read() that brought data, so the entries show how the bytes were
        // grouped on arrival. Pieces that come before the test gets to read are merged into one
        // entry: the number of entries is a lower bound for the number of pieces written.
        QVector<QByteArray> result;
        int total = 0;
        QElapsedTimer clock;
        clock.start();
        // The poll slice is fixed at 100 ms, so this may return up to about that much after
        // timeout_ms.
        while (total < min_bytes && clock.elapsed() < timeout_ms) {
            pollfd request{m_fd, POLLIN, 0};
            if (::poll(&request, 1, 100) <= 0)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
            if (count > 0) {
                result.append(QByteArray(buffer, int(count)));
                total += int(count);
            }
        }
        return result;
    }

private:
    // -1 stands for not open; close() relies on it.
    int m_fd = -1;
};

// One written item of the simulator's log: "HH:mm:ss.zzz -> <hex> | <meaning>".
struct Written
{
    // Time of day with milliseconds and no date, as the log prints it.
    QTime at;
    QByteArray bytes;
    QString meaning;
};

// Picks the lines with "->" out of the log, in log order; other lines do not match and are passed
// over. "12:00:00.250 -> AA 04 00 | Transmit power answer: 8 dBm" gives the time 12:00:00.250, the
// three bytes AA 04 00 and the text after the bar.
QVector<Written> written_items(const QString &log)
{
    // The multiline option makes ^ and $ match at each line; without it they would match only at
    // the ends of the whole log. Static, so the pattern is compiled once.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) -> ([0-9A-F ]+) \\| (.*)$"),
        QRegularExpression::MultilineOption);
    QVector<Written> items;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(log);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        items.append(Written{QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz")),
                             hex_bytes(match.captured(2).toLatin1()), match.captured(3)});
    }
    return items;
}

// CPU time the process has used, in clock ticks.
qint64 cpu_ticks(qint64 pid)
{
    // Linux's /proc. The file is gone once the process has ended and been waited for; the result
    // is then -1, which callers must tell apart from a real count.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name in parentheses may hold blanks: count fields after it.
    const QByteArray line = stat.readAll();
    // Cuts after the last ')' and the blank that follows it, so the state is field 0 of the rest.
    // The stat line numbers its fields from 1, with the state third and utime and stime 14th and
    // 15th, which makes them 11 and 12 here.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kUserTimeField = 11; // utime and stime, counted from the state field
    return fields.value(kUserTimeField).toLongLong() +
           fields.value(kUserTimeField + 1).toLongLong();
}

} // namespace

// QTest runs the slots in the order declared and calls a slot once for each row that its partner
// ending in _data adds. Every test starts its own simulator, so no keys, nodes or settings carry
// over from one row or test to the next. Most follow one path: start the child, open its device,
// write frames, then compare the bytes read back or the log.
class TestSimProcess : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void exchange_in_mode_data();
    void exchange_in_mode();
    void split_answers_data();
    void split_answers();
    void noise_keeps_clear_of_answers();
    void drops_repeat_with_the_seed();
    void node_list_drops_each_status();
    void profile_replay();
    void profile_without_acknowledgements();
    void refuses_bad_profile_data();
    void refuses_bad_profile();
    void answer_timing_data();
    void answer_timing();
    void times_take_a_unit_data();
    void times_take_a_unit();
    void answer_survives_port_reopen();
    void logs_every_frame();
    void stops_cleanly_data();
    void stops_cleanly();
    void stale_link_is_replaced();
    void refuses_to_replace_a_file();
    void rejects_bad_arguments_data();
    void rejects_bad_arguments();
    void prints_help_and_version_data();
    void prints_help_and_version();
    void help_says_how_a_profile_answers();
    void stream_data();
    void stream();
    void idle_without_reader_data();
    void idle_without_reader();
};

// The answers depend on the options that exchange() passes: two nodes, at addresses 00 02 and 00
// 03, and one device waiting. A change to those options changes what the rows must expect.
void TestSimProcess::exchange_data()
{
    QTest::addColumn<QByteArray>("writes"); // "|" between writes
    QTest::addColumn<QByteArray>("answers");

    const QByteArray key = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";
    QTest::newRow("power read") << QByteArray("AA 04 01") << QByteArray("AA 04 00");
    QTest::newRow("frame split over writes")
        << QByteArray("AA | 04 | 01") << QByteArray("AA 04 00");
    // The answers stand one after the other as the frames did: three bytes for the power read,
    // then the 16 bytes of the key, which come without any header.
    QTest::newRow("frames joined in one write")
        << QByteArray("AA 04 01 E9 FF AA")
        << QByteArray("AA 04 00 7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19");
    QTest::newRow("garbage skipped") << QByteArray("12 34 | AA 04 01") << QByteArray("AA 04 00");
    // The unknown command must be passed over as a whole and without an answer; were a byte of it
    // left over or too much taken, the power read behind it would be misread.
    QTest::newRow("unknown command skipped")
        << QByteArray("E9 FF 07 AA 04 01") << QByteArray("AA 04 00");
    // One frame to FF FF brings a status from each node, six bytes each and in order of address.
    QTest::newRow("node list") << QByteArray("E8 FF FF FF 82 4B")
                               << QByteArray("00 02 82 4E 00 00 00 03 82 4E 00 00");
    QTest::newRow("scan") << QByteArray("E9 FF 00") << QByteArray("E9 FF 00 01 D0 03 00 04");
    // The set is acknowledged with E9 FF 0B 00, and the read then returns the 16 bytes just set,
    // which shows that the key was stored and not only acknowledged.
    QTest::newRow("key set and read back")
        << QByteArray("E9 FF 0B " + key + " | E9 FF AB") << QByteArray("E9 FF 0B 00 " + key);
    // E8 FF 82 03 00 acknowledges the switch; the status read afterwards holds FF FF where the
    // node list row, with nodes left as they start, holds 00 00.
    QTest::newRow("switch and read a node")
        << QByteArray("E8 FF 00 02 82 03 01 | E8 FF 00 02 82 4B")
        << QByteArray("E8 FF 82 03 00 00 02 82 4E FF FF");
    // 80 4A confirms the removal of node 00 02. The list that follows holds 00 03 alone.
    QTest::newRow("removed node is gone from the node list")
        << QByteArray("E8 FF 00 02 80 49 | E8 FF FF FF 82 4B")
        << QByteArray("00 02 80 4A 00 03 82 4E 00 00");
}

void TestSimProcess::exchange()
{
    QFETCH(QByteArray, writes);
    QFETCH(QByteArray, answers);

    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--nodes"), QStringLiteral("2"),
                             QStringLiteral("--waiting"), QStringLiteral("1"),
                             QStringLiteral("--scan-delay"), QStringLiteral("200"),
                             QStringLiteral("--answer-delay"), QStringLiteral("50")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));

    // All parts go out without waiting for an answer, so the simulator has to queue its answers in
    // the order of the frames. Each part is its own write, with the blanks around the bar still in
    // the text given to hex_bytes.
    for (const QByteArray &write : writes.split('|'))
        QVERIFY(console.write(hex_bytes(write)));
    const QByteArray expected = hex_bytes(answers);
    // Waits for the expected length first and then listens a little longer. Surplus bytes are
    // appended to the same array, so the comparison fails on them and shows them.
    QByteArray received = console.read_at_least(expected.size(), kAnswerTimeoutMs);
    received += console.read_at_least(1, kQuietWindowMs);
    QCOMPARE(hex_text(received), hex_text(expected));
}

void TestSimProcess::exchange_in_mode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("writes"); // "|" between writes
    QTest::addColumn<QByteArray>("answers");

    const QStringList no_acks{QStringLiteral("--acks"), QStringLiteral("none")};
    // Neither the node set nor the power set brings an answer. The two reads prove that both took
    // effect: lightness FF FF, and power 02 where the simulator starts with 00.
    QTest::newRow("no acks: a set changes the state silently")
        << no_acks << QByteArray("E8 FF 00 02 82 03 01 | AA 03 02 | E8 FF 00 02 82 4B | AA 04 01")
        << QByteArray("00 02 82 4E FF FF AA 04 02");
    // Node 00 09 does not exist and its read stays unanswered. The removal of node 00 03 still
    // gets its 80 4A, so the mode silences acknowledgements of sets but not this node's own reply.
    QTest::newRow("no acks: no answer for a node that is not there")
        << no_acks << QByteArray("E8 FF 00 09 82 4B | E8 FF 00 03 80 49")
        << QByteArray("00 03 80 4A");
    // Eight frames in one write, each answer delayed by its own amount of up to 200 ms. An answer
    // with a short delay must still wait for the ones before it. Asking for the version twice, in
    // the middle and at the end, also checks that equal frames are each answered.
    QTest::newRow("jitter keeps the order")
        << QStringList{QStringLiteral("--jitter"), QStringLiteral("200"), QStringLiteral("--seed"),
                       QStringLiteral("9")}
        << QByteArray("AA 01 02 AA 04 01 AA 05 01 AA 08 01 AA 09 01 E9 FF AB E8 FF 00 02 82 4B "
                      "AA 09 01")
        << QByteArray("AA 01 00 01 AA 04 00 AA 05 C0 4D 45 53 48 01 AA 08 11 52 00 AA 09 01 02 00 "
                      "A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9 00 02 82 4E 00 00 "
                      "AA 09 01 02 00");
    // All modes at once. The two node answers are spread over about a second, so the power answer
    // and the scan result, due after about 100 ms, come between them and node 00 03 is last. The
    // seed keeps the jitter the same from run to run.
    QTest::newRow("split, delayed, none dropped, no acks, a scan")
        << (no_acks +
            QStringList{QStringLiteral("--split-answers"), QStringLiteral("--jitter"),
                        QStringLiteral("50"), QStringLiteral("--drop"), QStringLiteral("0"),
                        QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--waiting"),
                        QStringLiteral("1"), QStringLiteral("--scan-delay"), QStringLiteral("100")})
        << QByteArray("E8 FF FF FF 82 03 01 | E8 FF FF FF 82 4B | E9 FF 00 | AA 04 01")
        << QByteArray("00 02 82 4E FF FF AA 04 00 E9 FF 00 01 D0 03 00 04 00 03 82 4E FF FF");
}

void TestSimProcess::exchange_in_mode()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, writes);
    QFETCH(QByteArray, answers);

    Simulator simulator;
    // These options are added to those of the row, so rows should not set the node count or the
    // answer delay themselves.
    QVERIFY(simulator.start(arguments + QStringList{QStringLiteral("--nodes"), QStringLiteral("2"),
                                                    QStringLiteral("--answer-delay"),
                                                    QStringLiteral("20")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    for (const QByteArray &write : writes.split('|'))
        QVERIFY(console.write(hex_bytes(write)));
    const QByteArray expected = hex_bytes(answers);
    QByteArray received = console.read_at_least(expected.size(), kAnswerTimeoutMs);
    received += console.read_at_least(1, kQuietWindowMs);
    QCOMPARE(hex_text(received), hex_text(expected));
}

void TestSimProcess::split_answers_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("answer");
    // A seed fits its own row only. It depends on how the simulator draws its random numbers, so a
    // change there can call for other seeds.
    QTest::addColumn<QString>("seed");

    // Seeds that cut these answers in three pieces: a reader that wakes late and gets two pieces
    // in one read still sees the answer come in more than one.
    QTest::newRow("power read") << QByteArray("AA 04 01") << QByteArray("AA 04 00")
                                << QStringLiteral("3");
    QTest::newRow("network key") << QByteArray("E9 FF AA")
                                 << QByteArray("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19")
                                 << QStringLiteral("4");
    QTest::newRow("node status") << QByteArray("E8 FF 00 02 82 4B")
                                 << QByteArray("00 02 82 4E 00 00") << QStringLiteral("6");
}

void TestSimProcess::split_answers()
{
    // An answer arrives in several reads that join back to exactly its bytes.
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, answer);
    QFETCH(QString, seed);

    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--split-answers"), QStringLiteral("--seed"), seed,
                             QStringLiteral("--answer-delay"), QStringLiteral("0")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    QVERIFY(console.write(hex_bytes(frame)));
    const QByteArray expected = hex_bytes(answer);
    const QVector<QByteArray> reads = console.reads(expected.size(), kAnswerTimeoutMs);
    QByteArray joined;
    for (const QByteArray &read : reads)
        joined += read;
    QCOMPARE(hex_text(joined), hex_text(expected));
    // Two and not three, because pieces may be merged in one read. On failure the log shows how
    // the answer was really cut.
    QVERIFY2(reads.size() >= 2, qPrintable(simulator.log()));
    // Ending the child first makes sure that all of its log has arrived before it is searched.
    QVERIFY(simulator.stop(SIGTERM));
    QVERIFY2(simulator.log().contains(QLatin1String(" (piece 2 of ")), qPrintable(simulator.log()));
}

void TestSimProcess::noise_keeps_clear_of_answers()
{
    // Unsolicited status messages and stray bytes come between answers, at least 60 ms from any
    // piece of one, and every byte written reaches the console in order.
    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--noise"), QStringLiteral("40"),
                             QStringLiteral("--split-answers"), QStringLiteral("--seed"),
                             QStringLiteral("11"), QStringLiteral("--nodes"), QStringLiteral("2"),
                             QStringLiteral("--answer-delay"), QStringLiteral("0")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    for (const char *frame : {"AA 04 01", "E8 FF FF FF 82 4B", "E9 FF AB", "AA 09 01"})
        QVERIFY(console.write(hex_bytes(frame)));
    // The event loop runs in here, which is what lets QProcess collect the log. Each piece is
    // logged with the meaning of its whole answer, so two version lines mean that the last of the
    // four frames has been answered in at least two pieces.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QString log = simulator.log();
            return log.count(QStringLiteral("Software version answer")) >= 2 &&
                   log.contains(QLatin1String("unsolicited: "));
        },
        kAnswerTimeoutMs));
    // Gives further pieces and noise time to reach the log, so that noise close behind an answer
    // is checked as well.
    QTest::qWait(200);

    // One snapshot of the log is used for all checks below; the simulator keeps running and may
    // write more in the meantime.
    const QVector<Written> written = written_items(simulator.log());
    QByteArray all_written;
    QVector<QTime> answer_times;
    QVector<Written> noise;
    for (const Written &item : written) {
        all_written += item.bytes;
        if (item.meaning.startsWith(QLatin1String("unsolicited: ")))
            noise.append(item);
        else
            answer_times.append(item.at);
    }
    QVERIFY(!noise.isEmpty());
    QVERIFY(answer_times.size() >= 8); // four answers and a second status, two pieces at least
    // More noise may have come since the log was read.
    const QByteArray received = console.read_at_least(all_written.size(), kAnswerTimeoutMs);
    QCOMPARE(hex_text(received.left(all_written.size())), hex_text(all_written));

    for (const Written &item : noise) {
        // Each piece of noise is compared with every piece of every answer, so noise inside the
        // gap between two pieces of one answer is caught too. msecsTo() is negative when the
        // answer came first, hence the absolute value.
        for (const QTime &answer_at : answer_times) {
            QVERIFY2(std::abs(item.at.msecsTo(answer_at)) >= 60,
                     qPrintable(item.at.toString(QStringLiteral("HH:mm:ss.zzz ")) +
                                hex_text(item.bytes)));
        }
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::FromModule, item.bytes);
        // Noise must be one of two things: exactly one complete node message, or bytes in which
        // the parser finds no frame at all. Anything between, such as a status with a stray byte
        // attached, fails.
        const bool status = items.size() == 1 && items.first().is_frame &&
                            items.first().frame.family == protocol::FrameFamily::NodeMessage;
        const bool stray = std::none_of(items.cbegin(), items.cend(),
                                        [](const protocol::ParsedItem &i) { return i.is_frame; });
        QVERIFY2(status || stray, qPrintable(hex_text(item.bytes)));
    }
}

void TestSimProcess::drops_repeat_with_the_seed()
{
    // Which answers are lost depends on the seed alone.
    const auto run = [](const QString &seed) {
        Simulator simulator;
        if (!simulator.start({QStringLiteral("--drop"), QStringLiteral("50"),
                              QStringLiteral("--jitter"), QStringLiteral("10"),
                              QStringLiteral("--seed"), seed, QStringLiteral("--answer-delay"),
                              QStringLiteral("0")}))
            return QStringList{QStringLiteral("not started")};
        ConsoleEnd console;
        if (!console.open(simulator.device_path()))
            return QStringList{QStringLiteral("not opened")};
        constexpr int kFrames = 16;
        // A single write of 48 bytes, so that the frames reach the simulator in the same order and
        // number in each run.
        console.write(hex_bytes("AA 04 01").repeated(kFrames));
        const QString answer = QStringLiteral("Transmit power answer");
        // Lost answers are logged as well, marked as dropped, so the count reaches 16 whatever
        // their fate.
        if (!QTest::qWaitFor([&] { return simulator.log().count(answer) >= kFrames; },
                             kAnswerTimeoutMs))
            return QStringList{QStringLiteral("answers missing")};
        QStringList fates;
        for (const QString &line : simulator.log().split(QLatin1Char('\n'))) {
            if (line.contains(answer))
                fates.append(line.contains(QLatin1String("dropped")) ? QStringLiteral("dropped")
                                                                     : QStringLiteral("sent"));
        }
        const int sent = int(fates.count(QStringLiteral("sent")));
        // Ties the log to the line: each answer logged as sent must have arrived with its 3 bytes,
        // so 9 sent need exactly 27. A mismatch adds an entry, which makes the list too long or
        // unequal.
        if (console.read_at_least(3 * sent, kAnswerTimeoutMs).size() != 3 * sent)
            fates.append(QStringLiteral("bytes missing"));
        return fates;
    };
    const QStringList first = run(QStringLiteral("5"));
    QCOMPARE(first.size(), 16);
    // Both fates must occur. If all answers shared one fate, equal runs would prove nothing about
    // the seed.
    QVERIFY(first.contains(QStringLiteral("dropped")) && first.contains(QStringLiteral("sent")));
    QCOMPARE(run(QStringLiteral("5")), first);
    // Seeds are fixed, so this does not vary by chance; it shows that the option is really used.
    QVERIFY(run(QStringLiteral("6")) != first);
}

void TestSimProcess::node_list_drops_each_status()
{
    // Each node's answer to a node list is lost or written on its own.
    Simulator simulator;
    QVERIFY(
        simulator.start({QStringLiteral("--drop"), QStringLiteral("50"), QStringLiteral("--seed"),
                         QStringLiteral("5"), QStringLiteral("--nodes"), QStringLiteral("6"),
                         QStringLiteral("--answer-delay"), QStringLiteral("0")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    QVERIFY(console.write(hex_bytes("E8 FF FF FF 82 4B")));
    const QString status = QStringLiteral("Light Lightness Status from");
    // The answers are not split here, so each of the six nodes gives one log line, dropped or not.
    QVERIFY(QTest::qWaitFor([&] { return simulator.log().count(status) == 6; }, kAnswerTimeoutMs));

    QByteArray expected;
    QStringList dropped;
    for (const QString &line : simulator.log().split(QLatin1Char('\n'))) {
        if (!line.contains(status))
            continue;
        // Takes the part before the bar and skips 15 characters: 12 for the time, a blank and two
        // for the arrow. "12:00:00.250 -> 00 02 82 4E 00 00 | ..." leaves "00 02 82 4E 00 00" once
        // trimmed.
        const QString hex = line.section(QLatin1Char('|'), 0, 0).mid(15).trimmed();
        if (line.contains(QLatin1String("| dropped: ")))
            dropped.append(hex);
        else
            expected += hex_bytes(hex.toLatin1());
    }
    // With none or all six dropped the test could not tell a choice made per node from one made
    // for the whole list.
    QVERIFY2(!dropped.isEmpty() && dropped.size() < 6, qPrintable(simulator.log()));
    QByteArray received = console.read_at_least(expected.size(), kAnswerTimeoutMs);
    received += console.read_at_least(1, kQuietWindowMs);
    QCOMPARE(hex_text(received), hex_text(expected));
    // The address at the start makes each status unique, so finding a dropped one in the received
    // bytes would mean that it was written after all.
    for (const QString &hex : dropped)
        QVERIFY(!received.contains(hex_bytes(hex.toLatin1())));
}

void TestSimProcess::profile_replay()
{
    // Recorded pieces come as recorded, not earlier than their times; a hidden key read brings
    // the simulator's key; a frame recorded twice gets its recordings in order, then the last.
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("module.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // at_ms counts from the frame and may have a fraction. The recorded power answer ends in 03
    // where the simulator's own would end in 00, so a right answer can come only from the profile.
    // The two version recordings differ in one byte, which tells them apart.
    file.write(R"({"format": "mesh-module-profile", "version": 1, "exchanges": [
        { "command": "rf-power", "sent": "AA 04 01",
          "pieces": [ { "at_ms": 300.4, "bytes": "AA 04" }, { "at_ms": 400, "bytes": "03" } ] },
        { "command": "net-key", "sent": "E9 FF AA", "hidden": "network key",
          "pieces": [ { "at_ms": 9.1, "bytes": "00 00 00 00 00 00 00 00" },
                      { "at_ms": 30, "bytes": "00 00 00 00 00 00 00 00" } ] },
        { "command": "version", "sent": "AA 09 01", "pieces": [ { "at_ms": 5, "bytes": "AA 09 01 00 00" } ] },
        { "command": "version", "sent": "AA 09 01", "pieces": [ { "at_ms": 5, "bytes": "AA 09 02 00 00" } ] }
    ]})");
    // Flushes the text to disk; the simulator is about to read the file from another process.
    file.close();

    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--profile"), path, QStringLiteral("--answer-delay"),
                             QStringLiteral("0")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));

    // Started before the write, so the measured time cannot come out shorter than the simulator's
    // own. The last piece is due at 400 ms, and the check below allows 10 ms less.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(console.write(hex_bytes("AA 04 01")));
    QVector<QByteArray> reads = console.reads(3, kAnswerTimeoutMs);
    QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reads.size(), 2); // 100 ms apart
    QCOMPARE(hex_text(reads.at(0) + reads.at(1)), QStringLiteral("AA 04 03"));

    QVERIFY(console.write(hex_bytes("E9 FF AA")));
    // The pieces are just 21 ms apart and may be merged on a busy machine, so they are joined and
    // their number is not checked.
    reads = console.reads(16, kAnswerTimeoutMs);
    QByteArray key;
    for (const QByteArray &read : reads)
        key += read;
    QCOMPARE(hex_text(key), QStringLiteral("7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19"));

    // Three questions for two recordings: the first brings 01, the second 02 and the third 02
    // again.
    for (const char *version : {"AA 09 01 00 00", "AA 09 02 00 00", "AA 09 02 00 00"}) {
        QVERIFY(console.write(hex_bytes("AA 09 01")));
        QCOMPARE(hex_text(console.read_at_least(5, kAnswerTimeoutMs)),
                 hex_text(hex_bytes(version)));
    }
    QCOMPARE(console.read_at_least(1, kQuietWindowMs), QByteArray());
    // The line shows the bytes of this piece alone but the meaning of the whole answer, AA 04 03.
    // It is waited for because the log comes through a pipe of its own and may lag behind the
    // terminal.
    const QString piece_line =
        QStringLiteral("-> 03 | recorded (rf-power): Transmit power answer: -4 dBm (piece 2 of 2)");
    QVERIFY2(QTest::qWaitFor([&] { return simulator.log().contains(piece_line); }, 5000),
             qPrintable(simulator.log()));
}

void TestSimProcess::profile_without_acknowledgements()
{
    // A profile of a module that acknowledged none of its sets: a set the profile does not hold
    // gets no acknowledgement either, as with --acks none; a frame it holds is answered as
    // recorded.
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("quiet.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two recorded sets with empty pieces, one for the module and one for a node, are what make
    // the profile one without acknowledgements. The power read is there to show that recorded
    // answers still come.
    file.write(R"({"format": "mesh-module-profile", "version": 1, "baud_rate": 115200,
      "exchanges": [
        { "command": "rf-power", "sent": "AA 04 01", "pieces": [ { "at_ms": 8, "bytes": "AA 04 00" } ] },
        { "command": "rf-power set 8dbm", "sent": "AA 03 00", "pieces": [] },
        { "command": "send E8 FF 00 02 82 4D 00 80", "sent": "E8 FF 00 02 82 4D 00 80", "pieces": [] }
    ]})");
    file.close();

    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--profile"), path, QStringLiteral("--answer-delay"),
                             QStringLiteral("0")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    // None of these is in the profile. AA 03 02 comes close to the recorded AA 03 00, but a frame
    // has to match in full. Each is given its own quiet window, so a late acknowledgement is
    // noticed before the next set goes out.
    for (const char *set : {"E8 FF 00 03 82 03 01", "AA 03 02", "E9 FF 02"}) {
        QVERIFY(console.write(hex_bytes(set)));
        QCOMPARE(hex_text(console.read_at_least(1, kQuietWindowMs)), QString());
    }
    // A read the profile holds is answered as recorded (8 dBm, though a set to 0 dBm came
    // before), a read it does not hold as the simulator answers it.
    QVERIFY(console.write(hex_bytes("AA 04 01")));
    QCOMPARE(hex_text(console.read_at_least(3, kAnswerTimeoutMs)), QStringLiteral("AA 04 00"));
    QVERIFY(console.write(hex_bytes("AA 05 01")));
    QCOMPARE(hex_text(console.read_at_least(8, kAnswerTimeoutMs)),
             QStringLiteral("AA 05 C0 4D 45 53 48 01"));
    // Counted to exactly three, one for each set sent above; the reads must not add to it.
    const QString withheld = QStringLiteral("not sent (the profile acknowledges no set)");
    QVERIFY2(QTest::qWaitFor([&] { return simulator.log().count(withheld) == 3; }, 5000),
             qPrintable(simulator.log()));
    const QString log = simulator.log();
    QVERIFY2(log.contains(QStringLiteral("modes: no acknowledgements (the profile acknowledges no "
                                         "set), profile ")),
             qPrintable(log));
    // The withheld acknowledgement is logged with the bytes it would have had, so a reader of the
    // log can see what the console did not get.
    QVERIFY2(log.contains(QStringLiteral("E8 FF 82 03 00 | Done: Generic OnOff Set Unacknowledged"
                                         ": not sent (the profile acknowledges no set)")),
             qPrintable(log));
}

void TestSimProcess::refuses_bad_profile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");

    QTest::newRow("no such file") << QByteArray() << QStringLiteral("cannot read");
    QTest::newRow("not JSON") << QByteArray("format: mesh-module-profile")
                              << QStringLiteral("not JSON");
    QTest::newRow("newer version")
        << QByteArray(R"({"format": "mesh-module-profile", "version": 2, "exchanges": []})")
        << QStringLiteral("version");
    // The message must name the place in the file, with indexes counted from 0, so that a faulty
    // recording can be found in a long profile.
    QTest::newRow("bad hex") << QByteArray(R"({"format": "mesh-module-profile", "version": 1,
        "exchanges": [{"sent": "AA 04 01", "pieces": [{"at_ms": 1, "bytes": "AA 4"}]}]})")
                             << QStringLiteral("exchanges[0].pieces[0].bytes: bad hex");
    // Taken once, 3e9 ms overflowed the timer and the simulator never answered again.
    QTest::newRow("a time past 60 s")
        << QByteArray(R"({"format": "mesh-module-profile", "version": 1,
        "exchanges": [{"sent": "AA 04 01", "pieces": []},
                      {"sent": "AA 09 01", "pieces": [{"at_ms": 3e9, "bytes": "AA 09 01 02 00"}]}]})")
        << QStringLiteral("exchanges[1].pieces[0].at_ms: 3000000000 ms");
    // Times count from the frame and not from the piece before, so 5 ms after 20 ms would run
    // backwards.
    QTest::newRow("pieces out of order")
        << QByteArray(R"({"format": "mesh-module-profile", "version": 1,
        "exchanges": [{"sent": "AA 04 01", "pieces": [{"at_ms": 20, "bytes": "AA 04"},
                                                     {"at_ms": 5, "bytes": "00"}]}]})")
        << QStringLiteral("exchanges[0].pieces[1].at_ms: 5 ms is "
                          "before the piece before it");
}

void TestSimProcess::refuses_bad_profile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("module.json"));
    // In a block of its own, so that the QFile is destroyed, and its content with it written out,
    // before the simulator starts.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Simulator simulator;
    QVERIFY(simulator.run_to_end({QStringLiteral("--profile"), path}));
    QCOMPARE(simulator.process().exitCode(), 1);
    // Standard output is where the device path is expected, so a refused start must leave it
    // empty.
    QVERIFY(simulator.process().readAllStandardOutput().isEmpty());
    const QString log = simulator.log();
    // Exactly one line: the error itself, with no start lines before it and nothing after it.
    QCOMPARE(log.count(QLatin1Char('\n')), 1);
    QVERIFY2(log.contains(path) && log.contains(message), qPrintable(log));
}

void TestSimProcess::answer_timing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("answerBytes");
    QTest::addColumn<int>("earliestMs"); // the whole answer cannot be complete before this

    // Only lower bounds: a busy machine makes answers later, never earlier.
    QTest::newRow("answer delay") << QStringList{QStringLiteral("--answer-delay"),
                                                 QStringLiteral("400")}
                                  << QByteArray("AA 04 01") << 3 << 350;
    // Three nodes with six bytes each make 18. The last answer is due about a second after the
    // first, at 100 + 1000 = 1100 ms; like most bounds here, this one leaves 50 ms of slack.
    QTest::newRow("node answers spread over a second")
        << QStringList{QStringLiteral("--nodes"), QStringLiteral("3"),
                       QStringLiteral("--answer-delay"), QStringLiteral("100")}
        << QByteArray("E8 FF FF FF 82 4B") << 18 << 1050;
    QTest::newRow("scan delay") << QStringList{QStringLiteral("--scan-delay"),
                                               QStringLiteral("600")}
                                << QByteArray("E9 FF 00") << 8 << 550;
    QTest::newRow("answer delay in ms")
        << QStringList{QStringLiteral("--answer-delay"), QStringLiteral("400ms")}
        << QByteArray("AA 04 01") << 3 << 350;
    // One second is 1000 ms, less the slack. Were the unit ignored and 1 ms used, the answer would
    // come far too early.
    QTest::newRow("scan delay in s")
        << QStringList{QStringLiteral("--scan-delay"), QStringLiteral("1s")}
        << QByteArray("E9 FF 00") << 8 << 950;
}

void TestSimProcess::answer_timing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frame);
    QFETCH(int, answerBytes);
    QFETCH(int, earliestMs);

    Simulator simulator;
    QVERIFY(simulator.start(arguments));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    // Started before the write, since starting it afterwards could hide part of the delay and fail
    // a correct simulator.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(console.write(hex_bytes(frame)));
    const QByteArray received = console.read_at_least(answerBytes, kAnswerTimeoutMs);
    const qint64 elapsed = clock.elapsed();
    // Also catches surplus, as read_at_least() hands over all that one read brought.
    QCOMPARE(received.size(), answerBytes);
    QVERIFY2(elapsed >= earliestMs,
             qPrintable(QStringLiteral("complete after %1 ms").arg(elapsed)));
}

void TestSimProcess::times_take_a_unit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("logged"); // in the start lines of the log

    // Each row sets a single option and looks for the time in plain milliseconds in the log, so
    // 400 and 400ms must lead to the same text.
    const auto row = [](const char *tag, const char *option, const char *time, const char *logged) {
        QTest::newRow(tag) << QStringList{QString::fromLatin1(option), QString::fromLatin1(time)}
                           << QString::fromLatin1(logged);
    };
    row("answer delay, plain ms", "--answer-delay", "400", "answers after 400 ms");
    row("answer delay in ms", "--answer-delay", "400ms", "answers after 400 ms");
    row("answer delay in s", "--answer-delay", "1s", "answers after 1000 ms");
    row("scan delay in s", "--scan-delay", "2s", "scan results after 2000 ms");
    row("jitter in ms", "--jitter", "50ms", "jitter up to 50 ms");
    row("jitter in s", "--jitter", "5s", "jitter up to 5000 ms");
    // The hop delay shares its log line with the loss per hop, which is at 0% because the row does
    // not set it.
    row("hop delay in ms", "--hop-delay", "5ms", "5 ms and 0% loss per hop");
    row("answer gap in s", "--answer-gap", "1s", "answers at least 1000 ms apart");
    row("answer gap of 0ms", "--answer-gap", "0ms", "answers at least 0 ms apart");
}

// Every option that takes a time takes it as mesh-cli does, with ms or s, beside plain ms.
void TestSimProcess::times_take_a_unit()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, logged);
    Simulator simulator;
    QVERIFY(simulator.start(arguments));
    // The device path comes on standard output and the log on standard error, so start() may
    // return before these lines have arrived.
    QVERIFY2(QTest::qWaitFor([&] { return simulator.log().contains(logged); }, kAnswerTimeoutMs),
             qPrintable(simulator.log()));
}

void TestSimProcess::answer_survives_port_reopen()
{
    // The console closes its port right after a command and opens it again within 100 ms,
    // dropping what the line held; the answer must come after that.
    Simulator simulator;
    // The longest answer delay that the option accepts, leaving plenty of time to close, wait 100
    // ms, reopen and flush before the answer is due. With a short delay the flush could throw the
    // answer away.
    QVERIFY(simulator.start({QStringLiteral("--answer-delay"), QStringLiteral("1000")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    QVERIFY(console.write(hex_bytes("AA 04 01")));
    // For the next 100 ms no one has the console's end open; the simulator must neither stop nor
    // forget the pending answer.
    console.close();
    QTest::qWait(100);
    QVERIFY(console.open(simulator.device_path()));
    console.discard_input();
    QCOMPARE(hex_text(console.read_at_least(3, kAnswerTimeoutMs)), QStringLiteral("AA 04 00"));
}

void TestSimProcess::logs_every_frame()
{
    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--answer-delay"), QStringLiteral("0")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    QVERIFY(console.write(hex_bytes("E8 FF 00 03 82 03 01")));
    // Waits for the acknowledgement before sending more, which fixes the order of the log lines
    // checked below.
    QCOMPARE(console.read_at_least(5, kAnswerTimeoutMs).size(), 5);
    // Stray bytes and a frame in one write: the log has to list them as two items, the first as
    // ignored.
    QVERIFY(console.write(hex_bytes("12 34 AA 04 01")));
    QCOMPARE(console.read_at_least(3, kAnswerTimeoutMs).size(), 3);
    QVERIFY(simulator.stop(SIGTERM));

    const QString time = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
    const QString log = simulator.log();
    const QStringList expected_lines{
        QStringLiteral("<- E8 FF 00 03 82 03 01 | Generic OnOff Set Unacknowledged to 0x0003: "
                       "on (1 node)"),
        QStringLiteral("-> E8 FF 82 03 00 | Done: Generic OnOff Set Unacknowledged"),
        QStringLiteral("<- 12 34 | ignored: not the start of a frame"),
        QStringLiteral("<- AA 04 01 | Transmit power read"),
        QStringLiteral("-> AA 04 00 | Transmit power answer: 8 dBm"),
    };
    // Moves past each match, so the expected lines must come in this order, while other lines may
    // stand between them.
    qsizetype search_from = 0;
    for (const QString &line : expected_lines) {
        // Escaped because the lines contain characters with a meaning in patterns, such as the bar
        // and the parentheses. The anchors demand that the whole line matches, so extra text at
        // its end fails.
        const QRegularExpression pattern(QStringLiteral("^") + time +
                                             QRegularExpression::escape(line) + QStringLiteral("$"),
                                         QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = pattern.match(log, search_from);
        QVERIFY2(match.hasMatch(), qPrintable(QStringLiteral("missing or out of order: ") + line +
                                              QStringLiteral("\nlog:\n") + log));
        search_from = match.capturedEnd();
    }
}

void TestSimProcess::stops_cleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSimProcess::stops_cleanly()
{
    QFETCH(int, signal);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString link = directory.filePath(QStringLiteral("mesh-module"));

    Simulator simulator;
    // No --answer-delay or --nodes here: the defaults serve for the one power read below.
    QVERIFY(simulator.start({QStringLiteral("--link"), link}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), simulator.device_path());
    // The link is a usable port name.
    ConsoleEnd console;
    QVERIFY(console.open(link));
    QVERIFY(console.write(hex_bytes("AA 04 01")));
    QCOMPARE(console.read_at_least(3, kAnswerTimeoutMs).size(), 3);

    QVERIFY(simulator.stop(signal));
    // QProcess reports a process killed by a signal as a crash, so a normal exit shows that the
    // simulator handled the signal and left by itself.
    QCOMPARE(simulator.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.process().exitCode(), 0);
    // Asks about the link itself. A check for existence would follow it and also pass for a link
    // left behind that points to a device no longer there.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(simulator.log().trimmed().endsWith(QLatin1String("stopped")));
}

void TestSimProcess::stale_link_is_replaced()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString link = directory.filePath(QStringLiteral("mesh-module"));
    // The target does not exist, so this is a dangling link, like one whose device has gone.
    QVERIFY(QFile::link(directory.filePath(QStringLiteral("gone")), link));

    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--link"), link}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), simulator.device_path());
    QVERIFY(simulator.stop(SIGTERM));
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestSimProcess::refuses_to_replace_a_file()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    Simulator simulator;
    QVERIFY(simulator.run_to_end({QStringLiteral("--link"), path}));
    QCOMPARE(simulator.process().exitCode(), 1);
    QVERIFY(simulator.process().readAllStandardOutput().isEmpty());
    // The same QFile object is opened again, this time for reading, which works because it was
    // closed above. The content shows that the file was neither replaced nor emptied.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TestSimProcess::rejects_bad_arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("nodes out of range")
        << QStringList{QStringLiteral("--nodes"), QStringLiteral("1000")}
        << QStringLiteral("--nodes");
    // Looked for without its dashes, so the message is free in how it writes the option's name.
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--baud")} << QStringLiteral("baud");
    QTest::newRow("bad stream rate")
        << QStringList{QStringLiteral("--stream"), QStringLiteral("fast")}
        << QStringLiteral("--stream");
    QTest::newRow("noise too fast")
        << QStringList{QStringLiteral("--noise"), QStringLiteral("5000")}
        << QStringLiteral("--noise");
    // Well formed, but 2000 ms is above the limit of 1000 ms. The text lists 2s as an example of
    // the notation, not as a value that this option takes.
    QTest::newRow("answer delay above its bound")
        << QStringList{QStringLiteral("--answer-delay"), QStringLiteral("2s")}
        << QStringLiteral("--answer-delay: expected a time from 0 to 1000 ms (250, 250ms or 2s), "
                          "got \"2s\"");
    QTest::newRow("a unit spelt out")
        << QStringList{QStringLiteral("--jitter"), QStringLiteral("5sec")}
        << QStringLiteral("--jitter: expected a time");
    QTest::newRow("a fraction") << QStringList{QStringLiteral("--hop-delay"),
                                               QStringLiteral("1.5ms")}
                                << QStringLiteral("--hop-delay: expected a time");
    // The value begins with a dash and must still be read as the value of --scan-delay, so that
    // the complaint is about the time and not about an unknown option.
    QTest::newRow("a negative time")
        << QStringList{QStringLiteral("--scan-delay"), QStringLiteral("-5ms")}
        << QStringLiteral("--scan-delay: expected a time");
}

void TestSimProcess::rejects_bad_arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    Simulator simulator;
    QVERIFY(simulator.run_to_end(arguments));
    QCOMPARE(simulator.process().exitCode(), 1);
    // Whoever starts the simulator takes the first line of standard output for a device path, so
    // errors must go to standard error alone.
    QVERIFY(simulator.process().readAllStandardOutput().isEmpty());
    const QString log = simulator.log();
    QVERIFY2(log.contains(message), qPrintable(log));
}

void TestSimProcess::prints_help_and_version_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("contents");

    const QStringList options{QStringLiteral("--nodes"),         QStringLiteral("--waiting"),
                              QStringLiteral("--scan-delay"),    QStringLiteral("--answer-delay"),
                              QStringLiteral("--link"),          QStringLiteral("--stream"),
                              QStringLiteral("--chunk"),         QStringLiteral("--acks"),
                              QStringLiteral("--split-answers"), QStringLiteral("--noise"),
                              QStringLiteral("--jitter"),        QStringLiteral("--drop"),
                              QStringLiteral("--seed"),          QStringLiteral("--profile"),
                              QStringLiteral("--version")};
    // The version macro is joined with the literals around it and so has to be a string literal
    // itself. The newline is part of the check: nothing may follow the version on its line.
    const QStringList version{QStringLiteral("mesh-module-sim " MESH_CONSOLE_VERSION "\n")};
    QTest::newRow("--help") << QStringLiteral("--help") << options;
    QTest::newRow("--version") << QStringLiteral("--version") << version;
    QTest::newRow("-v") << QStringLiteral("-v") << version;
}

void TestSimProcess::prints_help_and_version()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, contents);
    Simulator simulator;
    QVERIFY(simulator.run_to_end({argument}));
    QCOMPARE(simulator.process().exitCode(), 0);
    const QString output = QString::fromLocal8Bit(simulator.process().readAllStandardOutput());
    for (const QString &text : contents)
        QVERIFY2(output.contains(text), qPrintable(text + QStringLiteral(" in:\n") + output));
    // No device is served: only the answer is printed.
    QVERIFY(!output.contains(QStringLiteral("/dev/")));
}

void TestSimProcess::help_says_how_a_profile_answers()
{
    Simulator simulator;
    QVERIFY(simulator.run_to_end({QStringLiteral("--help")}));
    // simplified() turns line breaks and runs of blanks into single blanks, so the sentences are
    // found however the help text is wrapped.
    const QString help =
        QString::fromLocal8Bit(simulator.process().readAllStandardOutput()).simplified();
    for (const char *text :
         {"Frames the profile does not hold are answered as the other options say, except that a "
          "profile holding sets of which none was acknowledged makes every set unacknowledged, as "
          "--acks none.",
          "A piece comes at most 60 s after its frame."})
        QVERIFY2(help.contains(QLatin1String(text)), text);
}

void TestSimProcess::stream_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("bytesToRead");

    QTest::newRow("paced") << QStringLiteral("20000") << 100 << 6000;
    QTest::newRow("flat out") << QStringLiteral("max") << 1024 << 512 * 1024;
}

void TestSimProcess::stream()
{
    // A continuous flow of printable characters in order; answers still come in between, and
    // no byte of the flow is lost around them.
    QFETCH(QString, rate);
    QFETCH(int, chunk);
    QFETCH(int, bytesToRead);

    Simulator simulator;
    QVERIFY(simulator.start({QStringLiteral("--stream"), rate, QStringLiteral("--chunk"),
                             QString::number(chunk), QStringLiteral("--answer-delay"),
                             QStringLiteral("0")}));
    ConsoleEnd console;
    QVERIFY(console.open(simulator.device_path()));
    // Reads half of the flow first, so that the question falls in the middle of it and not before
    // it has begun.
    QByteArray received = console.read_at_least(bytesToRead / 2, 4 * kAnswerTimeoutMs);
    QVERIFY(console.write(hex_bytes("AA 04 01")));
    // The flow runs from '!' to '~', that is 21 to 7E in hex. AA, 04 and 00 all lie outside that
    // range, so the answer cannot be confused with the flow.
    const QByteArray answer = hex_bytes("AA 04 00");
    QElapsedTimer clock;
    clock.start();
    // Goes on until there are enough bytes and the answer is among them; behind a full buffer the
    // answer may come well after bytesToRead has been reached.
    while ((received.size() < bytesToRead || !received.contains(answer)) &&
           clock.elapsed() < 4 * kAnswerTimeoutMs)
        received += console.read_at_least(1, 100);

    QVERIFY(received.size() >= bytesToRead);
    const int answer_at = received.indexOf(answer);
    QVERIFY(answer_at >= 0);
    QByteArray flow = received;
    // With the answer cut out, the characters on both sides of it must follow each other: in "a b
    // AA 04 00 c" the check goes from b to c. A byte lost or repeated around the answer breaks the
    // order there.
    flow.remove(answer_at, answer.size());
    for (int i = 1; i < flow.size(); ++i) {
        // Each character is one higher than the one before, and '~' is followed by '!'. The first
        // byte is taken as it comes, as the flow may start anywhere in the range.
        const char expected = flow.at(i - 1) == '~' ? '!' : char(flow.at(i - 1) + 1);
        if (flow.at(i) != expected)
            QFAIL(qPrintable(QStringLiteral("flow broken at byte %1").arg(i)));
    }
}

void TestSimProcess::idle_without_reader_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("serving") << QStringList();
    QTest::newRow("flat-out flow, device full")
        << QStringList{QStringLiteral("--stream"), QStringLiteral("max")};
}

void TestSimProcess::idle_without_reader()
{
    // While nobody reads the line (the console has its port closed), the simulator waits instead
    // of spinning: a busy loop would use about all of a core.
    QFETCH(QStringList, arguments);
    Simulator simulator;
    // No ConsoleEnd is opened in this test, so nothing drains the device.
    QVERIFY(simulator.start(arguments));
    QTest::qWait(500); // a flow fills the device's buffer meanwhile
    const qint64 before = cpu_ticks(simulator.pid());
    QVERIFY(before >= 0);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(2000);
    // Measured and not assumed, since the wait may take longer than 2 s on a busy machine.
    const double seconds = clock.elapsed() / 1000.0;
    // Ticks are divided by the system's ticks per second. With 100 per second, 30 ticks are 0.3 s
    // of CPU, which passes against the limit of 0.2 × 2 = 0.4 s; a busy loop would come to about 2
    // s.
    const double cpu_seconds = double(cpu_ticks(simulator.pid()) - before) / ::sysconf(_SC_CLK_TCK);
    QVERIFY2(cpu_seconds < 0.2 * seconds,
             qPrintable(QStringLiteral("%1 s of CPU in %2 s").arg(cpu_seconds).arg(seconds)));
}

// The variant with an event loop but no display: QProcess and the QTest waits need the former. The
// moc include below it is required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestSimProcess)
#include "tst_sim_process.moc"
