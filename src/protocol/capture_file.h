// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Captures for Wireshark: pcapng files with one record per frame or run of unknown bytes, which
// the meshuart dissector (wireshark/meshuart.lua) reads. Layout (docs/protocol.md, "Capture
// format"): a Section Header Block, one Interface Description Block of link type
// kCaptureLinkType with microsecond times, then one Enhanced Packet Block per item whose data is
//   byte 0  direction: 0 console to module, 1 module to console
//   byte 1  kind (CaptureKind)
//   byte 2  flags: kCaptureKeyHidden when the key bytes are zeroed
//   byte 3  length N of the note that follows (an unknown run: why it starts no frame)
//   N bytes the note, UTF-8
//   the item's bytes
// The block's flags option says inbound or outbound as well, and a record with hidden key bytes
// carries a comment saying so.

#include "protocol/describe.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

namespace protocol {

// LINKTYPE_USER0: the dissector binds itself to it, so no setting in Wireshark is needed.
constexpr quint16 kCaptureLinkType = 147;
constexpr int kCaptureRecordHeaderSize = 4;
constexpr quint8 kCaptureKeyHidden = 0x01;

enum class CaptureKind : quint8 {
    Frame = 0,
    Unknown = 1,
    NetworkKeyAnswer = 2,     // the bare 16 bytes of a network key read's answer
    ApplicationKeyAnswer = 3, // the same for the application key
};

// The Section Header and Interface Description Blocks that start a file; application names the
// writer in the section's header ("mesh-cli 1.0.0").
QByteArray capture_file_header(const QString &application);

// One Enhanced Packet Block for the item; time_us since the epoch.
void append_capture_record(QByteArray &out, const ParsedItem &item, Direction direction,
                           qint64 time_us, KeyVisibility keys);

// A capture written as the session goes: each call's records reach the file at once (no buffer
// here), so a program that is killed leaves a file that reads up to its last whole record. A write
// the disk cuts short (full, or a file size limit) is taken back to the end of the last record
// written whole, so the file still reads to its end. Created readable by its owner only, as keys
// may be in it.
class CaptureFile
{
public:
    // Creates or empties path and writes the file's header; false and error_text() on failure.
    bool open(const QString &path, const QString &application, KeyVisibility keys);
    // The items, in one write. After the first failure nothing more is written; false then.
    bool write(Direction direction, const QVector<ParsedItem> &items, qint64 time_us);
    void close();

    bool is_open() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    // Why it failed, as the system says it ("No space left on device").
    QString error_text() const { return m_error; }

private:
    // bytes in one write; record_ends are the offsets in bytes where its records end.
    bool write_block(const QByteArray &bytes, const QVector<int> &record_ends);
    // After a write that failed done bytes into the block: says why, takes back what is not a
    // whole record and closes the file.
    void fail(qint64 done, const QVector<int> &record_ends);

    QFile m_file;
    QString m_path;
    bool m_regular_file = false; // a device (/dev/full) cannot be cut back
    qint64 m_whole_bytes = 0;    // of the file: the header and the records written whole
    KeyVisibility m_keys = KeyVisibility::Hidden;
    QString m_error;
    QByteArray m_block;         // reused: one allocation for the session
    QVector<int> m_record_ends; // the same
};

// The time now in microseconds since the epoch, for records.
qint64 capture_time_now_us();

} // namespace protocol
