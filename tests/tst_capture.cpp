// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Captures read by Wireshark: the meshuart dissector against the protocol library's own
// descriptions for every command frame and every answer the simulated module gives them; and
// captures written by the window (as it goes, and saved from its record) and by mesh-cli against
// the simulator, which tshark opens without a malformed record, with hidden keys zeroed; and the
// README's commands that enable the dissector, run as pasted.

#include "cli_process.h"
#include "command_frames.h"
#include "file_size_limit.h"
#include "hex.h"
#include "sim_process.h"
#include "stderr_capture.h"
#include "tshark.h"
#include "window_fixture.h"

#include "app/session_logger.h"
#include "base/console_limits.h"
#include "core/simulated_module.h"
#include "protocol/capture_file.h"
#include "protocol/describe.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>

namespace {

using protocol::Direction;
using protocol::FrameFamily;
using protocol::KeyVisibility;
using protocol::ParsedItem;

// A key that no command field holds: the window's and the simulator's answer to a key read.
const QByteArray kAnsweredKey = QByteArray::fromHex("5A1C0E77D3A98B4216F0C2E85D3B7A91");
// Records start here, 1001 µs apart: every digit of the microseconds shows.
constexpr qint64 kFirstRecordUs = 1766000000123456;
constexpr qint64 kRecordStepUs = 1001;

struct Record
{
    QString label;
    ParsedItem item;
    Direction direction = Direction::ToModule;
    KeyVisibility keys = KeyVisibility::Shown;
};

// The field values of a record as the meshuart fields show them.
QString family_word(const ParsedItem &item)
{
    if (!item.is_frame)
        return QStringLiteral("unknown");
    switch (item.frame.family) {
    case FrameFamily::Module:
        return QStringLiteral("module");
    case FrameFamily::Gateway:
        return QStringLiteral("gateway");
    case FrameFamily::Mesh:
        return QStringLiteral("mesh");
    case FrameFamily::NodeMessage:
        return QStringLiteral("node message");
    case FrameFamily::KeyAnswer:
        return QStringLiteral("key answer");
    }
    return QString();
}

// A hex field of tshark's output ("0x0003", "0x00000003") as a number; -1 when absent.
int hex_field(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    return ok ? value : -1;
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The protocol stack tshark finds in a well-formed record: nothing after the dissector (no
// malformed packet, no Lua error).
const QString kCleanStack = QStringLiteral("meshuart");

QStringList descriptions_of(const TsharkRun &run)
{
    QStringList descriptions;
    for (const QString &row : run.rows)
        descriptions.append(row.section(QLatin1Char('\t'), 1));
    return descriptions;
}

// The rows whose record did not read cleanly: none for a well-formed capture.
QStringList unclean_rows(const TsharkRun &run)
{
    QStringList unclean;
    for (const QString &row : run.rows) {
        if (row.section(QLatin1Char('\t'), 0, 0) != kCleanStack)
            unclean.append(row);
    }
    return unclean;
}

// How far a pcapng file holds whole blocks, and how many of them are records (Enhanced Packet
// Blocks).
struct WholeBlocks
{
    int records = 0;
    int end = 0; // the file's size when it ends with a whole block
};

WholeBlocks whole_blocks(const QByteArray &file)
{
    WholeBlocks whole;
    while (whole.end + 12 <= file.size()) {
        const auto type = qFromLittleEndian<quint32>(file.constData() + whole.end);
        const auto length = qFromLittleEndian<quint32>(file.constData() + whole.end + 4);
        if (length < 12 || length > quint32(file.size() - whole.end))
            break;
        if (type == 6)
            ++whole.records;
        whole.end += int(length);
    }
    return whole;
}

int whole_records(const QByteArray &file)
{
    return whole_blocks(file).records;
}

// The mode of /dev/full: what a capture written to it must leave as it was.
mode_t full_device_mode()
{
    struct stat status = {};
    return ::stat("/dev/full", &status) == 0 ? status.st_mode : 0;
}

// What tshark says of a file that ends inside a record.
const QString kCutShort = QStringLiteral("cut short in the middle of a packet");

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dissector_reads_as_the_log_data();
    void dissector_reads_as_the_log();
    void window_captures_data();
    void window_captures();
    void cli_captures_data();
    void cli_captures();
    void unanswered_frames_stand_a_frame_gap_apart_data();
    void unanswered_frames_stand_a_frame_gap_apart();
    void monitor_captures();
    void measure_captures();
    void shell_captures();
    void readme_commands_read_a_capture();
    void killed_console_keeps_its_capture();
    void full_device_is_named_and_left_alone();
    void full_disk_cuts_back_to_whole_records_data();
    void full_disk_cuts_back_to_whole_records();
    void cli_capture_on_a_full_disk_data();
    void cli_capture_on_a_full_disk();
    void window_capture_on_a_full_disk_data();
    void window_capture_on_a_full_disk();

private:
    void add(const QString &label, Direction direction, const QVector<ParsedItem> &items);
    QTemporaryDir m_dir;
    QVector<Record> m_records;
    TsharkRun m_read;
};

void TestCapture::add(const QString &label, Direction direction, const QVector<ParsedItem> &items)
{
    for (const ParsedItem &item : items) {
        m_records.append({label, item, direction, KeyVisibility::Shown});
        if (item.is_frame && protocol::carries_key(item.frame))
            m_records.append(
                {label + QStringLiteral(", key hidden"), item, direction, KeyVisibility::Hidden});
    }
}

// Every command frame, every answer the simulated module gives it, and bytes that show the
// rarer words (an unknown power code, no node reached, unknown bytes), all in one capture that
// tshark reads once.
void TestCapture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    sim::SimulatedModule module;
    for (const CommandFrame &command : command_frames()) {
        const QString name = QString::fromLatin1(command.object_name);
        const QVector<ParsedItem> sent = protocol::parse_frames(Direction::ToModule, command.frame);
        add(name, Direction::ToModule, sent);
        // A key read's answer is the bare key, which the parser reads only when told to expect it.
        const std::optional<protocol::KeyKind> key =
            sent.isEmpty() ? std::nullopt : protocol::awaited_answer(sent.first().frame).key;
        sim::ModuleOutput output = module.receive(command.frame);
        if (output.scan)
            output.answers += module.finish_scan(output.scan->scan_id).answers;
        for (const sim::Answer &answer : output.answers) {
            add(name + QStringLiteral(" answer"), Direction::FromModule,
                protocol::parse_frames(Direction::FromModule, answer.bytes, key));
        }
    }
    const struct
    {
        Direction direction;
        const char *hex;
    } more[] = {
        {Direction::ToModule, "AA 01 05"},             // node address read, another parameter
        {Direction::ToModule, "AA 03 09"},             // a power code no item has
        {Direction::ToModule, "AA 07 11 52 00"},       // baud rate set
        {Direction::ToModule, "AA 07 1A 00 00"},       // not decimal digits
        {Direction::ToModule, "AA 02 00 03 02 68 69"}, // pass-through
        {Direction::ToModule, "12 34 AA 0B 01"},       // unknown bytes, an unknown module code
        {Direction::ToModule, "E8 FF 00 03 82 03 07"}, // an OnOff byte that is neither
        {Direction::FromModule, "AA 04 07"},
        {Direction::FromModule, "AA 08 00 96 00"},
        {Direction::FromModule, "AA 0A 05"},
        {Direction::FromModule, "E9 FF 02 01"},
        {Direction::FromModule, "E9 FF 00 00"},
        {Direction::FromModule, "E8 FF 82 03 01"},
        {Direction::FromModule, "00 03 80 2A 00 C0 00 C0 01"},
        {Direction::FromModule, "00 03 80 2A 00"},
        {Direction::FromModule, "00 05 82 04 07"},
        {Direction::FromModule, "00 03 80 1F 05"},
        {Direction::FromModule, "E9 FF 7F 00"},
    };
    for (const auto &bytes : more) {
        add(QStringLiteral("bytes %1").arg(QLatin1String(bytes.hex)), bytes.direction,
            protocol::parse_frames(bytes.direction, hex_bytes(bytes.hex)));
    }
    add(QStringLiteral("key answer cut short"), Direction::FromModule,
        {ParsedItem{
            true,
            protocol::key_answer_frame(kAnsweredKey.left(10), protocol::KeyKind::Application),
            {},
            {}}});

    QByteArray capture = protocol::capture_file_header(QStringLiteral("tst_capture"));
    for (int i = 0; i < m_records.size(); ++i) {
        const Record &record = m_records.at(i);
        protocol::append_capture_record(capture, record.item, record.direction,
                                        kFirstRecordUs + i * kRecordStepUs, record.keys);
    }
    const QString path = m_dir.filePath(QStringLiteral("every-frame.pcapng"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(capture), qint64(capture.size()));
    file.close();
    m_read = run_tshark(
        path, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description"),
               QStringLiteral("_ws.col.Info"), QStringLiteral("meshuart.direction"),
               QStringLiteral("meshuart.family"), QStringLiteral("meshuart.dst"),
               QStringLiteral("meshuart.src"), QStringLiteral("meshuart.opcode"),
               QStringLiteral("frame.time_epoch"), QStringLiteral("frame.packet_flags_direction"),
               QStringLiteral("meshuart.key_hidden"), QStringLiteral("frame.comment")});
    QVERIFY2(m_read.ran, qPrintable(m_read.err));
    QCOMPARE(m_read.rows.size(), m_records.size());
}

void TestCapture::dissector_reads_as_the_log_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < m_records.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(i + 1).arg(m_records.at(i).label)))
            << i;
}

void TestCapture::dissector_reads_as_the_log()
{
    QFETCH(int, index);
    const Record &record = m_records.at(index);
    const QStringList fields = m_read.rows.value(index).split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 12);
    QCOMPARE(fields.at(0), kCleanStack);
    const QString expected = protocol::describe(record.item, record.keys);
    QCOMPARE(fields.at(1), expected);
    QCOMPARE(fields.at(2), expected);
    const bool to_module = record.direction == Direction::ToModule;
    QCOMPARE(fields.at(3), to_module ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(fields.at(4), family_word(record.item));

    const protocol::Frame &frame = record.item.frame;
    const bool mesh_command =
        record.item.is_frame && frame.family == FrameFamily::Mesh && to_module;
    const bool node_message = record.item.is_frame && frame.family == FrameFamily::NodeMessage;
    const bool has_opcode =
        record.item.is_frame && (frame.family == FrameFamily::Mesh || node_message);
    QCOMPARE(hex_field(fields.at(5)), mesh_command ? int(frame.address) : -1);
    QCOMPARE(hex_field(fields.at(6)), node_message ? int(frame.address) : -1);
    QCOMPARE(hex_field(fields.at(7)), has_opcode ? int(frame.opcode) : -1);

    const qint64 time_us = kFirstRecordUs + index * kRecordStepUs;
    QCOMPARE(fields.at(8).section(QLatin1Char('.'), 0, 0), QString::number(time_us / 1000000));
    QCOMPARE(fields.at(8).section(QLatin1Char('.'), 1).left(6),
             QStringLiteral("%1").arg(time_us % 1000000, 6, 10, QLatin1Char('0')));
    // pcapng's direction: 1 inbound (from the module), 2 outbound.
    QCOMPARE(hex_field(fields.at(9)), to_module ? 2 : 1);

    const bool hidden = record.keys == KeyVisibility::Hidden;
    QCOMPARE(fields.at(10), hidden ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(fields.at(11).contains(protocol::hidden_key_text(frame.key)), hidden);
}

void TestCapture::window_captures_data()
{
    QTest::addColumn<bool>("log_keys");
    QTest::newRow("keys hidden") << false;
    QTest::newRow("--log-keys") << true;
}

// The window on a pseudo-terminal: keys set and read, a power read, bytes that are no frame. The
// capture written as the session went and the one saved from its record say the same.
void TestCapture::window_captures()
{
    QFETCH(bool, log_keys);
    const QString live = m_dir.filePath(QStringLiteral("window-live-%1.pcapng").arg(log_keys));
    const QString saved = m_dir.filePath(QStringLiteral("window-saved-%1.pcapng").arg(log_keys));
    {
        WindowOnPty f;
        f.window->start_session_log(QString(), log_keys, live);
        QVERIFY(f.open_now());
        f.type_inputs(typed_inputs());
        QuestionAnswerer yes(QMessageBox::Yes);
        f.click("set_net_key");
        QCOMPARE(f.pty.read_at_least(19, 3000), command_frame(commands::Command::SetNetKey).frame);
        f.click("get_net_key");
        QCOMPARE(f.pty.read_at_least(3, 3000), hex_bytes("E9 FF AA"));
        QVERIFY(f.pty.write(kAnsweredKey));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return f.widget<QPlainTextEdit>("netkey")->toPlainText().simplified() ==
                       hex_text(kAnsweredKey);
            },
            3000));
        f.click("get_rf_power");
        QCOMPARE(f.pty.read_at_least(3, 3000), hex_bytes("AA 04 01"));
        QVERIFY(f.pty.write(hex_bytes("AA 04 02")));
        QTest::qWait(200);
        QVERIFY(f.pty.write(hex_bytes("12 34")));
        QTest::qWait(200);
        auto *logger = f.window->findChild<SessionLogger *>();
        QVERIFY(logger);
        QVERIFY(logger->capturing());
        logger->set_save_path_chooser([&](QWidget *, const QString &) { return saved; });
        logger->save_action()->trigger();
        QVERIFY(QFile::exists(saved));
    }
    // The log's words for what went each way.
    const KeyVisibility keys = log_keys ? KeyVisibility::Shown : KeyVisibility::Hidden;
    QStringList expected;
    const auto expect = [&](Direction direction, const QByteArray &bytes) {
        for (const ParsedItem &item : protocol::parse_frames(direction, bytes))
            expected.append(protocol::describe(item, keys));
    };
    expect(Direction::ToModule, command_frame(commands::Command::SetNetKey).frame);
    expect(Direction::ToModule, command_frame(commands::Command::GetNetKey).frame);
    expected.append(protocol::describe(
        protocol::key_answer_frame(kAnsweredKey, protocol::KeyKind::Network), keys));
    expect(Direction::ToModule, command_frame(commands::Command::GetRfPower).frame);
    expect(Direction::FromModule, hex_bytes("AA 04 02"));
    expect(Direction::FromModule, hex_bytes("12 34"));
    QCOMPARE(expected.size(), 6);
    QCOMPARE(expected.first().contains(QStringLiteral("<network key hidden>")), !log_keys);
    for (const QString &path : {live, saved}) {
        const QByteArray bytes = file_bytes(path);
        QVERIFY2(!bytes.isEmpty(), qPrintable(path));
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QCOMPARE(bytes.contains(kAnsweredKey), log_keys);
        QCOMPARE(bytes.contains(hex_bytes(kStartKeyHex)), log_keys);
        const TsharkRun run = run_tshark(
            path, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
        QVERIFY2(run.ran, qPrintable(run.err));
        QCOMPARE(unclean_rows(run), QStringList());
        QCOMPARE(descriptions_of(run), expected);
    }
}

void TestCapture::cli_captures_data()
{
    QTest::addColumn<bool>("show_keys");
    QTest::newRow("keys hidden") << false;
    QTest::newRow("--show-keys") << true;
}

// mesh-cli against the simulator: a script that sets and reads the network key, switches a node
// and reads its lightness; then a node list. Every record reads cleanly, keys zeroed unless shown.
void TestCapture::cli_captures()
{
    QFETCH(bool, show_keys);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    const QString key = hex_text(kAnsweredKey);
    const QString script = write_file(m_dir, QStringLiteral("keys.txt"),
                                      QStringLiteral("net-key set %1\nnet-key\nexpect \"%1\"\n"
                                                     "on 0002\nlightness 0002\nnodes\n")
                                          .arg(key));
    const QString capture = m_dir.filePath(QStringLiteral("cli-%1.pcapng").arg(show_keys));
    QStringList arguments{QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
                          QStringLiteral("--capture"), capture};
    if (show_keys)
        arguments << QStringLiteral("--show-keys");
    const CliRun run = run_cli(arguments << script);
    QVERIFY2(run.exit_code == 0, qPrintable(run.out + run.err));

    const QByteArray bytes = file_bytes(capture);
    QCOMPARE(bytes.contains(kAnsweredKey), show_keys);
    QCOMPARE(QFile::permissions(capture) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    const TsharkRun read = run_tshark(
        capture, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    const QStringList descriptions = descriptions_of(read);
    const QString shown = show_keys ? key : QStringLiteral("<network key hidden>");
    QCOMPARE(descriptions.value(0), QStringLiteral("Network key set: ") + shown);
    QVERIFY2(descriptions.contains(QStringLiteral("Network key answer: ") + shown),
             qPrintable(descriptions.join(QLatin1Char('\n'))));
    QVERIFY2(
        descriptions.contains(QStringLiteral("Generic OnOff Set Unacknowledged to 0x0002: on")),
        qPrintable(descriptions.join(QLatin1Char('\n'))));
    QVERIFY2(descriptions.contains(QStringLiteral("Light Lightness Get to 0x0002")),
             qPrintable(descriptions.join(QLatin1Char('\n'))));
    QVERIFY2(descriptions.contains(QStringLiteral("Light Lightness Get to 0xFFFF (all nodes)")),
             qPrintable(descriptions.join(QLatin1Char('\n'))));
    // What the simulator logged it received is what the capture says was sent, in order.
    QStringList sent;
    const TsharkRun sent_read = run_tshark(capture, {QStringLiteral("meshuart.bytes")},
                                           QStringLiteral("meshuart.direction == 0"));
    QVERIFY2(sent_read.ran, qPrintable(sent_read.err));
    for (const QString &row : sent_read.rows)
        sent.append(row.toUpper().replace(QLatin1Char(':'), QLatin1Char(' ')));
    QVERIFY(sim.wait_for_log(QStringLiteral("<- E8 FF FF FF 82 4B")));
    QStringList received = sim.received_frames();
    if (!show_keys) {
        // The zeroed key in the capture, the real one at the module.
        for (QString &frame : received)
            frame.replace(key, hex_text(QByteArray(16, '\0')));
    }
    QCOMPARE(sent, received);
}

void TestCapture::unanswered_frames_stand_a_frame_gap_apart_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("least_gap_ms");
    QTest::addColumn<int>("most_gap_ms"); // -1: any

    QTest::newRow("default") << QStringList() << console::kFrameGapMs << -1;
    QTest::newRow("longer") << QStringList{QStringLiteral("--frame-gap"), QStringLiteral("60ms")}
                            << 60 << -1;
    QTest::newRow("none") << QStringList{QStringLiteral("--frame-gap"), QStringLiteral("0ms")} << 0
                          << console::kFrameGapMs - 1;
}

// Bytes nothing answers end their step once written: the next step's frame waits for the frame
// gap, as the capture's times (taken at each write) show.
void TestCapture::unanswered_frames_stand_a_frame_gap_apart()
{
    QFETCH(QStringList, options);
    QFETCH(int, least_gap_ms);
    QFETCH(int, most_gap_ms);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    const QString script = write_file(m_dir, QStringLiteral("unanswered.txt"),
                                      QStringLiteral("send 0102\nsend 0304\nsend 0506\n"));
    const QString capture = m_dir.filePath(QStringLiteral("unanswered.pcapng"));
    const CliRun run =
        run_cli(QStringList{QStringLiteral("run"), QStringLiteral("--port"), sim.device_path(),
                            QStringLiteral("--capture"), capture} +
                options + QStringList{script});
    QVERIFY2(run.exit_code == 0, qPrintable(run.out + run.err));
    const TsharkRun read = run_tshark(
        capture, {QStringLiteral("frame.time_relative"), QStringLiteral("meshuart.bytes")},
        QStringLiteral("meshuart.direction == 0"));
    QVERIFY2(read.ran, qPrintable(read.err));
    QCOMPARE(read.rows.size(), 3);
    for (int i = 1; i < read.rows.size(); ++i) {
        const double gap_ms =
            1000 * (read.rows.at(i).section(QLatin1Char('\t'), 0, 0).toDouble() -
                    read.rows.at(i - 1).section(QLatin1Char('\t'), 0, 0).toDouble());
        QVERIFY2(gap_ms >= least_gap_ms - 0.5 && (most_gap_ms < 0 || gap_ms <= most_gap_ms),
                 qPrintable(QStringLiteral("%1 ms between %2 and %3")
                                .arg(gap_ms)
                                .arg(read.rows.at(i - 1), read.rows.at(i))));
    }
}

// mesh-cli monitor on a pseudo-terminal the test plays the module at: what arrives is in the
// capture while the monitor runs, and reads after SIGTERM has ended it.
void TestCapture::monitor_captures()
{
    const QString path = m_dir.filePath(QStringLiteral("monitor.pcapng"));
    PtyPair pty;
    QProcess monitor;
    monitor.start(QStringLiteral(MESH_CLI_PATH),
                  {QStringLiteral("monitor"), QStringLiteral("-v"), QStringLiteral("--port"),
                   pty.slave_path(), QStringLiteral("--capture"), path});
    QVERIFY(monitor.waitForStarted(5000));
    // With -v it says when it listens; bytes that came before would be discarded as stale.
    QByteArray said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += monitor.readAllStandardError();
            return said.contains("monitoring");
        },
        10000));
    QVERIFY(QFile::exists(path));
    const QByteArray pieces[] = {hex_bytes("AA 04 03"), hex_bytes("00 03 82 04 01 F0 F1")};
    QStringList expected;
    for (const QByteArray &bytes : pieces) {
        for (const ParsedItem &item : protocol::parse_frames(Direction::FromModule, bytes))
            expected.append(protocol::describe(item));
        QVERIFY(pty.write(bytes));
        QVERIFY2(QTest::qWaitFor([&] { return whole_records(file_bytes(path)) == expected.size(); },
                                 10000),
                 qPrintable(QStringLiteral("%1 records").arg(expected.size())));
    }
    monitor.terminate();
    QVERIFY(monitor.waitForFinished(10000));
    QCOMPARE(monitor.exitCode(), 0);
    const TsharkRun read = run_tshark(
        path, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    QCOMPARE(descriptions_of(read), expected);
}

// mesh-cli measure against the simulator: each request and each answer the run took is a record.
void TestCapture::measure_captures()
{
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    const QString capture = m_dir.filePath(QStringLiteral("measure.pcapng"));
    constexpr int kRequests = 3;
    const CliRun run =
        run_cli({QStringLiteral("measure"), QStringLiteral("--port"), sim.device_path(),
                 QStringLiteral("--nodes"), QStringLiteral("0002"), QStringLiteral("--count"),
                 QString::number(kRequests), QStringLiteral("--interval"), QStringLiteral("50ms"),
                 QStringLiteral("--json"), QStringLiteral("--capture"), capture});
    QVERIFY2(run.exit_code == 0, qPrintable(run.out + run.err));
    const int answered = run.out.count(QRegularExpression(QStringLiteral("\"latency_ms\":[0-9]")));
    const TsharkRun read = run_tshark(
        capture, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    const QStringList descriptions = descriptions_of(read);
    const QString request = protocol::describe(
        protocol::parse_frames(Direction::ToModule, hex_bytes("E8 FF 00 02 82 4B")).value(0));
    QCOMPARE(descriptions.count(request), kRequests);
    QCOMPARE(descriptions.filter(QStringLiteral("Light Lightness Status from 0x0002")).size(),
             answered);
    QVERIFY(answered > 0);
}

// mesh-cli shell reading its lines from a file: the command it sent and the answer.
void TestCapture::shell_captures()
{
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    const QString capture = m_dir.filePath(QStringLiteral("shell.pcapng"));
    const CliRun run = run_cli({QStringLiteral("shell"), QStringLiteral("--port"),
                                sim.device_path(), QStringLiteral("--capture"), capture},
                               QByteArrayLiteral("version\n"));
    QVERIFY2(run.exit_code == 0, qPrintable(run.out + run.err));
    const TsharkRun read = run_tshark(
        capture, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    const QStringList descriptions = descriptions_of(read);
    QCOMPARE(descriptions.value(0),
             protocol::describe(
                 protocol::parse_frames(Direction::ToModule,
                                        command_frame(commands::Command::GetVersion).frame)
                     .value(0)));
    QCOMPARE(descriptions.size(), 2);
    QVERIFY2(descriptions.at(1).startsWith(QStringLiteral("Software version answer: ")),
             qPrintable(descriptions.at(1)));
}

// The README's commands that enable the dissector, each block pasted as it stands into a shell of
// a fresh home, on a capture mesh-cli wrote: tshark reads every record with it, and loads it once
// (twice, it reports "there cannot be two protocols with the same description").
void TestCapture::readme_commands_read_a_capture()
{
    QFile readme(QStringLiteral(MESH_CONSOLE_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const int section = text.indexOf(QStringLiteral("\n## Captures for Wireshark\n"));
    QVERIFY(section >= 0);
    const QString part =
        text.mid(section + 1, text.indexOf(QStringLiteral("\n## "), section + 1) - section);
    static const QRegularExpression block(QStringLiteral("```sh\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QStringList blocks;
    for (auto matches = block.globalMatch(part); matches.hasNext();)
        blocks.append(matches.next().captured(1));
    QCOMPARE(blocks.size(), 2);

    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    const QString capture = m_dir.filePath(QStringLiteral("readme.pcapng"));
    const CliRun cli = run_cli({QStringLiteral("--port"), sim.device_path(),
                                QStringLiteral("--capture"), capture, QStringLiteral("rf-power")});
    QVERIFY2(cli.exit_code == 0, qPrintable(cli.err));
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    QVERIFY2(!tshark.isEmpty(), "tshark is not installed (scripts/deps.sh installs it)");
    for (QString commands : qAsConst(blocks)) {
        QTemporaryDir home;
        QVERIFY(QFile::copy(capture, home.filePath(QStringLiteral("session.pcapng"))));
        commands.replace(QStringLiteral("/usr/share/mesh-console/wireshark/meshuart.lua"),
                         QStringLiteral(MESHUART_LUA_PATH));
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral(".config")));
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(home.path());
        shell.start(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-c"), commands});
        QVERIFY(shell.waitForFinished(60000));
        const QString out = QString::fromUtf8(shell.readAllStandardOutput());
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
                 qPrintable(commands + err));
        QVERIFY2(!err.contains(QStringLiteral("Lua")), qPrintable(commands + err));
        QVERIFY2(out.contains(QStringLiteral("Transmit power read")) &&
                     out.contains(QStringLiteral("Transmit power answer: 8 dBm")),
                 qPrintable(commands + out));
    }
}

// The real console with --capture, killed: the file holds every record written up to then, and
// each one reads.
void TestCapture::killed_console_keeps_its_capture()
{
    const QString path = m_dir.filePath(QStringLiteral("killed.pcapng"));
    PtyPair pty;
    QProcess console;
    console.start(QStringLiteral(MESH_CONSOLE_PATH),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                   QStringLiteral("--capture"), path, pty.slave_path()});
    QVERIFY(console.waitForStarted(5000));
    constexpr int kChunks = 12;
    QStringList expected;
    for (int i = 0; i < kChunks; ++i) {
        // A node's lightness, one chunk after the other once the last is in the file; the
        // console opens the port half a second after start and takes the first when it does.
        const QByteArray status = hex_bytes("00 03 82 4E 10") + char(i);
        expected.append(
            protocol::describe(protocol::parse_frames(Direction::FromModule, status).value(0)));
        QVERIFY(pty.write(status));
        QVERIFY2(QTest::qWaitFor([&] { return whole_records(file_bytes(path)) == i + 1; }, 10000),
                 qPrintable(QStringLiteral("record %1").arg(i + 1)));
    }
    console.kill();
    QVERIFY(console.waitForFinished(5000));
    const TsharkRun read = run_tshark(
        path, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    QCOMPARE(descriptions_of(read), expected);
}

// /dev/full takes no byte: the error says why in the system's words, and the device keeps its
// mode (a capture is made owner-only, but not by changing a device every user writes to).
void TestCapture::full_device_is_named_and_left_alone()
{
    const mode_t mode = full_device_mode();
    QVERIFY(mode != 0);
    protocol::CaptureFile capture;
    QVERIFY(!capture.open(QStringLiteral("/dev/full"), QStringLiteral("tst_capture"),
                          KeyVisibility::Hidden));
    QCOMPARE(capture.error_text(), QStringLiteral("No space left on device"));
    QVERIFY(!capture.is_open());
    QVERIFY(!capture.write(Direction::ToModule,
                           protocol::parse_frames(Direction::ToModule, hex_bytes("AA 04 01")),
                           kFirstRecordUs));
    QCOMPARE(full_device_mode(), mode);
}

void TestCapture::full_disk_cuts_back_to_whole_records_data()
{
    QTest::addColumn<int>("perWrite"); // records handed over in one write
    QTest::addColumn<int>(
        "limitRecord"); // the limit falls in this record (1 is the first), 0 the header
    QTest::addColumn<int>(
        "intoRecord"); // bytes into it; 0: at its start, the end of the one before

    QTest::newRow("inside the header") << 1 << 0 << 30;
    QTest::newRow("at a record's end") << 1 << 5 << 0;
    QTest::newRow("inside a record") << 1 << 5 << 22;
    QTest::newRow("inside a hidden key's record") << 1 << 3 << 50;
    QTest::newRow("inside the first record of a write") << 3 << 4 << 7;
    QTest::newRow("inside a later record of a write") << 3 << 5 << 13;
}

// A file size limit reached in the middle of a write, as a full disk does: the error names the
// cause, the file is cut back to the end of the last record written whole, and tshark reads it
// to its end.
void TestCapture::full_disk_cuts_back_to_whole_records()
{
    QFETCH(int, perWrite);
    QFETCH(int, limitRecord);
    QFETCH(int, intoRecord);

    const char *frames[] = {"AA 04 01",
                            "E8 FF 00 03 82 4D 11 80",
                            "E9 FF 09 3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B",
                            "AA 09 01",
                            "12 34 56",
                            "E8 FF C0 00 82 03 01",
                            "AA 01 02",
                            "E9 FF 00",
                            "E8 FF 00 03 80 49"};
    QVector<ParsedItem> items;
    for (const char *frame : frames)
        items += protocol::parse_frames(Direction::ToModule, hex_bytes(frame));
    QCOMPARE(items.size(), 9);
    // The file as it would be written whole, and where each record ends in it.
    const QString application = QStringLiteral("tst_capture");
    QByteArray expected = protocol::capture_file_header(application);
    QVector<int> ends{int(expected.size())};
    for (const ParsedItem &item : qAsConst(items)) {
        protocol::append_capture_record(expected, item, Direction::ToModule, kFirstRecordUs,
                                        KeyVisibility::Hidden);
        ends.append(expected.size());
    }
    const int limit = (limitRecord == 0 ? 0 : ends.at(limitRecord - 1)) + intoRecord;
    QVERIFY(limit < ends.at(limitRecord));
    const int kept_records = limitRecord == 0 ? 0 : limitRecord - 1;
    const int kept_bytes = limitRecord == 0 ? 0 : ends.at(kept_records);

    const QString path = m_dir.filePath(
        QStringLiteral("limited-%1-%2-%3.pcapng").arg(perWrite).arg(limitRecord).arg(intoRecord));
    protocol::CaptureFile capture;
    int written = 0;
    {
        FileSizeLimit size_limit(rlim_t(limit > 0 ? limit : 1));
        QVERIFY(size_limit.set);
        const bool opened = capture.open(path, application, KeyVisibility::Hidden);
        QCOMPARE(opened, limitRecord > 0);
        while (opened && written < items.size() &&
               capture.write(Direction::ToModule, items.mid(written, perWrite), kFirstRecordUs))
            written += perWrite;
        QVERIFY(written < items.size());
        QCOMPARE(capture.error_text(), QStringLiteral("File too large"));
        QVERIFY(!capture.is_open());
        // Failed stays failed.
        QVERIFY(!capture.write(Direction::ToModule, items.mid(0, 1), kFirstRecordUs));
    }
    QCOMPARE(written, kept_records - kept_records % perWrite);
    const QByteArray file = file_bytes(path);
    QCOMPARE(file.size(), kept_bytes);
    QCOMPARE(hex_text(file), hex_text(expected.left(kept_bytes)));
    if (kept_records == 0)
        return;
    const TsharkRun read = run_tshark(
        path, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QVERIFY2(!read.err.contains(kCutShort), qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    QCOMPARE(read.rows.size(), kept_records);
}

void TestCapture::cli_capture_on_a_full_disk_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("arguments"); // after --port and --capture; %script the script
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message"); // %1 the path

    const QString no_space =
        QStringLiteral("mesh-cli: cannot write the capture %1: No space left on device\n");
    const QString too_large =
        QStringLiteral("mesh-cli: writing the capture %1 failed: File too large\n");
    const QString limited = QStringLiteral("limited.pcapng");
    // Nothing can be written at all: the run ends before anything is sent.
    QTest::newRow("/dev/full") << QStringLiteral("/dev/full")
                               << QStringList{QStringLiteral("run"), QStringLiteral("%script")}
                               << QByteArray() << no_space;
    // The limit is reached in the middle of a record: the run goes on, and ends with exit 4.
    QTest::newRow("run") << limited << QStringList{QStringLiteral("run"), QStringLiteral("%script")}
                         << QByteArray() << too_large;
    QTest::newRow("shell") << limited << QStringList{QStringLiteral("shell")}
                           << QByteArray("rf-power\nversion\nmac\nnode-address\nrf-power\n")
                           << too_large;
    QTest::newRow("measure") << limited
                             << QStringList{QStringLiteral("measure"), QStringLiteral("--nodes"),
                                            QStringLiteral("0002"),    QStringLiteral("--count"),
                                            QStringLiteral("8"),       QStringLiteral("--interval"),
                                            QStringLiteral("20ms")}
                             << QByteArray() << too_large;
    QTest::newRow("probe") << limited
                           << QStringList{QStringLiteral("probe"), QStringLiteral("--out"),
                                          QStringLiteral("/dev/null")}
                           << QByteArray() << too_large;
}

// mesh-cli with a capture the disk cannot take: the cause named, exit 4 whatever the command,
// and the file cut back to its last whole record.
void TestCapture::cli_capture_on_a_full_disk()
{
    QFETCH(QString, where);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);

    const mode_t device_mode = full_device_mode();
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    const QString script = write_file(m_dir, QStringLiteral("reads.txt"),
                                      QStringLiteral("rf-power\nversion\nmac\nnode-address\n"
                                                     "rf-power\nversion\nmac\n"));
    arguments.replaceInStrings(QStringLiteral("%script"), script);
    const bool device = where.startsWith(QLatin1Char('/'));
    const QString path = device ? where : m_dir.filePath(where);
    // The header and a few records of some 50 bytes fit; a limit that is no multiple of 4 never
    // falls between two blocks.
    const int limit =
        protocol::capture_file_header(QStringLiteral("mesh-cli " MESH_CONSOLE_VERSION)).size() +
        182;
    if (!device)
        QVERIFY(!QFile::exists(path) || QFile::remove(path));
    CliRun run;
    {
        std::unique_ptr<FileSizeLimit> size_limit;
        if (!device) {
            size_limit = std::make_unique<FileSizeLimit>(rlim_t(limit));
            QVERIFY(size_limit->set);
        }
        run = run_cli(QStringList{QStringLiteral("--port"), sim.device_path(),
                                  QStringLiteral("--capture"), path} +
                          arguments,
                      input);
    }
    QCOMPARE(run.exit_code, 4);
    QVERIFY2(run.err.endsWith(message.arg(path)), qPrintable(run.err));
    QCOMPARE(run.err.split(QLatin1Char('\n')).filter(QStringLiteral(" the capture ")).size(), 1);
    QCOMPARE(full_device_mode(), device_mode);
    if (device) {
        QVERIFY(run.out.isEmpty());
        QTest::qWait(200);
        QCOMPARE(sim.received_frames(), QStringList());
        return;
    }
    if (arguments.first() == QLatin1String("run")) {
        // Every step ran and passed: the capture is no part of the test.
        QCOMPARE(run.out.count(QRegularExpression(QStringLiteral("^ok "),
                                                  QRegularExpression::MultilineOption)),
                 7);
    }
    const QByteArray file = file_bytes(path);
    const WholeBlocks whole = whole_blocks(file);
    QCOMPARE(whole.end, file.size());
    QVERIFY2(
        file.size() <= limit && whole.records >= 2,
        qPrintable(QStringLiteral("%1 bytes, %2 records").arg(file.size()).arg(whole.records)));
    const TsharkRun read = run_tshark(
        path, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QVERIFY2(!read.err.contains(kCutShort), qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    QCOMPARE(read.rows.size(), whole.records);
}

void TestCapture::window_capture_on_a_full_disk_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("note");      // %1 the path
    QTest::addColumn<QString>("errorLine"); // %1 the path

    QTest::newRow("/dev/full")
        << QStringLiteral("/dev/full")
        << QStringLiteral(u"无法打开抓包文件 %1（No space left on device），本次不写抓包文件")
        << QStringLiteral("mesh-console: cannot open the capture %1: No space left on device; "
                          "going on without it");
    QTest::newRow("file size limit")
        << QStringLiteral("limited.pcapng")
        << QStringLiteral(u"写入抓包文件 %1 失败（File too large），已停止抓包")
        << QStringLiteral("mesh-console: writing the capture %1 failed: File too large; capture "
                          "stopped");
}

// The window with a capture the disk cannot take: it says so once, in the view and on standard
// error, goes on without the capture as it does without a log, and the file reads to its end.
void TestCapture::window_capture_on_a_full_disk()
{
    QFETCH(QString, where);
    QFETCH(QString, note);
    QFETCH(QString, errorLine);

    const mode_t device_mode = full_device_mode();
    const QString path = where.startsWith(QLatin1Char('/')) ? where : m_dir.filePath(where);
    // About ten records of a node's status fit after the header.
    const int limit =
        protocol::capture_file_header(QStringLiteral("mesh-console " MESH_CONSOLE_VERSION)).size() +
        10 * 56 + 30;
    constexpr int kChunks = 30;
    QStringList expected;
    QString errors;
    {
        std::unique_ptr<FileSizeLimit> size_limit;
        if (!where.startsWith(QLatin1Char('/'))) {
            size_limit = std::make_unique<FileSizeLimit>(rlim_t(limit));
            QVERIFY(size_limit->set);
        }
        StderrCapture captured;
        WindowOnPty f;
        f.window->start_session_log(QString(), false, path);
        QVERIFY(f.wait_until_open());
        auto *logger = f.window->findChild<SessionLogger *>();
        QVERIFY(logger);
        for (int i = 0; i < kChunks; ++i) {
            const QByteArray status = hex_bytes("00 03 82 4E 10") + char(i);
            expected.append(
                protocol::describe(protocol::parse_frames(Direction::FromModule, status).value(0)));
            QVERIFY(f.pty.write(status));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    int received = 0;
                    for (int e = 0; e < logger->record().size(); ++e)
                        received +=
                            logger->record().at(e).direction == session::EventDirection::Received;
                    return received == i + 1;
                },
                5000));
        }
        QTest::qWait(200);
        errors = captured.finish();
        // The window went on: every chunk in the view and counted; the capture is over.
        const QString view = f.widget<QPlainTextEdit>("revdata")->toPlainText();
        QCOMPARE(f.widget<QLabel>("receive_count_label")->text(),
                 QStringLiteral(u"接收字节数：%1").arg(6 * kChunks));
        QVERIFY(!logger->capturing());
        QCOMPARE(view.split(QLatin1Char('\n')).filter(QStringLiteral(u"抓包文件")).size(), 1);
        QVERIFY2(view.contains(note.arg(path)), qPrintable(view.right(600)));
    }
    const QStringList error_lines =
        errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("capture"));
    QCOMPARE(error_lines, QStringList{errorLine.arg(path)});
    QCOMPARE(full_device_mode(), device_mode);
    if (where.startsWith(QLatin1Char('/')))
        return;
    const QByteArray file = file_bytes(path);
    const WholeBlocks whole = whole_blocks(file);
    QCOMPARE(whole.end, file.size());
    QVERIFY2(
        file.size() <= limit && whole.records >= 5 && whole.records < kChunks,
        qPrintable(QStringLiteral("%1 bytes, %2 records").arg(file.size()).arg(whole.records)));
    const TsharkRun read = run_tshark(
        path, {QStringLiteral("frame.protocols"), QStringLiteral("meshuart.description")});
    QVERIFY2(read.ran, qPrintable(read.err));
    QVERIFY2(!read.err.contains(kCutShort), qPrintable(read.err));
    QCOMPARE(unclean_rows(read), QStringList());
    QCOMPARE(descriptions_of(read), expected.mid(0, whole.records));
}

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
