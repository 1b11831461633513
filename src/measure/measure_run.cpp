// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "measure/measure_run.h"

#include "commands/command_plan.h"
#include "protocol/exchange.h"

#include <QtMath>

#include <algorithm>

namespace measure {

// Drives a measurement run from three timers and the frames fed to it. tick queues the nodes that
// are due, send_queued writes their requests a frame gap apart and records each in m_pending, and
// on_frame or expire completes the record. flush then emits completed records from the front, so
// an older request still waiting holds back the newer ones. The paths that complete requests
// during a run go on to rearm the deadline timer and check whether the run is over.
QByteArray request_frame(ReadKind read, quint16 node)
{
    commands::CommandInputs inputs;
    // Four upper-case hex digits, padded with zeros: node 3 becomes "0003".
    inputs.node_address = QStringLiteral("%1").arg(node, 4, 16, QLatin1Char('0')).toUpper();
    const commands::Command command = read == ReadKind::Lightness
                                          ? commands::Command::GetLightness
                                          : commands::Command::GetSubscription;
    return commands::plan_command(command, inputs, commands::ResponseFlags{}).frame;
}

MeasureRun::MeasureRun(const RunSettings &settings, SendFunction send, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_send(std::move(send))
{
    qRegisterMetaType<measure::Sample>();
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(qMax(1, m_settings.interval_ms));
    connect(&m_ticker, &QTimer::timeout, this, &MeasureRun::tick);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Timeouts are settled and their samples emitted before the check for the end, so that
        // finished() comes after the last sample.
        expire(now_ms());
        flush();
        arm_deadline();
        finish_if_done();
    });
    m_gap.setTimerType(Qt::PreciseTimer);
    m_gap.setSingleShot(true);
    connect(&m_gap, &QTimer::timeout, this, &MeasureRun::send_queued);
}

double MeasureRun::now_ms() const
{
    if (m_clock_function)
        return m_clock_function();
    return m_clock.isValid() ? double(m_clock.nsecsElapsed()) / 1e6 : 0.0;
}

void MeasureRun::start()
{
    if (m_running)
        return;
    m_clock.start();
    m_started_at = now_ms();
    m_nodes.clear();
    for (const quint16 node : qAsConst(m_settings.nodes)) {
        NodeState state;
        state.node = node;
        // The request is kept parsed: send_queued writes its bytes, and on_frame compares arriving
        // frames with it.
        const QVector<protocol::ParsedItem> items = protocol::parse_frames(
            protocol::Direction::ToModule, request_frame(m_settings.read, node));
        if (!items.isEmpty())
            state.request = items.first().frame;
        m_nodes.push_back(state);
    }
    m_queue.clear();
    m_running = true;
    // This first tick can already end the run, with no nodes, a count of 0 or a send that calls
    // stop(), so the ticker starts only if the run is still on.
    tick();
    if (m_running)
        m_ticker.start();
}

void MeasureRun::tick()
{
    // Runs before the queueing below, so a node whose request has just timed out can get its next
    // one in this same tick.
    expire(now_ms());
    bool requests_left = false;
    for (size_t index = 0; index < m_nodes.size(); ++index) {
        NodeState &state = m_nodes[index];
        if (state.sent >= m_settings.count)
            continue;
        requests_left = true;
        // Held while its answer is still due, or while its request waits for the frame gap.
        if (state.outstanding || state.queued)
            continue;
        state.queued = true;
        m_queue.push_back(index);
    }
    if (!requests_left)
        m_ticker.stop();
    // While the gap timer runs, its own timeout calls send_queued; sending here as well would cut
    // the gap short.
    if (!m_gap.isActive())
        send_queued();
    flush();
    arm_deadline();
    finish_if_done();
}

// The first request waiting goes out now, the next one after the frame gap.
void MeasureRun::send_queued()
{
    while (m_running && !m_queue.empty()) {
        NodeState &state = m_nodes[m_queue.front()];
        m_queue.pop_front();
        state.queued = false;
        const quint64 sequence = m_next_sequence++;
        // Recorded before m_send, so that a stop() called from inside the send finds a complete
        // record to settle or drop.
        m_pending.push_back(Pending{sequence, state.node, now_ms(), std::nullopt, false});
        state.outstanding = sequence;
        ++state.sent;
        ++m_sent;
        m_send(state.request.bytes);
        if (!m_running)
            break; // the send stopped the run (the port went away)
        // With a gap of 20 ms, three nodes due at 0 ms go out at about 0, 20 and 40 ms. Without a
        // gap the loop empties the queue at once.
        if (m_settings.frame_gap_ms > 0) {
            // Also the next interval's first request waits for it.
            m_gap.start(m_settings.frame_gap_ms);
            break;
        }
    }
    arm_deadline();
}

void MeasureRun::on_frame(const protocol::Frame &frame, double at_ms)
{
    if (!m_running || frame.family != protocol::FrameFamily::NodeMessage)
        return;
    for (NodeState &state : m_nodes) {
        if (state.node != frame.address || !state.outstanding)
            continue;
        // Some other message from this node: its request stays outstanding.
        if (!protocol::answers(state.request, frame))
            return;
        const Pending *request = pending(*state.outstanding);
        const double latency = at_ms - request->sent_at;
        // Read after the timeout had passed (the event loop was busy): lost, as the timer would
        // have said.
        complete(state,
                 latency <= m_settings.timeout_ms ? std::optional<double>(latency) : std::nullopt);
        break;
    }
    flush();
    arm_deadline();
    finish_if_done();
}

void MeasureRun::expire(double now)
{
    for (NodeState &state : m_nodes) {
        if (!state.outstanding)
            continue;
        const Pending *request = pending(*state.outstanding);
        // A request sent at 250 ms with a timeout of 1000 ms is lost once now reaches 1250 ms.
        if (request->sent_at + m_settings.timeout_ms <= now)
            complete(state, std::nullopt);
    }
}

void MeasureRun::complete(NodeState &state, std::optional<double> latency)
{
    // The record is only marked here and stays in m_pending until flush finds it at the front; the
    // node is free for its next request at once.
    Pending *request = pending(*state.outstanding);
    request->latency_ms = latency;
    request->done = true;
    state.outstanding.reset();
}

MeasureRun::Pending *MeasureRun::pending(quint64 sequence)
{
    // Sequence numbers grow along the queue and none is skipped.
    const quint64 first = m_pending.front().sequence;
    // With 40 at the front, sequence 43 is at index 3. The caller must pass a sequence that is
    // still in the queue.
    return &m_pending.at(size_t(sequence - first));
}

void MeasureRun::flush()
{
    while (!m_pending.empty() && m_pending.front().done) {
        // Copied and removed before the signal, so a slot that calls stop() does not get the same
        // sample twice.
        const Pending request = m_pending.front();
        m_pending.pop_front();
        emit sample_ready(
            Sample{request.node, qRound64(request.sent_at - m_started_at), request.latency_ms});
    }
}

void MeasureRun::arm_deadline()
{
    std::optional<double> earliest;
    for (const NodeState &state : m_nodes) {
        if (!state.outstanding)
            continue;
        const double due = pending(*state.outstanding)->sent_at + m_settings.timeout_ms;
        earliest = earliest ? std::min(*earliest, due) : due;
    }
    if (!earliest || !m_running) {
        m_deadline.stop();
        return;
    }
    // Rounded up so the wait does not end early: 12.3 ms left gives 13. A deadline already past
    // gives 0.
    m_deadline.start(int(qMax(0.0, std::ceil(*earliest - now_ms()))));
}

void MeasureRun::finish_if_done()
{
    if (!m_running)
        return;
    for (const NodeState &state : m_nodes) {
        if (state.sent < m_settings.count || state.outstanding)
            return;
    }
    // Cleared before finished() is emitted, so a slot may call start() again.
    m_running = false;
    m_ticker.stop();
    m_deadline.stop();
    m_gap.stop();
    emit finished();
}

void MeasureRun::stop()
{
    if (!m_running)
        return;
    expire(now_ms());
    for (NodeState &state : m_nodes) {
        if (!state.outstanding)
            continue;
        const quint64 sequence = *state.outstanding;
        // Searched by number, because once a record is erased from the middle the index arithmetic
        // of pending() no longer holds.
        m_pending.erase(
            std::find_if(m_pending.begin(), m_pending.end(),
                         [sequence](const Pending &p) { return p.sequence == sequence; }));
        state.outstanding.reset();
    }
    for (NodeState &state : m_nodes)
        state.queued = false;
    m_queue.clear();
    flush();
    m_running = false;
    m_ticker.stop();
    m_deadline.stop();
    m_gap.stop();
    emit finished();
}

} // namespace measure
