// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "protocol/capture_file.h"

#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace protocol {

namespace {

// Builds pcapng blocks in memory and writes them to a file that should end on a whole record even
// when a write fails. The append helpers nest: options go into a block's body, and append_block
// wraps the body with its type and lengths. CaptureFile::open writes the header blocks, then each
// write() gathers its items' records into one block of bytes and notes where each record ends.
// write_block() sends those bytes, and on failure fail() uses the noted ends to cut the file back
// and closes it, which makes later writes return false.
constexpr quint32 kSectionHeaderBlock = 0x0A0D0D0A;
constexpr quint32 kInterfaceDescriptionBlock = 0x00000001;
constexpr quint32 kEnhancedPacketBlock = 0x00000006;
// Readers tell the file's byte order from how this number is stored; it goes through append_u32
// like the other fields, so the file is little-endian on every machine.
constexpr quint32 kByteOrderMagic = 0x1A2B3C4D;

constexpr quint16 kOptionEnd = 0;
constexpr quint16 kOptionComment = 1;
constexpr quint16 kOptionShbUserApplication = 4;
constexpr quint16 kOptionIfName = 2;
constexpr quint16 kOptionIfTsResolution = 9;
constexpr quint16 kOptionEpbFlags = 2;
constexpr quint8 kMicroseconds = 6; // if_tsresol: 10^-6 s
constexpr quint32 kEpbInbound = 0x1;
constexpr quint32 kEpbOutbound = 0x2;
// Longer than any frame; the longest unknown runs are cut in the record, never in the file.
constexpr quint32 kSnapLength = 0x40000;

void append_u16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void append_u32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Pads by the size of the whole buffer, not of the last value, so the buffer must start on a
// 4-byte boundary of the file.
void pad_to_word(QByteArray &out)
{
    while (out.size() % 4 != 0)
        out.append('\0');
}

void append_option(QByteArray &out, quint16 code, const QByteArray &value)
{
    append_u16(out, code);
    // The length is that of the value without its padding: the 18 bytes of "module serial line"
    // are stored with length 18 and followed by two zero bytes, 24 bytes with the option's header.
    append_u16(out, quint16(value.size()));
    out.append(value);
    pad_to_word(out);
}

// type, total length, body (padded), total length again.
void append_block(QByteArray &out, quint32 type, const QByteArray &body)
{
    QByteArray padded = body;
    pad_to_word(padded);
    // 12 is the type and the two length fields, 4 bytes each. The length counts the padding too,
    // so a reader can step from block to block in either direction.
    const auto length = quint32(12 + padded.size());
    append_u32(out, type);
    append_u32(out, length);
    out.append(padded);
    append_u32(out, length);
}

CaptureKind item_kind(const ParsedItem &item)
{
    if (!item.is_frame)
        return CaptureKind::Unknown;
    if (item.frame.family != FrameFamily::KeyAnswer)
        return CaptureKind::Frame;
    return item.frame.key == KeyKind::Network ? CaptureKind::NetworkKeyAnswer
                                              : CaptureKind::ApplicationKeyAnswer;
}

} // namespace

QByteArray capture_file_header(const QString &application)
{
    QByteArray out;
    QByteArray section;
    append_u32(section, kByteOrderMagic);
    append_u16(section, 1); // version 1.0
    append_u16(section, 0);
    // These two words are one 64-bit field; all ones means unspecified, so records can be appended
    // without coming back to change the header.
    append_u32(section, 0xFFFFFFFF); // section length not given
    append_u32(section, 0xFFFFFFFF);
    append_option(section, kOptionShbUserApplication, application.toUtf8());
    append_option(section, kOptionEnd, {});
    append_block(out, kSectionHeaderBlock, section);

    QByteArray interface;
    append_u16(interface, kCaptureLinkType);
    append_u16(interface, 0);
    append_u32(interface, kSnapLength);
    append_option(interface, kOptionIfName, QByteArrayLiteral("module serial line"));
    append_option(interface, kOptionIfTsResolution, QByteArray(1, char(kMicroseconds)));
    append_option(interface, kOptionEnd, {});
    append_block(out, kInterfaceDescriptionBlock, interface);
    return out;
}

void append_capture_record(QByteArray &out, const ParsedItem &item, Direction direction,
                           qint64 time_us, KeyVisibility keys)
{
    // A copy, so that zeroing the key below leaves the caller's item as it was.
    QByteArray bytes = item.is_frame ? item.frame.bytes : item.unknown_bytes;
    quint8 flags = 0;
    if (keys == KeyVisibility::Hidden && item.is_frame && carries_key(item.frame)) {
        // The parameters are taken to be the last bytes of the frame, and zeroing them in place
        // keeps its length. qMin keeps the start of the replacement from going below 0.
        const int key_size = qMin(item.frame.parameters.size(), bytes.size());
        bytes.replace(bytes.size() - key_size, key_size, QByteArray(key_size, '\0'));
        flags |= kCaptureKeyHidden;
    }
    // The note's length has a single byte in the record, hence at most 255 bytes.
    const QByteArray note = item.is_frame ? QByteArray() : item.reason.toUtf8().left(255);

    QByteArray data;
    data.reserve(kCaptureRecordHeaderSize + note.size() + bytes.size());
    data.append(char(direction == Direction::ToModule ? 0 : 1));
    data.append(char(item_kind(item)));
    data.append(char(flags));
    data.append(char(note.size()));
    data.append(note);
    data.append(bytes);
    // Both sizes are stored, so a reader can see a cut: 300000 bytes of data are kept as 262144
    // with an original length of 300000.
    const int kept = qMin(data.size(), int(kSnapLength));

    QByteArray packet;
    append_u32(packet, 0); // the one interface
    const auto time = quint64(qMax<qint64>(0, time_us));
    // The high half goes first, though each half is little-endian: 5000000000 us is stored as 1,
    // then 705032704. A time before the epoch becomes 0.
    append_u32(packet, quint32(time >> 32));
    append_u32(packet, quint32(time & 0xFFFFFFFF));
    append_u32(packet, quint32(kept));
    append_u32(packet, quint32(data.size()));
    packet.append(data.constData(), kept);
    // Options must start on a 4-byte boundary; the kept size above tells the reader where the data
    // ends and the padding begins.
    pad_to_word(packet);
    if (flags & kCaptureKeyHidden) {
        append_option(packet, kOptionComment,
                      QStringLiteral("%1: the key bytes are zeroed in this record")
                          .arg(hidden_key_text(item.frame.key))
                          .toUtf8());
    }
    QByteArray epb_flags;
    append_u32(epb_flags, direction == Direction::ToModule ? kEpbOutbound : kEpbInbound);
    append_option(packet, kOptionEpbFlags, epb_flags);
    append_option(packet, kOptionEnd, {});
    append_block(out, kEnhancedPacketBlock, packet);
}

bool CaptureFile::open(const QString &path, const QString &application, KeyVisibility keys)
{
    close();
    m_keys = keys;
    m_error.clear();
    m_path = path;
    m_whole_bytes = 0;
    // Owner-only before the first byte: keys may follow. A device such as /dev/full keeps its
    // own mode: a chmod would change it for every user of the machine.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat status = {};
    // When fstat fails the file counts as not regular, so it is neither given a new mode here nor
    // cut back in fail().
    m_regular_file = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // The mode passed to open applies only to a file it creates; this gives a file that was
    // already there the same one.
    if (m_regular_file && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        // errno is read before the descriptor is closed, as close may change it.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Unbuffered, so that a full disk shows in the write that meets it. From here on m_file owns
    // the descriptor; only when this fails must it be closed by hand.
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFile::AutoCloseHandle)) {
        m_error = m_file.errorString();
        ::close(fd);
        return false;
    }
    const QByteArray header = capture_file_header(application);
    // The header counts as a single record: if it is cut short, the file goes back to 0 bytes.
    return write_block(header, {int(header.size())});
}

bool CaptureFile::write(Direction direction, const QVector<ParsedItem> &items, qint64 time_us)
{
    if (!m_file.isOpen())
        return false;
    m_block.resize(0);
    m_record_ends.resize(0);
    for (const ParsedItem &item : items) {
        append_capture_record(m_block, item, direction, time_us, m_keys);
        // Offsets within this block, in rising order, which fail() relies on.
        m_record_ends.append(m_block.size());
    }
    // No items is a success without a write.
    return m_block.isEmpty() || write_block(m_block, m_record_ends);
}

bool CaptureFile::write_block(const QByteArray &bytes, const QVector<int> &record_ends)
{
    qint64 done = 0;
    // A write cut short (the disk full in the middle of the block) tells no reason: the write of
    // the rest then fails and says why.
    while (done < bytes.size()) {
        const qint64 written = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            fail(done, record_ends);
            return false;
        }
        done += written;
    }
    // Added only once the whole block is out, so that during a write m_whole_bytes is still the
    // file offset where the block starts.
    m_whole_bytes += bytes.size();
    return true;
}

void CaptureFile::fail(qint64 done, const QVector<int> &record_ends)
{
    // Taken first, before another call can change errno; it is used when m_file reports no error
    // itself.
    const int write_errno = errno;
    m_error = m_file.error() != QFileDevice::NoError
                  ? m_file.errorString()
                  : QString::fromLocal8Bit(std::strerror(write_errno));
    // A record cut in half would end the file "in the middle of a packet" for Wireshark: the file
    // ends with the last record written whole instead.
    qint64 kept = 0;
    // The last end not beyond done wins: with ends 100, 250 and 400 and 300 bytes written, 250 are
    // kept and the file is cut at m_whole_bytes + 250.
    for (const int end : record_ends) {
        if (end <= done)
            kept = end;
    }
    if (done > kept && m_regular_file) {
        // Nothing else to do when the cut fails too: the records before it still read.
        const int cut = ::ftruncate(m_file.handle(), off_t(m_whole_bytes + kept));
        Q_UNUSED(cut)
    }
    m_whole_bytes += kept;
    m_file.close();
}

void CaptureFile::close()
{
    if (m_file.isOpen())
        m_file.close();
}

qint64 capture_time_now_us()
{
    using namespace std::chrono;
    // The wall clock, because records count from the epoch; a steady clock has no fixed start. If
    // the system time is set back, later records can carry earlier times.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace protocol
