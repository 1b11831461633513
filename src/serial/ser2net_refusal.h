// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace serial {

// ser2net refuses a connection by writing one sentence to it and closing it at once. Its
// sentences, as Debian's ser2net 4 writes them (each ended by CR LF; behind a telnet accepter
// after its option negotiation):
enum class Ser2netRefusal {
    DeviceInUse,       // "Port's device already in use": another of its ports holds the device
    ConnectionsTaken,  // "Port already in use": the port's connections are all taken
    PortDisabled,      // "Port disabled"
    DeviceOpenFailure, // "Device open failure: ...": the lab machine cannot open the device
    AddressDenied,     // "Accessed denied due to your net address": not allowed from here
};

struct Ser2netRefusalText
{
    Ser2netRefusal refusal = Ser2netRefusal::DeviceInUse;
    QString sentence; // as ser2net wrote it, without the line end
};

// Whether bytes may be the start of one of the sentences (or a whole one, with its line end or
// not). Empty bytes may.
bool could_be_ser2net_refusal(const QByteArray &bytes);

// The refusal that bytes are, a whole sentence with or without its line end; nothing when they
// are anything else.
std::optional<Ser2netRefusalText> ser2net_refusal_in(const QByteArray &bytes);

// mesh-cli's words: "the port is busy (ser2net: Port's device already in use)".
QString ser2net_refusal_english_text(const Ser2netRefusalText &refusal);

// The window's words (Chinese through tr()): "端口正忙（ser2net：Port's device already in use）".
QString ser2net_refusal_reason_text(const Ser2netRefusalText &refusal);

// Tells a refusal from the line's own bytes on a connection just made. The rule: the connection's
// first line bytes come within console::kRefusalWatchMs of the connect, are one of the sentences,
// and the far end closes within console::kRefusalCloseMs of their first byte. While they may
// still be one they are held (at most console::kRefusalMaxBytes), not read; any other byte, the
// hold's end or the watch's end gives them to the reader, and nothing is watched any more on that
// connection: a module that sends such text later is not taken for ser2net. Times are in ms on
// one clock.
class RefusalWatch
{
public:
    // A connection came up at at_ms; it counts as accepted settle_ms later, unless bytes that may
    // be a refusal are held then.
    void start(qint64 at_ms, qint64 settle_ms);
    // The line bytes that came at at_ms; gives those for the reader now.
    QByteArray take(const QByteArray &bytes, qint64 at_ms);
    // Time has passed: gives the bytes held whose close did not come in time.
    QByteArray advance(qint64 now_ms);

    struct Close
    {
        std::optional<Ser2netRefusalText> refusal;
        QByteArray released; // the bytes held, when they were no refusal
    };
    // The far end closed the connection at now_ms.
    Close close(qint64 now_ms);

    // When advance() has something to do next; nothing while nothing is due.
    std::optional<qint64> next_due_ms() const;
    // The connection is taken as accepted: the settle time passed with nothing held, or bytes came
    // that are no refusal.
    bool accepted() const { return m_accepted; }
    bool holding() const { return !m_held.isEmpty(); }

private:
    void finish();

    bool m_watching = false;
    bool m_accepted = false;
    qint64 m_settle_at_ms = 0;
    qint64 m_watch_end_ms = 0;
    qint64 m_hold_end_ms = 0;
    QByteArray m_held;
};

} // namespace serial
