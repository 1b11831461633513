// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "base/console_limits.h"
#include "measure/measure_samples.h"
#include "session/session_record.h"

#include <QVector>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace measure {
class MeasureRun;
}
namespace plot {
class MeasurePlots;
}

// A measurement run on some nodes, drawn live: the brightness read sent to each again and again,
// each answer timed. The frames go out through the main window's command path and the answers
// come back as the session records them, so the run is shown and logged like any command. In a
// build without the plots (no Qwt for its Qt) the view says so where the plots would be, and lists
// each node's figures when the run ends.
class MeasureView : public QWidget
{
    Q_OBJECT

public:
    using FrameWriter = std::function<void(const QByteArray &frame)>;
    // Asks where to save, from a suggested path and a file filter; empty cancels.
    using SavePathChooser =
        std::function<QString(QWidget *parent, const QString &suggested, const QString &filter)>;

    MeasureView(FrameWriter write_frame, QWidget *parent);

    // The nodes the next run measures.
    void set_nodes(const QVector<quint16> &nodes);
    void start();
    void stop();
    bool is_running() const;
    // A recorded event of the session: a received one may answer the run's requests.
    void take_event(const session::SessionEvent &event);

    const QVector<measure::Sample> &samples() const;
    // The requests as CSV or JSON lines, by the suffix of path (.json: JSON lines).
    bool save_results(const QString &path);
    // The plots as PNG or SVG, by the suffix of path; false in a build without them.
    bool save_plot(const QString &path);
    void set_save_path_chooser(SavePathChooser chooser);
    // The pause between two requests of a run (console::kFrameGapMs unless set).
    void set_frame_gap_ms(int gap_ms) { m_frame_gap_ms = gap_ms; }

private:
    void ask_and_save(bool results);
    void run_ended();
    void update_state();
    void show_hint(const QString &text);
    // Each node's figures under the note that the plots are left out.
    void show_figures();

    FrameWriter m_write_frame;
    QVector<quint16> m_nodes;
    measure::MeasureRun *m_run = nullptr;
#if MESH_CONSOLE_PLOTS
    // Keeps the samples of the run shown.
    plot::MeasurePlots *m_plots = nullptr;
#else
    QVector<measure::Sample> m_samples;
    QLabel *m_no_plots = nullptr;
#endif
    QLabel *m_nodes_label = nullptr;
    QSpinBox *m_count = nullptr;
    QSpinBox *m_interval = nullptr;
    QSpinBox *m_timeout = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_save_results = nullptr;
    // None without the plots.
    QPushButton *m_save_plot = nullptr;
    QLabel *m_hint = nullptr;
    SavePathChooser m_choose_save_path;
    QString m_save_directory;
    int m_frame_gap_ms = console::kFrameGapMs;
};
