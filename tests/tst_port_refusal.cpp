// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// ser2net's refusals told from the line's bytes, and the spacing of reconnects: the sentences
// and the watch's rule with explicit times, the back-off's schedule, and a network port against a
// peer on 127.0.0.1 that answers at chosen moments (a refusal later than any ser2net on the LAN
// sends it, text like a refusal from a connection long in use, a peer that refuses every try).
// Debian's real ser2net is in tst_cli_ser2net and tst_window_ser2net.

#include "port_errors.h"

#include "base/console_limits.h"
#include "serial/port_device.h"
#include "serial/reconnect_backoff.h"
#include "serial/ser2net_refusal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(serial::Ser2netRefusal)

namespace {

const QByteArray kDeviceInUse = QByteArrayLiteral("Port's device already in use\r\n");

// A peer that does to each connection what it is told: nothing, or a text after a delay and a
// close. Keeps when each connection came.
class ScriptedPeer : public QObject
{
public:
    ScriptedPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                accepted_at_ms.append(clock.elapsed());
                const QByteArray text = say;
                const int delay = delay_ms;
                const bool closing = close_after;
                QTimer::singleShot(delay, socket, [socket, text, closing] {
                    socket->write(text);
                    if (closing)
                        socket->disconnectFromHost();
                });
                last = socket;
            }
        });
        clock.start();
    }
    QString address() const
    {
        return QStringLiteral("tcp://127.0.0.1:%1").arg(m_server.serverPort());
    }

    QByteArray say;   // written to each new connection delay_ms after it came
    int delay_ms = 0; // ... and then closed, if close_after
    bool close_after = false;
    QElapsedTimer clock;
    QVector<qint64> accepted_at_ms;
    QPointer<QTcpSocket> last;

private:
    QTcpServer m_server;
};

} // namespace

class TestPortRefusal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void sentences_data();
    void sentences();
    void watch_rule_data();
    void watch_rule();
    void accepted_after_the_settle_time();

    void backoff_schedule_data();
    void backoff_schedule();

    void refusal_after_open_is_a_failed_connect();
    void such_text_from_a_connection_in_use_is_the_line();
    void reconnects_to_a_refusing_peer_back_off();
};

void TestPortRefusal::sentences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refusal");
    QTest::addColumn<serial::Ser2netRefusal>("kind");
    QTest::addColumn<QString>("english");
    // Each as Debian's ser2net 4.3 writes it.
    QTest::newRow("device in use")
        << kDeviceInUse << true << serial::Ser2netRefusal::DeviceInUse
        << QStringLiteral("the port is busy (ser2net: Port's device already in use)");
    QTest::newRow("connections taken")
        << QByteArrayLiteral("Port already in use\r\n") << true
        << serial::Ser2netRefusal::ConnectionsTaken
        << QStringLiteral("the port is taken by another connection (ser2net: Port already in use)");
    QTest::newRow("disabled") << QByteArrayLiteral("Port disabled\r\n") << true
                              << serial::Ser2netRefusal::PortDisabled
                              << QStringLiteral("the port is disabled (ser2net: Port disabled)");
    QTest::newRow("device open failure")
        << QByteArrayLiteral("Device open failure: Value or file not found\r\n") << true
        << serial::Ser2netRefusal::DeviceOpenFailure
        << QStringLiteral("ser2net cannot open the device (ser2net: Device open failure: Value or "
                          "file not found)");
    QTest::newRow("device open failure, no detail")
        << QByteArrayLiteral("Device open failure\r\n") << true
        << serial::Ser2netRefusal::DeviceOpenFailure
        << QStringLiteral("ser2net cannot open the device (ser2net: Device open failure)");
    QTest::newRow("address denied")
        << QByteArrayLiteral("Accessed denied due to your net address\r\n") << true
        << serial::Ser2netRefusal::AddressDenied
        << QStringLiteral("ser2net does not accept connections from this address (ser2net: "
                          "Accessed denied due to your net address)");
    QTest::newRow("without line end")
        << QByteArrayLiteral("Port's device already in use") << true
        << serial::Ser2netRefusal::DeviceInUse
        << QStringLiteral("the port is busy (ser2net: Port's device already in use)");
    QTest::newRow("half a line end")
        << QByteArrayLiteral("Port disabled\r") << true << serial::Ser2netRefusal::PortDisabled
        << QStringLiteral("the port is disabled (ser2net: Port disabled)");
    QTest::newRow("cut short") << QByteArrayLiteral("Port's device already") << false
                               << serial::Ser2netRefusal::DeviceInUse << QString();
    QTest::newRow("other case") << QByteArrayLiteral("port disabled\r\n") << false
                                << serial::Ser2netRefusal::PortDisabled << QString();
    QTest::newRow("two line ends") << QByteArrayLiteral("Port disabled\r\n\r\n") << false
                                   << serial::Ser2netRefusal::PortDisabled << QString();
    QTest::newRow("a frame after it") << kDeviceInUse + QByteArray::fromHex("AA0402") << false
                                      << serial::Ser2netRefusal::DeviceInUse << QString();
    QTest::newRow("empty detail") << QByteArrayLiteral("Device open failure: \r\n") << false
                                  << serial::Ser2netRefusal::DeviceOpenFailure << QString();
    QTest::newRow("detail with a control byte")
        << QByteArrayLiteral("Device open failure: no\x01 such\r\n") << false
        << serial::Ser2netRefusal::DeviceOpenFailure << QString();
    QTest::newRow("detail too long")
        << QByteArrayLiteral("Device open failure: ") + QByteArray(console::kRefusalMaxBytes, 'x')
        << false << serial::Ser2netRefusal::DeviceOpenFailure << QString();
    QTest::newRow("a frame") << QByteArray::fromHex("AA0402") << false
                             << serial::Ser2netRefusal::DeviceInUse << QString();
}

void TestPortRefusal::sentences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refusal);
    QFETCH(serial::Ser2netRefusal, kind);
    QFETCH(QString, english);
    const std::optional<serial::Ser2netRefusalText> found = serial::ser2net_refusal_in(bytes);
    QCOMPARE(found.has_value(), refusal);
    if (!refusal)
        return;
    QCOMPARE(found->refusal, kind);
    QCOMPARE(serial::ser2net_refusal_english_text(*found), english);
    // Every start of a refusal may be one, byte by byte: a sentence that comes in pieces is held.
    for (int size = 0; size <= bytes.size(); ++size)
        QVERIFY2(serial::could_be_ser2net_refusal(bytes.left(size)), bytes.left(size).constData());
}

void TestPortRefusal::watch_rule_data()
{
    // Pieces of line bytes, each with the ms after the connect it came at; the far end closes at
    // close_at_ms (-1: it stays). The settle time is 50 ms.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QList<int>>("at_ms");
    QTest::addColumn<int>("close_at_ms");
    QTest::addColumn<QString>("refusal"); // the sentence; empty: no refusal
    QTest::addColumn<QByteArray>("read"); // everything given to the reader

    QTest::newRow("refused at connect")
        << QByteArrayList{kDeviceInUse} << QList<int>{1} << 1
        << QStringLiteral("Port's device already in use") << QByteArray();
    QTest::newRow("refused in pieces")
        << QByteArrayList{"Port's dev", "ice already in use\r", "\n"} << QList<int>{1, 3, 5} << 6
        << QStringLiteral("Port's device already in use") << QByteArray();
    QTest::newRow("refused late, within the watch")
        << QByteArrayList{"Port already in use\r\n"} << QList<int>{900} << 905
        << QStringLiteral("Port already in use") << QByteArray();
    QTest::newRow("closed at the hold's last moment")
        << QByteArrayList{kDeviceInUse} << QList<int>{10} << 10 + console::kRefusalCloseMs - 1
        << QStringLiteral("Port's device already in use") << QByteArray();
    QTest::newRow("no close within the hold")
        << QByteArrayList{kDeviceInUse} << QList<int>{10} << 10 + console::kRefusalCloseMs + 50
        << QString() << kDeviceInUse;
    QTest::newRow("no close at all")
        << QByteArrayList{kDeviceInUse} << QList<int>{10} << -1 << QString() << kDeviceInUse;
    QTest::newRow("after the watch")
        << QByteArrayList{kDeviceInUse} << QList<int>{console::kRefusalWatchMs + 10}
        << console::kRefusalWatchMs + 11 << QString() << kDeviceInUse;
    QTest::newRow("after the module's bytes")
        << QByteArrayList{QByteArray::fromHex("AA0402"), kDeviceInUse} << QList<int>{1, 2} << 3
        << QString() << QByteArray::fromHex("AA0402") + kDeviceInUse;
    QTest::newRow("more after the sentence")
        << QByteArrayList{kDeviceInUse, QByteArray::fromHex("AA")} << QList<int>{1, 2} << 3
        << QString() << kDeviceInUse + QByteArray::fromHex("AA");
    QTest::newRow("a start of one, then the close")
        << QByteArrayList{"Port's dev"} << QList<int>{1} << 2 << QString()
        << QByteArrayLiteral("Port's dev");
    QTest::newRow("a frame, then the close")
        << QByteArrayList{QByteArray::fromHex("00038244E0")} << QList<int>{1} << 2 << QString()
        << QByteArray::fromHex("00038244E0");
    QTest::newRow("closed with nothing said")
        << QByteArrayList{} << QList<int>{} << 5 << QString() << QByteArray();
}

void TestPortRefusal::watch_rule()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QList<int>, at_ms);
    QFETCH(int, close_at_ms);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, read);
    serial::RefusalWatch watch;
    watch.start(0, console::kRefusalSettleMs);
    QByteArray given;
    // Time passes as the port's timer would make it pass: at each due moment before a piece.
    const auto pass_until = [&](qint64 ms) {
        while (watch.next_due_ms() && *watch.next_due_ms() <= ms)
            given += watch.advance(*watch.next_due_ms());
    };
    for (int i = 0; i < pieces.size(); ++i) {
        pass_until(at_ms.at(i));
        given += watch.take(pieces.at(i), at_ms.at(i));
    }
    std::optional<serial::Ser2netRefusalText> found;
    if (close_at_ms >= 0) {
        pass_until(close_at_ms - 1);
        const serial::RefusalWatch::Close close = watch.close(close_at_ms);
        given += close.released;
        found = close.refusal;
    } else {
        pass_until(console::kRefusalWatchMs + console::kRefusalCloseMs + 1000);
    }
    QCOMPARE(found ? found->sentence : QString(), refusal);
    QCOMPARE(given, read);
    // Nothing is left over: what was held is either the refusal or given to the reader.
    QVERIFY(!watch.holding());
    QVERIFY(!watch.next_due_ms());
    QCOMPARE(watch.take(QByteArrayLiteral("Port"), 5000), QByteArrayLiteral("Port"));
}

void TestPortRefusal::accepted_after_the_settle_time()
{
    serial::RefusalWatch quiet;
    quiet.start(100, 80);
    quiet.advance(179);
    QVERIFY(!quiet.accepted());
    quiet.advance(180);
    QVERIFY(quiet.accepted());

    // Held bytes that may still be a refusal keep it open past the settle time, until the hold
    // ends.
    serial::RefusalWatch held;
    held.start(0, 50);
    QVERIFY(held.take(QByteArrayLiteral("Port"), 40).isEmpty());
    QVERIFY(held.advance(60).isEmpty());
    QVERIFY(!held.accepted());
    QCOMPARE(held.next_due_ms(), std::optional<qint64>(40 + console::kRefusalCloseMs));
    QCOMPARE(held.advance(40 + console::kRefusalCloseMs), QByteArrayLiteral("Port"));
    QVERIFY(held.accepted());

    // The module's first byte is no refusal: accepted at once, before the settle time.
    serial::RefusalWatch answered;
    answered.start(0, 50);
    QCOMPARE(answered.take(QByteArray::fromHex("AA04"), 3), QByteArray::fromHex("AA04"));
    QVERIFY(answered.accepted());
}

void TestPortRefusal::backoff_schedule_data()
{
    // Events "connected T" or "lost T" (a loss or a failed try) in ms; after each loss, the time
    // the next try is due.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("due_ms");
    QTest::newRow("doubling up to ten seconds")
        << QStringList{QStringLiteral("connected 0"), QStringLiteral("lost 1000"),
                       QStringLiteral("lost 1500"),   QStringLiteral("lost 2500"),
                       QStringLiteral("lost 4500"),   QStringLiteral("lost 8500"),
                       QStringLiteral("lost 16500"),  QStringLiteral("lost 26500")}
        << QList<int>{1500, 2500, 4500, 8500, 16500, 26500, 36500};
    QTest::newRow("a connection that held ten seconds starts afresh")
        << QStringList{QStringLiteral("connected 0"),    QStringLiteral("lost 1000"),
                       QStringLiteral("lost 1500"),      QStringLiteral("lost 2600"),
                       QStringLiteral("connected 4600"), QStringLiteral("lost 14600"),
                       QStringLiteral("lost 15100")}
        << QList<int>{1500, 2500, 4600, 15100, 16100};
    QTest::newRow("one that held less goes on doubling")
        << QStringList{QStringLiteral("connected 0"),     QStringLiteral("lost 20000"),
                       QStringLiteral("connected 20500"), QStringLiteral("lost 30499"),
                       QStringLiteral("connected 31499"), QStringLiteral("lost 31600")}
        << QList<int>{20500, 31499, 33600};
    QTest::newRow("a first loss soon after the open")
        << QStringList{QStringLiteral("connected 0"), QStringLiteral("lost 300")}
        << QList<int>{800};
    QTest::newRow("never connected")
        << QStringList{QStringLiteral("lost 0"), QStringLiteral("lost 500")}
        << QList<int>{500, 1500};
}

void TestPortRefusal::backoff_schedule()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, due_ms);
    serial::ReconnectBackoff backoff;
    QList<int> due;
    for (const QString &event : events) {
        const QStringList words = event.split(QLatin1Char(' '));
        const qint64 at = words.at(1).toLongLong();
        if (words.at(0) == QLatin1String("connected")) {
            backoff.connected(at);
            QVERIFY(!backoff.due(at + 100000));
            continue;
        }
        backoff.lost(at);
        const std::optional<qint64> next = backoff.next_try_ms();
        QVERIFY(next);
        QVERIFY(!backoff.due(*next - 1));
        QVERIFY(backoff.due(*next));
        due.append(int(*next));
        backoff.trying();
        QVERIFY(!backoff.due(*next + 100000)); // one try at a time
    }
    QCOMPARE(due, due_ms);
}

void TestPortRefusal::refusal_after_open_is_a_failed_connect()
{
    // The sentence comes well after the settle time (a slow link): the open has returned, and
    // the refusal is still the reason, never the line's bytes.
    ScriptedPeer peer;
    peer.say = kDeviceInUse;
    peer.delay_ms = 300;
    peer.close_after = true;
    serial::PortDevice port(nullptr);
    QSignalSpy ready(&port, &serial::PortDevice::ready_read);
    QSignalSpy errors(&port, &serial::PortDevice::error_occurred);
    QSignalSpy refused(&port, &serial::PortDevice::refused);
    QVERIFY(port.open(peer.address(), 115200, 3000));
    QVERIFY(QTest::qWaitFor([&] { return losses(errors) == 1; }, 3000));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(ready.count(), 0);
    QVERIFY(port.read_all().isEmpty());
    QVERIFY(!port.is_open());
    QVERIFY(port.refusal());
    QCOMPARE(port.refusal()->refusal, serial::Ser2netRefusal::DeviceInUse);
    QCOMPARE(port.gone_message(port.error_string()),
             QStringLiteral("cannot connect to %1: the port is busy (ser2net: Port's device "
                            "already in use)")
                 .arg(peer.address()));
}

void TestPortRefusal::such_text_from_a_connection_in_use_is_the_line()
{
    // The same sentence after the watch, from a module on a connection that has long been open:
    // the line's bytes, and a loss like any other.
    ScriptedPeer peer;
    peer.say = kDeviceInUse;
    peer.delay_ms = console::kRefusalWatchMs + 200;
    peer.close_after = true;
    serial::PortDevice port(nullptr);
    QByteArray read;
    connect(&port, &serial::PortDevice::ready_read, &port, [&] { read += port.read_all(); });
    QSignalSpy errors(&port, &serial::PortDevice::error_occurred);
    QSignalSpy refused(&port, &serial::PortDevice::refused);
    QVERIFY(port.open(peer.address(), 115200, 3000));
    QVERIFY(QTest::qWaitFor([&] { return losses(errors) == 1; }, 5000));
    QCOMPARE(read, kDeviceInUse);
    QCOMPARE(refused.count(), 0);
    QVERIFY(!port.refusal());
    QVERIFY2(port.gone_message(port.error_string()).startsWith(QStringLiteral("the connection to")),
             qPrintable(port.gone_message(port.error_string())));
}

void TestPortRefusal::reconnects_to_a_refusing_peer_back_off()
{
    // Taken, then lost; then every try refused, until the peer takes one again.
    ScriptedPeer peer;
    serial::PortDevice port(nullptr);
    QSignalSpy errors(&port, &serial::PortDevice::error_occurred);
    QSignalSpy refused(&port, &serial::PortDevice::refused);
    QSignalSpy back(&port, &serial::PortDevice::reconnected);
    QSignalSpy ready(&port, &serial::PortDevice::ready_read);
    connect(&port, &serial::PortDevice::reconnect_due, &port, [&] { port.start_reconnect(); });
    QVERIFY(port.open(peer.address(), 115200, 3000));
    QVERIFY(QTest::qWaitFor([&] { return peer.last; }, 3000));
    peer.say = kDeviceInUse;
    peer.close_after = true;
    const qint64 lost_at = peer.clock.elapsed();
    peer.last->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return losses(errors) == 1; }, 3000));
    QVERIFY(!port.start_reconnect()); // the first wait is not over
    // Three tries refused, each after twice the wait before it.
    QVERIFY(QTest::qWaitFor([&] { return refused.count() == 3; }, 10000));
    peer.say.clear();
    peer.close_after = false;
    QVERIFY(back.wait(10000));
    QCOMPARE(peer.accepted_at_ms.size(), 5); // the open, three refused, the one back
    qint64 previous = lost_at;
    int wait = console::kReconnectFirstDelayMs;
    for (int i = 1; i < peer.accepted_at_ms.size(); ++i) {
        const qint64 gap = peer.accepted_at_ms.at(i) - previous;
        QVERIFY2(gap >= wait - 20,
                 qPrintable(QStringLiteral("try %1 after %2 ms").arg(i).arg(gap)));
        previous = peer.accepted_at_ms.at(i);
        wait *= 2;
    }
    // The loss was reported once, the tries that failed not as losses; nothing they said was read.
    QCOMPARE(losses(errors), 1);
    QCOMPARE(back.count(), 1);
    QCOMPARE(ready.count(), 0);
    QVERIFY(port.is_open());
    QVERIFY(!port.refusal());
}

QTEST_GUILESS_MAIN(TestPortRefusal)
#include "tst_port_refusal.moc"
