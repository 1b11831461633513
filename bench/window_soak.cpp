// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Soak of the real window against a module that behaves like real ones, not part of CI. The
// simulated module cuts every answer into pieces, delays answers by up to --jitter ms more, and
// sends unsolicited node statuses and stray bytes --noise times a second; the window (offscreen)
// sends a version read from the send box by timer and goes round its reading and setting command
// buttons. Every decoded value is checked against what was set, every byte the module wrote
// against what the console received (its session log), and resident memory is printed over time.
//
//   window_soak [--minutes N] [--noise RATE] [--jitter MS] [--seed N] [--sample-every S]
//               [--timed-send-ms MS] [--keep-open] [--clear-every ROUNDS]
//
// Exits 1 when a check failed, so a run can be looped; the figures are for reading.

#include "app/mainwindow.h"
#include "app/memory_tuning.h"
#include "protocol/rf_power.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Longest wait for one decoded value. It has to exceed the simulator's answer time with --jitter
// added, or late answers count as missing.
constexpr int kAnswerWaitMs = 3000;
// Pause between setting a value and reading it back.
constexpr int kSettleMs = 400;
constexpr int kNodeListWaitMs = 4600;
constexpr int kDrainMs = 3000;
// The simulator's start state (docs/protocol.md, section 3.3).
const char *const kNetworkKey = "7D 2E 41 C8 09 B3 5A F6 12 8E D4 67 3B A0 C5 19";
const char *const kApplicationKey = "A6 13 5F E8 2C 97 40 DB 71 0E B5 4A 86 F2 3D C9";
// Kept in sorted order, since run_round() sorts the table's column before comparing.
const QStringList kNodes{QStringLiteral("00 02"), QStringLiteral("00 03"), QStringLiteral("00 04")};

// Takes the VmRSS line, which Linux gives in kB: 51200 becomes 50.0. The result is 0 where the
// file can't be opened or has no such line.
double resident_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Read in one go: files under /proc report a size of 0, so their size can't tell where they
    // end.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Every hex pair between "[" and "]" of the lines of a direction, in order.
QByteArray bytes_of_lines(const QString &text, const QString &marker, const QRegularExpression &hex)
{
    QByteArray bytes;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The marker picks the direction, so one log can be read twice, once for what was sent and
        // once for what was received.
        if (!line.contains(marker))
            continue;
        const QRegularExpressionMatch match = hex.match(line);
        if (match.hasMatch())
            bytes += QByteArray::fromHex(match.captured(1).toLatin1());
    }
    return bytes;
}

// Results for one kind of value. Each check raises exactly one of the three counts.
struct Tally
{
    int right = 0;
    int wrong = 0;
    int unanswered = 0;
    QStringList examples; // the first few wrong values
};

// Works the window as a user would, finding widgets by object name and reading answers from them
// or from the session log. It runs in the GUI thread, and its waits keep the event loop going so
// that the port and the timed send go on meanwhile. The window is borrowed and has to outlive this
// object.
class Soak
{
public:
    Soak(MainWindow *window, QString log_path)
        : m_window(window)
        , m_log_path(std::move(log_path))
    {}

    // One round: a brightness set and read back, a power set and read back, both keys; every
    // tenth round the node list.
    void run_round(int round)
    {
        // Runs through 0 to 10 and starts again, so round 10 sets 10 and round 11 sets 0.
        // Neighbouring rounds differ, which makes an old value show up as wrong.
        const int level = round % 11;
        field(QStringLiteral("led_addr"))->setPlainText(QStringLiteral("0003"));
        m_window->findChild<QSpinBox *>(QStringLiteral("led_pwm"))->setValue(level);
        click(QStringLiteral("set_pwm"));
        QTest::qWait(kSettleMs);
        auto *label = m_window->findChild<QLabel *>(QStringLiteral("label_5"));
        // The label keeps its last text, so without this mark the value of the round before would
        // pass for the new answer.
        label->setText(QStringLiteral("?"));
        click(QStringLiteral("get_led_lig"));
        check(QStringLiteral("brightness"), QString::number(level),
              [label] { return label->text() == QLatin1String("?") ? QString() : label->text(); });

        const QStringList &items = protocol::rf_power_items();
        // The expected text comes from the list and the box is set by index, so the two need the
        // same order.
        const QString power = items.at(round % items.size());
        auto *power_box = m_window->findChild<QComboBox *>(QStringLiteral("rf_power_box"));
        power_box->setCurrentIndex(round % items.size());
        click(QStringLiteral("set_rf_power"));
        QTest::qWait(kSettleMs);
        // Taken after the set command has settled and before the click. It also reads past notes
        // already in the log, so that just a later one counts as the answer.
        const int before = power_notes();
        click(QStringLiteral("get_rf_power"));
        check(QStringLiteral("transmit power"), power,
              [this, before] { return power_notes() > before ? m_last_power : QString(); });

        // No step of the run sets a key, so both have to read as the simulator's start values in
        // every round.
        read_key(QStringLiteral("get_net_key"), QStringLiteral("netkey"),
                 QLatin1String(kNetworkKey));
        read_key(QStringLiteral("get_app_key"), QStringLiteral("appkey"),
                 QLatin1String(kApplicationKey));

        // Round 0 is included, so even a short run reads the list once.
        if (round % 10 == 0) {
            click(QStringLiteral("get_pr_me"));
            // A fixed wait instead of check(): the nodes answer one by one, and the first row
            // doesn't mean that the list is complete.
            QTest::qWait(kNodeListWaitMs);
            auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            QStringList column;
            for (int row = 0; row < table->rowCount(); ++row) {
                // A cell that was never filled has no item.
                if (const QTableWidgetItem *item = table->item(row, 0))
                    column.append(item->text());
            }
            // In the order they answered: unsolicited statuses may come first.
            column.sort();
            // Compared as one joined text, so a missing, extra or doubled node is wrong. An empty
            // table also counts as wrong, not as unanswered.
            record(QStringLiteral("node list"), kNodes.join(QLatin1Char(',')),
                   column.join(QLatin1Char(',')));
        }
    }

    void print_tallies() const
    {
        std::printf("\n%-16s %8s %8s %11s\n", "decoded value", "right", "wrong", "no answer");
        // The map is ordered by name, so the rows keep the same order from run to run.
        for (const auto &[name, tally] : m_tallies) {
            std::printf("%-16s %8d %8d %11d\n", qPrintable(name), tally.right, tally.wrong,
                        tally.unanswered);
            for (const QString &example : tally.examples)
                std::printf("    %s\n", qPrintable(example));
        }
    }

    // A missing answer fails the run just as a wrong one does. With no checks made at all the
    // result is true.
    bool all_right() const
    {
        for (const auto &entry : m_tallies) {
            if (entry.second.wrong > 0 || entry.second.unanswered > 0)
                return false;
        }
        return true;
    }

private:
    // findChild() gives null for an unknown name and the callers use the result directly, so the
    // names here have to follow the window's object names.
    QPlainTextEdit *field(const QString &name) const
    {
        return m_window->findChild<QPlainTextEdit *>(name);
    }

    void click(const QString &name)
    {
        // Noted before the click, so that problem() can quote the log from the command on.
        m_click_log_size = QFileInfo(m_log_path).size();
        QTest::mouseClick(m_window->findChild<QPushButton *>(name), Qt::LeftButton);
    }

    // The field's name also serves as the name of the tally. An empty field means that no answer
    // has come yet, and check() goes on waiting.
    void read_key(const QString &button, const QString &field_name, const QString &expected)
    {
        QPlainTextEdit *key_field = field(field_name);
        click(button);
        check(field_name, expected, [key_field] {
            const QString text = key_field->toPlainText().trimmed();
            // The field fills at once when the answer is decoded; a partial text never shows.
            return text.isEmpty() ? QString() : text;
        });
    }

    // Power texts the session log has noted so far; the newest is kept in m_last_power.
    int power_notes()
    {
        QFile log(m_log_path);
        if (log.open(QIODevice::ReadOnly)) {
            // Starts after the lines already counted, so that repeated polling doesn't read a
            // growing log from the beginning or count a note twice.
            log.seek(m_log_offset);
            const QString fresh = QString::fromUtf8(log.readAll());
            // A last line still being written is left for the next call. Without any line break
            // lastIndexOf() gives -1, so complete is 0 and nothing is consumed.
            const int complete = fresh.lastIndexOf(QLatin1Char('\n')) + 1;
            // The offset counts bytes while complete counts characters, and the two differ for the
            // Chinese notes: "发射" is 2 characters but 6 bytes in UTF-8. Adding complete itself
            // would leave the offset too small.
            m_log_offset += fresh.left(complete).toUtf8().size();
            static const QRegularExpression note(QStringLiteral("· 发射功率为：(\\S+)"));
            QRegularExpressionMatchIterator it = note.globalMatch(fresh.left(complete));
            while (it.hasNext()) {
                // With several new notes the last one wins.
                m_last_power = it.next().captured(1);
                ++m_power_notes;
            }
        }
        return m_power_notes;
    }

    // Polls value until it gives a text that isn't empty, then judges that first text; it doesn't
    // wait for a wrong one to turn right. So value has to return an empty string until the answer
    // is there.
    void check(const QString &name, const QString &expected, const std::function<QString()> &value)
    {
        QString seen;
        // The condition stores what it saw, so the text that ended the wait is the one recorded.
        // qWaitFor() handles events between polls, without which no answer could arrive.
        if (!QTest::qWaitFor([&] { return !(seen = value()).isEmpty(); }, kAnswerWaitMs)) {
            problem(name, QStringLiteral("no answer"));
            ++m_tallies[name].unanswered;
            return;
        }
        record(name, expected, seen);
    }

    void record(const QString &name, const QString &expected, const QString &seen)
    {
        Tally &tally = m_tallies[name];
        // An exact comparison of texts: case and spacing count.
        if (seen == expected) {
            ++tally.right;
            return;
        }
        // Both texts go in with one arg() call, so a "%2" within the expected text would not be
        // replaced.
        problem(name, QStringLiteral("wrong: expected %1, got %2").arg(expected, seen));
        ++tally.wrong;
    }

    // The first few problems of a kind, each with what the console logged since the click.
    void problem(const QString &name, const QString &what)
    {
        Tally &tally = m_tallies[name];
        // Later problems are still counted by the callers; just their examples are dropped, which
        // keeps a long run from piling up text.
        if (tally.examples.size() >= 3)
            return;
        QFile log(m_log_path);
        QString since_click;
        // At most 4096 bytes, since timed sends and noise may have filled the log since the click.
        if (log.open(QIODevice::ReadOnly) && log.seek(m_click_log_size))
            since_click = QString::fromUtf8(log.read(4096)).trimmed();
        tally.examples.append(what + QStringLiteral("; logged since the click:\n      ") +
                              since_click.replace(QLatin1Char('\n'), QStringLiteral("\n      ")));
    }

    MainWindow *m_window;
    QString m_log_path;
    // Byte position up to which power_notes() has read; it stops after a line break.
    qint64 m_log_offset = 0;
    // Size of the session log just before the latest click.
    qint64 m_click_log_size = 0;
    // Never goes down, so a higher count than before means a new answer even when the power is the
    // same.
    int m_power_notes = 0;
    QString m_last_power;
    std::map<QString, Tally> m_tallies;
};

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before QApplication, which picks the platform as it is created. A value set by
    // the user is kept, so the run can be watched on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own start keys must not stand in for the module's.
    QTemporaryDir config_home;
    // Set before the window exists, so that it finds an empty configuration. The directory is
    // declared before the window and so is removed after it.
    qputenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit());
    keep_large_blocks_in_process();
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs the real window against a simulated module that splits, delays and "
                       "interleaves its answers; checks every decoded value and every byte."));
    parser.addHelpOption();
    const QCommandLineOption minutes_option(QStringLiteral("minutes"),
                                            QStringLiteral("Length of the run."),
                                            QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption noise_option(QStringLiteral("noise"),
                                          QStringLiteral("Unsolicited frames a second."),
                                          QStringLiteral("RATE"), QStringLiteral("20"));
    const QCommandLineOption jitter_option(QStringLiteral("jitter"),
                                           QStringLiteral("Extra answer delay, up to MS."),
                                           QStringLiteral("MS"), QStringLiteral("200"));
    const QCommandLineOption seed_option(QStringLiteral("seed"),
                                         QStringLiteral("The simulator's random seed."),
                                         QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption sample_option(QStringLiteral("sample-every"),
                                           QStringLiteral("Seconds between memory samples."),
                                           QStringLiteral("S"), QStringLiteral("30"));
    const QCommandLineOption timed_option(QStringLiteral("timed-send-ms"),
                                          QStringLiteral("Interval of the timed version read."),
                                          QStringLiteral("MS"), QStringLiteral("700"));
    const QCommandLineOption keep_open_option(
        QStringLiteral("keep-open"),
        QStringLiteral("Keep the port open across commands and sends (the window's --keep-open)."));
    const QCommandLineOption clear_option(
        QStringLiteral("clear-every"),
        QStringLiteral(
            "Click \"清除窗口\" every ROUNDS rounds (0: never), so that the view and the "
            "session record hold little and the rest of the memory shows."),
        QStringLiteral("ROUNDS"), QStringLiteral("0"));
    parser.addOptions({minutes_option, noise_option, jitter_option, seed_option, sample_option,
                       timed_option, keep_open_option, clear_option});
    // Ends the program itself for --help or an unknown option.
    parser.process(app);

    // Declared before the simulator and the window, so it is removed after both are gone. The logs
    // go with it, and what is left of a failed run is the printed examples.
    QTemporaryDir work;
    const QString sim_log_path = work.filePath(QStringLiteral("sim.log"));
    const QString console_log_path = work.filePath(QStringLiteral("console.log"));
    QProcess sim;
    // What the simulator writes to standard error is the log that the byte comparison at the end
    // reads. Standard output stays a pipe for the device name.
    sim.setStandardErrorFile(sim_log_path);
    sim.start(QStringLiteral(MESH_MODULE_SIM_PATH),
              {QStringLiteral("--split-answers"), QStringLiteral("--noise"),
               parser.value(noise_option), QStringLiteral("--jitter"), parser.value(jitter_option),
               QStringLiteral("--seed"), parser.value(seed_option)});
    // A started process isn't enough: its first line names the device, and the window can't be
    // made without it.
    if (!sim.waitForStarted(5000) || !QTest::qWaitFor([&] { return sim.canReadLine(); }, 5000)) {
        std::fprintf(stderr, "window_soak: the simulator did not start: %s\n",
                     qPrintable(QString::fromLocal8Bit(sim.readAllStandardError())));
        return 1;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    MainWindow window({device}, [] { return QStringList(); });
    if (parser.isSet(keep_open_option))
        window.set_keep_port_open(true);
    // The log has to cover the traffic from its beginning, because the comparison at the end knows
    // the console's side from this file alone.
    window.start_session_log(console_log_path, true);
    window.show();
    // The first port scan opens the device.
    if (!QTest::qWaitFor([&] { return window.findChild<QSerialPort *>()->isOpen(); }, 3000)) {
        std::fprintf(stderr, "window_soak: the console did not open %s\n", qPrintable(device));
        return 1;
    }

    auto *send_box = window.findChild<QPlainTextEdit *>(QStringLiteral("send"));
    send_box->setPlainText(QStringLiteral("AA 09 01"));
    window.findChild<QSpinBox *>(QStringLiteral("spinBox"))
        ->setValue(parser.value(timed_option).toInt());
    // Switched on after the text and the interval are in place. From here on the version read
    // mixes with the commands of the rounds.
    window.findChild<QCheckBox *>(QStringLiteral("timesend"))->setChecked(true);

    Soak soak(&window, console_log_path);
    QElapsedTimer clock;
    clock.start();
    // Read as a fraction, so --minutes 0.5 gives 30000 ms.
    const qint64 run_ms = qint64(parser.value(minutes_option).toDouble() * 60000);
    const qint64 sample_ms = qint64(parser.value(sample_option).toDouble() * 1000);
    // Zero makes the first sample due before the first round, as the figure to compare later ones
    // with.
    qint64 next_sample = 0;
    std::printf("%8s %10s\n", "minute", "RSS (MB)");
    const int clear_every = parser.value(clear_option).toInt();
    int round = 0;
    // Looked at between rounds, so the last round is finished even when it runs past the end.
    while (clock.elapsed() < run_ms) {
        if (clock.elapsed() >= next_sample) {
            std::printf("%8.1f %10.1f\n", double(clock.elapsed()) / 60000.0, resident_mb());
            std::fflush(stdout);
            // Counted from the planned time, not from now, so delays don't add up: with 30 s
            // between samples, one printed at 33 s is still followed by one due at 60 s.
            next_sample += sample_ms;
        }
        soak.run_round(round++);
        // round has been raised already and is the number of rounds done, so --clear-every 5
        // clears after the fifth, the tenth and so on.
        if (clear_every > 0 && round % clear_every == 0)
            QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("clear_data")),
                              Qt::LeftButton);
    }
    // The timer has to stop before the wait below, or a new send could be under way when the
    // simulator ends and the two logs would differ.
    window.findChild<QCheckBox *>(QStringLiteral("timesend"))->setChecked(false);
    // Lets answers held back by the jitter arrive and be logged; otherwise they would stand in the
    // simulator's log and be missing from the console's.
    QTest::qWait(kDrainMs);
    std::printf("%8.1f %10.1f\n", double(clock.elapsed()) / 60000.0, resident_mb());
    sim.terminate();
    // The simulator's log is read after its process has ended, so that nothing more is added to
    // it.
    sim.waitForFinished(5000);

    soak.print_tallies();

    QFile sim_log(sim_log_path);
    QFile console_log(console_log_path);
    sim_log.open(QIODevice::ReadOnly);
    console_log.open(QIODevice::ReadOnly);
    const QString sim_text = QString::fromUtf8(sim_log.readAll());
    const QString console_text = QString::fromUtf8(console_log.readAll());
    static const QRegularExpression sim_written(QStringLiteral("-> ([0-9A-F ]+) \\|"));
    static const QRegularExpression sim_received(QStringLiteral("<- ([0-9A-F ]+) \\|"));
    // Bound to the end of the line, so brackets earlier in a line aren't taken for its bytes.
    static const QRegularExpression console_hex(QStringLiteral("\\[([0-9A-F ]+)\\]$"));
    // The arrows are seen from each side: what the module logs as "->" the console logs as "←",
    // and the console's "→" is the module's "<-".
    const QByteArray written = bytes_of_lines(sim_text, QStringLiteral(" -> "), sim_written);
    const QByteArray received = bytes_of_lines(console_text, QStringLiteral(" ← "), console_hex);
    const QByteArray sent = bytes_of_lines(console_text, QStringLiteral(" → "), console_hex);
    const QByteArray arrived = bytes_of_lines(sim_text, QStringLiteral(" <- "), sim_received);
    // Whole sequences are compared, not lengths, so two swapped bytes fail as surely as a lost or
    // doubled one.
    const bool bytes_whole = written == received && sent == arrived;
    std::printf("\nrounds %d; module wrote %lld bytes, console received %lld (%s); console sent "
                "%lld bytes, module received %lld (%s)\n",
                round, qint64(written.size()), qint64(received.size()),
                written == received ? "the same" : "DIFFERENT", qint64(sent.size()),
                qint64(arrived.size()), sent == arrived ? "the same" : "DIFFERENT");
    return soak.all_right() && bytes_whole ? 0 : 1;
}
