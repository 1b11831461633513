// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// A measurement run: the same read sent to each node again and again at a steady interval, each
// answer timed against its request. The run sends through a function and is fed the frames that
// arrive, so it needs no port of its own: mesh-cli and the window each give it theirs.

#include "base/console_limits.h"
#include "measure/measure_samples.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace measure {

// Which read each request is: both are answered by the node itself, through every hop.
enum class ReadKind {
    Lightness,     // Light Lightness Get, answered by a Light Lightness Status
    Subscriptions, // Config SIG Model Subscription Get, answered by a Subscription List
};

struct RunSettings
{
    QVector<quint16> nodes;
    int count = 100;       // requests per node
    int interval_ms = 100; // between two requests to one node
    int timeout_ms = 1000; // a request unanswered this long counts as lost
    ReadKind read = ReadKind::Lightness;
    // The least time between two requests the run writes, whatever nodes they go to.
    int frame_gap_ms = console::kFrameGapMs;
};

// The frame of one request, as the window's button for that read composes it.
QByteArray request_frame(ReadKind read, quint16 node);

// The run. Every interval each node that has requests left and none outstanding gets the next
// one; a node whose answer is still due is held until its answer or its timeout, so a slow node
// gets fewer requests per second but never two at once. The requests of one interval go out in
// node order, frame_gap_ms apart; each is timed from its own write. An answer is matched to its
// node by the frame's source address and by being the status message of the read
// (protocol::answers). Samples are emitted in the order the requests were sent.
class MeasureRun : public QObject
{
    Q_OBJECT

public:
    using SendFunction = std::function<void(const QByteArray &)>;
    using Clock = std::function<double()>; // milliseconds of a steady clock

    MeasureRun(const RunSettings &settings, SendFunction send, QObject *parent = nullptr);

    // The clock that times requests and decides timeouts; by default the run's own steady clock.
    void set_clock(Clock clock) { m_clock_function = std::move(clock); }

    // The first requests go out at once. finished() follows the last sample.
    void start();
    // Ends the run now. A request whose timeout has passed counts as lost; one still within its
    // timeout is left out of the results, since nobody can tell whether its answer would have
    // come: an interrupted run does not read as loss.
    void stop();
    bool is_running() const { return m_running; }

    // Every frame read from the module, with the time it was read on the run's clock (now_ms()).
    void on_frame(const protocol::Frame &frame, double at_ms);
    double now_ms() const;

    const RunSettings &settings() const { return m_settings; }
    int requests_sent() const { return m_sent; }

signals:
    void sample_ready(const measure::Sample &sample);
    void finished();

private:
    struct NodeState
    {
        quint16 node = 0;
        int sent = 0;
        bool queued = false; // due, waiting for the frame gap
        std::optional<quint64>
            outstanding; // the sequence number of the request awaiting its answer
        protocol::Frame request;
    };
    struct Pending
    {
        quint64 sequence = 0;
        quint16 node = 0;
        double sent_at = 0;
        std::optional<double> latency_ms;
        bool done = false;
    };

    void tick();
    void send_queued();
    void expire(double now);
    void complete(NodeState &state, std::optional<double> latency);
    void flush();
    void arm_deadline();
    void finish_if_done();
    Pending *pending(quint64 sequence);

    RunSettings m_settings;
    SendFunction m_send;
    Clock m_clock_function;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    QTimer m_deadline;
    QTimer m_gap;
    std::vector<NodeState> m_nodes;
    std::deque<size_t> m_queue;    // indexes into m_nodes of the requests due, in node order
    std::deque<Pending> m_pending; // sent and not yet emitted, oldest first
    double m_started_at = 0;
    quint64 m_next_sequence = 0;
    int m_sent = 0;
    bool m_running = false;
};

} // namespace measure

Q_DECLARE_METATYPE(measure::Sample)
