#include "cli/step_runner.h"

#include "base/console_limits.h"
#include "cli/reports.h"
#include "protocol/describe.h"
#include "serial/port_control.h"

namespace {

bool is_scan_start(const protocol::Frame &frame)
{
    return frame.family == protocol::FrameFamily::Gateway && frame.code == gateway_code::kStartScan;
}

QString sent_line(const protocol::ParsedItem &item, protocol::KeyVisibility keys)
{
    return QStringLiteral("-> ") + protocol::item_hex(item, keys) + QStringLiteral(" | ") +
           protocol::describe(item, keys);
}

} // namespace

void append_bounded(QVector<ReceivedItem> &items, const ReceivedItem &item)
{
    items.append(item);
    if (items.size() > kMaxKeptItems)
        items.removeFirst();
}

QString sent_without_answer_value()
{
    return QStringLiteral("sent, no answer");
}

StepRunner::StepRunner(QSerialPort *serial_port, const RunSettings &run_settings, QObject *parent)
    : QObject(parent)
    , port(serial_port)
    , settings(run_settings)
{
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, this, &StepRunner::on_deadline);
    piece_end.setSingleShot(true);
    piece_end.setTimerType(Qt::PreciseTimer);
    connect(&piece_end, &QTimer::timeout, this, &StepRunner::on_piece_end);
    run_clock.start();
    connect(port, &QSerialPort::readyRead, this, &StepRunner::read_port);
    connect(port, &QSerialPort::bytesWritten, this, &StepRunner::on_bytes_written);
    connect(port, &QSerialPort::errorOccurred, this, &StepRunner::on_port_error);
}

void StepRunner::start(const Script *script_to_run)
{
    script = script_to_run;
    blocks.clear();
    blocks.push_back(Block{&script->steps, 0, nullptr, 0, {}, 0});
    running = true;
    // From the event loop, so that finished() always comes after exec() has started.
    QTimer::singleShot(0, this, &StepRunner::advance);
}

int StepRunner::wait_for(int default_ms) const
{
    if (current && current->within_ms)
        return *current->within_ms;
    return settings.timeout_ms.value_or(default_ms);
}

void StepRunner::advance()
{
    // Steps that end at once (an expect met by what has already arrived) are run in this loop
    // rather than by recursion, however many follow each other.
    if (advancing)
        return;
    advancing = true;
    while (running && waiting == Waiting::Nothing) {
        if (blocks.empty()) {
            stop(final_outcome);
            break;
        }
        Block &block = blocks.back();
        if (block.next >= block.steps->size()) {
            end_of_block();
            continue;
        }
        const Step &step = (*block.steps)[block.next++];
        switch (step.kind) {
        case StepKind::Repeat:
            if (step.count > 0)
                blocks.push_back(Block{&step.body, 0, &step, step.count - 1, {}, 0});
            break;
        case StepKind::EachNode:
            if (!node_list.isEmpty()) {
                node = node_list.first();
                blocks.push_back(Block{&step.body, 0, &step, 0, node_list, 0});
            }
            break;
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
    advancing = false;
}

void StepRunner::end_of_block()
{
    Block &block = blocks.back();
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
            if (++block.node_index < block.nodes.size()) {
                node = block.nodes.at(block.node_index);
                block.next = 0;
                return;
            }
            break;
        case StepKind::While:
            // Back to the while step itself: its condition runs again.
            blocks.pop_back();
            --blocks.back().next;
            return;
        default:
            break;
        }
    }
    blocks.pop_back();
}

void StepRunner::begin_step(const Step &step, bool condition)
{
    current = &step;
    current_is_condition = condition;
    enter_loop = false;
    result = StepResult{};
    result.number = ++step_count;
    result.line = step.line;
    result.column = step.column;
    result.text = step.text;
    clock.start();

    switch (step.kind) {
    case StepKind::Command:
    case StepKind::While: {
        if (step.command.node_from_variable && node.isEmpty()) {
            finish_step(
                StepStatus::Failed,
                QStringLiteral("$node has no address yet: no scan has provisioned a device"));
            return;
        }
        if (step.command.node_from_variable)
            result.text += QStringLiteral(" (%1 = %2)").arg(node_variable(), node);
        const CommandPlan plan = plan_cli_command(step.command, node);
        if (plan.problem != FieldProblem::None) {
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
        waiting = Waiting::Delay;
        deadline.start(step.wait_ms);
        return;
    case StepKind::Repeat:
    case StepKind::EachNode:
        break;
    }
}

void StepRunner::begin_exchange(const QByteArray &bytes)
{
    emit about_to_write();
    if (!running)
        return;
    // What came before belongs to earlier steps, a frame begun there included: it is shown, and
    // a late answer among it goes to its own step.
    piece_end.stop();
    const Waiting before = waiting;
    waiting = Waiting::Nothing;
    take_items(parser.end_piece());
    waiting = before;
    parser.discard_incomplete();
    inbox.clear();
    last_exchange_step = result.number;
    collected.clear();
    written = false;
    command_frame.reset();
    awaited = protocol::AwaitedAnswer{};
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::ToModule, bytes);
    if (items.size() == 1 && items.first().is_frame) {
        command_frame = items.first().frame;
        awaited = protocol::awaited_answer(*command_frame);
    }
    for (const protocol::ParsedItem &item : items)
        emit traffic(sent_line(item, settings.keys));
    if (awaited.key)
        parser.expect_key(*awaited.key);

    result.sent = bytes;
    result.sent_hex = items_hex(items, settings.keys);
    if (settings.keys == protocol::KeyVisibility::Hidden)
        result.text = text_with_keys_hidden(result.text, *current, items);
    if (port->write(bytes) != bytes.size()) {
        on_port_error(QSerialPort::WriteError);
        return;
    }
    const bool answer_required = settings.require_answer || current->require_answer;
    switch (awaited.kind) {
    case protocol::AnswerKind::None:
        waiting = Waiting::Written;
        deadline.start(wait_for(kDefaultAnswerTimeoutMs));
        on_bytes_written();
        return;
    case protocol::AnswerKind::OptionalAcknowledgement:
        if (!answer_required) {
            // Until the frame has left, the wait is the one for a write; then the settle time.
            waiting = Waiting::Settle;
            deadline.start(settings.timeout_ms.value_or(kDefaultAnswerTimeoutMs));
            on_bytes_written();
            return;
        }
        waiting = Waiting::Answer;
        deadline.start(wait_for(kDefaultAnswerTimeoutMs));
        return;
    case protocol::AnswerKind::Single:
        waiting = Waiting::Answer;
        deadline.start(wait_for(kDefaultAnswerTimeoutMs));
        return;
    case protocol::AnswerKind::ScanResult:
        waiting = Waiting::Answer;
        deadline.start(wait_for(console::kScanWindowMs));
        return;
    case protocol::AnswerKind::Collection:
        waiting = Waiting::Collection;
        deadline.start(wait_for(console::kNodeListWindowMs));
        return;
    }
}

void StepRunner::begin_expect()
{
    for (int i = 0; i < inbox.size(); ++i) {
        if (expectation_met(current->expectation, inbox.at(i))) {
            result.value = inbox.at(i).value.value_or(item_line(inbox.at(i)));
            inbox.remove(i); // met once; what came before waits for other expectations
            finish_step(StepStatus::Passed);
            return;
        }
    }
    waiting = Waiting::Expect;
    deadline.start(wait_for(kDefaultAnswerTimeoutMs));
}

void StepRunner::read_port()
{
    const QByteArray bytes = port->readAll();
    if (bytes.isEmpty())
        return;
    const qint64 now = run_clock.elapsed();
    take_items(parser.feed(bytes, now));
    if (const std::optional<qint64> ends_at = parser.piece_ends_at())
        piece_end.start(int(qMax<qint64>(0, *ends_at - now)));
    else
        piece_end.stop();
    advance();
}

void StepRunner::on_piece_end()
{
    take_items(parser.end_piece());
    advance();
}

void StepRunner::take_items(const QVector<protocol::ParsedItem> &items)
{
    for (const protocol::ParsedItem &parsed : items) {
        if (!running)
            return;
        take_item(parsed);
    }
}

void StepRunner::keep(const ReceivedItem &item)
{
    append_bounded(inbox, item);
}

std::optional<int> StepRunner::late_answer_step(const protocol::ParsedItem &parsed)
{
    if (!parsed.is_frame || settled.is_empty())
        return std::nullopt;
    return settled.take(parsed.frame, run_clock.elapsed());
}

void StepRunner::take_item(const protocol::ParsedItem &parsed)
{
    const ReceivedItem item = received_item(parsed, settings.keys);
    const std::optional<int> late_step = late_answer_step(parsed);
    if (late_step) {
        emit traffic(
            QStringLiteral("<- %1 (late answer to step %2)").arg(item_line(item)).arg(*late_step));
    } else {
        emit traffic(QStringLiteral("<- ") + item_line(item));
    }
    // A late answer to an earlier command is no longer what expect looks at: a command or send
    // has come since.
    const bool for_expect = !late_step || *late_step == last_exchange_step;
    if (for_expect)
        keep(item);
    if (!current || waiting == Waiting::Nothing)
        return;
    // A long wait on a chatty line keeps the newest items only, as the inbox does.
    append_bounded(result.received, item);
    if (!for_expect)
        return;
    const bool answers_command = !late_step && parsed.is_frame && command_frame &&
                                 protocol::answers(*command_frame, parsed.frame);
    switch (waiting) {
    case Waiting::Answer:
    case Waiting::Settle:
        if (answers_command)
            finish_answer(item, parsed.frame);
        break;
    case Waiting::Collection:
        if (answers_command && parsed.frame.family == protocol::FrameFamily::NodeMessage) {
            const QString address = protocol::address_value(parsed.frame.address);
            if (!collected.contains(address))
                collected.append(address);
            result.answers.append(item);
        }
        break;
    case Waiting::Expect:
        if (expectation_met(current->expectation, item)) {
            result.value = item.value.value_or(item_line(item));
            inbox.removeLast(); // the item just kept, met once
            finish_step(StepStatus::Passed);
        }
        break;
    case Waiting::Nothing:
    case Waiting::Delay:
    case Waiting::Written:
        break;
    }
}

void StepRunner::finish_answer(const ReceivedItem &answer, const protocol::Frame &frame)
{
    result.answers.append(answer);
    result.value = answer.value.value_or(QString());
    const bool success = protocol::answer_reports_success(frame);
    if (success && command_frame && is_scan_start(*command_frame))
        node = *answer.value; // the new node, as the window puts it into its address field
    if (current_is_condition) {
        enter_loop = success;
        finish_step(StepStatus::Passed);
        return;
    }
    // A command checks what the module says; send leaves that to expect.
    if (success || current->kind == StepKind::Send) {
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
    const ReceivedItem summary = node_list_item(collected);
    result.answers.prepend(summary);
    result.value = summary.value.value_or(QString());
    inbox.append(summary);
    node_list = collected;
    const bool answered = !collected.isEmpty();
    if (current_is_condition) {
        enter_loop = answered;
        finish_step(StepStatus::Passed);
        return;
    }
    if (answered || current->kind == StepKind::Send) {
        finish_step(StepStatus::Passed);
        return;
    }
    finish_step(StepStatus::Failed,
                QStringLiteral("no node answered within %1 ms").arg(deadline.interval()));
}

void StepRunner::fail_unwritten()
{
    port_failure = QStringLiteral("%1 takes no bytes: nothing was written within %2 ms")
                       .arg(port->portName())
                       .arg(deadline.interval());
    finish_step(StepStatus::PortError, port_failure);
    stop(RunOutcome::PortError);
}

void StepRunner::on_deadline()
{
    switch (waiting) {
    case Waiting::Answer: {
        // What arrived so far is read to its end: a held subscription list may be the answer,
        // bytes of a frame that never completed are reported rather than kept for later.
        piece_end.stop();
        take_items(parser.end_piece());
        if (waiting != Waiting::Answer)
            break;
        finish_step(StepStatus::Failed,
                    QStringLiteral("no answer within %1 ms").arg(deadline.interval()));
        break;
    }
    case Waiting::Settle:
        if (!written) {
            fail_unwritten();
            break;
        }
        // An acknowledgement that comes later is that step's, not the next one's.
        settled.open(*command_frame, result.number,
                     written_at_ms + settings.timeout_ms.value_or(kDefaultAnswerTimeoutMs));
        result.value = sent_without_answer_value();
        result.sent_unanswered = true;
        finish_step(StepStatus::Passed);
        break;
    case Waiting::Collection:
        finish_collection();
        break;
    case Waiting::Expect:
        piece_end.stop();
        take_items(parser.end_piece());
        if (waiting != Waiting::Expect)
            break;
        result.received = inbox;
        finish_step(StepStatus::Failed, QStringLiteral("expected %1 within %2 ms")
                                            .arg(current->expectation.text)
                                            .arg(deadline.interval()));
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

void StepRunner::on_bytes_written()
{
    if (port->bytesToWrite() > 0)
        return;
    if (waiting == Waiting::Settle && !written) {
        written = true;
        written_at_ms = run_clock.elapsed();
        deadline.start(current->within_ms.value_or(settings.settle_ms));
        return;
    }
    if (waiting != Waiting::Written)
        return;
    finish_step(StepStatus::Passed);
    advance();
}

void StepRunner::on_port_error(QSerialPort::SerialPortError error)
{
    if (!running || !is_device_gone_error(error))
        return;
    const QString reason = port->error() == QSerialPort::NoError ? QStringLiteral("write failed")
                                                                 : port->errorString();
    port_failure = QStringLiteral("the port %1 is gone (%2)").arg(port->portName(), reason);
    if (current)
        finish_step(StepStatus::PortError, port_failure);
    stop(RunOutcome::PortError);
    // Reading a device that is gone only gives the same error again.
    port->close();
}

void StepRunner::interrupt(const QString &reason)
{
    if (!running)
        return;
    interruption_reason = reason;
    if (waiting == Waiting::Expect)
        result.received = inbox;
    if (current)
        finish_step(StepStatus::Interrupted, reason);
    stop(RunOutcome::Interrupted);
}

void StepRunner::finish_step(StepStatus status, const QString &message)
{
    deadline.stop();
    waiting = Waiting::Nothing;
    result.status = status;
    result.message = message;
    result.elapsed_ms = double(clock.nsecsElapsed()) / 1e6;
    const Step *step = current;
    const bool condition = current_is_condition;
    current = nullptr;
    emit step_finished(result);

    if (status == StepStatus::Failed) {
        final_outcome = RunOutcome::Failed;
        if (!settings.keep_going) {
            stopped_before_end = true;
            stop(RunOutcome::Failed);
            return;
        }
    }
    if (condition && status == StepStatus::Passed && enter_loop)
        blocks.push_back(Block{&step->body, 0, step, 0, {}, 0});
}

void StepRunner::stop(RunOutcome outcome)
{
    if (!running)
        return;
    running = false;
    deadline.stop();
    waiting = Waiting::Nothing;
    if (outcome != RunOutcome::Passed)
        final_outcome = outcome;
    emit finished();
}
