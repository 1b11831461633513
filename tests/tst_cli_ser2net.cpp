// mesh-cli against the simulated module on a board shared by Debian's real ser2net: commands and
// answers through a raw TCP and a telnet (RFC 2217) accepter, FF bytes in frames and keys, the
// baud rate reaching the pseudo-terminal, and ser2net going away and coming back.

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

QTEST_GUILESS_MAIN(TestCliSer2net)
#include "tst_cli_ser2net.moc"
