#include "plot/measure_plots.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QSvgGenerator>

#include <qwt_column_symbol.h>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_draw.h>
#include <qwt_symbol.h>

#include <algorithm>

namespace plot {

namespace {

// Ten colours told apart at a glance (and by most colour-blind readers); an eleventh node takes the
// first again.
constexpr QRgb kNodeColours[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
constexpr int kNodeColourCount = int(sizeof(kNodeColours) / sizeof(kNodeColours[0]));
// The distribution curve keeps at most this many steps: a long run's thousands of answers would
// cost drawing time and show nothing more.
constexpr int kDistributionSteps = 400;
// Above the highest latency, each node's unanswered requests on a row of their own, this share of
// the highest latency apart.
constexpr double kMissRowSpacing = 0.05;

QString node_title(quint16 node)
{
    return QStringLiteral("%1").arg(node, 4, 16, QLatin1Char('0')).toUpper();
}

QColor node_colour(int index)
{
    return QColor(kNodeColours[index % kNodeColourCount]);
}

// The delivery panel's x axis: bar i is labelled with the i-th node's address.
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

// The empirical distribution as steps: at each latency the share of answers at or below it.
QVector<QPointF> distribution_points(const QVector<double> &sorted)
{
    QVector<QPointF> points;
    const int count = sorted.size();
    if (count == 0)
        return points;
    const int steps = std::min(count, kDistributionSteps);
    points.reserve(steps + 1);
    points.append(QPointF(sorted.constFirst(), 0.0));
    for (int step = 1; step <= steps; ++step) {
        // The rank that closes this step; with fewer answers than steps, every answer.
        const int rank = int((qint64(step) * count + steps - 1) / steps);
        points.append(QPointF(sorted.at(rank - 1), 100.0 * rank / count));
    }
    return points;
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

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_title_label, 0, 0, 1, 2);
    layout->addWidget(m_distribution, 1, 0);
    layout->addWidget(m_delivery, 1, 1);
    layout->addWidget(m_timeline, 2, 0, 1, 2);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);

    m_redraw.setSingleShot(true);
    m_redraw.setInterval(kRedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, &MeasurePlots::redraw_now);

    retranslate();
    rebuild_items();
    update_data();
}

void MeasurePlots::set_samples(const QVector<measure::Sample> &samples)
{
    m_samples.clear();
    m_nodes.clear(); // the items go with rebuild_items, which detaches every series
    m_items_stale = true;
    m_max_latency_ms = 0.0;
    m_last_sent_s = 0.0;
    for (QwtPlot *panel : {m_distribution, m_delivery, m_timeline}) {
        panel->detachItems(QwtPlotItem::Rtti_PlotCurve);
        panel->detachItems(QwtPlotItem::Rtti_PlotBarChart);
        panel->detachItems(QwtPlotItem::Rtti_PlotMarker);
    }
    m_samples.reserve(samples.size());
    for (const measure::Sample &sample : samples)
        collect(sample);
    redraw_now();
}

void MeasurePlots::add_sample(const measure::Sample &sample)
{
    collect(sample);
    if (!m_redraw.isActive())
        m_redraw.start();
}

void MeasurePlots::collect(const measure::Sample &sample)
{
    m_samples.append(sample);
    auto node = m_nodes.find(sample.node);
    if (node == m_nodes.end()) {
        node = m_nodes.insert(sample.node, NodeSeries());
        m_items_stale = true;
    }
    ++node->requests;
    const double sent_s = sample.sent_ms / 1000.0;
    m_last_sent_s = std::max(m_last_sent_s, sent_s);
    if (sample.latency_ms) {
        const double latency = *sample.latency_ms;
        auto &sorted = node->sorted_latencies_ms;
        sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), latency), latency);
        node->answers.append(QPointF(sent_s, latency));
        m_max_latency_ms = std::max(m_max_latency_ms, latency);
    } else {
        node->unanswered_s.append(sent_s);
    }
}

void MeasurePlots::redraw_now()
{
    m_redraw.stop();
    if (m_items_stale)
        rebuild_items();
    update_data();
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

// Items in address order, so that legends list the nodes in that order and a node keeps its colour
// however the run was fed in.
void MeasurePlots::rebuild_items()
{
    m_items_stale = false;
    QStringList names;
    int index = 0;
    for (auto node = m_nodes.begin(); node != m_nodes.end(); ++node, ++index) {
        delete node->distribution;
        delete node->delivery;
        delete node->delivery_label;
        delete node->answered;
        delete node->missed;
        const QString title = node_title(node.key());
        names.append(title);
        const QColor colour = node_colour(index);

        node->distribution = new QwtPlotCurve(title);
        node->distribution->setStyle(QwtPlotCurve::Steps);
        node->distribution->setPen(colour, 2);
        node->distribution->setRenderHint(QwtPlotItem::RenderAntialiased);
        node->distribution->setLegendAttribute(QwtPlotCurve::LegendShowLine);
        node->distribution->attach(m_distribution);

        node->delivery = new QwtPlotBarChart(title);
        auto *bar = new QwtColumnSymbol(QwtColumnSymbol::Box);
        bar->setFrameStyle(QwtColumnSymbol::Plain);
        bar->setLineWidth(1);
        QPalette bar_palette(colour);
        bar_palette.setColor(QPalette::Dark, colour.darker(130));
        bar->setPalette(bar_palette);
        node->delivery->setSymbol(bar);
        node->delivery->setLayoutPolicy(QwtPlotAbstractBarChart::ScaleSamplesToAxes);
        node->delivery->setLayoutHint(0.6);
        node->delivery->attach(m_delivery);

        node->delivery_label = new QwtPlotMarker;
        node->delivery_label->setLabelAlignment(Qt::AlignHCenter | Qt::AlignTop);
        node->delivery_label->setItemAttribute(QwtPlotItem::Legend, false);
        node->delivery_label->attach(m_delivery);

        node->answered = new QwtPlotCurve(title);
        node->answered->setStyle(QwtPlotCurve::NoCurve);
        node->answered->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(colour),
                                                QPen(colour.darker(130)), QSize(5, 5)));
        node->answered->setLegendAttribute(QwtPlotCurve::LegendShowSymbol);
        node->answered->setPaintAttribute(QwtPlotCurve::FilterPoints);
        node->answered->setPaintAttribute(QwtPlotCurve::ImageBuffer);
        node->answered->attach(m_timeline);

        // Unanswered requests of the node, in its colour; the panel title explains the crosses.
        node->missed = new QwtPlotCurve(title);
        node->missed->setStyle(QwtPlotCurve::NoCurve);
        node->missed->setSymbol(
            new QwtSymbol(QwtSymbol::XCross, QBrush(), QPen(colour, 1.5), QSize(8, 8)));
        node->missed->setItemAttribute(QwtPlotItem::Legend, false);
        node->missed->setPaintAttribute(QwtPlotCurve::FilterPoints);
        node->missed->attach(m_timeline);
    }
    m_delivery->setAxisScaleDraw(QwtPlot::xBottom, new NodeScaleDraw(names));
    const int count = std::max(1, int(m_nodes.size()));
    m_delivery->setAxisScale(QwtPlot::xBottom, -0.5, count - 0.5, 1);
}

void MeasurePlots::update_data()
{
    const double highest = m_max_latency_ms > 0 ? m_max_latency_ms : 100.0;
    const double row_spacing = highest * kMissRowSpacing;
    m_timeline->setAxisScale(QwtPlot::yLeft, 0, highest + row_spacing * (m_nodes.size() + 1));
    m_timeline->setAxisScale(QwtPlot::xBottom, 0, std::max(1.0, m_last_sent_s));
    int index = 0;
    for (auto node = m_nodes.cbegin(); node != m_nodes.cend(); ++node, ++index) {
        node->distribution->setSamples(distribution_points(node->sorted_latencies_ms));

        const double percent =
            node->requests > 0 ? 100.0 * node->sorted_latencies_ms.size() / node->requests : 0.0;
        node->delivery->setSamples(QVector<QPointF>{QPointF(index, percent)});
        node->delivery_label->setValue(index, percent);
        QwtText label(QStringLiteral("%1 %").arg(percent, 0, 'f', 1));
        label.setFont(m_delivery->font());
        node->delivery_label->setLabel(label);

        node->answered->setSamples(node->answers);
        QVector<QPointF> misses;
        misses.reserve(node->unanswered_s.size());
        for (double sent_s : node->unanswered_s)
            misses.append(QPointF(sent_s, highest + row_spacing * (index + 1)));
        node->missed->setSamples(misses);
    }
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
    m_delivery->setAxisTitle(QwtPlot::xBottom, tr("节点"));
    m_delivery->setAxisTitle(QwtPlot::yLeft, tr("应答的请求 (%)"));
    m_timeline->setTitle(tr("延迟随时间（顶部 × 为未应答的请求）"));
    m_timeline->setAxisTitle(QwtPlot::xBottom, tr("发送时刻 (s)"));
    m_timeline->setAxisTitle(QwtPlot::yLeft, tr("延迟 (ms)"));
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
    const double top_height = (panels.height() - gap) * 0.5;
    const double left_width = (panels.width() - gap) * 0.58;
    const QRectF distribution(panels.left(), panels.top(), left_width, top_height);
    const QRectF delivery(distribution.right() + gap, panels.top(),
                          panels.width() - left_width - gap, top_height);
    const QRectF timeline(panels.left(), distribution.bottom() + gap, panels.width(),
                          panels.bottom() - distribution.bottom() - gap);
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
