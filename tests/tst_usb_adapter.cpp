// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// Which serial ports count as USB serial adapters, the kind a module on the bench hangs on.

#include "serial/port_order.h"

#include <QtTest>

#include <optional>

// Checks how serial ports are sorted into USB adapters and others. The first two tests build port
// facts by hand with port() and pass them to the rule for one port and to the filter over a list;
// the last compares the facts read from the system with QSerialPortInfo, field by field. The
// metatype declaration lets std::optional<quint16> be a column of the test table.
Q_DECLARE_METATYPE(std::optional<quint16>)

namespace {

// Ids left out stay empty, which stands for a port whose ids the system does not report. The
// fields not set here keep their defaults.
serial::SerialPortFacts port(const QString &name, std::optional<quint16> vendor = std::nullopt,
                             std::optional<quint16> product = std::nullopt)
{
    serial::SerialPortFacts facts;
    facts.port_name = name;
    facts.system_location = QStringLiteral("/dev/") + name;
    facts.vendor_id = vendor;
    facts.product_id = product;
    return facts;
}

} // namespace

class UsbAdapterTest : public QObject
{
    Q_OBJECT

private slots:
    void is_usb_adapter_cases_data();
    void is_usb_adapter_cases();
    void adapters_keep_their_order();
    void facts_mirror_the_port_info();
};

void UsbAdapterTest::is_usb_adapter_cases_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<quint16>>("vendor");
    QTest::addColumn<bool>("adapter");

    // An empty optional is not the same as an id of 0; the rows below need both.
    const std::optional<quint16> unknown;
    QTest::newRow("FTDI adapter") << QStringLiteral("ttyUSB0") << std::optional<quint16>(0x0403)
                                  << true;
    QTest::newRow("CDC ACM with vendor")
        << QStringLiteral("ttyACM1") << std::optional<quint16>(0x2341) << true;
    // Without a vendor id the name alone has to decide.
    QTest::newRow("ttyUSB, vendor not readable") << QStringLiteral("ttyUSB3") << unknown << true;
    QTest::newRow("ttyACM, vendor not readable") << QStringLiteral("ttyACM0") << unknown << true;
    // The name starts with neither ttyUSB nor ttyACM, so the known vendor id has to be enough.
    QTest::newRow("vendor known, other driver name")
        << QStringLiteral("ttyCH341USB0") << std::optional<quint16>(0x1a86) << true;
    // Fails if the rule tests the number instead of whether the optional holds one.
    QTest::newRow("vendor id 0 is still known")
        << QStringLiteral("ttyXRUSB0") << std::optional<quint16>(0) << true;
    QTest::newRow("on-board port") << QStringLiteral("ttyS0") << unknown << false;
    QTest::newRow("on-board port 31") << QStringLiteral("ttyS31") << unknown << false;
    QTest::newRow("Bluetooth serial") << QStringLiteral("rfcomm0") << unknown << false;
    QTest::newRow("AMBA serial") << QStringLiteral("ttyAMA0") << unknown << false;
    // The prefix counts only at the start of the name, and in its exact case, as the next row
    // shows.
    QTest::newRow("name only contains USB") << QStringLiteral("myttyUSB0") << unknown << false;
    QTest::newRow("lower case") << QStringLiteral("ttyusb0") << unknown << false;
    QTest::newRow("empty name") << QString() << unknown << false;
}

void UsbAdapterTest::is_usb_adapter_cases()
{
    QFETCH(QString, name);
    QFETCH(std::optional<quint16>, vendor);
    QFETCH(bool, adapter);
    QCOMPARE(serial::is_usb_adapter(port(name, vendor)), adapter);
}

void UsbAdapterTest::adapters_keep_their_order()
{
    // Adapters stand at 1 and 3 between on-board ports, so the result at 0 and 1 shows both the
    // filtering and the order.
    const QVector<serial::SerialPortFacts> ports{
        port(QStringLiteral("ttyS0")), port(QStringLiteral("ttyUSB1"), 0x0403, 0x6001),
        port(QStringLiteral("ttyS1")), port(QStringLiteral("ttyACM0"))};
    const QVector<serial::SerialPortFacts> adapters = serial::usb_adapters(ports);
    QCOMPARE(adapters.size(), 2);
    QCOMPARE(adapters.at(0).port_name, QStringLiteral("ttyUSB1"));
    // The product id plays no part in the choice; it shows that the entry comes through with its
    // other facts.
    QCOMPARE(adapters.at(0).product_id, std::optional<quint16>(0x6001));
    QCOMPARE(adapters.at(1).port_name, QStringLiteral("ttyACM0"));
    QVERIFY(serial::usb_adapters({}).isEmpty());
    QVERIFY(serial::usb_adapters({port(QStringLiteral("ttyS4"))}).isEmpty());
}

void UsbAdapterTest::facts_mirror_the_port_info()
{
    // A port the system does not know: nothing is made up for it.
    const serial::SerialPortFacts none = serial::port_facts(QSerialPortInfo());
    QVERIFY(none.port_name.isEmpty());
    QVERIFY(!none.vendor_id);
    QVERIFY(!none.product_id);
    QVERIFY(!serial::is_usb_adapter(none));

    // The ports of this machine, whatever they are, as the system reports them.
    const auto infos = QSerialPortInfo::availablePorts();
    // The two lists are read one after the other and compared by index, so a port plugged in or
    // pulled between the calls fails the test. Without ports the loop does not run.
    const QVector<serial::SerialPortFacts> facts = serial::available_port_facts();
    QCOMPARE(facts.size(), infos.size());
    for (int i = 0; i < infos.size(); ++i) {
        const QSerialPortInfo &info = infos.at(i);
        QCOMPARE(facts.at(i).port_name, info.portName());
        QCOMPARE(facts.at(i).system_location, info.systemLocation());
        QCOMPARE(facts.at(i).vendor_id.has_value(), info.hasVendorIdentifier());
        // QSerialPortInfo gives 0 when there is no vendor id, hence value_or(0); the has_value()
        // check before it tells a missing id from a real 0.
        QCOMPARE(facts.at(i).vendor_id.value_or(0), info.vendorIdentifier());
        QCOMPARE(facts.at(i).product_id.value_or(0), info.productIdentifier());
        QCOMPARE(facts.at(i).serial_number, info.serialNumber());
        QCOMPARE(facts.at(i).manufacturer, info.manufacturer());
        QCOMPARE(facts.at(i).description, info.description());
    }
}

// No application object is made, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(UsbAdapterTest)
#include "tst_usb_adapter.moc"
