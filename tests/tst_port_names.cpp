// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/port_control.h"
#include "serial/port_order.h"

#include <QSerialPortInfo>
#include <QtTest>

#include <memory>

namespace {

// Checks when the cached port list is read anew and how named, detected and network ports are
// merged into one list. The cache gets its ports and its /dev stamp through two callbacks and the
// time as an argument, so a test changes a fake system between calls and passes through a minute
// without waiting. The number of enumerations shows whether a call used the stored list. Only the
// test of the detected names asks the real system.
constexpr qint64 kSettleMs = 2000;

// A fake system: the test sets the /dev stamp and the ports, and counts the enumerations.
struct FakeSystem
{
    QByteArray stamp = "dev-1";
    QStringList ports{QStringLiteral("ttyUSB0")};
    int enumerations = 0;
};

// Both callbacks hold the shared pointer by value, so the fake system lives as long as the cache,
// and what a test changes in it is seen at the next call.
serial::PortNameCache cache_on(const std::shared_ptr<FakeSystem> &system)
{
    return serial::PortNameCache(
        [system] {
            ++system->enumerations;
            return system->ports;
        },
        [system] { return system->stamp; }, kSettleMs);
}

} // namespace

// The port list is taken from the system only when /dev has changed: enumerating costs more than
// the window can spend twice a second.
class PortNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void first_call_enumerates();
    void unchanged_dev_keeps_the_list();
    void change_is_seen_at_the_next_call();
    void late_change_within_settle_is_seen();
    void unknown_stamp_always_enumerates();
    void detected_names_are_the_systems_ports();
    void port_list_data();
    void port_list();
};

void PortNamesTest::first_call_enumerates()
{
    auto system = std::make_shared<FakeSystem>();
    serial::PortNameCache cache = cache_on(system);
    QCOMPARE(cache.names(0), QStringList{QStringLiteral("ttyUSB0")});
    QCOMPARE(system->enumerations, 1);
}

void PortNamesTest::unchanged_dev_keeps_the_list()
{
    auto system = std::make_shared<FakeSystem>();
    serial::PortNameCache cache = cache_on(system);
    // The 120 calls run from 0 to 59500. Those at 500 to 1500 lie within the settle time of the
    // first call and still do not enumerate, so the first reading does not count as a change.
    for (qint64 now = 0; now < 60000; now += 500)
        QCOMPARE(cache.names(now), QStringList{QStringLiteral("ttyUSB0")});
    QCOMPARE(system->enumerations, 1);
}

void PortNamesTest::change_is_seen_at_the_next_call()
{
    auto system = std::make_shared<FakeSystem>();
    serial::PortNameCache cache = cache_on(system);
    cache.names(0);
    // One adapter swapped for another between two refreshes.
    system->ports = QStringList{QStringLiteral("ttyACM0")};
    system->stamp = "dev-2";
    QCOMPARE(cache.names(500), QStringList{QStringLiteral("ttyACM0")});
    // While the change settles every call looks again, then the list is kept.
    const int after_change = system->enumerations;
    // The change was seen at 500, so 2499 is 1999 ms later and still looks again. The calls at
    // 2500 and 3000 are past the settle time and leave the count alone.
    cache.names(500 + kSettleMs - 1);
    QCOMPARE(system->enumerations, after_change + 1);
    cache.names(500 + kSettleMs);
    cache.names(500 + kSettleMs + 500);
    QCOMPARE(system->enumerations, after_change + 1);
}

void PortNamesTest::late_change_within_settle_is_seen()
{
    auto system = std::make_shared<FakeSystem>();
    serial::PortNameCache cache = cache_on(system);
    cache.names(0);
    // The node is gone, the device's entry a moment later.
    system->stamp = "dev-2";
    QCOMPARE(cache.names(500), QStringList{QStringLiteral("ttyUSB0")});
    // The stamp stays at dev-2 while the ports change. The call at 1000 sees it only because it
    // comes 500 ms after the change, within the settle time.
    system->ports.clear();
    QCOMPARE(cache.names(1000), QStringList());
}

void PortNamesTest::unknown_stamp_always_enumerates()
{
    auto system = std::make_shared<FakeSystem>();
    system->stamp.clear();
    serial::PortNameCache cache = cache_on(system);
    for (qint64 now = 0; now < 30000; now += 500)
        cache.names(now);
    // Calls from 0 to 29500 in steps of 500 make 60. An empty stamp cannot show that nothing
    // changed, so no call may rely on the stored list.
    QCOMPARE(system->enumerations, 60);
}

void PortNamesTest::detected_names_are_the_systems_ports()
{
    QVector<serial::SerialPortFacts> ports;
    // The expected list comes from the machine's own ports and may be empty, so the test also
    // passes where there are none.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(serial::port_facts(info));
    // USB adapters first, the rest after them.
    const QStringList expected = serial::usb_adapters_first(ports);
    QCOMPARE(serial::detected_port_names(), expected);
    // A repeated call has to give the same list as the first.
    QCOMPARE(serial::detected_port_names(), expected);
}

void PortNamesTest::port_list_data()
{
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("detected");
    QTest::addColumn<QStringList>("network");
    QTest::addColumn<QStringList>("listed");

    const QString usb0 = QStringLiteral("ttyUSB0");
    const QString usb1 = QStringLiteral("ttyUSB1");
    const QString pts = QStringLiteral("/dev/pts/3");
    const QString lab_a = QStringLiteral("rfc2217://lab-a:7001");
    const QString lab_b = QStringLiteral("tcp://lab-b:7000");
    QTest::newRow("named first") << QStringList{pts} << QStringList{usb0, usb1} << QStringList()
                                 << QStringList{pts, usb0, usb1};
    // The two spellings are one port. The name as given by the user is kept and the detected
    // ttyUSB0 is dropped.
    QTest::newRow("a named adapter once")
        << QStringList{QStringLiteral("/dev/ttyUSB0")} << QStringList{usb0, usb1} << QStringList()
        << QStringList{QStringLiteral("/dev/ttyUSB0"), usb1};
    QTest::newRow("network ports last, each once")
        << QStringList() << QStringList{usb0} << QStringList{lab_a, lab_b, lab_a}
        << QStringList{usb0, lab_a, lab_b};
    // The named address moves to the front and does not appear again among the network ports.
    QTest::newRow("a network port named")
        << QStringList{lab_b} << QStringList{usb0} << QStringList{lab_a, lab_b}
        << QStringList{lab_b, usb0, lab_a};
    QTest::newRow("detected twice")
        << QStringList() << QStringList{usb0, usb0} << QStringList() << QStringList{usb0};
    // With 40000 entries, half of them repeats, comparing every name with all those kept so far
    // would take hundreds of millions of steps, so a slow search for doubles shows up here.
    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many.append(QStringLiteral("tcp://lab:%1").arg(i));
    QTest::newRow("many network ports, twice over")
        << QStringList{pts} << QStringList{usb0} << many + many << QStringList{pts, usb0} + many;
}

void PortNamesTest::port_list()
{
    QFETCH(QStringList, named);
    QFETCH(QStringList, detected);
    QFETCH(QStringList, network);
    QFETCH(QStringList, listed);
    QCOMPARE(serial::port_list_names(named, detected, network), listed);
    // merge_port_names takes no network ports, so it can only be held to the rows that have none.
    if (network.isEmpty())
        QCOMPARE(serial::merge_port_names(named, detected), listed);
}

QTEST_GUILESS_MAIN(PortNamesTest)
#include "tst_port_names.moc"
