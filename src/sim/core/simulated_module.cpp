// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "core/simulated_module.h"

#include "protocol/answers.h"
#include "protocol/byte_fields.h"
#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "protocol/frames.h"
#include "protocol/rf_power.h"

#include <cmath>

namespace sim {

using protocol::Frame;
using protocol::hex_text;

namespace {

using protocol::byte_at;
using protocol::little_endian_word_at;
using protocol::word_at;

// The one-byte parameter of an acknowledgement: a count of 1 and the byte to fill it with.
QByteArray status_byte(protocol::AckStatus status)
{
    return QByteArray(1, char(status));
}

// The end of a log line for a frame sent to an address: how many nodes that address stands for.
// Copies lost on the way are not subtracted; deliver notes those one by one.
QString reach_text(int reached)
{
    if (reached == 0)
        return QStringLiteral(" (no node reached)");
    return reached == 1 ? QStringLiteral(" (1 node)") : QStringLiteral(" (%1 nodes)").arg(reached);
}

// The description names a parameter other than the expected one; the log adds that the module
// did nothing with the frame.
QString ignored()
{
    return QStringLiteral(", ignored");
}

// Baud rate bytes hold the rate's decimal digits, two per byte: 11 52 00 is 115200.
bool is_baud_rate(const QByteArray &digits)
{
    // Zero stands for two cases here, digits that cannot be decoded and a decoded rate of 0;
    // neither is accepted.
    return protocol::decode_baud_rate(digits).value_or(0) != 0;
}

// A subscription message names the node's own element and the one model whose subscriptions
// the module manages, or it is refused with the status saying which is wrong.
protocol::SubscriptionStatus subscription_target_status(const MeshNode &node, quint16 element,
                                                        quint16 model)
{
    // The address is checked first, so a message with both the element and the model wrong is
    // refused as InvalidAddress.
    if (element != node.address)
        return protocol::SubscriptionStatus::InvalidAddress;
    if (model != protocol::kGenericOnOffServerModel)
        return protocol::SubscriptionStatus::InvalidModel;
    return protocol::SubscriptionStatus::Success;
}

QString subscription_outcome(protocol::SubscriptionStatus status)
{
    switch (status) {
    case protocol::SubscriptionStatus::Success:
        return QStringLiteral(" (success)");
    case protocol::SubscriptionStatus::InvalidAddress:
        return QStringLiteral(" (invalid address)");
    case protocol::SubscriptionStatus::InvalidModel:
        return QStringLiteral(" (invalid model)");
    case protocol::SubscriptionStatus::InsufficientResources:
        return QStringLiteral(" (insufficient resources)");
    }
    return {};
}

} // namespace

// Reads the bytes back with the parser for the module's direction, so the log shows what a
// receiver would make of them. key is needed for the answer to a key read, which is the bare key
// without a frame around it. Several items are joined with "; ".
QString describe_answer(const QByteArray &bytes, std::optional<protocol::KeyKind> key)
{
    QStringList meanings;
    for (const protocol::ParsedItem &item :
         protocol::parse_frames(protocol::Direction::FromModule, bytes, key))
        meanings.append(protocol::describe(item));
    return meanings.join(QLatin1String("; "));
}

// The settings are copied and the paths built from them first, because restore_start_state takes
// the node counts from m_settings.
SimulatedModule::SimulatedModule(const ModuleSettings &settings)
    : m_settings(settings)
    , m_paths(settings.paths)
{
    restore_start_state();
}

// Runs at construction and again on a factory reset. It leaves the settings, the profile, the
// paths, the parser and m_scan_id alone: the parser may be in the middle of a chunk whose frames
// receive is still handling, and a scan id that started over could match the result of an old
// scan.
void SimulatedModule::restore_start_state()
{
    m_network.reset(m_settings.provisioned_nodes, m_settings.waiting_devices);
    // Filed under the code that reads each value, which is how handle_module_frame looks them up.
    // The set commands write to the same entries, so a read after a set gives the new value.
    m_read_values = {
        {protocol::module_code::kReadNodeAddress, protocol::address_bytes(kGatewayAddress)},
        {protocol::module_code::kReadRfPower, QByteArray(1, char(kDefaultRfPowerCode))},
        {protocol::module_code::kReadMac, module_mac_address()},
        {protocol::module_code::kReadBaudRate, default_baud_rate()},
        {protocol::module_code::kReadVersion, software_version()},
    };
    m_network_key = default_network_key();
    m_application_key = default_application_key();
    m_scanning = false;
}

// The parser keeps an unfinished frame between calls, so bytes may arrive cut anywhere. One call
// can complete no frame, one or several; their answers, notes and log lines are gathered in one
// output in the order of the frames.
ModuleOutput SimulatedModule::receive(const QByteArray &bytes)
{
    ModuleOutput output;
    for (const protocol::ParsedItem &item : m_parser.feed(bytes))
        handle(item, output);
    return output;
}

// For the caller to use when the rest of a frame has not come in time; no clock runs here. What
// the parser gives up goes through handle like other input and so reaches the log.
ModuleOutput SimulatedModule::discard_incomplete()
{
    ModuleOutput output;
    for (const protocol::ParsedItem &item : m_parser.discard_incomplete())
        handle(item, output);
    return output;
}

// Each frame passes through the same steps: a handler changes the state and adds the simulated
// answers, the log line is written, then a recorded exchange replaces those answers or, if there
// is none, acknowledgements may be withheld.
void SimulatedModule::handle(const protocol::ParsedItem &item, ModuleOutput &output)
{
    // Bytes that form no frame are logged with the parser's reason and get no answer, not even a
    // recorded one.
    if (!item.is_frame) {
        output.log.append(
            QStringLiteral("%1 | ignored: %2").arg(hex_text(item.unknown_bytes), item.reason));
        return;
    }
    QString outcome;
    // The output may already hold answers to earlier frames of the same chunk; the replacing and
    // withholding below start at this index and leave those alone.
    const int first_answer = output.answers.size();
    switch (item.frame.family) {
    case protocol::FrameFamily::Module:
        outcome = handle_module_frame(item.frame, output);
        break;
    case protocol::FrameFamily::Gateway:
        outcome = handle_gateway_frame(item.frame, output);
        break;
    case protocol::FrameFamily::Mesh:
        outcome = handle_mesh_frame(item.frame, output);
        break;
    case protocol::FrameFamily::NodeMessage:
    case protocol::FrameFamily::KeyAnswer:
        break; // only the module writes these
    }
    // Has to come before answer_as_recorded, which adds its text to the last log line.
    output.log.append(
        QStringLiteral("%1 | %2%3")
            .arg(hex_text(item.frame.bytes), protocol::describe(item.frame), outcome));
    // Recorded answers skip the withholding: bytes that a real module wrote are sent even with
    // --acks none.
    if (!answer_as_recorded(item.frame, first_answer, output))
        withhold_acknowledgements(first_answer, output);
}

void SimulatedModule::set_profile(const ModuleProfile &profile)
{
    m_profile = profile;
    // Firmware that acknowledged none of the sets it was probed with acknowledges no other one.
    if (profile.recorded_sets() == RecordedSets::NoneAcknowledged && m_settings.acknowledge_sets) {
        m_settings.acknowledge_sets = false;
        // Remembers who turned the acknowledgements off, for the text of the notes. With --acks
        // none already given it stays false and the notes name the option.
        m_profile_withholds_acknowledgements = true;
    }
}

// The common start of the simulated answers: the configured delay, no acknowledgement, no recorded
// pieces. Callers change the delay afterwards where travel time or a scan calls for it.
Answer SimulatedModule::answer(const QByteArray &bytes, std::optional<protocol::KeyKind> key) const
{
    return Answer{m_settings.answer_delay_ms, bytes, describe_answer(bytes, key), false, {}};
}

// The mark is what withhold_acknowledgements goes by. What a module sends even without
// acknowledging sets (reads, node messages, scan results) has to be built with answer instead, or
// --acks none would suppress it.
Answer SimulatedModule::acknowledgement(const QByteArray &bytes) const
{
    Answer result = answer(bytes);
    result.is_acknowledgement = true;
    return result;
}

// Replaces the simulated answers from index first on by the recorded exchange for this frame. True
// means the frame is dealt with, which includes a recorded silence; false leaves output as it was.
bool SimulatedModule::answer_as_recorded(const Frame &frame, int first, ModuleOutput &output)
{
    if (!m_profile)
        return false;
    // Asked once per frame, since each call moves on to the next of several matching exchanges.
    // The handler has already run, so a hidden key read is filled in with the key the simulated
    // module holds now.
    const std::optional<RecordedExchange> exchange =
        m_profile->next_for(frame.bytes, m_network_key, m_application_key);
    if (!exchange)
        return false;
    const QString command =
        exchange->command.isEmpty() ? hex_text(exchange->sent) : exchange->command;
    output.log.last() += QStringLiteral(", answered as recorded (%1)").arg(command);
    // The simulated answers are dropped but noted, so the log still shows what would have been
    // sent.
    for (int i = first; i < output.answers.size(); ++i) {
        const Answer &replaced = output.answers.at(i);
        output.notes.append(QStringLiteral("%1 | %2: not sent, answered as recorded")
                                .arg(hex_text(replaced.bytes), replaced.meaning));
    }
    output.answers.resize(first);
    // The scan stays scheduled, so that finish_scan provisions a device later as usual. Its id is
    // kept so that the simulated result is then noted instead of being sent on top of the recorded
    // answer.
    if (output.scan && output.scan->scan_id == m_scan_id)
        m_recorded_scan_id = m_scan_id;
    // The module's silence is an answer too: returning true here keeps it. It also guards the call
    // of first() below, which needs at least one piece.
    if (exchange->pieces.isEmpty()) {
        output.notes.append(
            QStringLiteral("%1 | no answer, as recorded (%2)").arg(hex_text(frame.bytes), command));
        return true;
    }

    Answer recorded;
    const double first_at = exchange->pieces.first().at_ms;
    recorded.delay_ms = int(qRound(first_at));
    // Starting at the first piece gives it a gap of 0, as its time is already in delay_ms. Pieces
    // at 10.4, 12.6 and 15.5 ms get a delay of 10 and gaps of 0, 3 and 3, so the last comes at 16;
    // rounding the gaps 2.2 and 2.9 themselves would put it at 15.
    double previous_at = first_at;
    for (const RecordedPiece &piece : exchange->pieces) {
        // Rounded from the frame's arrival, so that rounding does not add up over the pieces.
        recorded.recorded_pieces.append(
            AnswerPiece{int(qRound(piece.at_ms) - qRound(previous_at)), piece.bytes});
        previous_at = piece.at_ms;
        recorded.bytes += piece.bytes;
    }
    // Tells describe_answer when the frame was a key read, so that the bare key bytes are
    // described as a key.
    const std::optional<protocol::KeyKind> key = protocol::awaited_answer(frame).key;
    recorded.meaning =
        QStringLiteral("recorded (%1): %2").arg(command, describe_answer(recorded.bytes, key));
    output.answers.append(recorded);
    return true;
}

// Removes the acknowledgements among the answers from index first on and notes each one. The
// handler has already changed the state, so a set still takes effect and only its answer is
// missing.
void SimulatedModule::withhold_acknowledgements(int first, ModuleOutput &output) const
{
    if (m_settings.acknowledge_sets)
        return;
    QVector<Answer> kept = output.answers.mid(0, first);
    for (int i = first; i < output.answers.size(); ++i) {
        const Answer &candidate = output.answers.at(i);
        // The mark decides, not the status inside: an acknowledgement saying that no node was
        // reached is withheld as well.
        if (!candidate.is_acknowledgement) {
            kept.append(candidate);
            continue;
        }
        output.notes.append(QStringLiteral("%1 | %2: not sent (%3)")
                                .arg(hex_text(candidate.bytes), candidate.meaning,
                                     m_profile_withholds_acknowledgements
                                         ? QStringLiteral("the profile acknowledges no set")
                                         : QStringLiteral("--acks none")));
    }
    output.answers = kept;
}

// Gives the answers of several nodes their delays, one slot after another. extra_ms runs parallel
// to answers and holds each one's travel time; the delay already in an answer is overwritten.
void SimulatedModule::append_spread(QVector<Answer> answers, const QVector<int> &extra_ms,
                                    ModuleOutput &output) const
{
    const int count = answers.size();
    // Three answers are 1000 / 2 = 500 ms apart. For 64 the division gives 15 ms, so the minimum
    // of 40 applies and the last one starts 63 * 40 = 2520 ms after the first. A single answer
    // needs no spacing, and testing for it avoids a division by zero.
    const int spacing = count > 1 ? qMax(kMinAnswerGapMs, kNodeListSpreadMs / (count - 1)) : 0;
    for (int i = 0; i < count; ++i) {
        // value(i) gives 0 for a missing entry, so a shorter extra_ms adds no travel time.
        answers[i].delay_ms = m_settings.answer_delay_ms + i * spacing + extra_ms.value(i);
        output.answers.append(answers[i]);
    }
}

// Sends one copy of the frame to each node reached and returns those that arrived, with the time
// they took. Nodes whose copy was lost are left out, so callers change the state of delivered
// nodes only. The pointers are the ones passed in and must not be used after the node was removed.
QVector<SimulatedModule::Delivery> SimulatedModule::deliver(const Frame &frame,
                                                            const QVector<MeshNode *> &reached,
                                                            ModuleOutput &output)
{
    QVector<Delivery> delivered;
    for (MeshNode *node : reached) {
        // Without paths each copy arrives at once and travel is not called.
        if (!m_paths.enabled()) {
            delivered.append(Delivery{node, 0});
            continue;
        }
        const std::optional<double> travel = m_paths.travel(node->address);
        if (!travel) {
            output.notes.append(QStringLiteral("%1 | lost on the way to 0x%2 (%3 hops)")
                                    .arg(hex_text(frame.bytes))
                                    .arg(node->address, 4, 16, QLatin1Char('0'))
                                    .arg(m_paths.hops_to(node->address)));
            continue;
        }
        delivered.append(Delivery{node, *travel});
    }
    return delivered;
}

// The way back for a node's answer: adds the time of both ways to its delay, or returns false when
// it is lost, and then the caller must not send it. Without paths the answer stays as it is.
bool SimulatedModule::travel_back(const Delivery &delivery, Answer &answer, ModuleOutput &output)
{
    if (!m_paths.enabled())
        return true;
    const std::optional<double> travel = m_paths.travel(delivery.node->address);
    if (!travel) {
        output.notes.append(QStringLiteral("%1 | %2: lost on the way back (%3 hops)")
                                .arg(hex_text(answer.bytes), answer.meaning)
                                .arg(m_paths.hops_to(delivery.node->address)));
        return false;
    }
    // Both ways are added before rounding: 20.3 and 19.3 ms give 39.6, so 40, while rounding each
    // would give 39.
    answer.delay_ms += int(std::lround(delivery.travel_ms + *travel));
    return true;
}

// Taken from the table of readable values, so it agrees with what a read of the RF power answers.
quint8 SimulatedModule::rf_power_code() const
{
    return byte_at(m_read_values.value(protocol::module_code::kReadRfPower), 0);
}

QByteArray SimulatedModule::baud_rate() const
{
    return m_read_values.value(protocol::module_code::kReadBaudRate);
}

// Handles the module's own reads and sets. The returned text ends the frame's log line; an early
// return with ignored() leaves the state unchanged and sends nothing.
QString SimulatedModule::handle_module_frame(const Frame &frame, ModuleOutput &output)
{
    const protocol::ProtocolRow *row = protocol::row_of(frame);
    const QByteArray &parameters = frame.parameters;
    const quint8 parameter = byte_at(parameters, 0);
    // A read or a reset takes its one parameter byte; with any other the module does nothing.
    if (!row || (row->fixed_parameter && parameter != *row->fixed_parameter))
        return ignored();
    // A row that awaits a single answer is a read: the stored bytes go back under the same code,
    // and as a plain answer they are sent with --acks none too.
    if (row->awaits == protocol::AnswerKind::Single) {
        if (!m_read_values.contains(frame.code))
            return QStringLiteral(", no value to read, ignored");
        output.answers.append(
            answer(protocol::module_answer(frame.code, m_read_values.value(frame.code))));
        return {};
    }
    // The sets: what each changes, then the acknowledgement.
    const Answer done = acknowledgement(
        protocol::module_answer(frame.code, status_byte(protocol::AckStatus::Done)));
    switch (frame.code) {
    case protocol::module_code::kPassThrough: {
        // The first two parameter bytes are the destination address, high byte first. The nodes
        // are only counted: the content is not carried out, and deliver is not used, so nothing is
        // lost on a path here.
        const int reached = m_network.reached_by(word_at(parameters, 0)).size();
        // Carries its own status and returns, so that the shared acknowledgement after the switch
        // is not sent as well.
        output.answers.append(acknowledgement(protocol::module_answer(
            frame.code, status_byte(reached > 0 ? protocol::AckStatus::Done
                                                : protocol::AckStatus::NoNodeReached))));
        return reach_text(reached);
    }
    case protocol::module_code::kSetRfPower:
        // A code without a power level is refused before anything is stored, and gets no
        // acknowledgement.
        if (!protocol::rf_power_dbm(parameter))
            return ignored();
        m_read_values[protocol::module_code::kReadRfPower] = QByteArray(1, char(parameter));
        break;
    case protocol::module_code::kFactoryReset:
        // Brings back the nodes, the readable values and both keys at once.
        restore_start_state();
        m_scanning = false; // a restart ends a scan under way
        break;
    case protocol::module_code::kRestart:
        // Unlike a factory reset, a restart keeps nodes, keys and values. The result of the scan
        // still comes due, but finish_scan drops it because no scan is under way.
        m_scanning = false;
        break;
    case protocol::module_code::kSetBaudRate:
        if (!is_baud_rate(parameters))
            return ignored();
        // A pseudo-terminal has no line speed: the rate is only kept for reading back.
        m_read_values[protocol::module_code::kReadBaudRate] = parameters;
        break;
    default:
        break; // a set the module keeps nothing of here
    }
    // Reached by the sets that left the switch with break; refused ones have returned before this.
    output.answers.append(done);
    return {};
}

// A reference, so the same function serves setting a key and reading it.
QByteArray &SimulatedModule::key_of(protocol::KeyKind key)
{
    return key == protocol::KeyKind::Network ? m_network_key : m_application_key;
}

// Commands that carry or read a key are handled first, by the key role in their table row; the
// others follow by code.
QString SimulatedModule::handle_gateway_frame(const Frame &frame, ModuleOutput &output)
{
    const protocol::ProtocolRow *row = protocol::row_of(frame);
    if (!row)
        return ignored();
    const Answer done = acknowledgement(
        protocol::gateway_answer(frame.code, status_byte(protocol::AckStatus::Done)));
    switch (row->key_role) {
    case protocol::KeyRole::Carried:
        // The bytes are stored as they came; a later read, or a recorded exchange with a hidden
        // key, gives them back.
        key_of(row->key) = frame.parameters;
        output.answers.append(done);
        return {};
    case protocol::KeyRole::Answered:
        // The answer is the key itself without a frame, so its kind is passed along for the
        // description. It is not marked as an acknowledgement, so --acks none still lets it
        // through.
        output.answers.append(answer(key_of(row->key), row->key));
        return {};
    case protocol::KeyRole::None:
        break;
    }
    switch (frame.code) {
    case protocol::gateway_code::kStartScan:
        if (m_scanning)
            return QStringLiteral(": a scan is under way, ignored");
        m_scanning = true;
        // A new id for each scan lets finish_scan recognise a result that belongs to an earlier
        // one.
        ++m_scan_id;
        // Nothing is answered yet: the caller has to wait for the delay and then call finish_scan
        // with this id.
        output.scan = ScheduledScan{m_settings.scan_delay_ms, m_scan_id};
        return QStringLiteral(": result in %1 ms, %2 device(s) waiting")
            .arg(m_settings.scan_delay_ms)
            .arg(m_network.waiting_devices().size());
    case protocol::gateway_code::kClearStorage: {
        // Counted before the nodes are forgotten, as the log line needs the number afterwards.
        const int forgotten = m_network.nodes().size();
        m_network.forget_all_nodes();
        output.answers.append(done);
        return QStringLiteral(": %1 node(s) forgotten").arg(forgotten);
    }
    default:
        // Other known gateway commands are acknowledged without changing the state.
        output.answers.append(done);
        return {};
    }
}

// Called when the delay of a scan has passed. Provisions at most one waiting device and answers
// with its identifier and new address, or with the code for no device.
ModuleOutput SimulatedModule::finish_scan(int scan_id)
{
    ModuleOutput output;
    // Both tests are needed. After scan 1, a restart and scan 2, the call for scan 1 finds a scan
    // under way and only the id shows that it is out of date; after a restart alone the id still
    // matches and m_scanning stops it.
    if (!m_scanning || scan_id != m_scan_id)
        return output;
    m_scanning = false;
    const bool recorded = scan_id == m_recorded_scan_id;
    QByteArray value;
    // Done for a scan answered from the profile too, so the simulated network still gains its
    // node.
    if (const std::optional<MeshNode> node = m_network.provision_next()) {
        value.append(char(protocol::kScanProvisioned));
        value.append(protocol::address_bytes(node->device_id));
        value.append(protocol::address_bytes(node->address));
    } else {
        value.append(char(protocol::kScanNoDevice));
    }
    Answer result = answer(protocol::gateway_answer(protocol::gateway_code::kStartScan, value));
    // The scan delay has already passed, so the usual answer delay is not added to it.
    result.delay_ms = 0;
    if (recorded) {
        output.notes.append(QStringLiteral("%1 | %2: not sent, the scan was answered as recorded")
                                .arg(hex_text(result.bytes), result.meaning));
    } else {
        output.answers.append(result);
    }
    return output;
}

// Finds the nodes the address stands for, sends each its copy through deliver and lets those that
// got it act or answer. Sets are acknowledged by the gateway, gets are answered by the nodes.
QString SimulatedModule::handle_mesh_frame(const Frame &frame, ModuleOutput &output)
{
    const protocol::ProtocolRow *row = protocol::row_of(frame);
    if (!row)
        return ignored();
    // The status message a node answers with, if the message has one.
    const quint16 status_opcode = row->status_opcode;
    const QByteArray &parameters = frame.parameters;
    const QVector<MeshNode *> reached = m_network.reached_by(frame.address);
    // Taken from the address, not from the deliveries: the gateway reports Done even when each
    // copy is lost in the mesh.
    const protocol::AckStatus reach_status =
        reached.isEmpty() ? protocol::AckStatus::NoNodeReached : protocol::AckStatus::Done;

    switch (frame.opcode) {
    case protocol::mesh_opcode::kGenericOnOffSetUnacknowledged: {
        const quint8 value = byte_at(parameters, 0);
        // Checked before deliver, so a refused value costs no random choice for the paths and gets
        // no acknowledgement.
        if (value > 1)
            return QStringLiteral(", not 00 or 01, ignored");
        for (const Delivery &delivery : deliver(frame, reached, output))
            set_on_off(*delivery.node, value == 1);
        output.answers.append(
            acknowledgement(protocol::mesh_acknowledgement(frame.opcode, reach_status)));
        return reach_text(reached.size());
    }
    case protocol::mesh_opcode::kLightLightnessSetUnacknowledged: {
        // The frame carries the lightness low byte first, as on air.
        const quint16 lightness = little_endian_word_at(parameters, 0);
        for (const Delivery &delivery : deliver(frame, reached, output))
            set_lightness(*delivery.node, lightness);
        output.answers.append(
            acknowledgement(protocol::mesh_acknowledgement(frame.opcode, reach_status)));
        return reach_text(reached.size());
    }
    case protocol::mesh_opcode::kGenericOnOffGet:
    case protocol::mesh_opcode::kLightLightnessGet: {
        // Both gets take the same way; this picks the value put into the status message.
        const bool on_off = frame.opcode == protocol::mesh_opcode::kGenericOnOffGet;
        QVector<Answer> statuses;
        // Runs parallel to statuses, so the two are appended together and only for answers that
        // made it back.
        QVector<int> travel_ms;
        for (const Delivery &delivery : deliver(frame, reached, output)) {
            const MeshNode *node = delivery.node;
            // The module writes the lightness high byte first, unlike the air interface.
            const QByteArray status =
                protocol::node_message(node->address, status_opcode,
                                       on_off ? QByteArray(1, char(node->on ? 1 : 0))
                                              : protocol::address_bytes(node->present_lightness()));
            Answer node_status = answer(status);
            // Cleared so that travel_back leaves the bare travel time in it; append_spread adds
            // the answer delay and the slot. Keeping the delay here would count it twice.
            node_status.delay_ms = 0;
            if (travel_back(delivery, node_status, output)) {
                travel_ms.append(node_status.delay_ms);
                statuses.append(node_status);
            }
        }
        // Only a unicast get to no node is reported (a copy lost in the mesh is not the
        // gateway's to know): an all-nodes or group query
        // collects every chunk as an answering node, so silence is the right answer there.
        if (reached.isEmpty() && protocol::is_unicast_address(frame.address)) {
            output.answers.append(acknowledgement(
                protocol::mesh_acknowledgement(frame.opcode, protocol::AckStatus::NoNodeReached)));
        }
        // The slots are shared out among the answers that came back, so a lost one leaves no gap.
        // With nothing left this appends nothing.
        append_spread(statuses, travel_ms, output);
        return reach_text(reached.size());
    }
    case protocol::mesh_opcode::kConfigNodeReset: {
        QString outcome;
        const std::optional<Delivery> delivered = deliver_to_node(frame, reached, output, outcome);
        if (!delivered)
            return outcome;
        // Comes before reset_node, because answer_back still reads the address through the node
        // pointer, which the removal may invalidate. The node is removed even if its answer is
        // lost on the way back.
        answer_back(*delivered, protocol::node_message(frame.address, status_opcode), output);
        m_network.reset_node(frame.address);
        return QStringLiteral(" (node removed)");
    }
    case protocol::mesh_opcode::kConfigModelSubscriptionAdd:
    case protocol::mesh_opcode::kConfigModelSubscriptionDelete:
    case protocol::mesh_opcode::kConfigSigModelSubscriptionGet:
        return handle_subscription(frame, reached, status_opcode, output);
    default:
        return ignored();
    }
}

// For messages meant for one node. Returns its delivery, or nullopt with outcome set to the end of
// the log line. A group address, or one without a node, is acknowledged as reaching no node; a
// copy lost in the mesh gets no answer at all.
std::optional<SimulatedModule::Delivery>
SimulatedModule::deliver_to_node(const Frame &frame, const QVector<MeshNode *> &reached,
                                 ModuleOutput &output, QString &outcome)
{
    if (!protocol::is_unicast_address(frame.address) || reached.isEmpty()) {
        output.answers.append(acknowledgement(
            protocol::mesh_acknowledgement(frame.opcode, protocol::AckStatus::NoNodeReached)));
        outcome = reach_text(0);
        return std::nullopt;
    }
    const QVector<Delivery> delivered = deliver(frame, reached, output);
    // Only noted, by deliver: the gateway does not learn of the loss, so no acknowledgement is
    // sent.
    if (delivered.isEmpty()) {
        outcome = QStringLiteral(" (lost on the way)");
        return std::nullopt;
    }
    return delivered.first();
}

// Sends a single node's message with the usual answer delay plus the travel time of both ways, 250
// + 40 = 290 ms for a 40 ms round trip; if it is lost, nothing is sent.
void SimulatedModule::answer_back(const Delivery &delivery, const QByteArray &message,
                                  ModuleOutput &output)
{
    Answer answered = answer(message);
    if (travel_back(delivery, answered, output))
        output.answers.append(answered);
}

// The node answers with a status in each case, also when it refuses the message. That status is a
// node message and not an acknowledgement, so --acks none does not withhold it.
QString SimulatedModule::handle_subscription(const Frame &frame, const QVector<MeshNode *> &reached,
                                             quint16 status_opcode, ModuleOutput &output)
{
    QString outcome;
    const std::optional<Delivery> delivered = deliver_to_node(frame, reached, output, outcome);
    if (!delivered)
        return outcome;
    MeshNode &node = *delivered->node;
    // The element, then the group (not in a get), then the model, low byte first as on air.
    const QByteArray &parameters = frame.parameters;
    // Decides where the model stands: a get has the element in bytes 0 and 1 and the model in 2
    // and 3; an add or delete has the group in 2 and 3 and the model in 4 and 5.
    const bool get = frame.opcode == protocol::mesh_opcode::kConfigSigModelSubscriptionGet;
    protocol::SubscriptionStatus status = subscription_target_status(
        node, word_at(parameters, 0), little_endian_word_at(parameters, get ? 2 : 4));
    // The groups are changed only after element and model were accepted; the network's own status,
    // such as insufficient resources, then replaces the success.
    if (status == protocol::SubscriptionStatus::Success && !get) {
        const quint16 group = word_at(parameters, 2);
        status = frame.opcode == protocol::mesh_opcode::kConfigModelSubscriptionAdd
                     ? m_network.subscribe(node, group)
                     : m_network.unsubscribe(node, group);
    }

    // The status, and for a get the groups: element, group and model are what the console has
    // just sent, and a short answer is never taken for a scan result or a brightness.
    QByteArray value(1, char(status));
    // Two bytes per group follow the status, so a node with 3 groups answers 7 bytes; a refused
    // get has the status byte alone.
    if (get && status == protocol::SubscriptionStatus::Success) {
        for (const quint16 each : node.groups)
            value.append(protocol::address_bytes(each));
    }
    answer_back(*delivered, protocol::node_message(node.address, status_opcode, value), output);
    // Logged whether or not the answer makes it back, as the change in the node stands either way.
    return subscription_outcome(status);
}

} // namespace sim
