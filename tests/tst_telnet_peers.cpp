// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// A network port against telnet servers that break the rules, each a scripted peer on 127.0.0.1
// (support/hostile_peer.h) that greets as ser2net does, sends a frame and then turns hostile: a
// subnegotiation without end, subnegotiations too long, the COM-port option toggled by a peer that
// reads nothing, and subnegotiations ended by another command. The port, mesh-cli and the window:
// the connection closed as broken with its reason, the telnet layer's buffers within their
// bounds, the line's bytes passed through, the reconnect back-off taking over.

#include "cli_process.h"
#include "hostile_peer.h"
#include "port_errors.h"
#include "window_fixture.h"

#include "base/console_limits.h"
#include "serial/port_device.h"
#include "serial/telnet_codec.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

Q_DECLARE_METATYPE(HostileTelnet)

namespace {

// The most a port held at any moment, sampled every few ms and at every read.
struct PortHoldings
{
    int subnegotiation = 0;
    int owed = 0;
    qint64 waiting = 0;

    void sample(const serial::PortDevice &port)
    {
        subnegotiation = qMax(subnegotiation, port.telnet().subnegotiation_bytes());
        owed = qMax(owed, port.telnet().owed_reply_bytes());
        waiting = qMax(waiting, port.bytes_to_write());
    }
};

// mesh-cli beside a peer of this process: waited for with the event loop running, so that the
// peer goes on serving it.
CliRun run_cli_beside_peer(const QStringList &arguments, int timeout_ms = kRunTimeoutMs)
{
    QProcess process;
    process.start(QStringLiteral(MESH_CLI_PATH), arguments);
    CliRun run;
    if (!process.waitForStarted(kRunTimeoutMs))
        return run;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeout_ms)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exit_code = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString view_text(const WindowFixture &f)
{
    return f.widget<QPlainTextEdit>("revdata")->toPlainText();
}

} // namespace

class TelnetPeersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<QSerialPort::SerialPortError>(); }
    void init() { commands::reset_response_flags(); }

    void broken_connection_is_closed_data();
    void broken_connection_is_closed();
    void command_ending_a_subnegotiation_is_taken_as_one();
    void mesh_cli_ends_with_the_reason_data();
    void mesh_cli_ends_with_the_reason();
    void mesh_cli_reads_past_subnegotiations_cut_short();
    void writes_to_a_far_end_that_reads_nothing_data();
    void writes_to_a_far_end_that_reads_nothing();
    void a_flood_waits_for_a_slow_reader_data();
    void a_flood_waits_for_a_slow_reader();
    void window_reconnects_after_a_broken_connection();
};

void TelnetPeersTest::broken_connection_is_closed_data()
{
    QTest::addColumn<HostileTelnet>("kind");
    QTest::addColumn<QString>("cause"); // a regular expression
    QTest::newRow("subnegotiation without end")
        << HostileTelnet::EndlessSubnegotiation
        << QStringLiteral("the far end sent a telnet subnegotiation that did not end within "
                          "1088 bytes");
    QTest::newRow("subnegotiations too long")
        << HostileTelnet::LongSubnegotiations
        << QStringLiteral("the far end sent 3 telnet subnegotiations longer than 64 bytes");
    // What piled up first: the answers not yet taken (usually), or those owed for one read,
    // when a busy machine lets many of the peer's pieces come together.
    QTest::newRow("option toggled, nothing read")
        << HostileTelnet::OptionToggler
        << QStringLiteral("the far end (does not read: more than 64 KB waited to be sent to it|"
                          "asked for more than 64 KB of telnet answers at once)");
}

void TelnetPeersTest::broken_connection_is_closed()
{
    QFETCH(HostileTelnet, kind);
    QFETCH(QString, cause);
    HostilePeer peer(kind);
    serial::PortDevice port(nullptr);
    QByteArray read;
    PortHoldings held;
    connect(&port, &serial::PortDevice::ready_read, &port, [&] {
        held.sample(port);
        read += port.read_all();
    });
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, &port, [&] { held.sample(port); });
    sampler.start(2);
    QSignalSpy errors(&port, &serial::PortDevice::error_occurred);
    QSignalSpy due(&port, &serial::PortDevice::reconnect_due);
    QVERIFY(port.open(peer.address(), 115200, 3000));
    QVERIFY(QTest::qWaitFor([&] { return losses(errors) == 1; }, 20000));
    const qint64 lost_at = peer.clock.elapsed();
    QVERIFY(!port.is_open());
    const QRegularExpression message(
        QStringLiteral("^the connection to %1 is closed as broken: %2$")
            .arg(QRegularExpression::escape(peer.address()), cause));
    QVERIFY2(message.match(port.gone_message(port.error_string())).hasMatch(),
             qPrintable(port.gone_message(port.error_string())));
    QVERIFY(!port.broken_reason().isEmpty());
    // The line's bytes before the trouble were read, nothing after it; nothing held grew past its
    // bound meanwhile.
    QCOMPARE(read, HostilePeer::frame());
    QVERIFY2(held.subnegotiation <= console::kTelnetMaxSubnegotiationBytes,
             qPrintable(QString::number(held.subnegotiation)));
    QVERIFY2(held.owed <= console::kNetworkMaxWaitingBytes, qPrintable(QString::number(held.owed)));
    QVERIFY2(held.waiting <= 2 * console::kNetworkMaxWaitingBytes,
             qPrintable(QString::number(held.waiting)));

    // The back-off takes over: the next try is due after its first wait, and the connection
    // comes up afresh, until the peer is at it again.
    QVERIFY(due.wait(3000));
    QVERIFY(peer.clock.elapsed() - lost_at >= console::kReconnectFirstDelayMs - 50);
    QSignalSpy back(&port, &serial::PortDevice::reconnected);
    QVERIFY(port.start_reconnect());
    QVERIFY(back.wait(3000));
    QCOMPARE(peer.accepted_at_ms.size(), 2);
    QVERIFY(QTest::qWaitFor([&] { return losses(errors) == 2; }, 20000));
    QCOMPARE(read, HostilePeer::frame() + HostilePeer::frame());
    QVERIFY(held.subnegotiation <= console::kTelnetMaxSubnegotiationBytes);
    QVERIFY(held.waiting <= 2 * console::kNetworkMaxWaitingBytes);
}

void TelnetPeersTest::command_ending_a_subnegotiation_is_taken_as_one()
{
    // The server's baud rate answer ended by IAC WILL SGA, then the module's frame, 50 times.
    constexpr int kRounds = 50;
    HostilePeer peer(HostileTelnet::SubnegotiationEndedByCommand, 100, kRounds);
    serial::PortDevice port(nullptr);
    QByteArray read;
    connect(&port, &serial::PortDevice::ready_read, &port, [&] { read += port.read_all(); });
    QSignalSpy errors(&port, &serial::PortDevice::error_occurred);
    QVERIFY(port.open(peer.address(), 115200, 3000));
    const QByteArray frames = HostilePeer::frame().repeated(kRounds + 1);
    QVERIFY(QTest::qWaitFor([&] { return read.size() >= frames.size(); }, 5000));
    QTest::qWait(100);
    // Every frame whole, no option byte among them; SGA agreed to once, the rate read.
    QCOMPARE(read, frames);
    QVERIFY(QTest::qWaitFor([&] { return peer.received.contains("\xFF\xFD\x03"); }, 3000));
    QCOMPARE(peer.received.count("\xFF\xFD\x03"), 1);
    QCOMPARE(port.telnet().server_baud_rate().value_or(0), 115200);
    QVERIFY(port.is_open());
    QCOMPARE(losses(errors), 0);
}

void TelnetPeersTest::mesh_cli_ends_with_the_reason_data()
{
    broken_connection_is_closed_data();
}

void TelnetPeersTest::mesh_cli_ends_with_the_reason()
{
    QFETCH(HostileTelnet, kind);
    QFETCH(QString, cause);
    HostilePeer peer(kind, 300);
    const CliRun run =
        run_cli_beside_peer({QStringLiteral("--port"), peer.address(), QStringLiteral("monitor")});
    QCOMPARE(run.exit_code, 3);
    const QRegularExpression message(
        QStringLiteral("^mesh-cli: the connection to %1 is closed as broken: %2\n$")
            .arg(QRegularExpression::escape(peer.address()), cause));
    QVERIFY2(message.match(run.err).hasMatch(), qPrintable(run.err));
    // The frame before the trouble is shown, decoded.
    QCOMPARE(run.out.count(QStringLiteral("<- AA 04 02 |")), 1);
    QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
    QCOMPARE(peer.accepted_at_ms.size(), 1);
}

void TelnetPeersTest::writes_to_a_far_end_that_reads_nothing_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("raw tcp") << QStringLiteral("tcp");
    QTest::newRow("rfc2217") << QStringLiteral("rfc2217");
}

void TelnetPeersTest::writes_to_a_far_end_that_reads_nothing()
{
    // A far end that takes the connection and reads nothing, written to flat out: the writes pile
    // up in the system's buffers, then in the port's, up to the bound.
    QFETCH(QString, scheme);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        peer = server.nextPendingConnection();
        peer->setReadBufferSize(1);
    });
    serial::PortDevice port(nullptr);
    QSignalSpy errors(&port, &serial::PortDevice::error_occurred);
    QVERIFY(port.open(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.serverPort()),
                      115200, 3000));
    const QByteArray frames = QByteArray(4096, char(0xAA));
    qint64 most_waiting = 0;
    int writes = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < 16 && port.is_open(); ++i) {
                most_waiting = qMax(most_waiting, port.bytes_to_write());
                if (port.write(frames) == frames.size())
                    ++writes;
            }
            return !port.is_open();
        },
        20000));
    QVERIFY(writes > 16);
    QVERIFY2(most_waiting > console::kNetworkMaxWaitingBytes &&
                 most_waiting <= console::kNetworkMaxWaitingBytes + frames.size(),
             qPrintable(QString::number(most_waiting)));
    // The write that found it so was refused; the loss is reported from the event loop.
    QCOMPARE(losses(errors), 0);
    QVERIFY(QTest::qWaitFor([&] { return losses(errors) == 1; }, 1000));
    QCOMPARE(port.gone_message(port.error_string()),
             QStringLiteral("the connection to %1://127.0.0.1:%2 is closed as broken: the far end "
                            "does not read: more than 64 KB waited to be sent to it")
                 .arg(scheme)
                 .arg(server.serverPort()));
}

void TelnetPeersTest::mesh_cli_reads_past_subnegotiations_cut_short()
{
    constexpr int kRounds = 20;
    HostilePeer peer(HostileTelnet::SubnegotiationEndedByCommand, 100, kRounds);
    QProcess cli;
    cli.start(QStringLiteral(MESH_CLI_PATH),
              {QStringLiteral("--port"), peer.address(), QStringLiteral("monitor")});
    QVERIFY(cli.waitForStarted());
    QString out;
    // The frames come one after another with nothing between them: mesh-cli tells them apart by
    // their length, the last one by the line falling quiet.
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += QString::fromUtf8(cli.readAllStandardOutput());
            return out.count(QLatin1Char('\n')) >= kRounds + 1;
        },
        10000));
    QTest::qWait(300);
    out += QString::fromUtf8(cli.readAllStandardOutput());
    cli.terminate();
    QVERIFY(cli.waitForFinished(5000));
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), kRounds + 1);
    for (const QString &line : lines)
        QVERIFY2(line.contains(QStringLiteral("<- AA 04 02 |")), qPrintable(line));
    QVERIFY2(!QString::fromUtf8(cli.readAllStandardError()).contains(QStringLiteral("broken")),
             "no break");
}

void TelnetPeersTest::window_reconnects_after_a_broken_connection()
{
    HostilePeer peer(HostileTelnet::OptionToggler, 300);
    isolated_settings_folder();
    QSettings(QStringLiteral("mesh-console"), QStringLiteral("mesh-console"))
        .remove(QStringLiteral("port/network"));
    WindowFixture f;
    auto *device = f.window->findChild<serial::PortDevice *>();
    auto *box = f.widget<QComboBox>("serialBox");
    QVERIFY(device && box->lineEdit());
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> lost_at;
    connect(device, &serial::PortDevice::error_occurred, device,
            [&](QSerialPort::SerialPortError error) {
                if (error == QSerialPort::ResourceError)
                    lost_at.append(peer.clock.elapsed());
            });
    PortHoldings held;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, device, [&] { held.sample(*device); });
    sampler.start(2);
    QTest::keyClicks(box->lineEdit(), peer.address());
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return device->is_open(); }, 5000));

    // Broken: said once, as a loss is; the window connects again on the back-off's schedule, and
    // the peer, at it again, breaks each connection.
    QVERIFY(QTest::qWaitFor([&] { return lost_at.size() == 1; }, 20000));
    const QString gone = QStringLiteral(u"提示：串口 %1 已断开").arg(peer.address());
    const QString back = QStringLiteral(u"提示：串口 %1 已重新打开").arg(peer.address());
    QVERIFY(QTest::qWaitFor([&] { return view_text(f).contains(gone); }, 3000));
    QCOMPARE(view_text(f).count(gone), 1);
    QVERIFY(QTest::qWaitFor([&] { return lost_at.size() == 2; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return peer.accepted_at_ms.size() == 3; }, 20000));
    QCOMPARE(lost_at.size(), 2);
    // A connection closed as broken counts as a failed try: the wait doubles.
    QVERIFY2(peer.accepted_at_ms.at(1) - lost_at.at(0) >= console::kReconnectFirstDelayMs - 50,
             qPrintable(QString::number(peer.accepted_at_ms.at(1) - lost_at.at(0))));
    // Unless that connection held long enough to count as good (a slow machine, the peer slow to
    // break it): the doubling then starts afresh.
    const bool held_long = lost_at.at(1) - peer.accepted_at_ms.at(1) >= console::kReconnectStableMs;
    const int second_wait_ms = (held_long ? 1 : 2) * console::kReconnectFirstDelayMs;
    QVERIFY2(peer.accepted_at_ms.at(2) - lost_at.at(1) >= second_wait_ms - 50,
             qPrintable(QStringLiteral("%1 ms after the second loss; the connection held %2 ms")
                            .arg(peer.accepted_at_ms.at(2) - lost_at.at(1))
                            .arg(lost_at.at(1) - peer.accepted_at_ms.at(1))));
    QTRY_COMPARE_WITH_TIMEOUT(view_text(f).count(back), 2, 3000);
    QCOMPARE(view_text(f).count(gone), 2);
    QVERIFY2(held.waiting <= 2 * console::kNetworkMaxWaitingBytes,
             qPrintable(QString::number(held.waiting)));
    QVERIFY(held.owed <= console::kNetworkMaxWaitingBytes);
}

void TelnetPeersTest::a_flood_waits_for_a_slow_reader_data()
{
    writes_to_a_far_end_that_reads_nothing_data();
}

void TelnetPeersTest::a_flood_waits_for_a_slow_reader()
{
    // 8 MB as fast as loopback takes them, then the close; the reader takes what came every
    // 20 ms. What it gets at a time stays small, and every byte comes, in order, the last ones
    // before the loss is reported.
    QFETCH(QString, scheme);
    QByteArray flood(8 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < flood.size(); ++i)
        flood[i] = char(i % 251);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const bool telnet = scheme == QLatin1String("rfc2217");
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        const auto flood_and_close = [&flood, telnet, peer] {
            peer->write(telnet ? serial::TelnetCodec::escape(flood) : flood);
            peer->disconnectFromHost(); // once all is written
        };
        if (!telnet) {
            flood_and_close();
            return;
        }
        // After the client's opening: a close with its bytes unread would be a reset, which
        // drops what the port has not read yet.
        connect(peer, &QTcpSocket::readyRead, peer, [peer, flood_and_close] {
            peer->readAll();
            if (peer->state() == QAbstractSocket::ConnectedState)
                flood_and_close();
        });
    });
    serial::PortDevice port(nullptr);
    QSignalSpy errors(&port, &serial::PortDevice::error_occurred);
    QVERIFY(port.open(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.serverPort()),
                      115200, 3000));
    QByteArray read;
    int most_at_once = 0;
    QTimer reader;
    connect(&reader, &QTimer::timeout, &port, [&] {
        const QByteArray bytes = port.read_all();
        most_at_once = qMax(most_at_once, int(bytes.size()));
        read += bytes;
    });
    reader.start(20);
    QVERIFY(QTest::qWaitFor([&] { return losses(errors) == 1; }, 60000));
    read += port.read_all();
    QVERIFY2(most_at_once <= 2 * console::kNetworkReadBytes,
             qPrintable(QString::number(most_at_once)));
    QCOMPARE(read.size(), flood.size());
    QVERIFY(read == flood);
}

QTEST_MAIN(TelnetPeersTest)
#include "tst_telnet_peers.moc"
