// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "cli/monitor.h"

#include "base/stop_signals.h"
#include "cli/reports.h"
#include "cli/value_match.h"
#include "protocol/frame_parser.h"
#include "serial/port_control.h"
#include "serial/port_device.h"
#include "serial/port_failure.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QTimer>

namespace cli {

namespace {

// Listens on an open port and prints what arrives as time-stamped lines until it is stopped or the
// port is lost. Bytes go from the port's ready_read through the frame parser to show, which writes
// them to the capture and then to the output; a timer flushes what the parser still holds when
// nothing follows. run blocks in a local event loop, which stop and on_error end. run_monitor
// opens the link, connects the stop signals before it calls run, and turns the outcome into an
// exit code. The port, capture, invocation and output are borrowed and must outlive the Monitor.
class Monitor : public QObject
{
public:
    Monitor(serial::PortDevice *serial_port, const Invocation &monitor_invocation,
            const CliOutput &monitor_output, protocol::CaptureFile *capture)
        : m_port(serial_port)
        , m_capture(capture)
        , m_invocation(monitor_invocation)
        , m_output(monitor_output)
    {
        m_keys = key_visibility(m_invocation);
        m_piece_end.setSingleShot(true);
        m_piece_end.setTimerType(Qt::PreciseTimer);
        connect(&m_piece_end, &QTimer::timeout, this, [this] { show(m_parser.end_piece()); });
        connect(m_port, &serial::PortDevice::ready_read, this, &Monitor::read_port);
        connect(m_port, &serial::PortDevice::error_occurred, this, &Monitor::on_error);
        m_clock.start();
    }

    // Until stop() or the port is lost; then whatever is still held is shown, a frame cut short
    // as the bytes it has.
    void run()
    {
        // Quitting a loop that is not running yet has no effect, so a stop that came earlier is
        // seen only through the flag.
        if (!m_stopped && m_port->is_open())
            m_loop.exec();
        show(m_parser.end_piece());
    }
    void stop()
    {
        m_stopped = true;
        m_loop.quit();
    }
    QString port_problem() const { return m_port_problem; }

private:
    void read_port()
    {
        const QByteArray bytes = m_port->read_all();
        if (bytes.isEmpty())
            return;
        const qint64 now = m_clock.elapsed();
        // A piece flushed later by the timer is shown with the time of its last read, not of the
        // flush.
        m_last_read = QDateTime::currentDateTime();
        show(m_parser.feed(bytes, now));
        // The parser gives the end as a time on m_clock, the timer wants what is left: read at
        // 1000 with an end at 1020, it waits 20 ms. An end already past gives 0, never a negative
        // wait, and a new read restarts the timer.
        if (const std::optional<qint64> ends_at = m_parser.piece_ends_at())
            m_piece_end.start(int(qMax<qint64>(0, *ends_at - now)));
        else
            m_piece_end.stop();
    }

    void show(const QVector<protocol::ParsedItem> &items)
    {
        if (m_capture && !items.isEmpty()) {
            m_capture->write(protocol::Direction::FromModule, items,
                             protocol::capture_time_now_us());
        }
        for (const protocol::ParsedItem &item : items) {
            m_output.out(monitor_line(m_last_read, received_item(item, m_keys), m_invocation.json) +
                         QLatin1Char('\n'));
        }
    }

    void on_error(QSerialPort::SerialPortError error)
    {
        // Other errors leave the monitor running, and only the first loss is reported.
        if (!serial::is_device_gone_error(error) || !m_port_problem.isEmpty())
            return;
        m_port_problem = m_port->gone_message(m_port->error_string());
        m_port->close();
        stop();
    }

    serial::PortDevice *m_port;
    protocol::CaptureFile *m_capture;
    const Invocation &m_invocation;
    const CliOutput &m_output;
    protocol::KeyVisibility m_keys = protocol::KeyVisibility::Hidden;
    protocol::FrameParser m_parser{protocol::Direction::FromModule};
    QTimer m_piece_end;
    QElapsedTimer m_clock;
    QDateTime m_last_read = QDateTime::currentDateTime();
    QString m_port_problem;
    QEventLoop m_loop;
    bool m_stopped = false;
};

} // namespace

QString monitor_line(const QDateTime &at, const ReceivedItem &item, bool json)
{
    const QString time = at.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (!json)
        return time + QStringLiteral(" <- ") + printable(item_line(item));
    return QString::fromUtf8(
        QJsonDocument(monitor_object(at, item)).toJson(QJsonDocument::Compact));
}

QJsonObject monitor_object(const QDateTime &at, const ReceivedItem &item)
{
    QJsonObject object;
    object.insert(QStringLiteral("time"), at.toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("hex"), report_hex(item));
    object.insert(QStringLiteral("decoded"), item.description);
    // An item with a hidden key gets no value field, even when it has a value.
    if (item.value && item.hidden_key_hex.isEmpty())
        object.insert(QStringLiteral("value"), *item.value);
    return object;
}

int run_monitor(const Invocation &invocation, const CliOutput &output)
{
    console::StopSignals stop_signals;
    ModuleLink link;
    if (const std::optional<int> code = open_module_link(link, invocation, output))
        return *code;
    Monitor monitor(&link.port, invocation, output, link.capture_file());
    if (invocation.verbose) {
        output.err(QStringLiteral("monitoring %1 at %2 bit/s; Ctrl-C ends\n")
                       .arg(printable(serial::port_device_path(link.port.port_name())))
                       .arg(invocation.baud));
    }
    // A stop is the way a monitor ends: not a failure.
    QObject::connect(&stop_signals, &console::StopSignals::received, &monitor, &Monitor::stop);
    // This must follow the connect, or a signal that came while the port was being opened would
    // reach no slot. The stop it causes sets m_stopped, and run then skips its loop.
    stop_signals.deliver_pending();
    monitor.run();
    if (!monitor.port_problem().isEmpty()) {
        output.err(QStringLiteral("mesh-cli: %1\n").arg(printable(monitor.port_problem())));
        return kExitPort;
    }
    link.port.close();
    if (capture_failed(link.capture, invocation, output))
        return kExitReport;
    return kExitPassed;
}

} // namespace cli
