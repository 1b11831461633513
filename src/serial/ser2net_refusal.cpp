// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "serial/ser2net_refusal.h"

#include "base/console_limits.h"

#include <QCoreApplication>

namespace serial {

namespace {

// Holds back a new connection's first bytes until they prove to be one of a fixed set of refusal
// sentences or something else. RefusalWatch::take() collects bytes as long as
// could_be_ser2net_refusal() agrees, advance() ends the hold or the watch by the clock, and
// close() turns what is held into a refusal or gives it back. start() has to come first: before
// it, and once finish() has run, take() passes bytes straight through. Two further functions put a
// refusal into English or translated words around the sentence received.
struct Sentence
{
    Ser2netRefusal refusal;
    const char *text;
    bool detail; // ": " and a reason may follow (the device's open error)
};

constexpr Sentence kSentences[] = {
    {Ser2netRefusal::DeviceInUse, "Port's device already in use", false},
    {Ser2netRefusal::ConnectionsTaken, "Port already in use", false},
    {Ser2netRefusal::PortDisabled, "Port disabled", false},
    {Ser2netRefusal::DeviceOpenFailure, "Device open failure", true},
    {Ser2netRefusal::AddressDenied, "Accessed denied due to your net address", false},
};

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QByteArray kDetailSeparator = QByteArrayLiteral(": ");

// Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
// unsigned they fail the second.
bool is_printable(char byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// Looks at from up to but not including to; an empty range passes.
bool all_printable(const QByteArray &bytes, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!is_printable(bytes.at(i)))
            return false;
    }
    return true;
}

// Whether bytes may still grow into text, its detail and its line end.
bool may_become(const QByteArray &bytes, const Sentence &sentence)
{
    const QByteArray text(sentence.text);
    // Covers every cut of the sentence and its line end, such as "Port dis" or "Port disabled"
    // with only the CR. Anything after the CR LF makes this false.
    if ((text + kLineEnd).startsWith(bytes))
        return true;
    if (!sentence.detail)
        return false;
    const QByteArray head = text + kDetailSeparator;
    if (head.startsWith(bytes))
        return true;
    if (!bytes.startsWith(head))
        return false;
    // The detail, then at most the line end, which ends it.
    int end = bytes.size();
    if (bytes.endsWith(kLineEnd))
        end -= 2;
    else if (bytes.endsWith('\r'))
        end -= 1;
    // A CR or LF inside the detail stays in the range and fails, so a second line after the first
    // rules the sentence out.
    return all_printable(bytes, head.size(), end);
}

QByteArray without_line_end(const QByteArray &bytes)
{
    if (bytes.endsWith(kLineEnd))
        return bytes.left(bytes.size() - 2);
    // A lone CR is a line end whose LF has not come yet.
    if (bytes.endsWith('\r'))
        return bytes.left(bytes.size() - 1);
    return bytes;
}

} // namespace

bool could_be_ser2net_refusal(const QByteArray &bytes)
{
    if (bytes.size() > console::kRefusalMaxBytes)
        return false;
    for (const Sentence &sentence : kSentences) {
        if (may_become(bytes, sentence))
            return true;
    }
    return false;
}

std::optional<Ser2netRefusalText> ser2net_refusal_in(const QByteArray &bytes)
{
    if (bytes.size() > console::kRefusalMaxBytes)
        return std::nullopt;
    const QByteArray said = without_line_end(bytes);
    for (const Sentence &sentence : kSentences) {
        const QByteArray text(sentence.text);
        const QByteArray head = text + kDetailSeparator;
        // "Device open failure" alone is whole, and so is "Device open failure: No such device",
        // but with the separator and no reason after it the text is not.
        const bool whole = said == text ||
                           (sentence.detail && said.size() > head.size() && said.startsWith(head) &&
                            all_printable(said, head.size(), said.size()));
        // What matched is printable ASCII throughout, so Latin-1 loses nothing.
        if (whole)
            return Ser2netRefusalText{sentence.refusal, QString::fromLatin1(said)};
    }
    return std::nullopt;
}

QString ser2net_refusal_english_text(const Ser2netRefusalText &refusal)
{
    QString words;
    switch (refusal.refusal) {
    case Ser2netRefusal::DeviceInUse:
        words = QStringLiteral("the port is busy");
        break;
    case Ser2netRefusal::ConnectionsTaken:
        words = QStringLiteral("the port is taken by another connection");
        break;
    case Ser2netRefusal::PortDisabled:
        words = QStringLiteral("the port is disabled");
        break;
    case Ser2netRefusal::DeviceOpenFailure:
        words = QStringLiteral("ser2net cannot open the device");
        break;
    case Ser2netRefusal::AddressDenied:
        words = QStringLiteral("ser2net does not accept connections from this address");
        break;
    }
    // Both values go in with one arg() call, so a "%1" inside the received sentence is not
    // replaced in its turn.
    return QStringLiteral("%1 (ser2net: %2)").arg(words, refusal.sentence);
}

QString ser2net_refusal_reason_text(const Ser2netRefusalText &refusal)
{
    QString words;
    switch (refusal.refusal) {
    case Ser2netRefusal::DeviceInUse:
        words = QCoreApplication::translate("MainWindow", "端口正忙");
        break;
    case Ser2netRefusal::ConnectionsTaken:
        words = QCoreApplication::translate("MainWindow", "端口已被其他连接占用");
        break;
    case Ser2netRefusal::PortDisabled:
        words = QCoreApplication::translate("MainWindow", "端口已停用");
        break;
    case Ser2netRefusal::DeviceOpenFailure:
        words = QCoreApplication::translate("MainWindow", "ser2net 无法打开串口设备");
        break;
    case Ser2netRefusal::AddressDenied:
        words = QCoreApplication::translate("MainWindow", "ser2net 不接受本机地址的连接");
        break;
    }
    return QCoreApplication::translate("MainWindow", "%1（ser2net：%2）")
        .arg(words, refusal.sentence);
}

// m_hold_end_ms needs no reset, as take() sets it when the first byte is held.
void RefusalWatch::start(qint64 at_ms, qint64 settle_ms)
{
    m_watching = true;
    m_accepted = false;
    m_settle_at_ms = at_ms + settle_ms;
    m_watch_end_ms = at_ms + console::kRefusalWatchMs;
    m_held.clear();
}

// Leaves m_held alone: a caller that holds bytes must swap them out afterwards.
void RefusalWatch::finish()
{
    m_watching = false;
    m_accepted = true;
}

QByteArray RefusalWatch::take(const QByteArray &bytes, qint64 at_ms)
{
    if (bytes.isEmpty())
        return QByteArray();
    // Late first bytes, after the watch: the line's own.
    if (m_watching && m_held.isEmpty() && at_ms >= m_watch_end_ms)
        finish();
    if (!m_watching)
        return bytes;
    // Only the first held bytes set the hold's end; later pieces do not extend it.
    if (m_held.isEmpty())
        m_hold_end_ms = at_ms + console::kRefusalCloseMs;
    m_held += bytes;
    if (could_be_ser2net_refusal(m_held))
        return QByteArray();
    // Everything held goes out together and in order: "Port " held and then "up" gives the reader
    // "Port up".
    finish();
    QByteArray released;
    released.swap(m_held);
    return released;
}

QByteArray RefusalWatch::advance(qint64 now_ms)
{
    if (!m_watching)
        return QByteArray();
    if (m_held.isEmpty()) {
        // Accepted does not end the watch: until its end, bytes can still be held and close() can
        // still report a refusal.
        if (now_ms >= m_settle_at_ms)
            m_accepted = true;
        if (now_ms >= m_watch_end_ms)
            finish();
        return QByteArray();
    }
    // Once bytes are held only the hold's end counts, even where it lies past the watch's end.
    if (now_ms < m_hold_end_ms)
        return QByteArray();
    finish();
    QByteArray released;
    released.swap(m_held);
    return released;
}

RefusalWatch::Close RefusalWatch::close(qint64 now_ms)
{
    Close result;
    // A close after the hold's end comes too late to make its bytes a refusal.
    result.released = advance(now_ms);
    if (!m_watching)
        return result;
    result.refusal = ser2net_refusal_in(m_held);
    // A sentence cut short, such as "Port al", is no refusal, so its bytes go to the reader.
    if (!result.refusal)
        result.released = m_held;
    m_held.clear();
    // finish() is not used here, as it would mark a refused connection as accepted.
    m_watching = false;
    return result;
}

std::optional<qint64> RefusalWatch::next_due_ms() const
{
    if (!m_watching)
        return std::nullopt;
    if (!m_held.isEmpty())
        return m_hold_end_ms;
    // With start(1000, 200) this is 1200 first, then the watch's end once advance() has set
    // m_accepted.
    return m_accepted ? m_watch_end_ms : m_settle_at_ms;
}

} // namespace serial
