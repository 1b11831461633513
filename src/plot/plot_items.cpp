// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "plot/plot_items.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <qwt_column_symbol.h>
#include <qwt_graphic.h>
#include <qwt_legend_data.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

// Ten colours told apart at a glance (and by most colour-blind readers); an eleventh node takes the
// first again.
constexpr QRgb kNodeColours[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
constexpr int kNodeColourCount = int(sizeof(kNodeColours) / sizeof(kNodeColours[0]));
// Above the highest latency, each node's unanswered requests on a row of their own, this share of
// the highest latency apart; beyond kMissRowsAtFullSpacing nodes the rows share the band those
// would take, so that the latencies keep most of the panel.
constexpr double kMissRowSpacing = 0.05;
constexpr int kMissRowsAtFullSpacing = 10;
constexpr int kAnswerSymbolSize = 5;
constexpr int kMissSymbolSize = 8;
// Room left beside a bar's label, in pixels, for it to be drawn.
constexpr double kBarLabelMargin = 2.0;

// Ranks are drawn in blocks of kColourBlockRanks, in each block those of one colour after another:
// a vector painter (SVG) writes a group of attributes at each change of pen or brush, which node by
// node made some 200 000 groups of 65 536 nodes. Blocks keep the colours mixed where many nodes
// overlap (by colour alone, the last one would cover the others).
constexpr int kColourBlockRanks = 10 * kNodeColourCount;

// Calls draw(colour, ranks) for each group of ranks of one colour, in drawing order.
template <typename Draw> void for_colour_groups(const RunSeries &series, Draw draw)
{
    QVector<int> ranks;
    for (int block = 0; block < series.node_count(); block += kColourBlockRanks) {
        const int block_end = std::min(series.node_count(), block + kColourBlockRanks);
        for (int colour = 0; colour < kNodeColourCount; ++colour) {
            ranks.resize(0);
            for (int rank = block + colour; rank < block_end; rank += kNodeColourCount)
                ranks.append(rank);
            if (!ranks.isEmpty())
                draw(colour, ranks);
        }
    }
}

// Draws the symbol at each point. On a raster painter the symbol is drawn once into an image at
// the device's scale and stamped: Qwt's own cache of symbols is off whenever the painter scales (a
// PNG at 144 dpi), and a million symbols drawn one by one took six seconds.
void stamp_symbols(QPainter *painter, const QwtSymbol &symbol, const QPolygonF &points)
{
    const QTransform transform = painter->combinedTransform();
    if (painter->paintEngine() == nullptr ||
        painter->paintEngine()->type() != QPaintEngine::Raster ||
        transform.type() > QTransform::TxScale) {
        symbol.drawSymbols(painter, points);
        return;
    }
    const QSizeF size =
        QSizeF(symbol.boundingRect().size()) * std::max(transform.m11(), transform.m22());
    const QSize pixels(int(std::ceil(size.width())) + 2, int(std::ceil(size.height())) + 2);
    QImage stamp(pixels, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    {
        QPainter stamp_painter(&stamp);
        stamp_painter.setRenderHints(painter->renderHints());
        stamp_painter.translate(pixels.width() / 2.0, pixels.height() / 2.0);
        stamp_painter.scale(transform.m11(), transform.m22());
        symbol.drawSymbol(&stamp_painter, QPointF(0, 0));
    }
    const QPointF centre(pixels.width() / 2.0, pixels.height() / 2.0);
    painter->save();
    painter->resetTransform();
    for (const QPointF &point : points) {
        const QPointF corner = transform.map(point) - centre;
        painter->drawImage(QPoint(qRound(corner.x()), qRound(corner.y())), stamp);
    }
    painter->restore();
}

QString bar_label(double percent)
{
    return QStringLiteral("%1 %").arg(percent, 0, 'f', 1);
}

QwtLegendData legend_entry(const QwtText &title, const QwtGraphic &icon)
{
    QwtLegendData data;
    QwtText text = title;
    text.setRenderFlags(text.renderFlags() & Qt::AlignLeft);
    data.setValue(QwtLegendData::TitleRole, QVariant::fromValue(text));
    if (!icon.isNull())
        data.setValue(QwtLegendData::IconRole, QVariant::fromValue(icon));
    return data;
}

} // namespace

QString node_title(quint16 node)
{
    return QStringLiteral("%1").arg(node, 4, 16, QLatin1Char('0')).toUpper();
}

QColor node_colour(int rank)
{
    return QColor(kNodeColours[rank % kNodeColourCount]);
}

MissRows miss_rows(const RunSeries &series)
{
    MissRows rows;
    const double highest = series.max_latency_ms() > 0 ? series.max_latency_ms() : 100.0;
    const int count = series.node_count();
    rows.spacing = highest * kMissRowSpacing *
                   std::min(1.0, double(kMissRowsAtFullSpacing) / std::max(1, count));
    rows.first = highest + rows.spacing;
    rows.top = rows.row(count);
    return rows;
}

NodeLegendItem::NodeLegendItem(const RunSeries *series)
    : m_series(series)
{
    setItemAttribute(QwtPlotItem::Legend, true);
}

QwtGraphic NodeLegendItem::listed_node_icon(int index, const QSizeF &size,
                                            const std::function<void(QPainter &, int)> &draw) const
{
    QwtGraphic icon;
    if (index >= m_series->listed().size())
        return icon;
    icon.setDefaultSize(size);
    icon.setRenderHint(QwtGraphic::RenderPensUnscaled, true);
    QPainter painter(&icon);
    draw(painter, m_series->listed().at(index));
    return icon;
}

QList<QwtLegendData> NodeLegendItem::legendData() const
{
    QList<QwtLegendData> entries;
    const QVector<int> &listed = m_series->listed();
    entries.reserve(listed.size() + 1);
    for (int index = 0; index < listed.size(); ++index) {
        entries.append(legend_entry(QwtText(node_title(m_series->node(listed.at(index)).node)),
                                    legendIcon(index, legendIconSize())));
    }
    if (!m_left_out_text.isEmpty())
        entries.append(legend_entry(QwtText(m_left_out_text), QwtGraphic()));
    return entries;
}

void DistributionItem::draw(QPainter *painter, const QwtScaleMap &x_map, const QwtScaleMap &y_map,
                            const QRectF &) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    QPolygonF steps;
    for_colour_groups(*m_series, [&](int colour, const QVector<int> &ranks) {
        painter->setPen(QPen(node_colour(colour), kPenWidth));
        for (const int rank : ranks) {
            const QVector<QPointF> &points = m_series->node(rank).distribution;
            // As Qwt's step curves: across at the share reached, then up to the next one.
            steps.resize(0);
            for (const QPointF &point : points) {
                const QPointF mapped(x_map.transform(point.x()), y_map.transform(point.y()));
                if (!steps.isEmpty())
                    steps.append(QPointF(mapped.x(), steps.constLast().y()));
                steps.append(mapped);
            }
            if (!steps.isEmpty())
                QwtPainter::drawPolyline(painter, steps);
        }
    });
    painter->restore();
}

QwtGraphic DistributionItem::legendIcon(int index, const QSizeF &size) const
{
    return listed_node_icon(index, size, [&size](QPainter &painter, int rank) {
        painter.setPen(QPen(node_colour(rank), kPenWidth));
        const double middle = 0.5 * size.height();
        QwtPainter::drawLine(&painter, 0.0, middle, size.width(), middle);
    });
}

TimelineItem::TimelineItem(const RunSeries *series)
    : NodeLegendItem(series)
{
    for (int index = 0; index < kNodeColourCount; ++index) {
        const QColor colour = node_colour(index);
        m_answer_symbols.push_back(std::make_unique<QwtSymbol>(
            QwtSymbol::Ellipse, QBrush(colour), QPen(colour.darker(130)),
            QSize(kAnswerSymbolSize, kAnswerSymbolSize)));
        m_miss_symbols.push_back(std::make_unique<QwtSymbol>(
            QwtSymbol::XCross, QBrush(), QPen(colour, TimelineItem::kMissPenWidth),
            QSize(kMissSymbolSize, kMissSymbolSize)));
    }
    setLegendIconSize(QSize(kMissSymbolSize, kMissSymbolSize));
}

TimelineItem::~TimelineItem() = default;

const QwtSymbol &TimelineItem::answer_symbol(int rank) const
{
    return *m_answer_symbols.at(size_t(rank % kNodeColourCount));
}

const QwtSymbol &TimelineItem::miss_symbol(int rank) const
{
    return *m_miss_symbols.at(size_t(rank % kNodeColourCount));
}

// Every answer first, then every miss, so that no dot hides a cross.
void TimelineItem::draw(QPainter *painter, const QwtScaleMap &x_map, const QwtScaleMap &y_map,
                        const QRectF &) const
{
    QPolygonF points;
    for_colour_groups(*m_series, [&](int colour, const QVector<int> &ranks) {
        points.resize(0);
        for (const int rank : ranks) {
            for (const QPointF &answer : m_series->node(rank).answers)
                points.append(QPointF(x_map.transform(answer.x()), y_map.transform(answer.y())));
        }
        stamp_symbols(painter, answer_symbol(colour), points);
    });
    const MissRows rows = miss_rows(*m_series);
    for_colour_groups(*m_series, [&](int colour, const QVector<int> &ranks) {
        points.resize(0);
        for (const int rank : ranks) {
            const double y = y_map.transform(rows.row(rank));
            for (const double sent_s : m_series->node(rank).unanswered_s)
                points.append(QPointF(x_map.transform(sent_s), y));
        }
        stamp_symbols(painter, miss_symbol(colour), points);
    });
}

QwtGraphic TimelineItem::legendIcon(int index, const QSizeF &size) const
{
    return listed_node_icon(index, size, [this, &size](QPainter &painter, int rank) {
        answer_symbol(rank).drawSymbol(&painter, QPointF(0.5 * size.width(), 0.5 * size.height()));
    });
}

DeliveryChart::DeliveryChart(const RunSeries *series)
    : m_series(series)
{
    setLegendMode(QwtPlotBarChart::LegendBarTitles);
    setLayoutPolicy(QwtPlotAbstractBarChart::ScaleSamplesToAxes);
    setLayoutHint(0.6);
}

void DeliveryChart::update_bars()
{
    const QVector<int> &listed = m_series->listed();
    QVector<QPointF> bars;
    bars.reserve(listed.size());
    for (int index = 0; index < listed.size(); ++index)
        bars.append(QPointF(index, m_series->node(listed.at(index)).delivery_percent()));
    setSamples(bars);
}

QwtColumnSymbol *DeliveryChart::specialSymbol(int sample_index, const QPointF &) const
{
    const QVector<int> &listed = m_series->listed();
    if (sample_index < 0 || sample_index >= listed.size())
        return nullptr;
    const QColor colour = node_colour(listed.at(sample_index));
    // Qwt takes the symbol and deletes it once drawn.
    auto *bar = new QwtColumnSymbol(QwtColumnSymbol::Box);
    bar->setFrameStyle(QwtColumnSymbol::Plain);
    bar->setLineWidth(1);
    QPalette palette(colour);
    palette.setColor(QPalette::Dark, colour.darker(130));
    bar->setPalette(palette);
    return bar;
}

QwtText DeliveryChart::barTitle(int sample_index) const
{
    const QVector<int> &listed = m_series->listed();
    if (sample_index < 0 || sample_index >= listed.size())
        return QwtText();
    return QwtText(node_title(m_series->node(listed.at(sample_index)).node));
}

void DeliveryChart::drawSeries(QPainter *painter, const QwtScaleMap &x_map,
                               const QwtScaleMap &y_map, const QRectF &canvas_rect, int from,
                               int to) const
{
    QwtPlotBarChart::drawSeries(painter, x_map, y_map, canvas_rect, from, to);
    const int count = int(dataSize());
    if (to < 0)
        to = count - 1;
    // Bars too narrow for the widest figure (many nodes) leave the figures to the axis, all of
    // them alike.
    const double bar_width = std::abs(x_map.transform(1.0) - x_map.transform(0.0));
    if (QwtText(bar_label(100.0)).textSize(m_label_font).width() + kBarLabelMargin > bar_width)
        return;
    painter->save();
    painter->setPen(Qt::black);
    for (int index = std::max(0, from); index <= to && index < count; ++index) {
        const QPointF bar = sample(index);
        QwtText label(bar_label(bar.y()));
        label.setFont(m_label_font);
        const QSizeF size = label.textSize(m_label_font);
        const double x = x_map.transform(bar.x());
        const double y = y_map.transform(bar.y());
        label.draw(painter,
                   QRectF(x - size.width() / 2, y - size.height(), size.width(), size.height()));
    }
    painter->restore();
}

QList<QwtLegendData> DeliveryChart::legendData() const
{
    QList<QwtLegendData> entries = QwtPlotBarChart::legendData();
    if (!m_left_out_text.isEmpty())
        entries.append(legend_entry(QwtText(m_left_out_text), QwtGraphic()));
    return entries;
}

} // namespace plot
