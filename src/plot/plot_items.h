// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The items of the three panels: one item per panel whatever the number of nodes, each drawing
// from a RunSeries. A Qwt item and a legend entry per node cost time quadratic in the nodes (the
// plot keeps its items in a sorted list; the legend is a widget per entry): 8 000 nodes took 16 s,
// 65 536 did not finish. The legends list the run's listed nodes (RunSeries::listed), then a line
// of text saying how many are left out.

#include "plot/run_series.h"

#include <QColor>
#include <QString>

#include <qwt_plot_barchart.h>
#include <qwt_plot_item.h>

#include <functional>
#include <memory>
#include <vector>

class QwtSymbol;

namespace plot {

// A node's title in legends and on the delivery axis: its address, "0003".
QString node_title(quint16 node);
// The colour of the node of a rank, the same in the three panels.
QColor node_colour(int rank);

// Where the timeline draws a node's unanswered requests: a row of their own per node above the
// highest latency, the rows within a band of bounded height.
struct MissRows
{
    double first = 0; // the row of rank 0
    double spacing = 0;
    double top = 0; // the axis' top, one spacing above the last row

    double row(int rank) const { return first + spacing * rank; }
};
MissRows miss_rows(const RunSeries &series);

// Items that list the listed nodes in their panel's legend, each with its icon, and the left-out
// text after them.
class NodeLegendItem : public QwtPlotItem
{
public:
    explicit NodeLegendItem(const RunSeries *series);
    // The legend's last line while nodes are left out (empty: none).
    void set_left_out_text(const QString &text) { m_left_out_text = text; }

    QList<QwtLegendData> legendData() const override;

protected:
    // The legend icon of the index-th listed node, drawn by draw with the node's rank; empty for
    // the line that says how many nodes are left out.
    QwtGraphic listed_node_icon(int index, const QSizeF &size,
                                const std::function<void(QPainter &, int)> &draw) const;

    const RunSeries *m_series;

private:
    QString m_left_out_text;
};

// The latency distribution: a step curve per node, every node.
class DistributionItem : public NodeLegendItem
{
public:
    static constexpr int kRtti = QwtPlotItem::Rtti_PlotUserItem + 1;
    static constexpr int kPenWidth = 2;

    using NodeLegendItem::NodeLegendItem;
    int rtti() const override { return kRtti; }
    void draw(QPainter *painter, const QwtScaleMap &x_map, const QwtScaleMap &y_map,
              const QRectF &canvas_rect) const override;
    QwtGraphic legendIcon(int index, const QSizeF &size) const override;
};

// The latency over time: a dot per answer and, on the node's miss row, a cross per request left
// unanswered, every sample of every node.
class TimelineItem : public NodeLegendItem
{
public:
    static constexpr int kRtti = QwtPlotItem::Rtti_PlotUserItem + 2;
    static constexpr double kMissPenWidth = 1.5;

    explicit TimelineItem(const RunSeries *series);
    ~TimelineItem() override;
    int rtti() const override { return kRtti; }
    void draw(QPainter *painter, const QwtScaleMap &x_map, const QwtScaleMap &y_map,
              const QRectF &canvas_rect) const override;
    QwtGraphic legendIcon(int index, const QSizeF &size) const override;

    // The symbols of a rank's answers and misses.
    const QwtSymbol &answer_symbol(int rank) const;
    const QwtSymbol &miss_symbol(int rank) const;

private:
    std::vector<std::unique_ptr<QwtSymbol>> m_answer_symbols; // one per colour
    std::vector<std::unique_ptr<QwtSymbol>> m_miss_symbols;
};

// The delivery ratio: a bar per listed node, in its colour, with its share of answers above it
// where the bars are wide enough for the text.
class DeliveryChart : public QwtPlotBarChart
{
public:
    explicit DeliveryChart(const RunSeries *series);
    void set_left_out_text(const QString &text) { m_left_out_text = text; }
    void set_label_font(const QFont &font) { m_label_font = font; }
    // Takes the listed nodes' figures from the series.
    void update_bars();

    QwtColumnSymbol *specialSymbol(int sample_index, const QPointF &sample) const override;
    QwtText barTitle(int sample_index) const override;
    void drawSeries(QPainter *painter, const QwtScaleMap &x_map, const QwtScaleMap &y_map,
                    const QRectF &canvas_rect, int from, int to) const override;
    QList<QwtLegendData> legendData() const override;

private:
    const RunSeries *m_series;
    QString m_left_out_text;
    QFont m_label_font;
};

} // namespace plot
