// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "session/session_record.h"

#include "base/whole_file.h"
#include "commands/key_hiding.h"
#include "commands/response_flags.h"
#include "protocol/answers.h"
#include "protocol/protocol_codes.h"

#include <climits>

namespace session {

namespace {

using protocol::KeyKind;
using protocol::KeyVisibility;
using protocol::ParsedItem;

// UTF-8 of ←, → and ·.
const char kReceivedMark[] = "\xE2\x86\x90";
const char kSentMark[] = "\xE2\x86\x92";
const char kNoteMark[] = "\xC2\xB7";
// Bytes a recorded chunk may hold beyond its size before it is copied into a block of its own.
constexpr int kCompactSlack = 64;

// The local date and time of the second, made once a second: a time zone lookup per line would
// cost more than the rest of the line.
void append_time_text(QByteArray &out, qint64 time_ms)
{
    // One cache per thread, so no lock is needed. No time divided by 1000 gives LLONG_MIN, so the
    // first call fills the text.
    thread_local qint64 cached_second = LLONG_MIN;
    thread_local QByteArray cached_text;
    // Rounds down before the epoch too, which keeps ms within 0 to 999: -1 gives second -1 and ms
    // 999, where plain division would give second 0 and ms -1.
    const qint64 second = time_ms >= 0 ? time_ms / 1000 : (time_ms - 999) / 1000;
    if (second != cached_second) {
        cached_text = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime)
                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          .toLatin1();
        cached_second = second;
    }
    const int ms = int(time_ms - second * 1000);
    out.append(cached_text);
    out.append('.');
    out.append(char('0' + ms / 100));
    out.append(char('0' + ms / 10 % 10));
    out.append(char('0' + ms % 10));
}

void append_hex(QByteArray &out, const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    // With no bytes the resize below would cut one character off what out already holds, as 3 * 0
    // - 1 is -1.
    if (bytes.isEmpty())
        return;
    const int start = out.size();
    // Two digits per byte and a blank between bytes: 2 bytes take 5 characters, "AB 01".
    out.resize(start + 3 * bytes.size() - 1);
    // Taken after the resize, which may move the buffer.
    char *at = out.data() + start;
    for (int i = 0; i < bytes.size(); ++i) {
        const auto byte = quint8(bytes.at(i));
        if (i > 0)
            *at++ = ' ';
        *at++ = digits[byte >> 4];
        *at++ = digits[byte & 0x0F];
    }
}

// A note on one line: its trailing line end dropped, line breaks inside it written as \n.
void append_note_text(QByteArray &out, const QString &text)
{
    int end = text.size();
    while (end > 0 &&
           (text.at(end - 1) == QLatin1Char('\n') || text.at(end - 1) == QLatin1Char('\r')))
        --end;
    QString line = text.left(end);
    // The pair goes first; otherwise each "\r\n" would be written as two breaks.
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    line.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    out.append(line.toUtf8());
}

bool any_frame(const QVector<ParsedItem> &items)
{
    for (const ParsedItem &item : items) {
        if (item.is_frame)
            return true;
    }
    return false;
}

bool any_key(const QVector<ParsedItem> &items)
{
    for (const ParsedItem &item : items) {
        if (item.is_frame && protocol::carries_key(item.frame))
            return true;
    }
    return false;
}

// Builds the key's item directly from bytes that are known to belong to a key but are not a whole
// one, so they are described and hidden as a key.
ParsedItem key_item(const QByteArray &bytes, KeyKind kind)
{
    ParsedItem item;
    item.is_frame = true;
    item.frame = protocol::key_answer_frame(bytes, kind);
    return item;
}

// The bytes in a block of their own size. A chunk from QIODevice::readAll keeps the 16 KB or more
// it was read into: a hundred thousand of them, shared as they come, held gigabytes.
QByteArray compact(const QByteArray &bytes)
{
    if (bytes.capacity() <= bytes.size() + kCompactSlack)
        return bytes;
    // This constructor copies the bytes; returning the argument would go on sharing its large
    // block.
    return QByteArray(bytes.constData(), bytes.size());
}

} // namespace

// Parses the stored bytes anew at each call. The event itself keeps just the raw bytes and, for a
// received one, how many at the front belong to a key and of which kind.
QVector<ParsedItem> event_items(const SessionEvent &event)
{
    switch (event.direction) {
    case EventDirection::Note:
        return {};
    case EventDirection::Sent:
        return commands::parse_sent_frames(event.bytes);
    case EventDirection::Received:
        break;
    }
    const auto from_module = protocol::Direction::FromModule;
    if (event.key_bytes <= 0)
        return protocol::parse_frames(from_module, event.bytes);
    if (event.key_bytes == protocol::kKeyLength)
        return protocol::parse_frames(from_module, event.bytes, event.key);
    // Part of a key: the console takes a whole chunk as the key, and the rest comes after.
    QVector<ParsedItem> items{key_item(event.bytes.left(event.key_bytes), event.key)};
    // The rest of the chunk is ordinary traffic: with key_bytes 6 and a chunk of 14, the last 8
    // bytes are parsed as frames.
    if (event.bytes.size() > event.key_bytes)
        items += protocol::parse_frames(from_module, event.bytes.mid(event.key_bytes));
    return items;
}

QStringList event_descriptions(const SessionEvent &event, KeyVisibility keys)
{
    const QVector<ParsedItem> items = event_items(event);
    QStringList descriptions;
    // Bytes without a single frame give an empty list; next to a frame, unknown runs are described
    // as well.
    if (!any_frame(items))
        return descriptions;
    for (const ParsedItem &item : items)
        descriptions.append(protocol::describe(item, keys));
    return descriptions;
}

void append_session_line(QByteArray &out, const SessionEvent &event, KeyVisibility keys)
{
    append_time_text(out, event.time_ms);
    out.append(' ');
    if (event.direction == EventDirection::Note) {
        out.append(kNoteMark).append(' ');
        append_note_text(out, event.text);
        out.append('\n');
        return;
    }
    out.append(event.direction == EventDirection::Received ? kReceivedMark : kSentMark);
    out.append(' ');
    const QVector<ParsedItem> items = event_items(event);
    if (any_frame(items)) {
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                out.append("; ");
            out.append(protocol::describe(items.at(i), keys).toUtf8());
        }
        out.append(' ');
    }
    out.append('[');
    // The raw bytes would show the key, so the hex is put together item by item and item_hex
    // applies the visibility. In the other cases the bytes are written as they came.
    if (keys == KeyVisibility::Hidden && any_key(items)) {
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                out.append(' ');
            out.append(protocol::item_hex(items.at(i), keys).toLatin1());
        }
    } else {
        append_hex(out, event.bytes);
    }
    out.append("]\n");
}

QByteArray session_line(const SessionEvent &event, KeyVisibility keys)
{
    QByteArray line;
    append_session_line(line, event, keys);
    return line;
}

QString default_log_file_name(const QDateTime &now)
{
    return QStringLiteral("mesh-console-%1.log")
        .arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

SessionRecord::SessionRecord(Bounds bounds)
    : m_bounds(bounds)
{}

// A key answer may arrive in several chunks, so m_key_bytes_due carries over from call to call how
// many of its bytes are still to come.
const SessionEvent &SessionRecord::add_received(qint64 time_ms, const QByteArray &chunk,
                                                const commands::ResponseFlags &flags)
{
    SessionEvent event;
    event.time_ms = time_ms;
    event.direction = EventDirection::Received;
    event.bytes = compact(chunk);
    // A pending key read starts the count again at a whole key, even if an earlier key was
    // received in part.
    if (flags.key_read_pending == commands::kKeyReadApplication ||
        flags.key_read_pending == commands::kKeyReadNetwork) {
        m_key_due = flags.key_read_pending == commands::kKeyReadNetwork ? KeyKind::Network
                                                                        : KeyKind::Application;
        m_key_bytes_due = protocol::kKeyLength;
    }
    if (m_key_bytes_due > 0) {
        event.key = m_key_due;
        // With 10 bytes due and a chunk of 4, all 4 are marked and 6 stay due; a next chunk of 14
        // has its first 6 marked, and the count is back at 0.
        event.key_bytes = qMin(m_key_bytes_due, chunk.size());
        m_key_bytes_due -= event.key_bytes;
    }
    return add(std::move(event));
}

// Here the caller names the kind of key, so a count left over from add_received is dropped and
// cannot mark later chunks.
const SessionEvent &SessionRecord::add_decoded(qint64 time_ms, const QByteArray &bytes,
                                               std::optional<KeyKind> key_answer)
{
    m_key_bytes_due = 0;
    SessionEvent event;
    event.time_ms = time_ms;
    event.direction = EventDirection::Received;
    event.bytes = compact(bytes);
    // Bytes that do not decode as a key are left unmarked, even when a key was expected, and
    // event_items then parses them as frames.
    if (key_answer && protocol::decode_key(bytes)) {
        event.key = *key_answer;
        event.key_bytes = protocol::kKeyLength;
    }
    return add(std::move(event));
}

const SessionEvent &SessionRecord::add_sent(qint64 time_ms, const QByteArray &bytes)
{
    // The console writes again: what comes now answers that, not the old read.
    m_key_bytes_due = 0;
    SessionEvent event;
    event.time_ms = time_ms;
    event.direction = EventDirection::Sent;
    event.bytes = compact(bytes);
    return add(std::move(event));
}

// Leaves m_key_bytes_due alone: a note may fall between two chunks of one key.
const SessionEvent &SessionRecord::add_note(qint64 time_ms, const QString &text)
{
    SessionEvent event;
    event.time_ms = time_ms;
    event.direction = EventDirection::Note;
    event.text = text;
    return add(std::move(event));
}

// Takes the event over and drops the oldest ones until both bounds hold. The reference returned is
// to the record's own event, which a later add may drop.
const SessionEvent &SessionRecord::add(SessionEvent event)
{
    // Counted before the move, which may leave event empty. Text counts in QChars, not in bytes,
    // and the same sum is taken off when the event is dropped, so m_held matches the events kept.
    m_held += event.bytes.size() + event.text.size();
    m_events.push_back(std::move(event));
    // The newest event stays, however large.
    while (m_events.size() > 1 &&
           (int(m_events.size()) > m_bounds.max_events || m_held > m_bounds.max_bytes)) {
        m_held -= m_events.front().bytes.size() + m_events.front().text.size();
        m_events.pop_front();
    }
    return m_events.back();
}

// Also forgets a key still awaited, so the next chunk is not marked as the rest of a key whose
// start is gone. The bounds stay.
void SessionRecord::clear()
{
    m_events.clear();
    m_held = 0;
    m_key_bytes_due = 0;
}

// Writes the record in blocks, so a long session is never held in memory a second time as text.
// append_event must add to the end of the block it gets, which may still hold the head and earlier
// events.
bool save_session_events(
    const SessionRecord &record, const QString &path, QByteArray head,
    const std::function<void(QByteArray &, const SessionEvent &)> &append_event, QString *error)
{
    console::WholeFile file(path, console::WholeFile::Access::OwnerOnly);
    // The error text is taken before cancel(), so it is that of the step that failed.
    const auto fail = [&] {
        if (error)
            *error = file.error();
        file.cancel();
        return false;
    };
    if (!file.open())
        return fail();
    QByteArray block = std::move(head);
    // The extra 4096 bytes leave room for the event that takes the block past its limit, so the
    // buffer seldom has to grow.
    block.reserve(console::kSessionSaveBlockBytes + 4096);
    for (int i = 0; i < record.size(); ++i) {
        append_event(block, record.at(i));
        if (block.size() >= console::kSessionSaveBlockBytes) {
            if (!file.write(block))
                return fail();
            // resize(0) keeps the reserved memory for the next block; clear() would give it back.
            block.resize(0);
        }
    }
    // Writes what is left below the block size. An empty record with no head skips the write but
    // is still committed.
    if ((!block.isEmpty() && !file.write(block)) || !file.commit())
        return fail();
    return true;
}

bool save_session_record(const SessionRecord &record, const QString &path, KeyVisibility keys,
                         QString *error)
{
    // Keys may be in it (--log-keys).
    return save_session_events(
        record, path, QByteArray(),
        [keys](QByteArray &block, const SessionEvent &event) {
            append_session_line(block, event, keys);
        },
        error);
}

} // namespace session
