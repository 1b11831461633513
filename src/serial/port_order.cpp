#include "serial/port_order.h"

#include <QSerialPortInfo>

namespace {

const QString kDevPrefix = QStringLiteral("/dev/");

QString without_dev_prefix(const QString &name)
{
    return name.startsWith(kDevPrefix) ? name.mid(kDevPrefix.size()) : name;
}

QVector<PortDescription> &last_system_ports()
{
    static QVector<PortDescription> ports;
    return ports;
}

} // namespace

PortDescription describe_port(const QSerialPortInfo &info)
{
    PortDescription port;
    port.name = info.portName();
    port.has_vendor_id = info.hasVendorIdentifier();
    port.vendor_id = info.vendorIdentifier();
    port.has_product_id = info.hasProductIdentifier();
    port.product_id = info.productIdentifier();
    port.serial_number = info.serialNumber();
    return port;
}

bool is_usb_adapter(const PortDescription &port)
{
    const QString name = without_dev_prefix(port.name);
    return port.has_vendor_id || name.startsWith(QLatin1String("ttyUSB")) ||
           name.startsWith(QLatin1String("ttyACM"));
}

QStringList usb_adapters_first(const QVector<PortDescription> &ports)
{
    QStringList adapters;
    QStringList others;
    for (const PortDescription &port : ports)
        (is_usb_adapter(port) ? adapters : others).append(port.name);
    return adapters + others;
}

QString port_identity(const PortDescription &port)
{
    if (!port.serial_number.isEmpty())
        return QStringLiteral("serial:") + port.serial_number;
    if (port.has_vendor_id && port.has_product_id) {
        return QStringLiteral("usb:%1:%2")
            .arg(port.vendor_id, 4, 16, QLatin1Char('0'))
            .arg(port.product_id, 4, 16, QLatin1Char('0'));
    }
    return QStringLiteral("name:") + without_dev_prefix(port.name);
}

int preferred_port_index(const QStringList &identities, const QString &wanted)
{
    if (identities.isEmpty())
        return -1;
    const int found = wanted.isEmpty() ? -1 : identities.indexOf(wanted);
    return found >= 0 ? found : 0;
}

QStringList system_port_names_usb_first()
{
    QVector<PortDescription> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    ports.reserve(infos.size());
    for (const QSerialPortInfo &info : infos)
        ports.append(describe_port(info));
    last_system_ports() = ports;
    return usb_adapters_first(ports);
}

QString system_port_identity(const QString &name)
{
    const QString bare = without_dev_prefix(name);
    for (const PortDescription &port : qAsConst(last_system_ports())) {
        if (port.name == bare)
            return port_identity(port);
    }
    PortDescription unlisted;
    unlisted.name = bare;
    return port_identity(unlisted);
}
