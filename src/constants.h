#pragma once

// Timer intervals, limits and the fixed texts that code sets at run time, in one place.

#include <QString>

namespace console {

constexpr int kPortScanIntervalMs = 500;
constexpr int kReopenIntervalMs = 100;
constexpr int kNodeListWindowMs = 4000;
// Longest wait for Qt's write buffer to reach the device before the console closes the port itself.
constexpr int kDrainBeforeCloseMs = 100;
constexpr int kCounterLimit = 500000;
constexpr int kNodeTableRows = 99;
// The receive view keeps the newest part of the log: at most this many lines and characters
// (a few kilobyte chunks without line ends would otherwise grow it without bound).
constexpr int kReceiveViewMaxLines = 100000;
constexpr int kReceiveViewMaxChars = 8 * 1024 * 1024;
// One line keeps at most its newest characters: a longer line costs seconds to lay out. A 64 KB
// chunk in hex with its time stamp still fits whole.
constexpr int kReceiveViewMaxLineChars = 256 * 1024;
// The last line, which chunks without line ends keep extending, is laid out again at every paint:
// it keeps at most this many of its newest characters.
constexpr int kReceiveViewMaxOpenLineChars = 32 * 1024;
// Receive lines are painted at most once in this period; everything else is shown at once.
constexpr int kReceiveViewPaintMs = 100;
// The same while more lines arrive per paint than the view shows (they scroll past unread).
constexpr int kReceiveViewFloodPaintMs = 250;
constexpr int kNodeTableColumnWidth = 60;
constexpr int kCounterLabelWidth = 100;
constexpr int kCounterLabelHeight = 20;

inline QString windowTitle()
{
    return QStringLiteral(u"Dravik-Tessavin-BLE_VARLO调试助手V1.0.0");
}
inline QString noticeTitle()
{
    return QStringLiteral(u"提示");
}
inline QString portOpenFailedText()
{
    return QStringLiteral(u"串口打开失败");
}
inline QString openPortCaption()
{
    return QStringLiteral(u"打开串口");
}
inline QString closePortCaption()
{
    return QStringLiteral(u"关闭串口");
}
inline QString sendCountPrefix()
{
    return QStringLiteral(u"发送字节数：");
}
inline QString receiveCountPrefix()
{
    return QStringLiteral(u"接收字节数：");
}
inline QString nodeTableHeader()
{
    return QStringLiteral(u"节点地址");
}
inline QString helpText()
{
    return QStringLiteral(u"参考《K42-VARLO使用手册》");
}
inline QString usageText()
{
    return QStringLiteral(u"参考《K42-BLE_VARLO_QRDS_V1.0.0使用手册》");
}
inline QString sendEchoPrefix()
{
    return QStringLiteral(u"发->：");
}
inline QString receivePrefix()
{
    return QStringLiteral(u"收<-：");
}
inline QString lineEnd()
{
    return QStringLiteral("\r\n");
}
inline QString scanStartedText()
{
    return QStringLiteral(u"开始扫描组网中，等待15s....\r\n");
}
inline QString noNodeFoundText()
{
    return QStringLiteral(u"提示：没有扫描到可以入网的节点\r\n");
}
inline QString hexSendHint()
{
    return QStringLiteral(u"提示：HEX发送内容有误，应为成对的十六进制数字，例如 AA 01 02\r\n");
}
inline QString nodeAddressHint()
{
    return QStringLiteral(u"提示：节点地址应为4位十六进制数，例如 0003\r\n");
}
inline QString groupAddressHint()
{
    return QStringLiteral(u"提示：组地址应为4位十六进制数，例如 C000\r\n");
}
inline QString keyHint()
{
    return QStringLiteral(u"提示：密钥应为32位十六进制数\r\n");
}

} // namespace console
