// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "plot/measure_plots.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QSvgGenerator>

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_draw.h>

#include <algorithm>

namespace plot {

namespace {

// Up to this many listed nodes, the distribution and the delivery stand side by side above the
// latency over time, each with a legend of one column. With more, the three panels stand one
// above the other, the full width each, so that the delivery's bars stay wide enough for their
// addresses (written upright); the legends take as many columns as kLegendRows lines need, and the
// delivery has none (its bars are named on its axis).
constexpr int kSideBySideNodes = 16;
constexpr int kLegendRows = 13;
constexpr double kCompactLegendFontScale = 0.6;
// Stacked, each latency panel takes this share of the height, the delivery the rest.
constexpr double kStackedLatencyShare = 0.34;

// The delivery panel's x axis: bar i is labelled with the i-th listed node's address.
class NodeScaleDraw : public QwtScaleDraw
{
public:
    explicit NodeScaleDraw(QStringList names)
        : m_names(std::move(names))
    {}

    QwtText label(double value) const override
    {
        const int index = qRound(value);
        if (qAbs(value - index) > 1e-6 || index < 0 || index >= m_names.size())
            return QwtText();
        return QwtText(m_names.at(index));
    }

private:
    QStringList m_names;
};

QwtPlot *make_panel(const QString &object_name, QWidget *parent)
{
    auto *panel = new QwtPlot(parent);
    panel->setObjectName(object_name);
    panel->setAutoReplot(false);
    panel->setCanvasBackground(Qt::white);
    // QwtPlot's own policy takes its size hint (some 480 px high) as its least size, which made the
    // measurement window taller than a laptop screen; the panels may shrink to their least hint.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    panel->insertLegend(new QwtLegend(panel), QwtPlot::RightLegend);
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QColor(0xdd, 0xdd, 0xdd), 0, Qt::DotLine);
    grid->attach(panel);
    return panel;
}

} // namespace

MeasurePlots::MeasurePlots(QWidget *parent)
    : QWidget(parent)
{
    m_title_label = new QLabel(this);
    m_title_label->setAlignment(Qt::AlignCenter);
    QFont title_font = m_title_label->font();
    title_font.setBold(true);
    m_title_label->setFont(title_font);
    m_title_label->hide();

    m_distribution = make_panel(QStringLiteral("latency_distribution"), this);
    m_distribution->setAxisScale(QwtPlot::yLeft, 0, 100, 25);

    m_delivery = make_panel(QStringLiteral("delivery"), this);
    m_delivery->setAxisScale(QwtPlot::yLeft, 0, 110, 25);
    m_delivery->setAxisMaxMinor(QwtPlot::xBottom, 0);

    m_timeline = make_panel(QStringLiteral("latency_over_time"), this);

    m_distribution_item = new DistributionItem(&m_series);
    m_distribution_item->attach(m_distribution);
    m_delivery_chart = new DeliveryChart(&m_series);
    m_delivery_chart->attach(m_delivery);
    m_timeline_item = new TimelineItem(&m_series);
    m_timeline_item->attach(m_timeline);

    m_layout = new QGridLayout(this);
    m_layout->addWidget(m_title_label, 0, 0, 1, 2);
    m_layout->setColumnStretch(0, 3);
    m_layout->setColumnStretch(1, 2);
    arrange_panels(false);

    m_redraw.setSingleShot(true);
    m_redraw.setInterval(kRedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, &MeasurePlots::redraw_now);

    retranslate();
}

void MeasurePlots::set_samples(const QVector<measure::Sample> &samples)
{
    m_samples = samples; // shared, not copied
    m_series.clear();
    m_samples_in_series = 0;
    redraw_now();
}

void MeasurePlots::add_sample(const measure::Sample &sample)
{
    m_samples.append(sample);
    if (!m_redraw.isActive())
        m_redraw.start();
}

void MeasurePlots::redraw_now()
{
    m_redraw.stop();
    for (; m_samples_in_series < m_samples.size(); ++m_samples_in_series)
        m_series.add(m_samples.at(m_samples_in_series));
    m_series.update();
    update_panels();
    m_distribution->replot();
    m_delivery->replot();
    m_timeline->replot();
}

void MeasurePlots::set_title(const QString &title)
{
    m_title = title;
    m_title_label->setText(title);
    m_title_label->setVisible(!title.isEmpty());
}

void MeasurePlots::arrange_panels(bool stacked)
{
    m_stacked = stacked;
    for (QwtPlot *panel : {m_distribution, m_delivery, m_timeline})
        m_layout->removeWidget(panel);
    if (stacked) {
        m_layout->addWidget(m_distribution, 1, 0, 1, 2);
        m_layout->addWidget(m_delivery, 2, 0, 1, 2);
        m_layout->addWidget(m_timeline, 3, 0, 1, 2);
        m_layout->setRowStretch(1, int(kStackedLatencyShare * 100));
        m_layout->setRowStretch(2, 100 - 2 * int(kStackedLatencyShare * 100));
        m_layout->setRowStretch(3, int(kStackedLatencyShare * 100));
    } else {
        for (int row = 1; row <= 3; ++row)
            m_layout->setRowStretch(row, 0);
        m_layout->addWidget(m_distribution, 1, 0);
        m_layout->addWidget(m_delivery, 1, 1);
        m_layout->addWidget(m_timeline, 2, 0, 1, 2);
    }
}

// The axes, the bars and the legends, from the series as of the last update; the items draw the
// rest from it when the panels are painted.
void MeasurePlots::update_panels()
{
    const QVector<int> &listed = m_series.listed();
    const int left_out = m_series.left_out();
    const bool stacked = listed.size() > kSideBySideNodes;
    QStringList names;
    names.reserve(listed.size());
    for (const int rank : listed)
        names.append(node_title(m_series.node(rank).node));
    const QString left_out_text = left_out > 0 ? tr("另 %1 个未列出").arg(left_out) : QString();
    // Stacked, the panel is too low for the long title.
    const QString answered_title = stacked ? tr("应答 (%)") : tr("应答的请求 (%)");
    const QString node_title_text =
        left_out > 0
            ? tr("节点（送达率最低的 %1 个，另 %2 个未列出）").arg(listed.size()).arg(left_out)
            : tr("节点");

    // Legends, axes and layout only when what they show changed: each change lays a panel out
    // again and repaints it, and at every redraw that made ten layouts and thirty paints.
    QStringList shown = names;
    for (const int rank : listed)
        shown.append(QString::number(rank)); // the colours follow the ranks
    shown << left_out_text << answered_title << node_title_text;
    // The bars first: the delivery's legend entries are its bars.
    m_delivery_chart->update_bars();
    if (shown != m_panels_shown) {
        m_panels_shown = shown;
        if (stacked != m_stacked)
            arrange_panels(stacked);
        m_distribution_item->set_left_out_text(left_out_text);
        m_timeline_item->set_left_out_text(left_out_text);
        m_delivery_chart->set_left_out_text(left_out_text);
        const int entries = int(listed.size()) + (left_out > 0 ? 1 : 0);
        const int columns = stacked ? (entries + kLegendRows - 1) / kLegendRows : 1;
        for (QwtPlot *panel : {m_distribution, m_delivery, m_timeline}) {
            auto *legend = static_cast<QwtLegend *>(panel->legend());
            legend->setMaxColumns(uint(columns));
            QFont font = panel->font();
            if (stacked)
                font.setPointSizeF(font.pointSizeF() * kCompactLegendFontScale);
            legend->setFont(font);
            legend->contentsWidget()->layout()->setSpacing(stacked ? 0 : -1);
        }
        m_delivery_chart->setItemAttribute(QwtPlotItem::Legend, !stacked);

        auto *node_scale = new NodeScaleDraw(names);
        if (stacked) {
            node_scale->setLabelRotation(-90);
            node_scale->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        m_delivery->setAxisScaleDraw(QwtPlot::xBottom, node_scale);
        m_delivery->setAxisScale(QwtPlot::xBottom, -0.5, std::max(1, int(names.size())) - 0.5, 1);
        m_delivery->setAxisTitle(QwtPlot::yLeft, answered_title);
        m_delivery->setAxisTitle(QwtPlot::xBottom, node_title_text);
        m_delivery_chart->set_label_font(m_delivery->font());

        // The legends take their entries anew, and the panels are laid out at once: the layout
        // request a legend posts did not always reach its panel (the distribution's legend stayed
        // hidden in the measurement window).
        m_distribution_item->legendChanged();
        m_timeline_item->legendChanged();
        m_delivery_chart->legendChanged();
        for (QwtPlot *panel : {m_distribution, m_delivery, m_timeline})
            panel->updateLayout();
    }

    const MissRows rows = miss_rows(m_series);
    m_timeline->setAxisScale(QwtPlot::yLeft, 0, rows.top);
    m_timeline->setAxisScale(QwtPlot::xBottom, 0, std::max(1.0, m_series.last_sent_s()));
    m_distribution_item->itemChanged();
    m_timeline_item->itemChanged();
}

void MeasurePlots::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MeasurePlots::retranslate()
{
    m_distribution->setTitle(tr("延迟分布"));
    m_distribution->setAxisTitle(QwtPlot::xBottom, tr("延迟 (ms)"));
    m_distribution->setAxisTitle(QwtPlot::yLeft, tr("不超过该延迟的应答 (%)"));
    m_delivery->setTitle(tr("送达率"));
    m_timeline->setTitle(tr("延迟随时间（顶部 × 为未应答的请求）"));
    m_timeline->setAxisTitle(QwtPlot::xBottom, tr("发送时刻 (s)"));
    m_timeline->setAxisTitle(QwtPlot::yLeft, tr("延迟 (ms)"));
    update_panels();
}

// The picture of a saved file: the title, then the distribution and the delivery side by side
// above the latency over time, as in the widget.
void MeasurePlots::paint_picture(QPainter *painter, const QRectF &area)
{
    painter->fillRect(area, Qt::white);
    QRectF panels = area;
    if (!m_title.isEmpty()) {
        QFont font = painter->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.3);
        painter->setFont(font);
        const QRectF title_rect(area.left(), area.top(), area.width(),
                                painter->fontMetrics().height() * 1.8);
        painter->setPen(Qt::black);
        painter->drawText(title_rect, Qt::AlignCenter, m_title);
        panels.setTop(title_rect.bottom());
    }
    const double gap = area.width() * 0.01;
    QRectF distribution;
    QRectF delivery;
    if (m_stacked) {
        // The delivery has no legend and needs the least height.
        const double height = (panels.height() - 2 * gap) * kStackedLatencyShare;
        distribution = QRectF(panels.left(), panels.top(), panels.width(), height);
        delivery = QRectF(panels.left(), distribution.bottom() + gap, panels.width(),
                          panels.height() - 2 * height - 2 * gap);
    } else {
        const double top_height = (panels.height() - gap) * 0.5;
        const double left_width = (panels.width() - gap) * 0.58;
        distribution = QRectF(panels.left(), panels.top(), left_width, top_height);
        delivery = QRectF(distribution.right() + gap, panels.top(),
                          panels.width() - left_width - gap, top_height);
    }
    const QRectF timeline(panels.left(), delivery.bottom() + gap, panels.width(),
                          panels.bottom() - delivery.bottom() - gap);
    QwtPlotRenderer renderer;
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground);
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardCanvasFrame);
    renderer.render(m_distribution, painter, distribution);
    renderer.render(m_delivery, painter, delivery);
    renderer.render(m_timeline, painter, timeline);
}

bool MeasurePlots::save(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    redraw_now();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setResolution(96);
        svg.setSize(kSvgSize);
        svg.setViewBox(QRect(QPoint(0, 0), kSvgSize));
        svg.setTitle(m_title);
        QPainter painter;
        if (!painter.begin(&svg))
            return fail(QStringLiteral("cannot write %1").arg(path));
        paint_picture(&painter, QRectF(QPointF(0, 0), kSvgSize));
        painter.end();
        if (file.error() != QFileDevice::NoError || !file.flush())
            return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return true;
    }
    if (suffix == QLatin1String("png")) {
        QImage image(kPngSize, QImage::Format_ARGB32_Premultiplied);
        const int dots_per_metre = qRound(kPngDotsPerInch / 0.0254);
        image.setDotsPerMeterX(dots_per_metre);
        image.setDotsPerMeterY(dots_per_metre);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            paint_picture(&painter, QRectF(QPointF(0, 0), kPngSize));
        }
        QImageWriter writer(path, "png");
        if (!writer.write(image))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
        return true;
    }
    return fail(QStringLiteral("%1: the file name must end in .svg or .png").arg(path));
}

} // namespace plot
