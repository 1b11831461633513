// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/mainwindow.h"

#include "app/app_options.h"
#include "app/counter_label.h"
#include "app/desktop_widgets.h"
#include "app/find_bar.h"
#include "app/font_fit.h"
#include "app/network_nodes_model.h"
#include "app/network_view.h"
#include "app/node_table.h"
#include "app/receive_view.h"
#include "app/session_logger.h"
#include "base/console_limits.h"
#include "base/console_texts.h"
#include "commands/command_catalogue.h"
#include "commands/command_tooltips.h"
#include "commands/fields.h"
#include "commands/guide_examples.h"
#include "commands/response_flags.h"
#include "form/mainwindowform.h"
#include "protocol/frame_parser.h"
#include "protocol/values.h"
#include "responses/dispatch.h"
#include "serial/baud_rate.h"
#include "serial/byte_counter.h"
#include "serial/hex_codec.h"
#include "serial/network_address.h"
#include "serial/port_failure.h"
#include "serial/port_order.h"
#include "serial/ser2net_refusal.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QSerialPort>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(QStringList(), serial::PortListSource(), parent)
{}

MainWindow::MainWindow(const QStringList &named_ports, serial::PortListSource port_source,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_ui(new MainWindowForm)
    , m_named_ports(named_ports)
    , m_port_source(port_source ? std::move(port_source)
                                : serial::PortListSource(serial::detected_port_names))
    , m_identity_of(serial::system_port_identity)
{
    m_ui->setupUi(this);
    m_clock.start();
    const StartKeys keys =
        read_start_keys(StartKeys{m_ui->netkey->toPlainText(), m_ui->appkey->toPlainText()});
    m_ui->netkey->setPlainText(keys.network_key);
    m_ui->appkey->setPlainText(keys.application_key);
    m_keep_port_open = read_keep_open_setting();
    m_confirm_destructive = read_confirm_destructive_setting();
    m_baud_rate = read_baud_rate_setting();

    m_receive_view =
        new ReceiveView(m_ui->revdata,
                        {console::kReceiveViewMaxLines, console::kReceiveViewMaxChars,
                         console::kReceiveViewMaxLineChars, console::kReceiveViewMaxOpenLineChars},
                        {console::kReceiveViewPaintMs, console::kReceiveViewFloodPaintMs}, this);

    m_session_logger = new SessionLogger(this);
    connect(m_session_logger, &SessionLogger::notice, this, &MainWindow::insert_note);
    m_nodes_model = new NetworkNodesModel(this);
    connect(m_session_logger, &SessionLogger::recorded, m_nodes_model,
            &NetworkNodesModel::add_event);
    auto *find_bar = new FindBar(m_ui->revdata, m_receive_view);
    addAction(find_bar->find_action());
    m_receive_view->add_context_actions({m_session_logger->save_action(), find_bar->find_action()});

    m_serial = new serial::PortDevice(this);
    m_serial->setObjectName(QStringLiteral("port_device"));
    m_network_ports = read_network_ports_setting();

    // The port list is filled by the first port scan: a list filled here would be emptied by
    // init_connections at once, and the system's port enumeration is the costliest step of start.
    setWindowTitle(console::window_title());
    init_connections();
    connect_command_buttons();

    m_ui->tableWidget->setColumnWidth(0, console::kNodeTableColumnWidth);
    m_node_table = new NodeTable(m_ui->tableWidget, this);
    set_led_state(m_ui->led1, 1);
    m_send_count = 0;
    m_receive_count = 0;

    m_receive_count_label = new QLabel(this);
    m_send_count_label = new QLabel(this);
    m_receive_count_label->setObjectName(QStringLiteral("receive_count_label"));
    m_send_count_label->setObjectName(QStringLiteral("send_count_label"));
    const QSize counter_size(console::kCounterLabelWidth, console::kCounterLabelHeight);
    make_counter_label(m_receive_count_label, counter_size);
    make_counter_label(m_send_count_label, counter_size);
    show_count(m_send_count_label, console::send_count_prefix(), 0);
    show_count(m_receive_count_label, console::receive_count_prefix(), 0);
    m_ui->statusBar->addPermanentWidget(m_send_count_label, 0);
    m_ui->statusBar->addPermanentWidget(m_receive_count_label, 0);

    m_ui->tableWidget->setHorizontalHeaderLabels(QStringList{console::node_table_header()});
    connect(m_ui->tableWidget, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { open_network_view_at_row(row); });
    auto *network_view_action = new QAction(tr("网络视图"), this);
    network_view_action->setObjectName(QStringLiteral("network_view_action"));
    network_view_action->setToolTip(QStringLiteral(
        "Network view: every node the session knows, its state, answers and delays."));
    connect(network_view_action, &QAction::triggered, this, [this] { show_network_view(); });
    m_ui->toolBar->addAction(network_view_action);

    // The receive counter counts every chunk at once; its label is repainted with the lines.
    connect(m_receive_view, &ReceiveView::painted, this, [this] {
        show_count(m_receive_count_label, console::receive_count_prefix(), m_receive_count);
    });
    setup_desktop_behaviour();
}

MainWindow::~MainWindow()
{
    // The form object was created without a parent, so nothing else deletes it.
    delete m_ui;
}

void MainWindow::start_session_log(const QString &log_path, bool log_keys,
                                   const QString &capture_path)
{
    m_session_logger->start(log_path, log_keys, capture_path);
}

// Replaces the value the constructor read from the settings. When off, each send from the send box
// first closes and reopens the port; when on, an open port is used as it is, and run_command
// cancels any reopening its plan asks for.
void MainWindow::set_keep_port_open(bool keep_open)
{
    m_keep_port_open = keep_open;
}

void MainWindow::set_demo_port(const QString &device_path, const QString &log_path)
{
    m_demo_port = device_path;
    m_demo_log = log_path;
}

// The function must be callable: it is used without a test and, unlike the constructor's port
// source, has no fallback.
void MainWindow::set_port_identities(std::function<QString(const QString &)> identity)
{
    m_identity_of = std::move(identity);
}

void MainWindow::init_connections()
{
    m_ui->showtime->setChecked(true);
    m_ui->hexrev->setChecked(true);
    m_ui->hexsend->setChecked(true);
    m_ui->line->setChecked(true);

    m_ui->serialBox->clear();

    m_port_scan_timer = new QTimer(this);
    m_port_scan_timer->setObjectName(QStringLiteral("port_scan_timer"));
    connect(m_port_scan_timer, &QTimer::timeout, this, &MainWindow::showvalidport);
    m_port_scan_timer->start(console::kPortScanIntervalMs);

    connect(m_ui->openButton, &QPushButton::clicked, this, &MainWindow::btn_open_port);

    m_reopen_timer = new QTimer(this);
    m_reopen_timer->setObjectName(QStringLiteral("reopen_timer"));
    connect(m_reopen_timer, &QTimer::timeout, this, &MainWindow::uart_timer);
    m_reopen_timer->start(console::kReopenIntervalMs);

    m_send_timer = new QTimer(this);
    m_send_timer->setObjectName(QStringLiteral("send_timer"));
    // Started again after each send: two sends stand a whole interval apart, also after a tick
    // that came late (a repeating timer would catch up with a shorter one).
    m_send_timer->setSingleShot(true);
    m_send_timer->setTimerType(Qt::PreciseTimer);
    connect(m_send_timer, &QTimer::timeout, this, &MainWindow::timed_send_tick);
    connect(m_ui->senddata, &QPushButton::clicked, [this] { emit my_send_signals(true); });

    connect(this, &MainWindow::my_send_signals, this, &MainWindow::btn_send_data);
    connect(m_serial, &serial::PortDevice::ready_read, this, &MainWindow::receive_data);
    m_receive_pacer = new serial::ReceivePacer(
        m_serial->serial_port(),
        {console::kReceivePaceGapMs, console::kReceivePaceQuickReads, console::kReceivePaceMs},
        this);
    connect(m_receive_pacer, &serial::ReceivePacer::read_due, this, &MainWindow::receive_data);
    m_join_timer = new QTimer(this);
    m_join_timer->setObjectName(QStringLiteral("join_timer"));
    m_join_timer->setSingleShot(true);
    m_join_timer->setTimerType(Qt::PreciseTimer);
    connect(m_join_timer, &QTimer::timeout, this, &MainWindow::end_join_wait);
    connect(m_serial, &serial::PortDevice::error_occurred, this,
            [this](QSerialPort::SerialPortError error) { handle_port_error(error); });
    connect(m_serial, &serial::PortDevice::reconnected, this, [this] {
        m_refusal_said.reset();
        m_ui->openButton->setText(console::close_port_caption());
        note_port_opened(false);
    });
    connect(m_serial, &serial::PortDevice::reconnect_due, this,
            &MainWindow::retry_lost_network_port);
    connect(m_serial, &serial::PortDevice::refused, this, &MainWindow::note_refusal);
}

void MainWindow::connect_command_buttons()
{
    for (const commands::CommandEntry &entry : commands::command_catalogue()) {
        const commands::Command command = entry.command;
        connect(command_button(command), &QAbstractButton::clicked, this,
                [this, command] { run_command(command); });
    }
}

QAbstractButton *MainWindow::command_button(commands::Command command) const
{
    return findChild<QAbstractButton *>(QLatin1String(catalogue_entry(command).object_name));
}

// State 0 is green and any other value grey, which is the reverse of what one might expect;
// callers pass 0 for on and 1 for off. The radius of 8 is half the 16-pixel side, which makes the
// square a disc.
void MainWindow::set_led_state(QLabel *label, int state)
{
    label->setText(QString());
    const QString colour =
        state == 0 ? QStringLiteral("rgb(0,255,0)") : QStringLiteral("rgb(192,192,192)");
    label->setStyleSheet(QStringLiteral("min-width:16px;min-height:16px;max-width:16px;"
                                        "max-height:16px;border-radius:8px;"
                                        "border:1px solid black;background-color:") +
                         colour);
}

void MainWindow::show_count(QLabel *label, const QString &prefix, long count)
{
    set_counter_text(label, serial::count_text(prefix, count));
}

void MainWindow::setup_desktop_behaviour()
{
    for (QPlainTextEdit *field : {m_ui->netkey, m_ui->appkey, m_ui->led_addr, m_ui->group_id})
        make_one_line_field(field);
    // Device names of any length: the list shows their start, the tooltip the whole name.
    m_ui->serialBox->setProperty(kTextsFromOutside, true);
    // A port shared over the network is typed in: tcp://HOST:PORT or rfc2217://HOST:PORT.
    m_ui->serialBox->setEditable(true);
    m_ui->serialBox->setInsertPolicy(QComboBox::NoInsert);
    m_ui->serialBox->lineEdit()->setPlaceholderText(QStringLiteral("rfc2217://host:port"));
    // Filled with its own background, the field's blinking cursor repaints the field alone, not
    // the window beneath it.
    m_ui->serialBox->lineEdit()->setAutoFillBackground(true);
    on_return_in_box(m_ui->serialBox, [this] { take_typed_port(); });
    // Any rate is typed in; the three listed are picked.
    m_ui->baudrateBox->setEditable(true);
    m_ui->baudrateBox->setInsertPolicy(QComboBox::NoInsert);
    m_ui->baudrateBox->lineEdit()->setAutoFillBackground(true);
    show_baud_rate(m_baud_rate);
    on_return_in_box(m_ui->baudrateBox, [this] { take_typed_baud_rate(); });
    connect(m_ui->baudrateBox, QOverload<int>::of(&QComboBox::activated), this,
            [this] { take_typed_baud_rate(); });
    add_send_shortcut(m_ui->send, [this] { emit my_send_signals(true); });
    auto *tooltips = new CommandToolTips([this] { return command_inputs(); }, this);
    for (const commands::CommandEntry &entry : commands::command_catalogue())
        tooltips->watch(command_button(entry.command), entry.command);
    set_row_tooltips(m_ui->listWidget, commands::module_guide_tooltip);
    set_row_tooltips(m_ui->listWidget_2, commands::gateway_guide_tooltip);
    // The captions are short, in English most of all: the tooltips say what they stand for.
    m_ui->openButton->setToolTip(QStringLiteral("Opens or closes the port chosen in the list."));
    m_ui->baudrateBox->setToolTip(
        QStringLiteral("Baud rate in bit/s: pick one, or type any rate and press Enter. It applies "
                       "to the open port at once (not to a tcp:// port) and to every open."));
    m_ui->senddata->setToolTip(QStringLiteral("Sends the send box (Ctrl+Return)."));
    m_ui->hexrev->setToolTip(
        QStringLiteral("Hex receive: shows the bytes received as hex; off, as text."));
    m_ui->hexsend->setToolTip(
        QStringLiteral("Hex send: the send box holds hex byte pairs; off, text."));
    m_ui->line->setToolTip(QStringLiteral("New line: ends each chunk received with a line end."));
    m_ui->showtime->setToolTip(QStringLiteral(
        "Time stamps and chunks: each chunk received on a line of its own after its time, and "
        "each send echoed."));
    m_ui->timesend->setToolTip(
        QStringLiteral("Timed send: sends the send box every so many milliseconds."));
    m_ui->spinBox->setToolTip(
        QStringLiteral("Timed send interval in ms. Sends stand at least the frame gap (%1 ms) "
                       "and %2 ms apart: 0 sends as fast as that allows, at most %3 frames a "
                       "second.")
            .arg(read_frame_gap_setting())
            .arg(console::kTimedSendMinIntervalMs)
            .arg(1000 / serial::timed_send_interval_ms(0, read_frame_gap_setting())));
    m_ui->clear_data->setToolTip(QStringLiteral("Clears the receive view and the byte counters."));
    m_ui->label->setToolTip(QStringLiteral("Example frames of the gateway's own commands."));
    m_ui->label_8->setToolTip(
        QStringLiteral("Example frames of the commands of both gateway and node."));
    m_ui->label_6->setToolTip(QStringLiteral(
        "The node's address, its light (green when on), its brightness level and its buttons."));
}

// --- Port -------------------------------------------------------------------------------------

QStringList MainWindow::current_port_names() const
{
    // Network ports come after the adapters: at start the window opens an adapter, as before.
    return serial::port_list_names(m_named_ports + m_typed_ports, m_port_source(), m_network_ports);
}

void MainWindow::take_typed_port()
{
    const QString text = m_ui->serialBox->currentText().trimmed();
    if (text.isEmpty()) {
        m_ui->serialBox->setEditText(m_ui->serialBox->itemText(m_ui->serialBox->currentIndex()));
        return;
    }
    QString name = text;
    if (serial::is_network_port_name(text)) {
        const serial::NetworkAddressParse parse = serial::parse_network_address(text);
        if (!parse.address && !parse.options.isEmpty()) {
            insert_note(
                tr("提示：不接受 pyserial 的选项 %1，请去掉后再输入\r\n").arg(parse.options));
            return;
        }
        if (!parse.address) {
            insert_note(tr("提示：网络端口写作 tcp://主机:端口 或 rfc2217://主机:端口\r\n"));
            return;
        }
        name = serial::network_port_name(*parse.address);
        remember_network_port(name);
    } else if (const int listed = serial::listed_port_index(m_port_names, text); listed >= 0) {
        name = m_port_names.at(listed);
    } else {
        m_typed_ports.prepend(name);
    }
    m_wanted_port = m_identity_of(name);
    m_lost_port.clear();
    // The user's own choice: its failure is said below, not as the start's.
    m_start_open_tried = true;
    m_ui->serialBox->setEditText(name);
    const QStringList listed_before = m_port_names;
    showvalidport(); // a new entry: rebuilt with the typed entry current, and opened
    const bool rebuilt = m_port_names != listed_before;
    const int index = m_ui->serialBox->findText(name);
    if (m_ui->serialBox->currentIndex() != index)
        m_ui->serialBox->setCurrentIndex(index);
    else if (!rebuilt && (!m_serial->is_open() || serial::port_device_path(m_serial->port_name()) !=
                                                      serial::port_device_path(name)))
        on_serialBox_currentIndexChanged(index);
    if (!m_serial->is_open())
        insert_note(console::start_open_failed_text(failure_reason_text()));
}

void MainWindow::remember_network_port(const QString &name)
{
    if (!m_network_ports.contains(name))
        m_network_ports.prepend(name);
    // The file's list, not the window's: another console may have used ports meanwhile.
    write_network_ports_setting(
        serial::remembered_network_ports(read_network_ports_setting(), name));
}

void MainWindow::retry_lost_network_port()
{
    if (!m_serial->is_network() || m_serial->is_open() || m_lost_port.isEmpty() ||
        m_lost_port != m_serial->port_name() || m_ui->serialBox->currentText() != m_lost_port)
        return;
    m_serial->start_reconnect();
}

std::optional<qint32> MainWindow::baud_box_rate()
{
    const std::optional<qint32> rate = serial::parse_baud_rate(m_ui->baudrateBox->currentText());
    if (!rate) {
        insert_note(
            tr("提示：波特率应为 1 到 %1 之间的整数，例如 115200\r\n").arg(console::kMaxBaudRate));
    }
    show_baud_rate(rate.value_or(m_baud_rate));
    return rate;
}

void MainWindow::take_typed_baud_rate()
{
    const std::optional<qint32> rate = baud_box_rate();
    if (!rate || (*rate == m_baud_rate && *rate == m_serial->baud_rate()))
        return;
    if (!m_serial->set_baud_rate(*rate)) {
        // A device gone meanwhile is noted and closed by the error handling.
        if (m_serial->is_open()) {
            insert_note(tr("提示：串口 %1 不接受波特率 %2：%3\r\n")
                            .arg(serial::port_device_path(m_serial->port_name()),
                                 QString::number(*rate), m_serial->error_string()));
        }
        show_baud_rate(m_baud_rate);
        return;
    }
    m_baud_rate = *rate;
}

void MainWindow::show_baud_rate(qint32 baud_rate)
{
    const QString text = QString::number(baud_rate);
    const int listed = m_ui->baudrateBox->findText(text);
    if (listed >= 0)
        m_ui->baudrateBox->setCurrentIndex(listed);
    m_ui->baudrateBox->setEditText(text);
}

void MainWindow::set_baud_rate(qint32 baud_rate)
{
    m_baud_rate = baud_rate;
    show_baud_rate(baud_rate);
}

bool MainWindow::open_chosen_port()
{
    // The baud box is read at each open by the user or the port list (a rate typed without Enter
    // is taken here); a reopen keeps the rate the port holds.
    if (const std::optional<qint32> rate = baud_box_rate())
        m_baud_rate = *rate;
    return m_serial->open(m_ui->serialBox->currentText(), m_baud_rate, console::kNetworkConnectMs);
}

void MainWindow::open_selected_port()
{
    m_ui->serialBox->setToolTip(m_ui->serialBox->currentText());
    // Only the very first try may leave a note. The flag is set before the result is known, so a
    // success uses it up as well, and later failures on this path are silent.
    const bool first_try = !m_start_open_tried;
    m_start_open_tried = true;
    if (open_chosen_port()) {
        m_ui->openButton->setText(console::close_port_caption());
        // During a rebuild of the list the program picked the port, not the user, so it must not
        // count as the user's choice.
        note_port_opened(!m_rebuilding_port_list);
    } else if (first_try) {
        // At start nobody has clicked yet: say at once why the port stays closed, without a box.
        insert_note(console::start_open_failed_text(failure_reason_text()));
    }
}

bool MainWindow::reopen_port()
{
    // A reconnect would toggle the remote board's lines and give up ser2net's one connection.
    if (m_serial->is_network() && m_serial->is_open())
        return true;
    m_receive_pacer->take_held();
    serial::drain_and_close(m_serial, console::kDrainBeforeCloseMs);
    if (m_serial->open(m_serial->port_name(), m_serial->baud_rate(), console::kNetworkConnectMs)) {
        note_port_opened(false);
        return true;
    }
    // A timed send would meet the same failure at every tick, each time with a box that the next
    // tick brings back before the user can close the window.
    if (m_ui->timesend->isChecked())
        m_ui->timesend->setChecked(false);
    show_failure_report();
    // The box runs its own event loop: a list rebuild may have opened the port behind it, and what
    // was written to it since must not be dropped by a close.
    if (!m_serial->is_open())
        close_port_after_failure();
    return m_serial->is_open();
}

void MainWindow::note_port_opened(bool chosen)
{
    // While the port was closed nothing was heard: a piece held is not left alone by a quiet spell.
    m_joiner.not_quiet_until(m_clock.elapsed());
    m_gone_port.clear();
    const QString name = m_serial->port_name();
    const QString identity = m_identity_of(name);
    // The user's choice, or the first port opened at all; a fallback while the adapter is away
    // does not replace it.
    if (chosen || m_wanted_port.isEmpty())
        m_wanted_port = identity;
    if (chosen && m_serial->is_network())
        remember_network_port(m_serial->port_name());
    const bool back = !m_lost_port.isEmpty() && identity == m_wanted_port;
    if (back || chosen)
        m_lost_port.clear();
    // The reopen after a command or before a send opens the port the view named already.
    if (name == m_announced_port)
        return;
    m_announced_port = name;
    const QString path = serial::port_device_path(name);
    if (back)
        insert_note(tr("提示：串口 %1 已重新打开\r\n").arg(path));
    else if (!m_demo_port.isEmpty() && path == m_demo_port)
        insert_note(
            tr("提示：串口 %1 已打开：模拟模块（mesh-module-sim），它收到的每一帧记在 %2\r\n")
                .arg(path, m_demo_log));
    else
        insert_note(tr("提示：串口 %1 已打开\r\n").arg(path));
}

void MainWindow::note_port_lost()
{
    const QString name = m_serial->port_name();
    insert_note(tr("提示：串口 %1 已断开\r\n").arg(serial::port_device_path(name)));
    m_announced_port.clear();
    m_gone_port = name;
    if (m_identity_of(name) == m_wanted_port)
        m_lost_port = name;
}

bool MainWindow::refused_while_port_gone()
{
    if (m_gone_port.isEmpty() || m_serial->is_open())
        return false;
    // A timed send would meet the same at every tick.
    if (m_ui->timesend->isChecked())
        m_ui->timesend->setChecked(false);
    // Said once while it is the newest line: clicks and queued frames do not repeat it.
    if (!m_gone_refusal_is_newest) {
        insert_note(
            tr("提示：串口 %1 已断开，未发送\r\n").arg(serial::port_device_path(m_gone_port)));
        m_gone_refusal_is_newest = true;
    }
    return true;
}

void MainWindow::close_port_after_failure()
{
    m_serial->close();
    m_announced_port.clear();
    m_ui->openButton->setText(console::open_port_caption());
}

QString MainWindow::failure_reason_text() const
{
    const QString name = m_serial->port_name();
    if (m_serial->is_network()) {
        QString reason;
        switch (m_serial->network_error()) {
        case QAbstractSocket::ConnectionRefusedError:
            reason = tr("连接被拒绝（ser2net 是否在运行？）");
            break;
        case QAbstractSocket::HostNotFoundError:
            reason = tr("找不到主机");
            break;
        case QAbstractSocket::SocketTimeoutError:
            reason = tr("主机无应答");
            break;
        default:
            reason = m_serial->network_failure(); // the system's own words
            break;
        }
        if (m_serial->refusal())
            reason = serial::ser2net_refusal_reason_text(*m_serial->refusal());
        return tr("无法连接 %1：%2").arg(name, reason);
    }
    return serial::port_failure_reason_text(
        serial::explain_port_failure(name, m_serial->error(), m_serial->error_string()));
}

void MainWindow::show_failure_report()
{
    // One report at a time: a timed send to a dead port must not stack boxes.
    if (m_failure_report_shown)
        return;
    // Put together before the box opens, because the box's event loop may use the port and change
    // its last error.
    const QString text =
        console::port_open_failed_text() + QLatin1Char('\n') + failure_reason_text();
    // The call below returns only when the user closes the box. Timers go on meanwhile, and a
    // failure they meet finds the flag set and returns.
    m_failure_report_shown = true;
    QMessageBox::information(this, console::notice_title(), text, QMessageBox::Ok,
                             QMessageBox::NoButton);
    m_failure_report_shown = false;
}

void MainWindow::handle_port_error(int error)
{
    // A vanished device keeps reporting read errors at full speed until the port is closed.
    // A lost connection is reported once, with the socket already closed.
    if (!serial::is_device_gone_error(QSerialPort::SerialPortError(error)))
        return;
    if (m_serial->is_network()) {
        // Refused by ser2net just after it opened: note_refusal() said so, and it is tried again
        // as a lost connection is.
        if (!m_serial->refusal()) {
            m_refusal_said.reset();
            note_port_lost();
        } else {
            // Gone as a lost connection is: nothing is sent to it until it is back.
            m_gone_port = m_serial->port_name();
            if (m_identity_of(m_serial->port_name()) == m_wanted_port)
                m_lost_port = m_serial->port_name();
        }
        close_port_after_failure();
    } else if (m_serial->is_open()) {
        note_port_lost();
        close_port_after_failure();
    }
}

void MainWindow::note_refusal()
{
    // Once while the tries meet the same refusal, not at every try.
    const std::optional<serial::Ser2netRefusalText> &refusal = m_serial->refusal();
    if (!refusal || (m_refusal_said && m_refusal_said->sentence == refusal->sentence))
        return;
    m_refusal_said = refusal;
    insert_note(tr("提示：%1\r\n").arg(failure_reason_text()));
}

void MainWindow::showvalidport()
{
    retry_lost_network_port();
    const QStringList names = current_port_names();
    if (names == m_port_names)
        return;
    const QString current = m_ui->serialBox->currentText();
    if (m_serial->is_open() && !names.contains(current))
        note_port_lost();
    m_port_names = names;
    QStringList identities;
    for (const QString &name : names)
        identities.append(m_identity_of(name));
    m_rebuilding_port_list = true;
    {
        // One selection change for the whole rebuild: the port opened is the one chosen here, not
        // the first entry on the way to it.
        const QSignalBlocker quiet(m_ui->serialBox);
        m_ui->serialBox->clear();
        m_ui->serialBox->addItems(m_port_names);
        show_whole_entries(m_ui->serialBox);
        m_ui->serialBox->setCurrentIndex(
            serial::port_to_keep_or_choose(m_port_names, identities, current, m_wanted_port));
    }
    on_serialBox_currentIndexChanged(m_ui->serialBox->currentIndex());
    m_rebuilding_port_list = false;
}

void MainWindow::on_serialBox_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    serial::drain_and_close(m_serial, console::kDrainBeforeCloseMs);
    m_ui->openButton->setText(console::open_port_caption());
    // A port the user picks is the user's: commands to it reopen it as they do after a close.
    if (!m_rebuilding_port_list)
        m_gone_port.clear();
    open_selected_port();
    if (!m_serial->is_open())
        m_announced_port.clear();
}

void MainWindow::btn_open_port(bool)
{
    if (m_serial->is_open()) {
        m_receive_pacer->take_held();
        m_serial->close();
        m_announced_port.clear();
        m_ui->openButton->setText(console::open_port_caption());
        return;
    }
    if (open_chosen_port()) {
        m_ui->openButton->setText(console::close_port_caption());
        note_port_opened(true);
    } else {
        show_failure_report();
    }
}

void MainWindow::uart_timer()
{
    if (!commands::reopen_due(commands::response_flags))
        return;
    commands::response_flags = commands::after_reopen(commands::response_flags);
    // A port that went away by itself is not tried here: its failure report would only repeat
    // what the view said when it went.
    if (!m_gone_port.isEmpty() && !m_serial->is_open())
        return;
    reopen_port();
}

// --- Send -------------------------------------------------------------------------------------

void MainWindow::btn_send_data(bool)
{
    const QString text = m_ui->send->toPlainText();
    const bool hex = m_ui->hexsend->isChecked();
    if (hex && !serial::is_valid_hex_send_text(text)) {
        insert_note(console::hex_send_hint());
        return;
    }
    if (refused_while_port_gone())
        return;
    if (m_ui->showtime->isChecked())
        m_receive_view->insert_at_cursor(serial::render_send_echo(text, QTime::currentTime()));
    const QByteArray bytes = hex ? serial::hex_send_bytes(text) : serial::text_send_bytes(text);
    if (!m_keep_port_open || !m_serial->is_open())
        reopen_port();
    const qint64 written = m_serial->is_open() ? m_serial->write(bytes) : -1;
    if (written > 0) {
        m_session_logger->record_sent(bytes);
        m_send_count = serial::add_to_count(m_send_count, written);
        show_count(m_send_count_label, console::send_count_prefix(), m_send_count);
    }
}

void MainWindow::on_timesend_stateChanged(int arg1)
{
    if (arg1 != 0)
        m_send_timer->start(
            serial::timed_send_interval_ms(m_ui->spinBox->value(), read_frame_gap_setting()));
    else
        m_send_timer->stop();
}

void MainWindow::timed_send_tick()
{
    // A frame still on its way out (a slow line) is not followed at once by the next: the two
    // would reach the module as one.
    if (m_serial->bytes_to_write() <= 0)
        emit my_send_signals(true);
    if (m_ui->timesend->isChecked())
        m_send_timer->start();
}

void MainWindow::on_clear_data_clicked()
{
    m_receive_view->clear();
    m_session_logger->clear();
    m_send_count = 0;
    m_receive_count = 0;
    show_count(m_send_count_label, console::send_count_prefix(), 0);
    show_count(m_receive_count_label, console::receive_count_prefix(), 0);
}

// --- Receive ----------------------------------------------------------------------------------

serial::ReceiveLayout MainWindow::receive_layout() const
{
    return serial::ReceiveLayout{m_ui->hexrev->isChecked(), m_ui->line->isChecked(),
                                 m_ui->showtime->isChecked()};
}

void MainWindow::receive_data()
{
    if (m_receive_pacer->holding())
        return;
    const QByteArray chunk = m_serial->read_all();
    if (chunk.isEmpty())
        return;
    // Busy past the quiet spell the held bytes wait for, the window did not hear the line fall
    // quiet: what it reads now waited at the device, and the wait is judged there.
    if (m_joiner.holding() && m_join_timer->isActive() &&
        m_clock.elapsed() >= m_joiner.quiet_at_ms())
        m_joiner.not_quiet_until(m_clock.elapsed());
    m_joiner.add(chunk, m_clock.elapsed());
    handle_ready_groups();
    // Paced only while nothing is awaited: an answer is read as it comes.
    const commands::ResponseFlags &flags = commands::response_flags;
    const bool awaiting = flags.port_reopen_pending != commands::kFlagClear ||
                          flags.scan_pending != commands::kFlagClear ||
                          flags.key_read_pending != commands::kFlagClear ||
                          flags.node_list_pending != commands::kFlagClear ||
                          flags.lightness_read_pending != commands::kFlagClear || m_awaited.power ||
                          m_awaited.lightness_node || m_joiner.holding();
    // A socket's reads come as the network delivers them; the pacer holds only a serial device.
    m_receive_pacer->after_read(m_clock.elapsed(), int(chunk.size()),
                                !awaiting && !m_serial->is_network());
}

void MainWindow::receive_waiting_bytes()
{
    if (!m_serial->is_open())
        return;
    const QByteArray bytes = m_serial->is_network()
                                 ? m_serial->read_all()
                                 : serial::take_waiting_bytes(m_serial->serial_port());
    if (bytes.isEmpty())
        return;
    m_joiner.add(bytes, m_clock.elapsed());
    handle_ready_groups();
}

void MainWindow::end_join_wait()
{
    // Bytes still at the device are read first: they may be the rest of the answer held.
    if (serial::device_has_unread_bytes(m_serial->serial_port()))
        m_joiner.not_quiet_until(m_clock.elapsed());
    handle_ready_groups();
}

void MainWindow::handle_ready_groups()
{
    while (const std::optional<responses::ReceivedGroup> group =
               m_joiner.next(m_clock.elapsed(), commands::response_flags, m_awaited)) {
        const responses::ChunkOutcome outcome = dispatch_group(
            *group, commands::response_flags, receive_layout(), serial::local_time_now());
        m_session_logger->record_received(group->bytes, responses::key_taken(outcome.route));
        m_awaited = responses::after_answer(m_awaited, outcome.route);
        commands::response_flags = outcome.flags;
        apply_chunk_outcome(outcome, group->bytes.size());
        if (outcome.route == responses::ChunkRoute::Display) {
            for (const responses::AwaitedAcknowledgements::Acknowledged &acknowledged :
                 m_acknowledgements.take(
                     group->bytes, m_clock.elapsed(),
                     [this](commands::Command command) { return command_button(command)->text(); }))
                insert_note(acknowledged.note);
        }
    }
    // The rest may still be part of the awaited answer: the wait for more ends after a quiet spell.
    if (m_joiner.holding())
        m_join_timer->start(int(qMax<qint64>(1, m_joiner.quiet_at_ms() - m_clock.elapsed())));
    else
        m_join_timer->stop();
}

void MainWindow::apply_chunk_outcome(const responses::ChunkOutcome &outcome, int chunk_size)
{
    switch (outcome.route) {
    case responses::ChunkRoute::AppKey:
        m_ui->appkey->insertPlainText(outcome.key_text);
        show_from_start(m_ui->appkey);
        break;
    case responses::ChunkRoute::NetKey:
        m_ui->netkey->insertPlainText(outcome.key_text);
        show_from_start(m_ui->netkey);
        break;
    case responses::ChunkRoute::NodeList: // the query's reset of the table put its header back
    case responses::ChunkRoute::Display:
    case responses::ChunkRoute::PowerAnswer:
    case responses::ChunkRoute::Lightness:
        break;
    }
    // A counted chunk is a receive line even when it renders as nothing: the counter label
    // repaints with the line's batch.
    if (outcome.counted) {
        m_receive_count = serial::add_to_count(m_receive_count, chunk_size);
        m_receive_view->append_line(outcome.receive_line);
    }
    if (outcome.led_addr)
        m_ui->led_addr->setPlainText(*outcome.led_addr);
    if (outcome.indicator != commands::IndicatorChange::None)
        set_led_state(m_ui->led1, outcome.indicator == commands::IndicatorChange::On ? 0 : 1);
    if (!outcome.table_address.isEmpty())
        add_node_address(outcome.table_address);
    if (!outcome.note.isEmpty())
        insert_note(outcome.note);
    if (outcome.brightness_label)
        m_ui->label_5->setText(*outcome.brightness_label);
}

void MainWindow::insert_note(const QString &text)
{
    m_gone_refusal_is_newest = false;
    m_receive_view->insert_at_cursor(text);
    m_session_logger->record_note(text);
}

void MainWindow::add_node_address(const QString &address)
{
    m_node_table->add_address(address);
}

// --- Commands ---------------------------------------------------------------------------------

commands::CommandInputs MainWindow::command_inputs() const
{
    commands::CommandInputs inputs;
    inputs.node_address = m_ui->led_addr->toPlainText();
    inputs.group_address = m_ui->group_id->toPlainText();
    inputs.app_key = m_ui->appkey->toPlainText();
    inputs.net_key = m_ui->netkey->toPlainText();
    inputs.node_level = m_ui->led_pwm->value();
    inputs.group_level = m_ui->group_pwm->value();
    inputs.rf_power = m_ui->rf_power_box->currentText();
    return inputs;
}

void MainWindow::write_command_frame(const QByteArray &frame)
{
    if (refused_while_port_gone())
        return;
    if (m_ui->showtime->isChecked() && !frame.isEmpty())
        m_receive_view->insert_at_cursor(serial::render_send_echo(
            serial::bytes_to_hex_string(frame).trimmed(), QTime::currentTime()));
    write_frame(frame);
}

bool MainWindow::write_frame(const QByteArray &frame)
{
    // A command to a closed port sends nothing; its other effects still take place.
    if (!m_serial->is_open() || m_serial->write(frame) <= 0)
        return false;
    m_session_logger->record_sent(frame);
    return true;
}

void MainWindow::run_command(commands::Command command)
{
    execute_command(command, command_inputs(), true);
}

void MainWindow::run_command_with(commands::Command command, const commands::CommandInputs &inputs)
{
    execute_command(command, inputs, false);
}

void MainWindow::execute_command(commands::Command command, const commands::CommandInputs &inputs,
                                 bool from_panel)
{
    const commands::Parameters parameters = catalogue_entry(command).frame.parameters;
    if (parameters == commands::Parameters::AppKey)
        show_from_start(m_ui->appkey);
    else if (parameters == commands::Parameters::NetKey)
        show_from_start(m_ui->netkey);
    commands::CommandPlan plan = plan_command(command, inputs, commands::response_flags);
    if (plan.problem != commands::FieldProblem::None) {
        insert_note(commands::field_problem_hint(plan.problem));
        return;
    }
    if (refused_while_port_gone())
        return;
    if (catalogue_entry(command).window_question != commands::WindowQuestion::None) {
        if (!confirmed_by_user(command, plan.frame))
            return;
        // The question runs its own event loop: answers may have come, or the port gone, meanwhile.
        if (refused_while_port_gone())
            return;
        plan = plan_command(command, inputs, commands::response_flags);
    }
    commands::response_flags = plan.flags;
    if (m_keep_port_open)
        commands::response_flags.port_reopen_pending = commands::kFlagClear;
    m_awaited = responses::after_command(m_awaited, command, plan.frame);
    wait_for_answer(command);
    if (plan.starts_node_list)
        start_node_list_window();
    if (plan.clears_key_field == commands::KeyField::AppKey)
        m_ui->appkey->clear();
    else if (plan.clears_key_field == commands::KeyField::NetKey)
        m_ui->netkey->clear();
    // Echoed as a send from the send box is, so the user sees what went out.
    if (m_ui->showtime->isChecked() && !plan.frame.isEmpty())
        m_receive_view->insert_at_cursor(serial::render_send_echo(
            serial::bytes_to_hex_string(plan.frame).trimmed(), QTime::currentTime()));
    if (write_frame(plan.frame))
        m_acknowledgements.written(command, plan.frame, m_clock.elapsed());
    if (plan.starts_node_list)
        reset_node_table();
    // The indicator is the lamp of the node in the address field.
    if (from_panel && plan.indicator != commands::IndicatorChange::None)
        set_led_state(m_ui->led1, plan.indicator == commands::IndicatorChange::On ? 0 : 1);
    if (!plan.note_after_write.isEmpty())
        insert_note(plan.note_after_write);
}

bool MainWindow::confirmed_by_user(commands::Command command, const QByteArray &frame)
{
    if (!m_confirm_destructive)
        return true;
    QString question;
    switch (catalogue_entry(command).window_question) {
    case commands::WindowQuestion::None:
        return true;
    case commands::WindowQuestion::ForgetsSettings:
        question = console::forgets_settings_question();
        break;
    case commands::WindowQuestion::ForgetsNodes:
        question = console::forgets_nodes_question();
        break;
    case commands::WindowQuestion::ReplacesKey: {
        // The key as the frame carries it, which is what the module will keep.
        const QVector<protocol::ParsedItem> items =
            protocol::parse_frames(protocol::Direction::ToModule, frame);
        const QByteArray key = items.isEmpty() ? QByteArray() : items.first().frame.parameters;
        question = console::replaces_key_question(
            command_button(command)->text(), protocol::format_key(key, protocol::KeyStyle::Words));
        break;
    }
    }
    return QMessageBox::question(this, console::notice_title(), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::wait_for_answer(commands::Command command)
{
    const int wait_ms = responses::unanswered_read_wait_ms(command);
    if (wait_ms <= 0)
        return;
    QTimer *&timer = m_answer_timers[int(command)];
    if (!timer) {
        timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("answer_timer_") +
                             QLatin1String(catalogue_entry(command).object_name));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, command] { note_unanswered(command); });
    }
    timer->start(wait_ms);
}

void MainWindow::note_unanswered(commands::Command command)
{
    if (!responses::read_still_awaited(command, commands::response_flags, m_awaited))
        return;
    // Power is known from its bytes at any time; only the join of its pieces ends here.
    if (catalogue_entry(command).waits_for == commands::AnswerWait::RfPower)
        m_awaited.power = false;
    insert_note(console::no_answer_text(command_button(command)->text()));
}

// --- Node list --------------------------------------------------------------------------------

void MainWindow::start_node_list_window()
{
    if (!m_node_list_timer) {
        // One timer for every query; a new one per query would pile up.
        m_node_list_timer = new QTimer(this);
        m_node_list_timer->setObjectName(QStringLiteral("node_list_timer"));
        connect(m_node_list_timer, &QTimer::timeout, this, &MainWindow::node_pr_check);
    }
    m_node_list_timer->start(console::kNodeListWindowMs);
    // Stays disabled until node_pr_check, so another click cannot start a query while this one is
    // collecting addresses.
    m_ui->get_pr_me->setEnabled(false);
}

void MainWindow::reset_node_table()
{
    m_node_table->reset(console::kNodeTableRows);
    m_ui->tableWidget->setHorizontalHeaderLabels(QStringList{console::node_table_header()});
}

void MainWindow::node_pr_check()
{
    // Answers that reached the port before the window's end are the window's, also those the
    // event loop comes to only after this timer (a busy moment, a burst of answers).
    receive_waiting_bytes();
    commands::response_flags = commands::after_node_list_window(commands::response_flags);
    insert_note(console::node_list_end_text(m_node_table->filled_rows()));
    m_ui->get_pr_me->setEnabled(true);
    m_node_list_timer->stop();
}

// --- Network view ---------------------------------------------------------------------------

void MainWindow::show_network_view(std::optional<quint16> node)
{
    if (!m_network_view) {
        m_network_view = new NetworkView(
            m_nodes_model,
            [this](commands::Command command, const commands::CommandInputs &inputs) {
                run_command_with(command, inputs);
            },
            [this](const QByteArray &frame) { write_command_frame(frame); }, this);
        m_network_view->set_frame_gap_ms(read_frame_gap_setting());
        connect(m_session_logger, &SessionLogger::recorded, m_network_view,
                &NetworkView::take_event);
    }
    m_network_view->show();
    m_network_view->raise();
    m_network_view->activateWindow();
    if (node)
        m_network_view->select_node(*node);
}

void MainWindow::open_network_view_at_row(int row)
{
    const QTableWidgetItem *item = m_ui->tableWidget->item(row, 0);
    const std::optional<QByteArray> address =
        item ? commands::parse_address_field(item->text()) : std::nullopt;
    if (!address)
        return;
    show_network_view(quint16(quint8(address->at(0)) << 8 | quint8(address->at(1))));
}

// --- Guide lists and help ---------------------------------------------------------------------

void MainWindow::show_guide_example(const QStringList &examples, int row)
{
    // currentRow() is -1 when no row is current, and a list may have more rows than there are
    // examples; either case leaves the send box as it is. Row and example are matched by position
    // alone, so both must keep the same order.
    if (row >= 0 && row < examples.size())
        m_ui->send->setPlainText(examples.at(row));
}

void MainWindow::on_listWidget_clicked(const QModelIndex &index)
{
    Q_UNUSED(index)
    show_guide_example(commands::module_guide_examples(), m_ui->listWidget->currentRow());
}

void MainWindow::on_listWidget_2_clicked(const QModelIndex &index)
{
    Q_UNUSED(index)
    show_guide_example(commands::gateway_guide_examples(), m_ui->listWidget_2->currentRow());
}

void MainWindow::on_help_triggered()
{
    // The box runs its own event loop until it is closed, so the port is still read and the timers
    // still fire behind it.
    QMessageBox::information(this, console::notice_title(), console::help_text(), QMessageBox::Ok,
                             QMessageBox::Ok);
}

void MainWindow::on_use_doc_triggered()
{
    QMessageBox::information(this, console::notice_title(), console::usage_text(), QMessageBox::Ok,
                             QMessageBox::Ok);
}
