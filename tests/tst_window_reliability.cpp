// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// What a device, a cable and a user can do to the real window over real pseudo-terminals: the
// cable pulled in the middle of traffic and put back under the same or another name, hostile
// bytes from the device, and thousands of command clicks racing the reopen tick and sends.

#include "command_frames.h"
#include "hex.h"
#include "window_fixture.h"

#include "base/console_limits.h"
#include "base/console_texts.h"
#include "commands/response_flags.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include <iterator>

#include <unistd.h>

namespace {

QString received_label(int count)
{
    return console::receive_count_prefix() + QString::number(count);
}

// The receive view as the user reads it; works for the view as QTextBrowser and as QPlainTextEdit.
QString view_text(const WindowOnPty &f)
{
    return f.window->findChild<QWidget *>(QStringLiteral("revdata"))
        ->property("plainText")
        .toString();
}

QTextDocument *view_document(const WindowOnPty &f)
{
    QWidget *view = f.window->findChild<QWidget *>(QStringLiteral("revdata"));
    if (auto *plain = qobject_cast<QPlainTextEdit *>(view))
        return plain->document();
    if (auto *rich = qobject_cast<QTextEdit *>(view))
        return rich->document();
    return nullptr;
}

// Counts the anchors and images in the view's document: plain insertion never makes any.
int markup_objects(QTextDocument *document)
{
    int found = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.isImageFormat() || !format.anchorHref().isEmpty())
                ++found;
        }
    }
    return found;
}

// What a user reading the window sees and relies on: the two counters, the typed fields and the
// node table.
struct ConsoleState
{
    QString sent;
    QString received;
    QStringList fields;
    QStringList table;

    static ConsoleState of(const WindowOnPty &f)
    {
        ConsoleState state;
        state.sent = f.window->findChild<QLabel *>(QStringLiteral("send_count_label"))->text();
        state.received =
            f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"))->text();
        for (const char *name : {"led_addr", "group_id", "appkey", "netkey", "send"})
            state.fields.append(f.widget<QPlainTextEdit>(name)->toPlainText());
        const QTableWidget *table = f.widget<QTableWidget>("tableWidget");
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem *item = table->item(row, 0);
            state.table.append(item ? item->text() : QString());
        }
        return state;
    }
};

// Everything that arrives at the far end, read as it comes so the pseudo-terminal never fills.
class FarEndReader
{
public:
    explicit FarEndReader(int master_fd)
        : m_fd(master_fd)
        , m_notifier(master_fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { drain(); });
    }

    void drain()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, int(n));
        }
    }

    QByteArray bytes;

private:
    int m_fd;
    QSocketNotifier m_notifier;
};

// Buttons whose clicks all send a frame with the fields the test leaves in place. Node list
// (disabled for 4 s after a click) and the key reads (they empty the key fields the key writes
// need) stay out.
QVector<CommandFrame> clickable_buttons()
{
    QVector<CommandFrame> buttons;
    for (const CommandFrame &button : command_frames()) {
        if (button.command != commands::Command::NodeList &&
            button.command != commands::Command::GetAppKey &&
            button.command != commands::Command::GetNetKey)
            buttons.append(button);
    }
    return buttons;
}

} // namespace

class WindowReliabilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void init() { commands::reset_response_flags(); }

    void unplug_and_replug();
    void hostile_device_data_is_shown_literally_data();
    void hostile_device_data_is_shown_literally();
    void no_frame_is_lost_to_clicks_and_sends();
};

void WindowReliabilityTest::unplug_and_replug()
{
    constexpr int kCycles = 100;
    // Port names are links in a folder of the test's own, as /dev/serial/by-id names are: a
    // vanished name can never lead to another test's pseudo-terminal.
    QTemporaryDir names;
    QVERIFY(names.isValid());
    const QString same_name = names.filePath(QStringLiteral("ttyMESH-same"));

    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    auto device = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(device->slave_path(), same_name));
    QString name = same_name;
    *f.ports = QStringList{name};
    QVERIFY(QTest::qWaitFor([&] { return f.port->isOpen() && f.port->portName() == name; }, 3000));

    auto *timed_send = f.widget<QCheckBox>("timesend");
    auto *node_list = f.widget<QPushButton>("get_pr_me");
    auto *scan_timer = f.window->findChild<QTimer *>(QStringLiteral("port_scan_timer"));
    f.widget<QPlainTextEdit>("led_addr")->setPlainText(QStringLiteral("0002"));
    f.widget<QPlainTextEdit>("send")->setPlainText(QStringLiteral("A5"));
    // Long enough that the console meets the unplug before the timed send does.
    f.widget<QSpinBox>("spinBox")->setValue(console::kReopenIntervalMs);
    // Longer than a reopen tick, as any user is: failures within one tick meet the same box.
    UserAtTheBoxes user(150, [timed_send] { timed_send->setChecked(false); });
    QRandomGenerator random(8);

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const QString at = QStringLiteral("cycle %1").arg(cycle);
        const int boxes_before = user.shown;

        // Traffic both ways, a command, a timed send and a node-list window, all at once.
        QVERIFY2(node_list->isEnabled(), qPrintable(at));
        QTest::mouseClick(node_list, Qt::LeftButton);
        timed_send->setChecked(true);
        const QByteArray answer = hex_bytes("0003824E0000");
        QTimer traffic;
        QObject::connect(&traffic, &QTimer::timeout, [&] { device->write(answer); });
        traffic.start(2);
        f.click("get_version");
        QTest::qWait(10 + int(random.bounded(30)));

        // The cable is pulled: the name vanishes and the far end closes. The console closes the
        // port on the first error instead of reading on.
        traffic.stop();
        QSignalSpy errors_while_going(f.port, &QSerialPort::errorOccurred);
        QSignalSpy reads_while_going(f.port, &QSerialPort::readyRead);
        QFile::remove(name);
        device->hang_up();
        *f.ports = QStringList();
        QVERIFY2(QTest::qWaitFor([&] { return !f.port->isOpen(); }, 5000), qPrintable(at));
        // Only the first report that the device is gone counts; reopens racing the unplug may add
        // an open failure each.
        QStringList gone_errors;
        for (const QList<QVariant> &signal : errors_while_going) {
            const auto error = signal.at(0).value<QSerialPort::SerialPortError>();
            if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError)
                gone_errors.append(QString::number(error));
        }
        QVERIFY2(gone_errors.size() <= 1 && reads_while_going.size() <= 1,
                 qPrintable(at + QStringLiteral(": errors %1, %2 reads")
                                     .arg(gone_errors.join(QLatin1Char(' ')))
                                     .arg(reads_while_going.size())));

        // The timed send or the command's reopen finds the port gone and says so once; the user
        // closes the box and stops the timed send.
        QVERIFY2(QTest::qWaitFor([&] { return !timed_send->isChecked(); }, 5000), qPrintable(at));
        QVERIFY(QMetaObject::invokeMethod(scan_timer, "timeout"));
        QVERIFY2(
            QTest::qWaitFor([] { return commands::response_flags.port_reopen_pending == 0; }, 3000),
            qPrintable(at));

        // Nothing moves while the device is away: no spinning on errors or reads. The window
        // also outlasts the receive view's paint period, after which the labels are current.
        QSignalSpy errors(f.port, &QSerialPort::errorOccurred);
        QSignalSpy reads(f.port, &QSerialPort::readyRead);
        QTest::qWait(100);
        QVERIFY2(errors.size() <= 1,
                 qPrintable(at + QStringLiteral(": %1 errors").arg(errors.size())));
        QVERIFY2(reads.isEmpty(), qPrintable(at));
        QVERIFY2(!f.port->isOpen(), qPrintable(at));
        const ConsoleState unplugged = ConsoleState::of(f);

        // The device comes back, every other time under a new name.
        device = std::make_unique<PtyPair>();
        QVERIFY(device->is_open());
        name = cycle % 2 == 0 ? names.filePath(QStringLiteral("ttyMESH-%1").arg(cycle)) : same_name;
        QVERIFY(QFile::link(device->slave_path(), name));
        *f.ports = QStringList{name};
        QVERIFY(QMetaObject::invokeMethod(scan_timer, "timeout"));
        QVERIFY2(
            QTest::qWaitFor([&] { return f.port->isOpen() && f.port->portName() == name; }, 3000),
            qPrintable(at));

        const ConsoleState replugged = ConsoleState::of(f);
        QCOMPARE(replugged.sent, unplugged.sent);
        QCOMPARE(replugged.received, unplugged.received);
        QCOMPARE(replugged.fields, unplugged.fields);
        QCOMPARE(replugged.table, unplugged.table);
        QVERIFY2(user.shown - boxes_before <= 1,
                 qPrintable(at + QStringLiteral(": %1 boxes").arg(user.shown - boxes_before)));
        QCOMPARE(user.most_at_once, qMin(1, user.shown));

        // It works again: the node-list window ends, a command reaches the device, and what the
        // device sends is shown and counted.
        if (auto *window = f.window->findChild<QTimer *>(QStringLiteral("node_list_timer")))
            QVERIFY(QMetaObject::invokeMethod(window, "timeout"));
        f.click("get_group_id");
        QCOMPARE(device->read_at_least(10, 3000), hex_bytes("E8FF0002802900020010"));
        const int received = unplugged.received.mid(console::receive_count_prefix().size()).toInt();
        QVERIFY(device->write(hex_bytes("AA09010200")));
        auto *label = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
        QVERIFY2(
            QTest::qWaitFor([&] { return label->text() == received_label(received + 5); }, 3000),
            qPrintable(at + QStringLiteral(": ") + label->text()));
        QVERIFY(view_text(f).contains(QStringLiteral("AA 09 01 02 00")));
    }
}

void WindowReliabilityTest::hostile_device_data_is_shown_literally_data()
{
    QTest::addColumn<QByteArray>("chunk");

    QTest::newRow("html markup") << QByteArray(
        "<b>bold</b> <i>it</i> <font color=red>red</font> <p style='font-size:90px'>big</p>");
    QTest::newRow("links") << QByteArray(
        "<a href=\"http://example.com/x\">click</a> http://example.com www.example.com");
    QTest::newRow("images and tables")
        << QByteArray("<img src=\"/etc/passwd\"><table><tr><td>cell</td></tr></table>");
    QTest::newRow("whole rich text document")
        << QByteArray("<!DOCTYPE html><html><head><style>*{color:red}</style></head>"
                      "<body><h1>title</h1>&lt;&amp;&#65;</body></html>");
    QTest::newRow("ansi escapes") << QByteArray(
        "\x1b[31mred\x1b[0m \x1b[2J\x1b[H\x1b]0;title\x07 end");
    QTest::newRow("invalid utf-8")
        << QByteArray("\xff\xfe ok \xc3\x28 \xe2\x82 \xf0\x9f\x98 \xc0\xaf");
    QTest::newRow("zero bytes") << QByteArray("A\0B\0\0C\0", 7);
    QTest::newRow("lone carriage returns") << QByteArray("one\rtwo\r\rthree\r");
    QTest::newRow("bidirectional overrides") << QByteArray("\xe2\x80\xae"
                                                           "desrever\xe2\x80\xac ok");
    QByteArray big;
    for (int i = 0; big.size() < 64 * 1024; ++i)
        big += QByteArray("<a href='x'>") + QByteArray::number(i) + QByteArray("</a>\x1b[0m|");
    big.truncate(64 * 1024);
    QTest::newRow("64 KB chunk") << big;
}

void WindowReliabilityTest::hostile_device_data_is_shown_literally()
{
    QFETCH(QByteArray, chunk);

    WindowOnPty f;
    QVERIFY(f.wait_until_open());
    MessageBoxCloser closer;
    f.widget<QCheckBox>("hexrev")->setChecked(false);
    f.widget<QCheckBox>("showtime")->setChecked(false);
    QVERIFY(f.pty.write(chunk));

    // Each read becomes a line; read boundaries may fall anywhere in a long chunk, so compare the
    // text without line breaks. A carriage return may break the line, but loses nothing.
    QString expected = QString::fromUtf8(chunk.constData(), chunk.size());
    expected.remove(QChar(0)).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    auto *label = f.window->findChild<QLabel *>(QStringLiteral("receive_count_label"));
    QVERIFY2(QTest::qWaitFor([&] { return label->text() == received_label(chunk.size()); }, 20000),
             qPrintable(label->text()));
    QVERIFY(QTest::qWaitFor(
        [&] { return view_text(f).remove(QLatin1Char('\n')).size() >= expected.size(); }, 5000));
    QCOMPARE(view_text(f).remove(QLatin1Char('\n')), expected);
    QTextDocument *document = view_document(f);
    QVERIFY(document);
    QCOMPARE(markup_objects(document), 0);

    // Still answering: a command goes out and the next chunk is counted after the first.
    f.click("get_version");
    QCOMPARE(f.pty.read_at_least(3, 3000), hex_bytes("AA0901"));
    QVERIFY(f.pty.write("ok"));
    QVERIFY(
        QTest::qWaitFor([&] { return label->text() == received_label(chunk.size() + 2); }, 5000));
    QVERIFY(closer.texts.isEmpty());
}

void WindowReliabilityTest::no_frame_is_lost_to_clicks_and_sends()
{
    constexpr int kClicks = 10000;
    // A bench that scripts the window turns the questions before factory reset, clearing the
    // storage and the key sets off; the setting is read when the window is made.
    isolated_settings_folder();
    QSettings settings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"));
    settings.setValue(QStringLiteral("window/confirm_destructive"), false);
    settings.sync();
    WindowOnPty f;
    settings.remove(QStringLiteral("window/confirm_destructive"));
    QVERIFY(f.wait_until_open());
    MessageBoxCloser closer;
    FarEndReader far_end(f.pty.master_fd());
    f.type_inputs(typed_inputs()); // what every row of the table was written for

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QVector<CommandFrame> clickable = clickable_buttons();
    QByteArray expected;
    int sends = 0;
    for (int click = 0; click < kClicks; ++click) {
        if (random.bounded(40) == 0) {
            // A send reopens the port itself before it writes.
            const QString text = QStringLiteral("F0 %1 %2")
                                     .arg(sends >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
                                     .arg(sends & 0xFF, 2, 16, QLatin1Char('0'));
            f.widget<QPlainTextEdit>("send")->setPlainText(text);
            f.click("senddata");
            expected += hex_bytes(text.toLatin1());
            ++sends;
        }
        const CommandFrame &pick = clickable.at(random.bounded(clickable.size()));
        f.click(pick.object_name);
        expected += pick.frame;
        // Half the clicks come in the same turn of the event loop, the others a few milliseconds
        // apart, so that clicks and sends fall on every phase of the reopen tick.
        if (random.bounded(2) == 0)
            QTest::qWait(int(random.bounded(5)));
    }
    // A lost byte shows in the comparison below rather than as a time-out.
    const bool all_came =
        QTest::qWaitFor([&] { return far_end.bytes.size() >= expected.size(); }, 5000);
    QTest::qWait(200);
    far_end.drain();

    int first_difference = 0;
    while (first_difference < qMin(expected.size(), far_end.bytes.size()) &&
           expected.at(first_difference) == far_end.bytes.at(first_difference))
        ++first_difference;
    QVERIFY2(
        far_end.bytes == expected,
        qPrintable(QStringLiteral("seed %1%7: %2 bytes expected, %3 arrived, first "
                                  "difference at %4: expected %5, arrived %6")
                       .arg(seed)
                       .arg(expected.size())
                       .arg(far_end.bytes.size())
                       .arg(first_difference)
                       .arg(QString::fromLatin1(expected.mid(first_difference, 12).toHex(' ')),
                            QString::fromLatin1(far_end.bytes.mid(first_difference, 12).toHex(' ')))
                       .arg(all_came ? QString() : QStringLiteral(" (timed out)"))));
    QVERIFY(closer.texts.isEmpty());
}

QTEST_MAIN(WindowReliabilityTest)
#include "tst_window_reliability.moc"
