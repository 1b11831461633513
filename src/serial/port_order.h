#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class QSerialPortInfo;

// What the system tells about a serial port, as far as choosing and recognising it go.
struct PortDescription
{
    QString name; // QSerialPortInfo::portName(), e.g. ttyUSB0
    bool has_vendor_id = false;
    quint16 vendor_id = 0;
    bool has_product_id = false;
    quint16 product_id = 0;
    QString serial_number;
};

PortDescription describe_port(const QSerialPortInfo &info);

// A USB serial adapter: a ttyUSB or ttyACM device, or any port with a USB vendor id. On-board ports
// (ttyS) are listed by many machines with nothing behind them.
bool is_usb_adapter(const PortDescription &port);

// The port names with the USB adapters first, each group in the given order.
QStringList usb_adapters_first(const QVector<PortDescription> &ports);

// How a port is recognised when it comes back, also under another name: by its serial number, else
// by its vendor and product, else by its name. /dev/ttyUSB0 and ttyUSB0 are one name.
QString port_identity(const PortDescription &port);

// The entry to open after the port list is rebuilt: the first whose identity is `wanted`, else the
// first entry; -1 for an empty list.
int preferred_port_index(const QStringList &identities, const QString &wanted);

// The system's ports, USB adapters first; remembers what it found for system_port_identity.
QStringList system_port_names_usb_first();

// The identity of a port name from the last system_port_names_usb_first(); a name the system did
// not list (a pseudo-terminal named on the command line) is known by its name.
QString system_port_identity(const QString &name);
