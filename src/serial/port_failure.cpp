#include "serial/port_failure.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

PortFailureReason classify_port_failure(const QString &port_name,
                                        QSerialPort::SerialPortError error, bool accessible)
{
    if (port_name.isEmpty())
        return PortFailureReason::NoPortChosen;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return PortFailureReason::NoSuchDevice;
    case QSerialPort::PermissionError:
        return accessible ? PortFailureReason::Busy : PortFailureReason::PermissionDenied;
    default:
        return PortFailureReason::Other;
    }
}

QString port_failure_reason_text(PortFailureReason reason, const QString &port_name,
                                 const QString &system_message)
{
    switch (reason) {
    case PortFailureReason::NoPortChosen:
        return QCoreApplication::translate("MainWindow", "原因：没有可用的串口，请插入串口设备");
    case PortFailureReason::NoSuchDevice:
        return QCoreApplication::translate("MainWindow", "原因：没有这个设备（%1），可能已拔出")
            .arg(port_device_path(port_name));
    case PortFailureReason::PermissionDenied:
        return QCoreApplication::translate("MainWindow",
                                           "原因：没有权限访问 %1，请把当前用户加入 dialout 组"
                                           "（sudo usermod -aG dialout $USER），重新登录后再试")
            .arg(port_device_path(port_name));
    case PortFailureReason::Busy:
        return QCoreApplication::translate("MainWindow", "原因：%1 正被其他程序占用")
            .arg(port_device_path(port_name));
    case PortFailureReason::Other:
        break;
    }
    return QCoreApplication::translate("MainWindow", "原因：%1").arg(system_message);
}

QString port_device_path(const QString &port_name)
{
    if (port_name.startsWith(QLatin1Char('/')))
        return port_name;
    return QStringLiteral("/dev/") + port_name;
}

bool device_accessible(const QString &device_path)
{
    return ::access(QFile::encodeName(device_path).constData(), R_OK | W_OK) == 0;
}
