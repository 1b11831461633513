// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli against the simulated module on a board shared by Debian's real ser2net: commands and
// answers through a raw TCP and a telnet (RFC 2217) accepter, FF bytes in frames and keys, the
// baud rate reaching the pseudo-terminal, ser2net going away and coming back, and ser2net refusing
// a connection (the board's device held through its other accepter, and its other refusals).

#include "cli_process.h"
#include "hex.h"
#include "ser2net_process.h"
#include "sim_process.h"

#include <QtTest>

Q_DECLARE_METATYPE(Ser2netAccepter)

namespace {

const QString kFfKey = QStringLiteral("FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");

void add_accepters()
{
    QTest::addColumn<Ser2netAccepter>("accepter");
    QTest::newRow("raw tcp") << Ser2netAccepter::RawTcp;
    QTest::newRow("rfc2217") << Ser2netAccepter::Rfc2217;
}

// A monitor holding the port at address, as another session in the lab would; false (and why)
// if it did not get it.
bool hold_port(QProcess &monitor, const QString &address, QString *why)
{
    monitor.start(QStringLiteral(MESH_CLI_PATH), {QStringLiteral("monitor"), QStringLiteral("-v"),
                                                  QStringLiteral("--port"), address});
    QByteArray said;
    const bool holding =
        monitor.waitForStarted() &&
        QTest::qWaitFor(
            [&] {
                said += monitor.readAllStandardError();
                return said.contains("monitoring") || monitor.state() == QProcess::NotRunning;
            },
            10000) &&
        said.contains("monitoring");
    *why = QString::fromUtf8(said);
    return holding;
}

} // namespace

class TestCliSer2net : public QObject
{
    Q_OBJECT

private slots:
    void commands_and_answers_data() { add_accepters(); }
    void commands_and_answers();
    void baud_rate_reaches_the_line_data();
    void baud_rate_reaches_the_line();
    void ser2net_stopped_and_started_again_data() { add_accepters(); }
    void ser2net_stopped_and_started_again();
    void busy_port_refuses_every_action_data();
    void busy_port_refuses_every_action();
    void other_refusals_in_their_own_words_data();
    void other_refusals_in_their_own_words();
    void pyserial_port_names();
};

void TestCliSer2net::commands_and_answers()
{
    QFETCH(Ser2netAccepter, accepter);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    Ser2netProcess ser2net(sim.device_path(), accepter);
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));

    // Keys of FF bytes set (one by its command, one as a raw frame), read back and compared.
    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("ff.mesh"),
                                      QStringLiteral("app-key set %1\napp-key\nexpect %1\n"
                                                     "send E9 FF 09 %1\nnet-key\nexpect %1\n")
                                          .arg(kFfKey));
    const CliRun run = run_cli({QStringLiteral("run"), QStringLiteral("--port"), ser2net.address(),
                                QStringLiteral("--show-keys"), script});
    QVERIFY2(run.exit_code == 0, qPrintable(run.out + run.err));

    // The module saw each frame byte for byte: no FF lost or doubled on the way.
    const QStringList expected{QStringLiteral("E9 FF 0B ") + kFfKey, QStringLiteral("E9 FF AB"),
                               QStringLiteral("E9 FF 09 ") + kFfKey, QStringLiteral("E9 FF AA")};
    QVERIFY(sim.wait_for_log(QStringLiteral("<- ") + expected.last()));
    QCOMPARE(sim.received_frames(), expected);
}

void TestCliSer2net::baud_rate_reaches_the_line_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("9600") << 9600;
    QTest::newRow("4800") << 4800;
}

void TestCliSer2net::baud_rate_reaches_the_line()
{
    QFETCH(int, baud);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    Ser2netProcess ser2net(sim.device_path(), Ser2netAccepter::Rfc2217);
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));

    // The monitor holds the connection open while the line's settings are read.
    QProcess monitor;
    monitor.start(QStringLiteral(MESH_CLI_PATH),
                  {QStringLiteral("monitor"), QStringLiteral("--port"), ser2net.address(),
                   QStringLiteral("--baud"), QString::number(baud)});
    QVERIFY(monitor.waitForStarted());
    const bool reached =
        QTest::qWaitFor([&] { return terminal_baud_rate(sim.device_path()) == baud; }, 10000);
    const int seen = terminal_baud_rate(sim.device_path());
    monitor.terminate();
    const CliRun run = finish(monitor);
    QVERIFY2(reached, qPrintable(QStringLiteral("the line runs at %1; %2").arg(seen).arg(run.err)));
    QCOMPARE(run.exit_code, 0);
}

void TestCliSer2net::ser2net_stopped_and_started_again()
{
    QFETCH(Ser2netAccepter, accepter);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    Ser2netProcess ser2net(sim.device_path(), accepter);
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    const QString address = ser2net.address();

    // Lost while in use: the monitor ends with the port error and says what happened.
    QProcess monitor;
    monitor.start(QStringLiteral(MESH_CLI_PATH), {QStringLiteral("monitor"), QStringLiteral("-v"),
                                                  QStringLiteral("--port"), address});
    QVERIFY(monitor.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return monitor.readAllStandardError().contains("monitoring"); },
                            10000));
    ser2net.stop();
    const CliRun lost = finish(monitor);
    QCOMPARE(lost.exit_code, 3);
    QVERIFY2(lost.err.contains(QStringLiteral("the connection to %1 is lost").arg(address)),
             qPrintable(lost.err));

    // Nobody listening: refused at once, the same exit code.
    const CliRun refused = run_cli({QStringLiteral("--port"), address, QStringLiteral("version")});
    QCOMPARE(refused.exit_code, 3);
    QCOMPARE(refused.err.trimmed(),
             QStringLiteral("mesh-cli: cannot connect to %1: connection refused").arg(address));

    // Back again: the same address works as before.
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    const CliRun again = run_cli({QStringLiteral("--port"), address, QStringLiteral("version")});
    QVERIFY2(again.exit_code == 0, qPrintable(again.out + again.err));
    QVERIFY(sim.wait_for_log(QStringLiteral("<- AA 09 01")));
}

void TestCliSer2net::busy_port_refuses_every_action_data()
{
    // The README's lab setup: one board behind a telnet(rfc2217) and a raw accepter. A session on
    // one holds the device; every action through the other is refused at its first connect.
    QTest::addColumn<int>("held");
    QTest::addColumn<QStringList>("action");
    const QList<QPair<const char *, QStringList>> actions = {
        {"command", {QStringLiteral("version")}},
        {"run", {QStringLiteral("run"), QStringLiteral("%script")}},
        {"monitor", {QStringLiteral("monitor")}},
        {"probe", {QStringLiteral("probe"), QStringLiteral("--out"), QStringLiteral("%profile")}},
        {"measure",
         {QStringLiteral("measure"), QStringLiteral("--nodes"), QStringLiteral("0002"),
          QStringLiteral("--count"), QStringLiteral("1")}},
        {"shell", {QStringLiteral("shell")}},
    };
    for (const auto &action : actions) {
        QTest::addRow("rfc2217 held, tcp %s", action.first) << 0 << action.second;
        QTest::addRow("tcp held, rfc2217 %s", action.first) << 1 << action.second;
    }
}

void TestCliSer2net::busy_port_refuses_every_action()
{
    QFETCH(int, held);
    QFETCH(QStringList, action);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    Ser2netProcess ser2net({{Ser2netAccepter::Rfc2217, sim.device_path(), true, QString()},
                            {Ser2netAccepter::RawTcp, sim.device_path(), true, QString()}});
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    QProcess holder;
    QString said;
    QVERIFY2(hold_port(holder, ser2net.address(held), &said), qPrintable(said));

    QTemporaryDir dir;
    const QString script = write_file(dir, QStringLiteral("v.mesh"), QStringLiteral("version\n"));
    action.replaceInStrings(QStringLiteral("%script"), script);
    action.replaceInStrings(QStringLiteral("%profile"), dir.filePath(QStringLiteral("p.json")));
    const QString address = ser2net.address(1 - held);
    // -v: every frame received would be shown (probe has no -v); there is none.
    QStringList arguments{QStringLiteral("--port"), address};
    if (action.first() != QLatin1String("probe"))
        arguments.prepend(QStringLiteral("-v"));
    const CliRun run = run_cli(arguments + action, QByteArrayLiteral("version\n"));
    QCOMPARE(run.exit_code, 3);
    QCOMPARE(run.err, QStringLiteral("mesh-cli: cannot connect to %1: the port is busy (ser2net: "
                                     "Port's device already in use)\n")
                          .arg(address));
    QVERIFY2(!run.out.contains(QStringLiteral("ok ")) && !run.out.contains(QStringLiteral("<-")),
             qPrintable(run.out));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("p.json"))));
    // The session that holds the port is not disturbed by it.
    QCOMPARE(holder.state(), QProcess::Running);
    holder.terminate();
    QCOMPARE(finish(holder).exit_code, 0);
}

void TestCliSer2net::other_refusals_in_their_own_words_data()
{
    // Each of ser2net's other refusals, provoked from the real ser2net.
    QTest::addColumn<bool>("kick_old_user");
    QTest::addColumn<bool>("device_missing");
    QTest::addColumn<QString>("allowed_address");
    QTest::addColumn<QString>("reason");
    QTest::newRow("all connections taken")
        << false << false << QString()
        << QStringLiteral("the port is taken by another connection (ser2net: Port already in use)");
    QTest::newRow("device cannot be opened")
        << true << true << QString()
        << QStringLiteral("ser2net cannot open the device (ser2net: Device open failure: ");
    QTest::newRow("address not allowed")
        << true << false << QStringLiteral("ipv4,10.1.2.3,0")
        << QStringLiteral("ser2net does not accept connections from this address (ser2net: "
                          "Accessed denied due to your net address)");
}

void TestCliSer2net::other_refusals_in_their_own_words()
{
    QFETCH(bool, kick_old_user);
    QFETCH(bool, device_missing);
    QFETCH(QString, allowed_address);
    QFETCH(QString, reason);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    const QString device =
        device_missing ? dir.filePath(QStringLiteral("ttyGONE")) : sim.device_path();
    Ser2netProcess ser2net({{Ser2netAccepter::Rfc2217, device, kick_old_user, allowed_address}});
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    // Without kickolduser, a first connection keeps the port from the one tested.
    QProcess holder;
    QString said;
    if (!kick_old_user)
        QVERIFY2(hold_port(holder, ser2net.address(), &said), qPrintable(said));
    const CliRun run = run_cli({QStringLiteral("-v"), QStringLiteral("--port"), ser2net.address(),
                                QStringLiteral("version")});
    QCOMPARE(run.exit_code, 3);
    const QString expected =
        QStringLiteral("mesh-cli: cannot connect to %1: %2").arg(ser2net.address(), reason);
    QVERIFY2(run.err.startsWith(expected) && run.err.count(QLatin1Char('\n')) == 1,
             qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    if (!kick_old_user) {
        holder.terminate();
        QCOMPARE(finish(holder).exit_code, 0);
    }
}

// The raw port as pyserial and labgrid name it: socket:// is tcp://; options after ? are refused
// before anything is connected.
void TestCliSer2net::pyserial_port_names()
{
    SimProcess sim(sim_arguments());
    Ser2netProcess ser2net(sim.device_path(), Ser2netAccepter::RawTcp);
    QVERIFY2(ser2net.start(), qPrintable(ser2net.error()));
    const QString socket = QStringLiteral("socket://127.0.0.1:%1").arg(ser2net.port());
    CliRun run =
        run_cli({QStringLiteral("--port"), socket + QLatin1Char('/'), QStringLiteral("rf-power")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.out, QStringLiteral("8dbm\n"));
    run = run_cli({QStringLiteral("--port"), socket + QStringLiteral("?logging=debug"),
                   QStringLiteral("rf-power")});
    QCOMPARE(run.exit_code, 3);
    QCOMPARE(run.err, QStringLiteral("mesh-cli: cannot open %1?logging=debug: ?logging=debug "
                                     "is a pyserial option, which is not taken here: name the port "
                                     "without it, %1\n")
                          .arg(socket));
    QVERIFY(!sim.log().contains(QStringLiteral("AA 04 01")));
}

QTEST_GUILESS_MAIN(TestCliSer2net)
#include "tst_cli_ser2net.moc"
