// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/command_plan.h"
#include "session/session_record.h"

#include <QTimer>
#include <QVector>
#include <QWidget>

#include <deque>
#include <functional>

class MeasureView;
class NetworkNodesModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSortFilterProxyModel;
class QTableView;

// A window of its own beside the main window: every node the session knows, one row each, and
// the commands of the node panel for the nodes selected. Commands go out through the main
// window's command path, so they are shown and logged as the panel's are.
class NetworkView : public QWidget
{
    Q_OBJECT

public:
    // Runs a command as its button would, with these field values.
    using CommandRunner =
        std::function<void(commands::Command command, const commands::CommandInputs &inputs)>;
    // Writes a frame as the command buttons do, without awaiting its answer (measurement runs).
    using FrameWriter = std::function<void(const QByteArray &frame)>;
    // Asks where to save an export, from a suggested path and a file filter; empty cancels.
    using SavePathChooser =
        std::function<QString(QWidget *parent, const QString &suggested, const QString &filter)>;
    enum class ExportFormat { Csv, Json };

    NetworkView(NetworkNodesModel *model, CommandRunner run_command, FrameWriter write_frame,
                QWidget *parent);

    // Makes the node the selection (nothing when the view has no such node).
    void select_node(quint16 address);
    // The nodes selected, by ascending address.
    QVector<quint16> selected_nodes() const;
    void set_save_path_chooser(SavePathChooser chooser);
    // The pause between the frames of an action on several nodes, and of a measurement's
    // requests (console::kFrameGapMs unless set).
    void set_frame_gap_ms(int gap_ms);
    // Writes every row to path; says in the view how it went.
    bool export_to(const QString &path, ExportFormat format);
    // Opens the measurement window on the nodes selected, or raises it.
    MeasureView *open_measure_view();
    // A recorded event of the session, for a measurement run.
    void take_event(const session::SessionEvent &event);

private:
    QWidget *make_actions();
    void run_on_selection(commands::Command command, commands::CommandInputs inputs);
    void run_next_queued();
    void run_group_command(commands::Command command);
    void remove_selection();
    void ask_and_export(ExportFormat format);
    void update_buttons();
    void show_hint(const QString &text);

    NetworkNodesModel *m_model;
    CommandRunner m_run_command;
    FrameWriter m_write_frame;
    MeasureView *m_measure_view = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QTableView *m_table = nullptr;
    QSlider *m_level = nullptr;
    QLabel *m_level_value = nullptr;
    QLineEdit *m_group = nullptr;
    QLabel *m_hint = nullptr;
    QVector<QPushButton *> m_node_buttons; // need a selection
    SavePathChooser m_choose_save_path;
    QString m_save_directory;
    // An action's commands to the nodes selected, one frame gap apart.
    struct QueuedCommand
    {
        commands::Command command;
        commands::CommandInputs inputs;
    };
    std::deque<QueuedCommand> m_queued;
    QTimer m_frame_gap;
};
