// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/command_plan.h"
#include "responses/answer_joining.h"
#include "responses/set_acknowledgements.h"
#include "serial/port_control.h"
#include "serial/port_device.h"
#include "serial/receive_pacer.h"
#include "serial/receive_render.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QModelIndex>
#include <QStringList>

#include <functional>
#include <optional>

class MainWindowForm;
class NetworkNodesModel;
class NetworkView;
class NodeTable;
class QAbstractButton;
class QLabel;
class ReceiveView;
class SessionLogger;
class QSerialPort;
class QTimer;

namespace responses {
struct ChunkOutcome;
}

// The console's one window: the form, the serial port, the timers and every slot. The slots read
// the widgets, call the core functions and apply what they return.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // named_ports head the port list (command line); port_source replaces the system's port
    // enumeration (tests present pseudo-terminals through it).
    MainWindow(const QStringList &named_ports, serial::PortListSource port_source,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The session record's log file (empty path: none) and whether logs show the keys.
    void start_session_log(const QString &log_path, bool log_keys,
                           const QString &capture_path = QString());
    // Keep the port open across commands and sends instead of the reopen after each (--keep-open).
    void set_keep_port_open(bool keep_open);
    // The port of the simulated module (--demo) and its log: the view says so when it opens.
    void set_demo_port(const QString &device_path, const QString &log_path);
    // The rate ports open at from now on (--baud, before the setting's), shown in the baud box.
    void set_baud_rate(qint32 baud_rate);
    // How a port is known again (port_order.h); tests give ports made-up identities.
    void set_port_identities(std::function<QString(const QString &)> identity_of);

    // Runs a command as its button does, with these field values in place of the form's: the
    // frame is written, echoed and logged as the button's, and its answer awaited the same way.
    // The indicator beside the address field is left as it is.
    void run_command_with(commands::Command command, const commands::CommandInputs &inputs);
    // Writes a frame as the command buttons do (echoed and logged), awaiting nothing: what comes
    // back takes the display path. Measurement runs send through this.
    void write_command_frame(const QByteArray &frame);
    // Opens the network view, or raises it when it is open; with a node, selects it.
    void show_network_view(std::optional<quint16> node = std::nullopt);

signals:
    void my_send_signals(bool);

private slots:
    void btn_open_port(bool);
    void btn_send_data(bool);
    void receive_data();
    void on_timesend_stateChanged(int arg1);
    void on_clear_data_clicked();
    void showvalidport();
    void node_pr_check();
    void on_listWidget_clicked(const QModelIndex &index);
    void on_help_triggered();
    void on_use_doc_triggered();
    void on_listWidget_2_clicked(const QModelIndex &index);
    void on_serialBox_currentIndexChanged(int index);
    void uart_timer();

private:
    void init_connections();
    // Each command button of the catalogue runs its command.
    void connect_command_buttons();
    QAbstractButton *command_button(commands::Command command) const;
    void set_led_state(QLabel *label, int state);
    void show_count(QLabel *label, const QString &prefix, long count);

    void open_selected_port();
    bool open_chosen_port();
    bool reopen_port();
    void close_port_after_failure();
    void show_failure_report();
    // Why the port could not be opened, as the failure report's second line says it.
    QString failure_reason_text() const;
    void handle_port_error(int error);
    QStringList current_port_names() const;
    void note_port_lost();
    // chosen: opened by the user's choice (open button, a port picked from the list).
    void note_port_opened(bool chosen);
    // The port went away by itself (a device unplugged, a connection lost) and none is open: a
    // send or command then writes nothing and says so, instead of echoing and reopening.
    bool refused_while_port_gone();
    void timed_send_tick();
    // Whether the user wants the command written: asks first for one that wipes or rewrites what
    // the module keeps (catalogue's window question).
    bool confirmed_by_user(commands::Command command, const QByteArray &frame);
    // A name typed into the port list and opened: a network address is kept in the list and the
    // settings, a device path in the list for the session; a name listed already is chosen.
    void take_typed_port();
    // A network port typed in or opened by the user: first in the settings' remembered ones.
    void remember_network_port(const QString &name);
    // The rate in the baud box; a text that is no rate gets a note, and the box shows the rate in
    // use again.
    std::optional<qint32> baud_box_rate();
    // A rate typed and confirmed with Enter, or picked from the list: applied to the open port at
    // once and used for every open after it.
    void take_typed_baud_rate();
    void show_baud_rate(qint32 baud_rate);
    // A lost network connection is tried again, on the back-off's schedule, until it is back.
    void retry_lost_network_port();
    // ser2net refused the connection: the view says why, once for a run of the same refusal.
    void note_refusal();
    void setup_desktop_behaviour();

    serial::ReceiveLayout receive_layout() const;
    void handle_ready_groups();
    void end_join_wait();
    // Reads what the port holds now, unread, and handles it at once.
    void receive_waiting_bytes();
    void apply_chunk_outcome(const responses::ChunkOutcome &outcome, int chunk_size);
    void wait_for_answer(commands::Command command);
    void note_unanswered(commands::Command command);
    void add_node_address(const QString &address);
    void insert_note(const QString &text);

    commands::CommandInputs command_inputs() const;
    void run_command(commands::Command command);
    void execute_command(commands::Command command, const commands::CommandInputs &inputs,
                         bool from_panel);
    void open_network_view_at_row(int row);
    // Whether the frame was written.
    bool write_frame(const QByteArray &frame);
    void start_node_list_window();
    void reset_node_table();
    void show_guide_example(const QStringList &examples, int row);

    MainWindowForm *m_ui;
    serial::PortDevice *m_serial;
    QStringList m_port_names;
    QTimer *m_send_timer = nullptr;
    QTimer *m_port_scan_timer = nullptr;
    QTimer *m_node_list_timer = nullptr;
    QTimer *m_reopen_timer = nullptr;
    int m_send_count = 0;
    int m_receive_count = 0;
    QLabel *m_send_count_label = nullptr;
    QLabel *m_receive_count_label = nullptr;

    ReceiveView *m_receive_view = nullptr;
    SessionLogger *m_session_logger = nullptr;
    QStringList m_named_ports;
    QStringList m_network_ports;
    // Device paths typed into the port list, the newest first; not remembered between starts.
    QStringList m_typed_ports;
    serial::PortListSource m_port_source;
    bool m_failure_report_shown = false;
    // The adapter the user works with (see port_order.h): the port list is rebuilt onto it when
    // it comes back after a fallback to another port.
    QString m_wanted_port;
    // The name of the open port that went away, until it is open again.
    QString m_lost_port;
    // The refusal the view last said while a network port is away.
    std::optional<serial::Ser2netRefusalText> m_refusal_said;
    bool m_rebuilding_port_list = false;
    bool m_start_open_tried = false;
    bool m_keep_port_open = false;
    bool m_confirm_destructive = true;
    // The port lost by itself, by name, while it stays closed; empty otherwise.
    QString m_gone_port;
    // The port the view last said was opened; empty once it is closed.
    QString m_announced_port;
    bool m_gone_refusal_is_newest = false;
    QString m_demo_port;
    QString m_demo_log;
    // The baud box's rate last taken: the rate ports open at.
    qint32 m_baud_rate = 0;
    std::function<QString(const QString &)> m_identity_of;

    // Answers in pieces are joined before they are decoded (answer_joining.h).
    responses::AnswerJoiner m_joiner;
    responses::AwaitedReads m_awaited;
    responses::AwaitedAcknowledgements m_acknowledgements;
    QTimer *m_join_timer = nullptr;
    serial::ReceivePacer *m_receive_pacer = nullptr;
    QElapsedTimer m_clock;
    // One single-shot timer per read that says when its answer did not come.
    QHash<int, QTimer *> m_answer_timers;

    // The node table's addresses, kept with it so that an entry never scans the table.
    NodeTable *m_node_table = nullptr;
    // Every node the session knows, fed with what the session log records.
    NetworkNodesModel *m_nodes_model = nullptr;
    NetworkView *m_network_view = nullptr;
};
