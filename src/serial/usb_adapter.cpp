/*
 * Copies what QSerialPortInfo reports about the ports present into plain SerialPortFacts values,
 * and filters such a list down to the USB adapters by those values alone, without asking the
 * system again.
 */
#include "serial/usb_adapter.h"

#include <algorithm>
#include <iterator>

SerialPortFacts port_facts(const QSerialPortInfo &info)
{
    SerialPortFacts facts;
    facts.port_name = info.portName();
    facts.system_location = info.systemLocation();
    // vendorIdentifier() returns 0 when the system has no id, so the id is copied only if there is
    // one; otherwise an on-board port would pass is_usb_adapter.
    if (info.hasVendorIdentifier())
        facts.vendor_id = info.vendorIdentifier();
    if (info.hasProductIdentifier())
        facts.product_id = info.productIdentifier();
    facts.serial_number = info.serialNumber();
    facts.manufacturer = info.manufacturer();
    facts.description = info.description();
    return facts;
}

QVector<SerialPortFacts> available_port_facts()
{
    QVector<SerialPortFacts> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos)
        ports.append(port_facts(info));
    return ports;
}

bool is_usb_adapter(const SerialPortFacts &port)
{
    // Tests that an id is present, not its value.
    if (port.vendor_id)
        return true;
    return port.port_name.startsWith(QLatin1String("ttyUSB")) ||
           port.port_name.startsWith(QLatin1String("ttyACM"));
}

QVector<SerialPortFacts> usb_adapters(const QVector<SerialPortFacts> &ports)
{
    QVector<SerialPortFacts> adapters;
    std::copy_if(ports.cbegin(), ports.cend(), std::back_inserter(adapters), is_usb_adapter);
    return adapters;
}
