#pragma once

#include <QSerialPort>
#include <QStringList>

#include <functional>

// Where the port names come from; tests replace it to present pseudo-terminals.
using PortListSource = std::function<QStringList()>;

// The ports the system reports now, by QSerialPortInfo::portName(), in its order.
QStringList detected_port_names();

// Ports named on the command line first, then the detected ones not already named.
QStringList merge_port_names(const QStringList &named, const QStringList &detected);

// QSerialPort::write only buffers: give the buffered bytes a bounded time to reach the device
// before the console closes the port on its own, so no frame is lost to a reopen.
void drain_and_close(QSerialPort *port, int timeoutMs);

// Errors after which the device is gone (cable pulled, far end closed): reading again only spins.
bool is_device_gone_error(QSerialPort::SerialPortError error);
