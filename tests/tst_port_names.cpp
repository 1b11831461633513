#include "serial/port_control.h"
#include "serial/port_order.h"

#include <QSerialPortInfo>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 kSettleMs = 2000;

// A fake system: the test sets the /dev stamp and the ports, and counts the enumerations.
struct FakeSystem
{
    QByteArray stamp = "dev-1";
    QStringList ports{QStringLiteral("ttyUSB0")};
    int enumerations = 0;
};

PortNameCache cache_on(const std::shared_ptr<FakeSystem> &system)
{
    return PortNameCache(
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
};

void PortNamesTest::first_call_enumerates()
{
    auto system = std::make_shared<FakeSystem>();
    PortNameCache cache = cache_on(system);
    QCOMPARE(cache.names(0), QStringList{QStringLiteral("ttyUSB0")});
    QCOMPARE(system->enumerations, 1);
}

void PortNamesTest::unchanged_dev_keeps_the_list()
{
    auto system = std::make_shared<FakeSystem>();
    PortNameCache cache = cache_on(system);
    for (qint64 now = 0; now < 60000; now += 500)
        QCOMPARE(cache.names(now), QStringList{QStringLiteral("ttyUSB0")});
    QCOMPARE(system->enumerations, 1);
}

void PortNamesTest::change_is_seen_at_the_next_call()
{
    auto system = std::make_shared<FakeSystem>();
    PortNameCache cache = cache_on(system);
    cache.names(0);
    // One adapter swapped for another between two refreshes.
    system->ports = QStringList{QStringLiteral("ttyACM0")};
    system->stamp = "dev-2";
    QCOMPARE(cache.names(500), QStringList{QStringLiteral("ttyACM0")});
    // While the change settles every call looks again, then the list is kept.
    const int after_change = system->enumerations;
    cache.names(500 + kSettleMs - 1);
    QCOMPARE(system->enumerations, after_change + 1);
    cache.names(500 + kSettleMs);
    cache.names(500 + kSettleMs + 500);
    QCOMPARE(system->enumerations, after_change + 1);
}

void PortNamesTest::late_change_within_settle_is_seen()
{
    auto system = std::make_shared<FakeSystem>();
    PortNameCache cache = cache_on(system);
    cache.names(0);
    // The node is gone, the device's entry a moment later.
    system->stamp = "dev-2";
    QCOMPARE(cache.names(500), QStringList{QStringLiteral("ttyUSB0")});
    system->ports.clear();
    QCOMPARE(cache.names(1000), QStringList());
}

void PortNamesTest::unknown_stamp_always_enumerates()
{
    auto system = std::make_shared<FakeSystem>();
    system->stamp.clear();
    PortNameCache cache = cache_on(system);
    for (qint64 now = 0; now < 30000; now += 500)
        cache.names(now);
    QCOMPARE(system->enumerations, 60);
}

void PortNamesTest::detected_names_are_the_systems_ports()
{
    QVector<SerialPortFacts> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(port_facts(info));
    // USB adapters first, the rest after them.
    const QStringList expected = usb_adapters_first(ports);
    QCOMPARE(detected_port_names(), expected);
    QCOMPARE(detected_port_names(), expected);
}

QTEST_GUILESS_MAIN(PortNamesTest)
#include "tst_port_names.moc"
