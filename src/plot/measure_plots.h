// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// A measurement run drawn as three panels: latency distribution per node (the share of answers at
// or below a latency), delivery ratio per node (bars, percent) and latency over time (a point per
// answer, a cross along the top per request left unanswered). Each node is coloured the same in all
// three, titled with its address ("0003") in the legends. The latency panels draw every sample of
// every node; the legends and the delivery bars list at most console::kPlotListedNodes nodes, those
// with the lowest delivery, and say how many more there are. Time and memory are linear in the
// nodes and samples (RunSeries).
//
// Usage: set_samples() with a finished run, or add_sample() per request as a live run goes; then
// save() writes the three panels into one SVG or PNG file. Live samples are cheap: they are kept at
// once and taken into the panels by the next redraw, at most kRedrawIntervalMs later.
//
// The panels' texts go through tr() (context plot::MeasurePlots); the window's catalogue holds
// their English.

#include "measure/measure_samples.h"
#include "plot/plot_items.h"
#include "plot/run_series.h"

#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPainter;
class QRectF;
class QwtPlot;

namespace plot {

class MeasurePlots : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRedrawIntervalMs = 200;
    // A saved PNG: the pixels and the resolution its texts are sized for.
    static constexpr QSize kPngSize{1500, 1100};
    static constexpr int kPngDotsPerInch = 144;
    // A saved SVG, in pixels at 96 per inch.
    static constexpr QSize kSvgSize{1000, 730};

    explicit MeasurePlots(QWidget *parent = nullptr);

    // Replaces the run shown and redraws at once.
    void set_samples(const QVector<measure::Sample> &samples);
    // One more request of a live run; the redraw follows within kRedrawIntervalMs.
    void add_sample(const measure::Sample &sample);
    const QVector<measure::Sample> &samples() const { return m_samples; }
    // The run as the panels draw it: the samples up to the last redraw.
    const RunSeries &series() const { return m_series; }

    // A line above the panels (empty: none), in the widget and in saved files.
    void set_title(const QString &title);
    QString title() const { return m_title; }

    // Writes the three panels into one file, SVG or PNG by the suffix of path (either case).
    // On failure returns false and, when error is given, says why in English.
    bool save(const QString &path, QString *error = nullptr);

    // The panels, for a caller that wants to restyle them (object names "latency_distribution",
    // "delivery", "latency_over_time"); each draws the run with one item (plot_items.h).
    QwtPlot *distribution_plot() const { return m_distribution; }
    QwtPlot *delivery_plot() const { return m_delivery; }
    QwtPlot *timeline_plot() const { return m_timeline; }

    // Draws what is pending now rather than at the next timer tick.
    void redraw_now();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The distribution and the delivery side by side above the timeline, or all three stacked.
    void arrange_panels(bool stacked);
    void update_panels();
    void retranslate();
    void paint_picture(QPainter *painter, const QRectF &area);

    QVector<measure::Sample> m_samples;
    // The samples drawn: the first m_samples_in_series of m_samples.
    RunSeries m_series;
    int m_samples_in_series = 0;
    QString m_title;
    QGridLayout *m_layout = nullptr;
    bool m_stacked = false;
    // What the legends and the delivery axis show, as of the last update.
    QStringList m_panels_shown;
    QLabel *m_title_label = nullptr;
    QwtPlot *m_distribution = nullptr;
    QwtPlot *m_delivery = nullptr;
    QwtPlot *m_timeline = nullptr;
    // One item per panel, owned by the panel.
    DistributionItem *m_distribution_item = nullptr;
    DeliveryChart *m_delivery_chart = nullptr;
    TimelineItem *m_timeline_item = nullptr;
    QTimer m_redraw;
};

} // namespace plot
