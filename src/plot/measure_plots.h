#pragma once

// A measurement run drawn as three panels: latency distribution per node (the share of answers at
// or below a latency), delivery ratio per node (bars, percent) and latency over time (a point per
// answer, a cross along the top per request left unanswered). Each node is one series per panel,
// titled with its address ("0003") in the legend and coloured the same in all three.
//
// Usage: set_samples() with a finished run, or add_sample() per request as a live run goes; then
// save() writes the three panels into one SVG or PNG file. Live samples are cheap: they are
// collected at once and the panels redrawn at most kRedrawIntervalMs apart.
//
// The panels' texts go through tr() (context plot::MeasurePlots); the window's catalogue holds
// their English.

#include "measure/measure_samples.h"

#include <QMap>
#include <QSize>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QLabel;
class QPainter;
class QRectF;
class QwtPlot;
class QwtPlotBarChart;
class QwtPlotCurve;
class QwtPlotMarker;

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

    // A line above the panels (empty: none), in the widget and in saved files.
    void set_title(const QString &title);
    QString title() const { return m_title; }

    // Writes the three panels into one file, SVG or PNG by the suffix of path (either case).
    // On failure returns false and, when error is given, says why in English.
    bool save(const QString &path, QString *error = nullptr);

    // The panels, for a caller that wants to restyle them (object names "latency_distribution",
    // "delivery", "latency_over_time").
    QwtPlot *distribution_plot() const { return m_distribution; }
    QwtPlot *delivery_plot() const { return m_delivery; }
    QwtPlot *timeline_plot() const { return m_timeline; }

    // Draws what is pending now rather than at the next timer tick.
    void redraw_now();

protected:
    void changeEvent(QEvent *event) override;

private:
    // What a node has gathered, and its items in the three panels (owned by the panels).
    struct NodeSeries
    {
        int requests = 0;
        QVector<double> sorted_latencies_ms;
        QVector<QPointF> answers; // (seconds since the start, latency in ms)
        QVector<double> unanswered_s;
        QwtPlotCurve *distribution = nullptr;
        QwtPlotBarChart *delivery = nullptr;
        QwtPlotMarker *delivery_label = nullptr;
        QwtPlotCurve *answered = nullptr;
        QwtPlotCurve *missed = nullptr;
    };

    void collect(const measure::Sample &sample);
    void rebuild_items();
    void update_data();
    void retranslate();
    void paint_picture(QPainter *painter, const QRectF &area);

    QVector<measure::Sample> m_samples;
    QMap<quint16, NodeSeries> m_nodes;
    double m_max_latency_ms = 0.0;
    double m_last_sent_s = 0.0;
    bool m_items_stale = false;
    QString m_title;
    QLabel *m_title_label = nullptr;
    QwtPlot *m_distribution = nullptr;
    QwtPlot *m_delivery = nullptr;
    QwtPlot *m_timeline = nullptr;
    QTimer m_redraw;
};

} // namespace plot
