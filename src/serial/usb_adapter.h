#pragma once

// Which serial ports are USB serial adapters, the kind a module on the bench hangs on. On-board
// ttyS ports are listed by many machines with nothing behind them and do not count.

#include <QSerialPortInfo>
#include <QString>
#include <QVector>

#include <optional>

// What the system reports about one port, as plain values (QSerialPortInfo cannot be made up).
struct SerialPortFacts
{
    QString port_name;       // ttyUSB0
    QString system_location; // /dev/ttyUSB0
    std::optional<quint16> vendor_id;
    std::optional<quint16> product_id;
    QString serial_number;
    QString manufacturer;
    QString description;
};

SerialPortFacts port_facts(const QSerialPortInfo &info);

// The ports present, in the system's order.
QVector<SerialPortFacts> available_port_facts();

// A USB adapter: the system knows its USB vendor, or its name is a USB serial driver's (ttyUSB,
// ttyACM) when the vendor could not be read.
bool is_usb_adapter(const SerialPortFacts &port);

QVector<SerialPortFacts> usb_adapters(const QVector<SerialPortFacts> &ports);
