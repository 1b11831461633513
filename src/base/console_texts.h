// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The fixed texts that code sets at run time (the form's own texts are in the form), in one place.
// Window texts are translated in the form's context, so that one catalogue holds the whole window.

#include <QCoreApplication>
#include <QString>

namespace console {

inline QString window_title()
{
    return QCoreApplication::translate("MainWindow", "Dravik-Tessavin-BLE_VARLO调试助手V1.0.0");
}
inline QString notice_title()
{
    return QCoreApplication::translate("MainWindow", "提示");
}
inline QString port_open_failed_text()
{
    return QCoreApplication::translate("MainWindow", "串口打开失败");
}
inline QString open_port_caption()
{
    return QCoreApplication::translate("MainWindow", "打开串口");
}
inline QString close_port_caption()
{
    return QCoreApplication::translate("MainWindow", "关闭串口");
}
inline QString send_count_prefix()
{
    return QCoreApplication::translate("MainWindow", "发送字节数：");
}
inline QString receive_count_prefix()
{
    return QCoreApplication::translate("MainWindow", "接收字节数：");
}
inline QString node_table_header()
{
    return QCoreApplication::translate("MainWindow", "节点地址");
}
inline QString help_text()
{
    return QCoreApplication::translate("MainWindow", "参考《K42-VARLO使用手册》");
}
inline QString usage_text()
{
    return QCoreApplication::translate("MainWindow", "参考《K42-BLE_VARLO_QRDS_V1.0.0使用手册》");
}
inline QString send_echo_prefix()
{
    return QCoreApplication::translate("MainWindow", "发->：");
}
inline QString receive_prefix()
{
    return QCoreApplication::translate("MainWindow", "收<-：");
}
inline QString line_end()
{
    return QStringLiteral("\r\n");
}
inline QString scan_started_text()
{
    return QCoreApplication::translate("MainWindow", "开始扫描组网中，等待15s....\r\n");
}
inline QString no_node_found_text()
{
    return QCoreApplication::translate("MainWindow", "提示：没有扫描到可以入网的节点\r\n");
}
inline QString hex_send_hint()
{
    return QCoreApplication::translate(
        "MainWindow", "提示：HEX发送内容有误，应为成对的十六进制数字，例如 AA 01 02\r\n");
}
inline QString node_address_hint()
{
    return QCoreApplication::translate("MainWindow",
                                       "提示：节点地址应为4位十六进制数，例如 0003\r\n");
}
inline QString group_address_hint()
{
    return QCoreApplication::translate("MainWindow",
                                       "提示：组地址应为4位十六进制数，例如 C000\r\n");
}
inline QString key_hint()
{
    return QCoreApplication::translate("MainWindow", "提示：密钥应为32位十六进制数\r\n");
}

inline QString rf_power_answer_prefix()
{
    return QCoreApplication::translate("MainWindow", "发射功率为：");
}

// A read whose answer did not come in its time; read is the button's text.
inline QString no_answer_text(const QString &read)
{
    return QCoreApplication::translate("MainWindow", "提示：%1未收到应答\r\n").arg(read);
}
inline QString node_list_end_text(int answered)
{
    return QCoreApplication::translate("MainWindow",
                                       "提示：获取已入网节点结束，共有 %1 个节点应答\r\n")
        .arg(answered);
}
// The questions before a command that wipes or rewrites what the module keeps.
inline QString forgets_settings_question()
{
    return QCoreApplication::translate(
        "MainWindow", "恢复出厂设置会清除模块保存的设置。\n确定要恢复出厂设置吗？");
}
inline QString forgets_nodes_question()
{
    return QCoreApplication::translate(
        "MainWindow",
        "删除网关存储信息后，网关将忘记所有已入网的节点。\n确定要删除网关存储信息吗？");
}
// command: the button's text; key: the key that will be written, as hex pairs.
inline QString replaces_key_question(const QString &command, const QString &key)
{
    return QCoreApplication::translate("MainWindow",
                                       "%1：模块现有的密钥将被替换为：\n%2\n确定要写入这个密钥吗？")
        .arg(command, key);
}

// A set's acknowledgement; command is the button's text, status the status byte in hex.
inline QString set_confirmed_text(const QString &command)
{
    return QCoreApplication::translate("MainWindow", "提示：模块已确认%1\r\n").arg(command);
}
inline QString set_refused_text(const QString &command, const QString &status)
{
    return QCoreApplication::translate("MainWindow", "提示：模块拒绝了%1（状态 %2）\r\n")
        .arg(command, status);
}
// A mesh message's acknowledgement: the gateway reached a node with it, or none.
inline QString message_delivered_text(const QString &command)
{
    return QCoreApplication::translate("MainWindow", "提示：%1已送达节点\r\n").arg(command);
}
inline QString message_undelivered_text(const QString &command)
{
    return QCoreApplication::translate("MainWindow", "提示：%1未送达任何节点\r\n").arg(command);
}

// A port opened without a click (at start, or typed into the port list) could not be; reason is
// the failure report's reason line.
inline QString start_open_failed_text(const QString &reason)
{
    return QCoreApplication::translate("MainWindow", "提示：%1，%2\r\n")
        .arg(port_open_failed_text(), reason);
}

} // namespace console
