// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/step_runner.h"

#include "base/console_limits.h"
#include "cli/reports.h"
#include "commands/key_hiding.h"
#include "protocol/answers.h"
#include "protocol/describe.h"
#include "protocol/values.h"
#include "serial/port_control.h"

namespace cli {

namespace {

// Tells finish_answer that a successful answer carries a new node's address, which then becomes
// $node.
bool is_scan_start(const protocol::Frame &frame)
{
    return frame.family == protocol::FrameFamily::Gateway &&
           frame.code == protocol::gateway_code::kStartScan;
}

// take_item subtracts two of these sizes to learn how many bytes within_kept_size cut off.
qint64 item_size(const protocol::ParsedItem &item)
{
    return item.is_frame ? item.frame.bytes.size() : item.unknown_bytes.size();
}

QString sent_line(const protocol::ParsedItem &item, protocol::KeyVisibility keys)
{
    return QStringLiteral("-> ") + protocol::item_hex(item, keys) + QStringLiteral(" | ") +
           protocol::describe(item, keys);
}

} // namespace

// Adds the newest item, then drops from the oldest end until both the item limit and the byte
// limit hold. What is lost is counted: bytes_cut adds bytes but no item, since the item itself is
// still there, while a dropped item adds one item and its bytes.
void KeptItems::append(const ReceivedItem &item, qint64 bytes_cut)
{
    m_items.push_back(item);
    m_bytes += item.bytes.size();
    m_left_out.bytes += bytes_cut;
    // The newest item stays whatever its size: within_kept_size has bounded it.
    while (m_items.size() > 1 && (m_items.size() > size_t(console::kStepReceivedMaxItems) ||
                                  m_bytes > console::kStepReceivedMaxBytes)) {
        // The size is taken before pop_front, after which front() is the next item.
        const qint64 dropped = m_items.front().bytes.size();
        m_bytes -= dropped;
        ++m_left_out.items;
        m_left_out.bytes += dropped;
        m_items.pop_front();
    }
}

// Takes out an item an expectation has used. It is not counted as left out, and its bytes come off
// the total before it is erased, so that the byte limit goes on measuring what is held.
void KeptItems::remove(int index)
{
    m_bytes -= m_items.at(size_t(index)).bytes.size();
    m_items.erase(m_items.begin() + index);
}

// The left-out counts start again too, so a step reports only what was lost since it began.
void KeptItems::clear()
{
    m_items.clear();
    m_bytes = 0;
    m_left_out = ReceivedLeftOut{};
}

QVector<ReceivedItem> KeptItems::items() const
{
    QVector<ReceivedItem> list;
    list.reserve(int(m_items.size()));
    for (const ReceivedItem &item : m_items)
        list.append(item);
    return list;
}

// Keeps the end of an over-long item, since the newest bytes matter most to a wait. With a limit
// of 1000, for example, 1500 bytes become the last 1000 as unknown bytes, with the reason "the
// last 1000 of 1500 bytes". An over-long frame is cut in the same way and loses its frame fields.
protocol::ParsedItem within_kept_size(const protocol::ParsedItem &item)
{
    const QByteArray &bytes = item.is_frame ? item.frame.bytes : item.unknown_bytes;
    if (bytes.size() <= console::kStepReceivedMaxBytes)
        return item;
    protocol::ParsedItem end;
    end.unknown_bytes = bytes.right(console::kStepReceivedMaxBytes);
    end.reason =
        QStringLiteral("the last %1 of %2 bytes").arg(end.unknown_bytes.size()).arg(bytes.size());
    return end;
}

QString sent_without_answer_value()
{
    return QStringLiteral("sent, no answer");
}

StepRunner::StepRunner(serial::PortDevice *serial_port, const RunSettings &run_settings,
                       QObject *parent)
    : QObject(parent)
    , m_port(serial_port)
    , m_settings(run_settings)
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&m_deadline, &QTimer::timeout, this, &StepRunner::on_deadline);
    m_piece_end.setSingleShot(true);
    m_piece_end.setTimerType(Qt::PreciseTimer);
    connect(&m_piece_end, &QTimer::timeout, this, &StepRunner::on_piece_end);
    // Runs on across steps, unlike m_clock, which begin_step restarts. Piece ends and the time
    // limits of late answers are measured on it, so it must not be restarted during a run.
    m_run_clock.start();
    connect(m_port, &serial::PortDevice::ready_read, this, &StepRunner::read_port);
    connect(m_port, &serial::PortDevice::bytes_written, this, &StepRunner::on_bytes_written);
    connect(m_port, &serial::PortDevice::error_occurred, this, &StepRunner::on_port_error);
}

// The script is only pointed to, as are the steps in the blocks, so it must stay alive and
// unchanged until finished(). The outermost block has no owner, so end_of_block pops it after one
// pass and the run ends.
void StepRunner::start(const Script *script_to_run)
{
    m_script = script_to_run;
    m_blocks.clear();
    m_blocks.push_back(Block{&m_script->steps, 0, nullptr, 0, {}, 0});
    m_running = true;
    // From the event loop, so that finished() always comes after exec() has started.
    QTimer::singleShot(0, this, &StepRunner::advance);
}

// The step's own within wins, then the timeout of the run's settings, then the caller's default:
// within 200 with a timeout of 1000 waits 200 ms.
int StepRunner::wait_for(int default_ms) const
{
    if (m_current && m_current->within_ms)
        return *m_current->within_ms;
    return m_settings.timeout_ms.value_or(default_ms);
}

// Starts steps until one has to wait. The port and timer handlers call it again once they may have
// ended that wait; if they have not, the loop condition fails at once and nothing happens.
void StepRunner::advance()
{
    // Steps that end at once (an expect met by what has already arrived) are run in this loop
    // rather than by recursion, however many follow each other.
    if (m_advancing)
        return;
    m_advancing = true;
    while (m_running && m_waiting == Waiting::Nothing) {
        if (m_blocks.empty()) {
            // With keep_going set, a failed step has left Failed in m_final_outcome, so reaching
            // the end of the script does not turn the run into a pass.
            stop(m_final_outcome);
            break;
        }
        Block &block = m_blocks.back();
        if (block.next >= block.steps->size()) {
            end_of_block();
            continue;
        }
        // next moves on before the step starts. end_of_block relies on this when it steps back by
        // one to run a while condition again.
        const Step &step = (*block.steps)[block.next++];
        switch (step.kind) {
        case StepKind::Repeat:
            // The count held is of the rounds after this one: count 3 starts with remaining 2. A
            // count of 0 skips the body.
            if (step.count > 0)
                m_blocks.push_back(Block{&step.body, 0, &step, step.count - 1, {}, 0});
            break;
        case StepKind::EachNode:
            // Without a node from the latest list the body is skipped and $node keeps its value.
            // Otherwise $node is set before the first body step, which may already use it.
            if (!m_node_list.isEmpty()) {
                m_node = m_node_list.first();
                m_blocks.push_back(Block{&step.body, 0, &step, 0, m_node_list, 0});
            }
            break;
        // The body runs once; end_of_block does not rewind these kinds. A Round carries its own
        // number, which round_text shows.
        case StepKind::For:
        case StepKind::Round:
            if (!step.body.empty())
                m_blocks.push_back(Block{&step.body, 0, &step, 0, {}, 0});
            break;
        // Only the condition starts here. Its answer decides in finish_step whether the body's
        // block is pushed.
        case StepKind::While:
            begin_step(step, true);
            break;
        case StepKind::Command:
        case StepKind::Send:
        case StepKind::Expect:
        case StepKind::Wait:
            begin_step(step, false);
            break;
        }
    }
    m_advancing = false;
}

// Either rewinds the block at the top or pops it. A repeat of 3 starts with remaining 2, rewinds
// at 2 and at 1, and is popped at 0 after three rounds.
void StepRunner::end_of_block()
{
    Block &block = m_blocks.back();
    if (block.owner) {
        switch (block.owner->kind) {
        case StepKind::Repeat:
            if (block.remaining > 0) {
                --block.remaining;
                block.next = 0;
                return;
            }
            break;
        case StepKind::EachNode:
            // The nodes are the block's own, so a node list command inside the body does not
            // change which nodes this loop visits. After the last one, $node stays at that last
            // address.
            if (++block.node_index < block.nodes.size()) {
                m_node = block.nodes.at(block.node_index);
                block.next = 0;
                return;
            }
            break;
        case StepKind::While:
            // Back to the while step itself: its condition runs again.
            m_blocks.pop_back();
            // Popping first makes the enclosing block the top one. Its next stands just after the
            // while step, so one back points at it again.
            --m_blocks.back().next;
            return;
        default:
            break;
        }
    }
    m_blocks.pop_back();
}

// Clears the state of the step before and starts this one, which may end before the call returns.
// m_inbox is left alone on purpose: an expect looks at what arrived before it began, and only
// begin_exchange empties it.
void StepRunner::begin_step(const Step &step, bool condition)
{
    m_current = &step;
    m_current_is_condition = condition;
    m_enter_loop = false;
    m_result = StepResult{};
    m_step_received.clear();
    m_result.number = ++m_step_count;
    m_result.line = step.line;
    m_result.column = step.column;
    m_result.text = step.text;
    // A key typed where no key set is (expect KEY); a send's key is told by its frames.
    if (m_settings.keys == protocol::KeyVisibility::Hidden && step.kind != StepKind::Send)
        m_result.text = commands::hide_keys_in_text(m_result.text);
    m_result.round = round_text();
    m_clock.start();

    switch (step.kind) {
    case StepKind::Command:
    case StepKind::While: {
        if (step.command.node_from_variable && m_node.isEmpty()) {
            finish_step(
                StepStatus::Failed,
                QStringLiteral("$node has no address yet: no scan has provisioned a device"));
            return;
        }
        // The address is put into the text now because $node may stand for another node in the
        // next round.
        if (step.command.node_from_variable)
            m_result.text += QStringLiteral(" (%1 = %2)").arg(node_variable(), m_node);
        const commands::CommandPlan plan = plan_cli_command(step.command, m_node);
        if (plan.problem != commands::FieldProblem::None) {
            finish_step(StepStatus::Failed, field_problem_text(plan.problem));
            return;
        }
        begin_exchange(plan.frame);
        return;
    }
    case StepKind::Send:
        begin_exchange(step.bytes);
        return;
    case StepKind::Expect:
        begin_expect();
        return;
    case StepKind::Wait:
        // A wait uses the same timer as the other steps; on_deadline passes the step when it ends.
        m_waiting = Waiting::Delay;
        m_deadline.start(step.wait_ms);
        return;
    case StepKind::Repeat:
    case StepKind::EachNode:
    case StepKind::For:
    case StepKind::Round:
        break;
    }
}

// Lists the loops from the outermost to the innermost, as in "2/3, 1/4". For a repeat of 3 with 1
// round remaining, 3 - 1 gives "2/3". A while condition runs with its own body's block popped, so
// it shows only the loops around it.
QString StepRunner::round_text() const
{
    QStringList rounds;
    for (const Block &block : m_blocks) {
        if (!block.owner)
            continue;
        switch (block.owner->kind) {
        case StepKind::Repeat:
            rounds.append(QStringLiteral("%1/%2")
                              .arg(block.owner->count - block.remaining)
                              .arg(block.owner->count));
            break;
        case StepKind::EachNode:
            rounds.append(
                QStringLiteral("%1/%2").arg(block.node_index + 1).arg(block.nodes.size()));
            break;
        case StepKind::Round:
            rounds.append(QStringLiteral("%1/%2").arg(block.owner->round).arg(block.owner->count));
            break;
        case StepKind::While:
            // How many rounds there will be is known only when a scan finds no device.
            rounds.append(QString::number(m_while_rounds.value(block.owner)));
            break;
        default:
            break;
        }
    }
    return rounds.join(QLatin1String(", "));
}

// Closes what belongs to earlier steps, sends the bytes and picks the wait that fits the answer
// awaited. The order matters: leftovers are read out before the inbox is emptied and before this
// step's number becomes m_last_exchange_step.
void StepRunner::begin_exchange(const QByteArray &bytes)
{
    emit about_to_write();
    // A slot on about_to_write may have ended the run, for instance through interrupt(), and then
    // m_current is null.
    if (!m_running)
        return;
    // What came before belongs to earlier steps, a frame begun there included: it is shown, and
    // a late answer among it goes to its own step.
    m_piece_end.stop();
    const Waiting before = m_waiting;
    // While nothing is waited for, take_item shows and keeps an item but cannot take it as this
    // step's answer.
    m_waiting = Waiting::Nothing;
    take_items(m_parser.end_piece());
    m_waiting = before;
    m_parser.discard_incomplete();
    m_inbox.clear();
    m_last_exchange_step = m_result.number;
    m_collected.clear();
    m_collected_set.clear();
    m_node_answers.clear();
    m_written = false;
    m_command_frame.reset();
    m_awaited = protocol::AwaitedAnswer{};
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, bytes);
    // Bytes that do not read as exactly one frame leave m_command_frame empty, and then no
    // arriving frame counts as their answer.
    if (items.size() == 1 && items.first().is_frame) {
        m_command_frame = items.first().frame;
        m_awaited = protocol::awaited_answer(*m_command_frame);
    }
    // What the step shows of its bytes: a key set typed a pair short or long is a key set all the
    // same, and its key is hidden whole. The exchange goes by the frames the module will read.
    const QVector<protocol::ParsedItem> shown = commands::with_key_sets_whole(items);
    for (const protocol::ParsedItem &item : shown)
        emit traffic(sent_line(item, m_settings.keys));
    if (m_awaited.key)
        m_parser.expect_key(*m_awaited.key);

    m_result.sent = bytes;
    m_result.sent_hex = items_hex(shown, m_settings.keys);
    if (m_settings.keys == protocol::KeyVisibility::Hidden)
        m_result.text = text_with_keys_hidden(m_result.text, *m_current, shown);
    if (m_port->write(bytes) != bytes.size()) {
        on_port_error(QSerialPort::WriteError);
        return;
    }
    // Comes after the write, so the capture does not list bytes the port refused.
    if (m_settings.capture) {
        m_settings.capture->write(protocol::Direction::ToModule, shown,
                                  protocol::capture_time_now_us());
    }
    const bool answer_required = m_settings.require_answer || m_current->require_answer;
    switch (m_awaited.kind) {
    case protocol::AnswerKind::None:
        m_waiting = Waiting::Written;
        m_deadline.start(wait_for(console::kReadAnswerMs));
        // Called directly as well as by the signal: when nothing is left to write already, the
        // wait moves on at once.
        on_bytes_written();
        return;
    case protocol::AnswerKind::OptionalAcknowledgement:
        if (!answer_required) {
            // Until the frame has left, the wait is the one for a write; then the settle time.
            m_waiting = Waiting::Settle;
            // within is not used here because for this kind it sets the settle time, which
            // on_bytes_written starts once the frame has left.
            m_deadline.start(m_settings.timeout_ms.value_or(console::kReadAnswerMs));
            on_bytes_written();
            return;
        }
        m_waiting = Waiting::Answer;
        m_deadline.start(wait_for(console::kReadAnswerMs));
        return;
    case protocol::AnswerKind::Single:
        m_waiting = Waiting::Answer;
        m_deadline.start(wait_for(console::kReadAnswerMs));
        return;
    case protocol::AnswerKind::ScanResult:
        m_waiting = Waiting::Answer;
        m_deadline.start(wait_for(console::kScanWindowMs));
        return;
    // A single entry does not end this wait, since more nodes may follow; the list is complete
    // only when the window runs out.
    case protocol::AnswerKind::Collection:
        m_waiting = Waiting::Collection;
        m_deadline.start(wait_for(console::kNodeListWindowMs));
        return;
    }
}

// Looks through what has already arrived, oldest first, and waits only when nothing there fits. A
// value missing from the item is replaced by its whole printed line.
void StepRunner::begin_expect()
{
    for (int i = 0; i < m_inbox.size(); ++i) {
        if (expectation_met(m_current->expectation, m_inbox.at(i))) {
            m_result.value = m_inbox.at(i).value.value_or(item_line(m_inbox.at(i)));
            m_inbox.remove(i); // met once; what came before waits for other expectations
            finish_step(StepStatus::Passed);
            return;
        }
    }
    m_waiting = Waiting::Expect;
    m_deadline.start(wait_for(console::kReadAnswerMs));
}

void StepRunner::read_port()
{
    const QByteArray bytes = m_port->read_all();
    if (bytes.isEmpty())
        return;
    // One reading of the clock serves both the parser and the timer. With now at 1000 and a piece
    // that ends at 1020, the timer runs 20 ms; an end already past gives 0 instead of a negative
    // interval.
    const qint64 now = m_run_clock.elapsed();
    take_items(m_parser.feed(bytes, now));
    if (const std::optional<qint64> ends_at = m_parser.piece_ends_at())
        m_piece_end.start(int(qMax<qint64>(0, *ends_at - now)));
    else
        m_piece_end.stop();
    advance();
}

// The time set by read_port has passed without bytes that moved it, so what the parser holds is
// read as it stands, and a step it completes lets the run go on.
void StepRunner::on_piece_end()
{
    take_items(m_parser.end_piece());
    advance();
}

void StepRunner::take_items(const QVector<protocol::ParsedItem> &items)
{
    // The capture gets the items whole and all at once, before take_item shortens any and before
    // the run can stop among them.
    if (m_settings.capture && !items.isEmpty()) {
        m_settings.capture->write(protocol::Direction::FromModule, items,
                                  protocol::capture_time_now_us());
    }
    for (const protocol::ParsedItem &parsed : items) {
        // An item can end the run, for example by failing a step. The rest of the batch is then
        // skipped unless the settings ask for items between runs.
        if (!m_running && !m_settings.between_runs)
            return;
        take_item(parsed);
    }
}

void StepRunner::keep(const ReceivedItem &item, qint64 bytes_cut)
{
    m_inbox.append(item, bytes_cut);
}

// Asks whether the frame belongs to a step that ended as sent without an answer. The number
// returned is the one on_deadline registered for that step.
std::optional<int> StepRunner::late_answer_step(const protocol::ParsedItem &parsed)
{
    if (!parsed.is_frame || m_settled.is_empty())
        return std::nullopt;
    return m_settled.take(parsed.frame, m_run_clock.elapsed());
}

// Shows an item, decides whose it is, and lets it complete the current step if it fits. Lateness
// is settled first: an acknowledgement of step 4 that comes during step 5 must not pass as step
// 5's answer, even when both sent the same command.
void StepRunner::take_item(const protocol::ParsedItem &parsed)
{
    // A run of bytes longer than the step keeps is kept, shown and decoded as its end alone: its
    // text would cost six times its size.
    const protocol::ParsedItem bounded = within_kept_size(parsed);
    const qint64 bytes_cut = item_size(parsed) - item_size(bounded);
    const ReceivedItem item = received_item(bounded, m_settings.keys);
    emit item_received(item);
    const std::optional<int> late_step = late_answer_step(parsed);
    if (late_step) {
        emit traffic(
            QStringLiteral("<- %1 (late answer to step %2)").arg(item_line(item)).arg(*late_step));
    } else {
        emit traffic(QStringLiteral("<- ") + item_line(item));
    }
    // A late answer to an earlier command is no longer what expect looks at: a command or send
    // has come since.
    const bool for_expect = !late_step || *late_step == m_last_exchange_step;
    if (for_expect)
        keep(item, bytes_cut);
    if (!m_current || m_waiting == Waiting::Nothing)
        return;
    // A long wait on a chatty line keeps the newest items only, as the inbox does.
    m_step_received.append(item, bytes_cut);
    if (!for_expect)
        return;
    const bool answers_command = !late_step && parsed.is_frame && m_command_frame &&
                                 protocol::answers(*m_command_frame, parsed.frame);
    switch (m_waiting) {
    case Waiting::Answer:
    case Waiting::Settle:
        if (answers_command)
            finish_answer(item, parsed.frame);
        break;
    case Waiting::Collection:
        if (answers_command && parsed.frame.family == protocol::FrameFamily::NodeMessage) {
            // A node list entry, read as the window reads it.
            if (const std::optional<quint16> source =
                    protocol::decode_node_source(parsed.frame.bytes)) {
                const QString address =
                    protocol::format_address(*source, protocol::AddressStyle::Digits);
                // The set makes the check for a repeated node quick, and the list keeps the order
                // of arrival. A node that answers twice is listed once, but both of its answers
                // are kept below.
                if (!m_collected_set.contains(address)) {
                    m_collected_set.insert(address);
                    m_collected.append(address);
                }
            }
            m_node_answers.append(item, bytes_cut);
        }
        break;
    case Waiting::Expect:
        if (expectation_met(m_current->expectation, item)) {
            m_result.value = item.value.value_or(item_line(item));
            // The item is certain to be the last one, because keep() added it above and append
            // never drops the newest.
            m_inbox.remove(m_inbox.size() - 1); // the item just kept, met once
            finish_step(StepStatus::Passed);
        }
        break;
    case Waiting::Nothing:
    case Waiting::Delay:
    case Waiting::Written:
        break;
    }
}

// Ends a step whose frame was answered. The outcome depends on the step: a while condition passes
// either way and only chooses whether to loop, a send passes on any answer, and a command passes
// only if the module reports success.
void StepRunner::finish_answer(const ReceivedItem &answer, const protocol::Frame &frame)
{
    m_result.answers.append(answer);
    m_result.value = answer.value.value_or(QString());
    const bool success = protocol::answer_reports_success(frame);
    if (success && m_command_frame && is_scan_start(*m_command_frame))
        m_node = *answer.value; // the new node, as the window puts it into its address field
    if (m_current_is_condition) {
        m_enter_loop = success;
        finish_step(StepStatus::Passed);
        return;
    }
    // A command checks what the module says; send leaves that to expect.
    if (success || m_current->kind == StepKind::Send) {
        finish_step(StepStatus::Passed);
        return;
    }
    if (!answer.value) {
        finish_step(StepStatus::Failed,
                    QStringLiteral("the answer carries no valid value: %1").arg(item_line(answer)));
        return;
    }
    finish_step(StepStatus::Failed,
                QStringLiteral("the module answered: %1").arg(answer.description));
}

void StepRunner::finish_collection()
{
    const ReceivedItem summary = node_list_item(m_collected);
    // The summary names every node; of their statuses, the newest are kept as received items are.
    m_result.answers = QVector<ReceivedItem>{summary} + m_node_answers.items();
    m_result.value = summary.value.value_or(QString());
    // In the inbox the summary can meet an expect that follows, like an item that arrived.
    m_inbox.append(summary);
    // Replaced even when no node answered, so a later each-node loop skips its body instead of
    // visiting the nodes of an older list.
    m_node_list = m_collected;
    const bool answered = !m_collected.isEmpty();
    if (m_current_is_condition) {
        m_enter_loop = answered;
        finish_step(StepStatus::Passed);
        return;
    }
    if (answered || m_current->kind == StepKind::Send) {
        finish_step(StepStatus::Passed);
        return;
    }
    finish_step(StepStatus::Failed,
                QStringLiteral("no node answered within %1 ms").arg(m_deadline.interval()));
}

// The interval in the message is the wait that was actually started, whether it came from the
// step, the settings or the default.
void StepRunner::fail_expect()
{
    const std::optional<QString> got = arrived_value(m_current->expectation, m_inbox.items());
    m_result.value = got.value_or(QString());
    const QString expected = m_settings.keys == protocol::KeyVisibility::Hidden
                                 ? commands::hide_keys_in_text(m_current->expectation.text)
                                 : m_current->expectation.text;
    finish_step(StepStatus::Failed, QStringLiteral("expected %1, got %2 within %3 ms")
                                        .arg(expected, got.value_or(QStringLiteral("nothing")))
                                        .arg(m_deadline.interval()));
}

void StepRunner::fail_unwritten()
{
    m_port_failure = QStringLiteral("%1 takes no bytes: nothing was written within %2 ms")
                         .arg(m_port->port_path())
                         .arg(m_deadline.interval());
    // The step is finished before the run is stopped, so its result is out before finished().
    finish_step(StepStatus::PortError, m_port_failure);
    stop(RunOutcome::PortError);
}

// One timer serves each kind of wait, so what its end means depends on m_waiting: a failure for an
// answer, the normal end for a delay, a settle time or a node list.
void StepRunner::on_deadline()
{
    switch (m_waiting) {
    case Waiting::Answer: {
        // What arrived so far is read to its end: a held subscription list may be the answer,
        // bytes of a frame that never completed are reported rather than kept for later.
        m_piece_end.stop();
        take_items(m_parser.end_piece());
        // Reading out the piece may have completed the step already; failing it as well would
        // finish it twice.
        if (m_waiting != Waiting::Answer)
            break;
        finish_step(StepStatus::Failed,
                    QStringLiteral("no answer within %1 ms").arg(m_deadline.interval()));
        break;
    }
    case Waiting::Settle:
        // Until m_written is set, the timer was running for the write, so its end means the frame
        // did not leave.
        if (!m_written) {
            fail_unwritten();
            break;
        }
        // An acknowledgement that comes later is that step's, not the next one's.
        m_settled.open(*m_command_frame, m_result.number,
                       m_written_at_ms + m_settings.timeout_ms.value_or(console::kReadAnswerMs));
        m_result.value = sent_without_answer_value();
        m_result.sent_unanswered = true;
        finish_step(StepStatus::Passed);
        break;
    case Waiting::Collection:
        finish_collection();
        break;
    case Waiting::Expect:
        m_piece_end.stop();
        take_items(m_parser.end_piece());
        if (m_waiting != Waiting::Expect)
            break;
        // A failed expect reports all it had to choose from, including items that came before it
        // began.
        m_step_received = m_inbox;
        fail_expect();
        break;
    case Waiting::Delay:
        finish_step(StepStatus::Passed);
        break;
    case Waiting::Written:
        fail_unwritten();
        break;
    case Waiting::Nothing:
        break;
    }
    advance();
}

// The signal may come while part of the frame is still queued, so nothing happens until the queue
// is empty.
void StepRunner::on_bytes_written()
{
    if (m_port->bytes_to_write() > 0)
        return;
    // m_written makes this happen once per exchange; a further signal would otherwise start the
    // settle time again.
    if (m_waiting == Waiting::Settle && !m_written) {
        m_written = true;
        m_written_at_ms = m_run_clock.elapsed();
        m_deadline.start(m_current->within_ms.value_or(m_settings.settle_ms));
        return;
    }
    if (m_waiting != Waiting::Written)
        return;
    // Nothing answers this frame: the next step's frame waits for the frame gap, as two frames
    // back to back may read as one to a module that ends a frame when the line falls quiet.
    m_waiting = Waiting::Delay;
    m_deadline.start(m_settings.frame_gap_ms);
}

void StepRunner::on_port_error(QSerialPort::SerialPortError error)
{
    if (!m_running || !serial::is_device_gone_error(error))
        return;
    const QString reason = m_port->error() == QSerialPort::NoError ? QStringLiteral("write failed")
                                                                   : m_port->error_string();
    m_port_failure = m_port->gone_message(reason);
    if (m_current)
        finish_step(StepStatus::PortError, m_port_failure);
    // Stopping comes before closing, so an error raised by the close itself finds m_running false
    // and returns at the top.
    stop(RunOutcome::PortError);
    // Reading a device that is gone only gives the same error again.
    m_port->close();
}

// Between steps there is no current step to finish and only the run ends. After the run has ended,
// a call does nothing.
void StepRunner::interrupt(const QString &reason)
{
    if (!m_running)
        return;
    m_interruption_reason = reason;
    if (m_waiting == Waiting::Expect)
        m_step_received = m_inbox;
    if (m_current)
        finish_step(StepStatus::Interrupted, reason);
    stop(RunOutcome::Interrupted);
}

// The single end of each step: stops its wait, reports the result, then decides how the run goes
// on. It does not start the next step; advance() does that when it finds nothing waited for.
void StepRunner::finish_step(StepStatus status, const QString &message)
{
    m_deadline.stop();
    m_waiting = Waiting::Nothing;
    m_result.status = status;
    m_result.message = message;
    m_result.received = m_step_received.items();
    m_result.received_left_out = m_step_received.left_out();
    m_result.elapsed_ms = double(m_clock.nsecsElapsed()) / 1e6;
    const Step *step = m_current;
    const bool condition = m_current_is_condition;
    // Cleared before the signal, so a slot that interrupts the run does not finish this step a
    // second time. step and condition keep what is needed below.
    m_current = nullptr;
    emit step_finished(m_result);

    if (status == StepStatus::Failed) {
        m_final_outcome = RunOutcome::Failed;
        if (!m_settings.keep_going) {
            m_stopped_before_end = true;
            stop(RunOutcome::Failed);
            return;
        }
    }
    if (condition && status == StepStatus::Passed && m_enter_loop) {
        // Counted before the body starts, so its steps show 1 in the first round.
        ++m_while_rounds[step];
        m_blocks.push_back(Block{&step->body, 0, step, 0, {}, 0});
    } else if (condition) {
        // The loop is over, also when its condition failed and the run keeps going. Forgetting the
        // count makes the same while start at 1 again when an outer loop comes back to it.
        m_while_rounds.remove(step);
    }
}

// Returns when the run has already ended, so finished() comes once per start(), even when a
// failure and an interruption meet.
void StepRunner::stop(RunOutcome outcome)
{
    if (!m_running)
        return;
    m_running = false;
    m_deadline.stop();
    m_waiting = Waiting::Nothing;
    if (outcome != RunOutcome::Passed)
        m_final_outcome = outcome;
    emit finished();
}

} // namespace cli
