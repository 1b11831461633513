// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/probe.h"

#include "base/console_limits.h"
#include "base/whole_file.h"
#include "cli/cli_app.h"
#include "cli/reports.h"
#include "cli/step_runner.h"
#include "protocol/answers.h"
#include "protocol/describe.h"
#include "protocol/exchange.h"
#include "protocol/frames.h"
#include "protocol/rf_power.h"
#include "protocol/values.h"
#include "serial/port_control.h"
#include "serial/port_device.h"
#include "serial/port_failure.h"
#include "serial/port_order.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cli {

namespace {

// Runs a fixed plan of commands against a module on an open port and records the bytes sent and
// the pieces that came back, with their times. Prober makes each step from kProbePlan, sends its
// frame, collects until a quiet time or a deadline, and notes the values read, so that later steps
// can write them back or address a node that answered. run_probe opens the link, runs the Prober,
// writes the JSON profile and prints a table. Keys stay whole in the recorded exchanges; they are
// masked on the way out, in the profile unless the invocation shows keys, in the table regardless.
QString key_name(protocol::KeyKind key)
{
    return key == protocol::KeyKind::Network ? QStringLiteral("network key")
                                             : QStringLiteral("application key");
}

// The key bytes zeroed at their positions: in a key set frame after E9 FF code, in a key read's
// answer the 16 bytes where the parser found the key (without one, the first 16 that came back,
// as the read awaited them), across its pieces.
ProbeExchange hidden(const ProbeExchange &exchange)
{
    ProbeExchange copy = exchange;
    // Key reads and key sets both come here, and the length tells them apart: a read's frame ends
    // after its three leading bytes, a set's goes on with the key.
    if (copy.sent.size() > 3) {
        // A set: the key is in the frame and in the words; its answer holds none.
        copy.sent.replace(3, copy.sent.size() - 3, QByteArray(copy.sent.size() - 3, '\0'));
        // The first two words are kept and the rest is made from the bytes just zeroed, so this
        // must come after the replace: "net-key set 11 22 …" becomes "net-key set 00 00 …".
        copy.command = copy.command.section(QLatin1Char(' '), 0, 1) + QLatin1Char(' ') +
                       protocol::hex_text(copy.sent.mid(3));
        return copy;
    }
    const int from = copy.key_at.value_or(0);
    int at = 0; // of the piece's first byte in all that came back
    // Each piece loses the part of the key range that falls into it. With the key at 4 and pieces
    // of 10 and 12 bytes, the range is 4 to 19: the first piece is zeroed from its byte 4 to 9,
    // the second from its byte 0 to 9, and its last two bytes stay. The sizes do not change, so
    // the profile still shows how the answer was split.
    for (ProbePiece &piece : copy.pieces) {
        const int size = int(piece.bytes.size());
        const int start = qMax(from, at);
        const int end = qMin(from + protocol::kKeyLength, at + size);
        if (start < end)
            piece.bytes.replace(start - at, end - start, QByteArray(end - start, '\0'));
        at += size;
    }
    return copy;
}

// One command to send: the words that name it in the profile and the table, and the bytes that go
// out.
struct ProbeStep
{
    QString command;
    QByteArray frame;
    // Set for reads and sets of a key alike; without it the profile and the table would show the
    // key bytes.
    std::optional<protocol::KeyKind> key;
    bool collect = false; // the node list: everything for the whole window
};

// What the reads found, for the steps after them.
struct ReadValues
{
    // An empty member means that its read gave no usable answer, and the steps that need it are
    // left out.
    std::optional<quint8> power_code;
    // Kept as the raw parameter bytes, so that the set sends back exactly what the read returned.
    std::optional<QByteArray> baud_digits;
    std::optional<QByteArray> network_key;
    std::optional<QByteArray> application_key;
    QVector<quint16> nodes; // in the order they answered
    std::optional<quint16> lightness;
};

QString send_words(const QByteArray &frame)
{
    return QStringLiteral("send ") + protocol::hex_text(frame);
}

QByteArray two_bytes(quint8 first, quint8 second)
{
    QByteArray bytes;
    bytes.append(char(first));
    bytes.append(char(second));
    return bytes;
}

QString node_words(quint16 node)
{
    return protocol::format_address(node, protocol::AddressStyle::Digits);
}

QByteArray module_read(quint8 code, quint8 parameter = protocol::kModuleReadParameter)
{
    return protocol::module_frame(code, parameter);
}

// Needs at least one node; the plan's steps check this before they call it.
QByteArray first_node(const ReadValues &values)
{
    return protocol::address_bytes(values.nodes.first());
}

ProbeStep fixed_step(const char *command, const QByteArray &frame,
                     std::optional<protocol::KeyKind> key = std::nullopt)
{
    return ProbeStep{QString::fromLatin1(command), frame, key};
}

// The words repeat the whole frame and no key is marked, so a frame that carries a key must not be
// made here: nothing would mask it.
ProbeStep send_step(const QByteArray &frame)
{
    return ProbeStep{send_words(frame), frame, std::nullopt};
}

// The steps in order; each is made when its turn comes, from what the reads before it found, and
// is left out when that read got no answer.
using PlanStep = std::optional<ProbeStep> (*)(const ReadValues &values);
// An entry moved before the read it depends on would find the value unset and be skipped. The
// lambdas capture nothing, as they must to convert to plain function pointers, so what an entry
// knows of earlier answers comes through ReadValues.
const PlanStep kProbePlan[] = {
    [](const ReadValues &) -> std::optional<ProbeStep> {
        return fixed_step("node-address", module_read(protocol::module_code::kReadNodeAddress,
                                                      protocol::kNodeAddressReadParameter));
    },
    [](const ReadValues &) -> std::optional<ProbeStep> {
        return fixed_step("mac", module_read(protocol::module_code::kReadMac));
    },
    [](const ReadValues &) -> std::optional<ProbeStep> {
        return fixed_step("rf-power", module_read(protocol::module_code::kReadRfPower));
    },
    [](const ReadValues &) -> std::optional<ProbeStep> {
        return fixed_step("version", module_read(protocol::module_code::kReadVersion));
    },
    [](const ReadValues &) -> std::optional<ProbeStep> {
        return send_step(module_read(protocol::module_code::kReadBaudRate));
    },
    [](const ReadValues &) -> std::optional<ProbeStep> {
        return fixed_step("net-key",
                          protocol::gateway_frame(protocol::gateway_code::kReadNetworkKey),
                          protocol::KeyKind::Network);
    },
    [](const ReadValues &) -> std::optional<ProbeStep> {
        return fixed_step("app-key",
                          protocol::gateway_frame(protocol::gateway_code::kReadApplicationKey),
                          protocol::KeyKind::Application);
    },
    [](const ReadValues &) -> std::optional<ProbeStep> {
        ProbeStep step = fixed_step(
            "nodes", protocol::mesh_frame(protocol::address_bytes(protocol::kAllNodesAddress),
                                          protocol::mesh_opcode::kLightLightnessGet));
        // The read goes to all nodes and several may answer, so the first answer must not end the
        // exchange.
        step.collect = true;
        return step;
    },
    [](const ReadValues &values) -> std::optional<ProbeStep> {
        if (values.nodes.isEmpty())
            return std::nullopt;
        // The same read as in the nodes step, now to one node and without collect, so it ends soon
        // after its answer. That answer also replaces the lightness noted from the nodes step, and
        // the set further down sends it to this same node.
        return ProbeStep{
            QStringLiteral("lightness ") + node_words(values.nodes.first()),
            protocol::mesh_frame(first_node(values), protocol::mesh_opcode::kLightLightnessGet),
            std::nullopt};
    },
    [](const ReadValues &values) -> std::optional<ProbeStep> {
        if (values.nodes.isEmpty())
            return std::nullopt;
        return ProbeStep{
            QStringLiteral("subscriptions ") + node_words(values.nodes.first()),
            protocol::mesh_frame(first_node(values),
                                 protocol::mesh_opcode::kConfigSigModelSubscriptionGet,
                                 first_node(values) + protocol::on_off_server_model_bytes()),
            std::nullopt};
    },
    [](const ReadValues &values) -> std::optional<ProbeStep> {
        if (!values.power_code)
            return std::nullopt;
        // The code is used as an index into the power items, so it has to be in their range;
        // note_value stores only codes that decode_power accepted.
        return ProbeStep{
            QStringLiteral("rf-power set ") + protocol::rf_power_items().at(*values.power_code),
            protocol::module_frame(protocol::module_code::kSetRfPower, *values.power_code),
            std::nullopt};
    },
    [](const ReadValues &values) -> std::optional<ProbeStep> {
        if (!values.network_key)
            return std::nullopt;
        // Both the words and the frame hold the real key here; the kind given last is what gets
        // them masked on output.
        return ProbeStep{
            QStringLiteral("net-key set ") + protocol::hex_text(*values.network_key),
            protocol::gateway_frame(protocol::gateway_code::kSetNetworkKey, *values.network_key),
            protocol::KeyKind::Network};
    },
    [](const ReadValues &values) -> std::optional<ProbeStep> {
        if (!values.application_key)
            return std::nullopt;
        return ProbeStep{QStringLiteral("app-key set ") +
                             protocol::hex_text(*values.application_key),
                         protocol::gateway_frame(protocol::gateway_code::kSetApplicationKey,
                                                 *values.application_key),
                         protocol::KeyKind::Application};
    },
    [](const ReadValues &values) -> std::optional<ProbeStep> {
        if (values.nodes.isEmpty() || !values.lightness)
            return std::nullopt;
        // The exact lightness read, low byte first as the set frame carries it: a level would
        // round it.
        const quint16 lightness = *values.lightness;
        // A lightness of 0x1234 goes out as 34 12.
        return send_step(protocol::mesh_frame(
            first_node(values), protocol::mesh_opcode::kLightLightnessSetUnacknowledged,
            two_bytes(quint8(lightness & 0xFF), quint8(lightness >> 8))));
    },
    [](const ReadValues &values) -> std::optional<ProbeStep> {
        if (!values.baud_digits)
            return std::nullopt;
        // The frame is joined by hand from the start byte, the code and the digits, however many
        // of them the read returned.
        return send_step(
            two_bytes(protocol::kModuleFrameStart, protocol::module_code::kSetBaudRate) +
            *values.baud_digits);
    },
};

// Takes note of what an answer says, for the sets that write it back.
void note_value(ReadValues &values, const protocol::Frame &answer)
{
    using protocol::FrameFamily;
    const QByteArray &parameters = answer.parameters;
    const bool module_answer = answer.family == FrameFamily::Module;
    // Only values that decode are noted: a set must not write back what the module cannot hold.
    if (module_answer && answer.code == protocol::module_code::kReadRfPower) {
        // An answer that does not decode leaves the value noted before it in place.
        if (const std::optional<quint8> code = protocol::decode_power(parameters))
            values.power_code = code;
    } else if (module_answer && answer.code == protocol::module_code::kReadBaudRate) {
        if (protocol::decode_baud_rate(parameters))
            values.baud_digits = parameters;
    } else if (answer.family == FrameFamily::KeyAnswer) {
        if (answer.key == protocol::KeyKind::Network)
            values.network_key = parameters;
        else
            values.application_key = parameters;
    } else if (answer.family == FrameFamily::NodeMessage &&
               answer.opcode == protocol::mesh_opcode::kLightLightnessStatus) {
        if (const std::optional<quint16> lightness = protocol::decode_lightness_status(parameters))
            values.lightness = lightness;
    }
}

// Runs the plan on an open port inside an event loop.
class Prober
{
public:
    Prober(serial::PortDevice *serial_port, std::optional<int> timeout_ms,
           protocol::CaptureFile *capture)
        : m_port(serial_port)
        , m_timeout(timeout_ms)
        , m_capture(capture)
    {
        for (QTimer *timer : {&m_deadline, &m_quiet, &m_piece_end}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
        // Prober is not a QObject, so its loop serves as the context of the connections: they are
        // cut when it is destroyed along with the Prober.
        QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, [this] { end_exchange(); });
        QObject::connect(&m_quiet, &QTimer::timeout, &m_loop, [this] { end_exchange(); });
        QObject::connect(&m_piece_end, &QTimer::timeout, &m_loop,
                         [this] { take(m_parser.end_piece()); });
        QObject::connect(m_port, &serial::PortDevice::ready_read, &m_loop, [this] { read(); });
        QObject::connect(m_port, &serial::PortDevice::bytes_written, &m_loop, [this] {
            // A read handled first has already counted the write as done at its call.
            if (!m_written && m_port->bytes_to_write() == 0) {
                m_written = true;
                m_written_ns = m_clock.nsecsElapsed();
            }
        });
        QObject::connect(m_port, &serial::PortDevice::error_occurred, &m_loop,
                         [this](QSerialPort::SerialPortError error) {
                             // The first failure is kept: closing the port or later errors must
                             // not overwrite its message.
                             if (error == QSerialPort::NoError || port_failure.size() > 0 ||
                                 !serial::is_device_gone_error(error))
                                 return;
                             port_failure = m_port->gone_message(m_port->error_string());
                             m_port->close();
                             m_loop.quit();
                         });
        m_clock.start();
    }

    void run()
    {
        // next is called from inside the loop because it may quit it at once, for instance when
        // the first write fails, and a quit before exec would be lost.
        QTimer::singleShot(0, &m_loop, [this] { next(); });
        m_loop.exec();
    }

    QVector<ProbeExchange> exchanges;
    QString port_failure;

private:
    void next()
    {
        // The index moves on before the step is made, so a step that is left out is passed over
        // and none runs twice.
        while (m_next_index < std::size(kProbePlan)) {
            const std::optional<ProbeStep> step = kProbePlan[m_next_index++](m_values);
            if (step) {
                begin(*step);
                return;
            }
        }
        m_loop.quit();
    }

    void begin(const ProbeStep &step)
    {
        m_current = step;
        m_exchange = ProbeExchange{};
        m_exchange.command = step.command;
        m_exchange.sent = step.frame;
        m_exchange.key = step.key;
        // Nothing of the exchange before may count in this one: key_at is a position within this
        // exchange's pieces, and a leftover of an earlier frame in the parser would shift it.
        m_read_times.clear();
        m_taken_bytes = 0;
        m_parser.discard_incomplete();
        m_piece_end.stop();
        // end_exchange may have started this timer again through its last take; left running, it
        // would end the new exchange too early.
        m_quiet.stop();
        // The frame is parsed back because awaited_answer and answers work on a decoded Frame. A
        // step's bytes must therefore parse to at least one item, as first needs one.
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::ToModule, step.frame);
        m_command = items.first().frame;
        const protocol::AwaitedAnswer awaited = protocol::awaited_answer(m_command);
        // The parser has to know before the write that a key is coming, so that the answer's first
        // bytes already find it prepared.
        if (awaited.key)
            m_parser.expect_key(*awaited.key);
        // The time of the call is provisional: bytes_written moves it to the end of the write,
        // unless a read is handled first.
        m_written = false;
        m_written_ns = m_clock.nsecsElapsed();
        // A short write counts as a failure too. It ends the whole probe, and this exchange is not
        // recorded.
        if (m_port->write(step.frame) != step.frame.size()) {
            port_failure = QStringLiteral("writing to %1 failed: %2")
                               .arg(m_port->port_path(), m_port->error_string());
            m_loop.quit();
            return;
        }
        if (m_capture)
            m_capture->write(protocol::Direction::ToModule, items, protocol::capture_time_now_us());
        // A timeout given by the user replaces either default. The deadline is not restarted by
        // reads, so it also bounds an exchange whose quiet timer is pushed back again and again by
        // a line that keeps sending.
        m_deadline.start(step.collect ? m_timeout.value_or(console::kNodeListWindowMs)
                                      : m_timeout.value_or(console::kReadAnswerMs));
    }

    void read()
    {
        // The bytes are taken from the port before the check, so those that come while no exchange
        // is open are dropped instead of turning up in a later one.
        const QByteArray bytes = m_port->read_all();
        if (bytes.isEmpty() || !m_current)
            return;
        const qint64 now_ns = m_clock.nsecsElapsed();
        // On a busy machine the answer's read may be handled before the end of the write is;
        // the write's call then stands for its end, so no piece comes before it.
        m_written = true;
        // The 0 is filled in by end_exchange. Pieces and m_read_times grow together, one entry per
        // read, and are matched by index there.
        m_exchange.pieces.append(ProbePiece{0, bytes});
        m_read_times.append(now_ns);
        const qint64 now_ms = now_ns / 1000000;
        take(m_parser.feed(bytes, now_ms));
        // The end is a time on m_clock in milliseconds: with a read at 250 and an end at 262 the
        // timer gets 12.
        if (const std::optional<qint64> ends_at = m_parser.piece_ends_at())
            m_piece_end.start(int(qMax<qint64>(0, *ends_at - now_ms)));
        // Quiet counts from the last read, also after the answer was complete.
        if (m_exchange.answered && !m_current->collect)
            m_quiet.start(console::kProbeQuietMs);
    }

    void take(const QVector<protocol::ParsedItem> &items)
    {
        if (m_capture && !items.isEmpty()) {
            m_capture->write(protocol::Direction::FromModule, items,
                             protocol::capture_time_now_us());
        }
        for (const protocol::ParsedItem &item : items) {
            // Where this item starts in all that came back. Unknown bytes count as well, since the
            // pieces contain them: after 3 unknown bytes and a frame of 2, a key answer starts at
            // 5, and hidden zeroes from there.
            const int at = m_taken_bytes;
            m_taken_bytes +=
                int(item.is_frame ? item.frame.bytes.size() : item.unknown_bytes.size());
            // What does not answer the command stays in the pieces and moves the position on, but
            // neither sets a value nor marks the exchange as answered.
            if (!item.is_frame || !protocol::answers(m_command, item.frame))
                continue;
            if (item.frame.family == protocol::FrameFamily::KeyAnswer && !m_exchange.key_at)
                m_exchange.key_at = at;
            note_value(m_values, item.frame);
            // A node that answers twice is listed once: answers from 3, 1 and 3 give 3, 1, and the
            // first of them is the node that later steps address.
            if (item.frame.family == protocol::FrameFamily::NodeMessage && m_current->collect &&
                !m_values.nodes.contains(item.frame.address))
                m_values.nodes.append(item.frame.address);
            m_exchange.answered = true;
        }
        // An answer may also be recognised by the piece timer, without a new read, and then the
        // quiet time has to start here. A running timer is left alone; only read pushes it back.
        if (m_exchange.answered && !m_current->collect && !m_quiet.isActive())
            m_quiet.start(console::kProbeQuietMs);
    }

    void end_exchange()
    {
        // The quiet timer can still fire after the last exchange of the plan has been stored, when
        // none is open.
        if (!m_current)
            return;
        m_deadline.stop();
        m_quiet.stop();
        m_piece_end.stop();
        // Bytes the parser still holds may turn out to be the answer once the piece is ended, so
        // this comes before the exchange is stored.
        take(m_parser.end_piece());
        // Times count from the end of the write: written at 2,000,000 ns and read at 14,500,000 ns
        // gives 12.5 ms.
        for (int i = 0; i < m_exchange.pieces.size(); ++i)
            m_exchange.pieces[i].at_ms = double(m_read_times.at(i) - m_written_ns) / 1e6;
        exchanges.append(m_exchange);
        // Cleared before next, which opens the following exchange or, at the end of the plan,
        // leaves none open.
        m_current.reset();
        next();
    }

    serial::PortDevice *m_port;
    // Empty means the default wait, which is a different one for the node list than for other
    // steps.
    std::optional<int> m_timeout;
    protocol::CaptureFile *m_capture;
    QEventLoop m_loop;
    QTimer m_deadline;
    QTimer m_quiet;
    QTimer m_piece_end;
    QElapsedTimer m_clock;
    protocol::FrameParser m_parser{protocol::Direction::FromModule};
    size_t m_next_index = 0; // of kProbePlan
    ReadValues m_values;
    // Set exactly while an exchange is open; read and end_exchange do nothing more without it.
    std::optional<ProbeStep> m_current;
    protocol::Frame m_command;
    ProbeExchange m_exchange;
    QVector<qint64> m_read_times;
    int m_taken_bytes = 0; // of this exchange's reads, handed out by the parser so far
    bool m_written = false;
    qint64 m_written_ns = 0;
};

} // namespace

QByteArray profile_json(const ModuleProfile &profile, bool show_keys)
{
    QJsonArray exchanges;
    for (const ProbeExchange &original : profile.exchanges) {
        // Only exchanges marked with a key are masked, and on a copy: the profile passed in keeps
        // the real bytes.
        const bool hide = original.key && !show_keys;
        const ProbeExchange exchange = hide ? hidden(original) : original;
        QJsonObject object;
        object.insert(QStringLiteral("command"), exchange.command);
        object.insert(QStringLiteral("sent"), protocol::hex_text(exchange.sent));
        // Names the key that was zeroed, so that a reader can tell masked bytes from a key that
        // really came back as zeros.
        if (hide)
            object.insert(QStringLiteral("hidden"), key_name(*exchange.key));
        QJsonArray pieces;
        for (const ProbePiece &piece : exchange.pieces) {
            QJsonObject json_piece;
            // Microseconds are all a serial line's timing needs.
            json_piece.insert(QStringLiteral("at_ms"), std::round(piece.at_ms * 1000) / 1000);
            json_piece.insert(QStringLiteral("bytes"), protocol::hex_text(piece.bytes));
            pieces.append(json_piece);
        }
        object.insert(QStringLiteral("pieces"), pieces);
        exchanges.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("mesh-module-profile"));
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("recorded"), profile.recorded.toUTC().toString(Qt::ISODate));
    root.insert(QStringLiteral("port"), profile.port);
    root.insert(QStringLiteral("baud_rate"), profile.baud_rate);
    root.insert(QStringLiteral("exchanges"), exchanges);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Access is limited to the owner because the profile holds whole keys when the invocation shows
// them. The error text is set only on failure.
bool write_private_file(const QString &path, const QByteArray &contents, QString &error)
{
    QString reason;
    if (console::write_whole_file(path, contents, &reason, console::WholeFile::Access::OwnerOnly))
        return true;
    error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return false;
}

QString probe_table(const ModuleProfile &profile)
{
    // A negative width aligns left. The rows below must use the same widths as this header; a
    // longer command is not cut but pushes its row to the right.
    QString table = QStringLiteral("%1 %2 %3 %4\n")
                        .arg(QStringLiteral("command"), -36)
                        .arg(QStringLiteral("pieces"), 6)
                        .arg(QStringLiteral("first piece"), 12)
                        .arg(QStringLiteral("answer"));
    for (const ProbeExchange &exchange : profile.exchanges) {
        // The table is shown on a screen: a key in it would be as bad as one in the file.
        QString command = exchange.command;
        // Only a set has its key in the words, and it becomes "net-key set KEY"; a read keeps its
        // words. This does not depend on whether the invocation shows keys.
        if (exchange.key && exchange.sent.size() > 3)
            command = command.section(QLatin1Char(' '), 0, 1) + QStringLiteral(" KEY");
        const QString first =
            exchange.pieces.isEmpty()
                ? QStringLiteral("-")
                : QStringLiteral("%1 ms").arg(exchange.pieces.first().at_ms, 0, 'f', 1);
        table += QStringLiteral("%1 %2 %3 %4\n")
                     .arg(command, -36)
                     .arg(exchange.pieces.size(), 6)
                     .arg(first, 12)
                     .arg(exchange.answered ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return table;
}

int run_probe(const Invocation &invocation, const CliOutput &output)
{
    ModuleLink link;
    // What the line held before the probe began answers none of its frames: it is discarded.
    if (const std::optional<int> code = open_module_link(link, invocation, output))
        return *code;
    const QString path = serial::port_device_path(link.port.port_name());

    ModuleProfile profile;
    profile.recorded = QDateTime::currentDateTimeUtc();
    profile.port = path;
    profile.baud_rate = invocation.baud;
    Prober prober(&link.port, invocation.timeout_ms, link.capture_file());
    prober.run();
    // A lost port or a failed write ends here, before the output file is touched, so no partial
    // profile is written.
    if (!prober.port_failure.isEmpty()) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(prober.port_failure)));
        return kExitPort;
    }
    serial::drain_and_close(&link.port, console::kDrainBeforeCloseMs);
    profile.exchanges = prober.exchanges;
    // A capture that failed on the way (a full disk) makes the exit 4, whatever else happens.
    const bool capture_lost = capture_failed(link.capture, invocation, output);
    // Each return below goes through this, so a lost capture shows in the exit code whether the
    // probe passed or failed.
    const auto exit_code = [capture_lost](int code) {
        return capture_lost ? with_report_problem(code) : code;
    };

    QString error;
    if (!write_private_file(invocation.out_path, profile_json(profile, invocation.show_keys),
                            error)) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(error)));
        return exit_code(kExitFailed);
    }
    output.out(probe_table(profile));
    // Bytes of any kind count, also those that answered no command: the hint below is for a line
    // that stayed silent throughout.
    const bool any_answer =
        std::any_of(profile.exchanges.cbegin(), profile.exchanges.cend(),
                    [](const ProbeExchange &exchange) { return !exchange.pieces.isEmpty(); });
    if (!any_answer) {
        // Recorded all the same: a silent module is worth knowing about, but mostly it is the
        // wrong port or line speed.
        output.err(QStringLiteral("mesh-cli: probe: nothing came back from %1; check the port "
                                  "and --baud\n")
                       .arg(printable(path)));
        return exit_code(kExitFailed);
    }
    return exit_code(kExitPassed);
}

} // namespace cli
