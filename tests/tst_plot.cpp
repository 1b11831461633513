// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The measurement plots: the panels' series per node, the nodes listed beyond 64, every sample in
// the saved SVG, the saved PNG, and mesh-plot as a process reading JSON lines.

#include "base/console_limits.h"
#include "plot/measure_plots.h"
#include "plot/plot_items.h"
#include "plot/sample_lines.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <qwt_abstract_legend.h>
#include <qwt_column_symbol.h>
#include <qwt_legend_data.h>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <algorithm>

using measure::Sample;

Q_DECLARE_METATYPE(QVector<Sample>)

namespace {

// A run of three nodes with different answer rates and latencies, from a fixed seed: 0003 answers
// nearly always and fast, 0010 half of the time, 00A2 seldom and slowly.
QVector<Sample> three_node_run()
{
    QRandomGenerator random(7);
    const struct
    {
        quint16 node;
        double answer_chance;
        double base_ms;
    } nodes[] = {{0x0003, 0.95, 12.0}, {0x0010, 0.5, 40.0}, {0x00A2, 0.2, 150.0}};
    QVector<Sample> samples;
    for (int round = 0; round < 60; ++round) {
        for (const auto &node : nodes) {
            Sample sample;
            sample.node = node.node;
            sample.sent_ms = round * 150 + int(samples.size() % 3) * 50;
            if (random.generateDouble() < node.answer_chance)
                sample.latency_ms = node.base_ms + random.bounded(400) / 10.0;
            samples.append(sample);
        }
    }
    return samples;
}

const QStringList kNodeTitles{QStringLiteral("0003"), QStringLiteral("0010"),
                              QStringLiteral("00A2")};

QString title_of(quint16 node)
{
    return QStringLiteral("%1").arg(node, 4, 16, QLatin1Char('0')).toUpper();
}

// A run of node_count nodes whose addresses are not in the order they first send: each node gets 8
// to 12 requests and answers some of them, in rounds as a run sends them. Deliveries repeat, so
// that nodes tie.
QVector<Sample> many_node_run(int node_count)
{
    QVector<Sample> samples;
    for (int round = 0; round < 12; ++round) {
        for (int index = 0; index < node_count; ++index) {
            const int requests = 8 + index % 5;
            if (round >= requests)
                continue;
            Sample sample;
            sample.node = quint16(index * 7919 + 5);
            sample.sent_ms = qint64(round) * 1000 + index;
            if (round < (index * 37) % (requests + 1))
                sample.latency_ms = 10.0 + (index * 13 + round * 7) % 300 + round / 8.0;
            samples.append(sample);
        }
    }
    return samples;
}

// The nodes a run should list, written out apart from RunSeries: every node, or the 64 with the
// lowest share of answers (the lower address first among equal shares), in address order.
QStringList expected_listed(const QVector<Sample> &samples)
{
    const auto summaries = measure::summarize_by_node(samples);
    QVector<quint16> nodes = summaries.keys().toVector();
    std::sort(nodes.begin(), nodes.end(), [&](quint16 a, quint16 b) {
        const qint64 left = qint64(summaries[a].answers) * summaries[b].requests;
        const qint64 right = qint64(summaries[b].answers) * summaries[a].requests;
        return left != right ? left < right : a < b;
    });
    nodes.resize(std::min(int(nodes.size()), console::kPlotListedNodes));
    std::sort(nodes.begin(), nodes.end());
    QStringList titles;
    for (const quint16 node : nodes)
        titles.append(title_of(node));
    return titles;
}

// The titles of a panel's legend entries, in their order.
QStringList legend_titles(const QwtPlot *panel)
{
    QStringList titles;
    for (const QwtPlotItem *item : panel->itemList()) {
        if (!item->testItemAttribute(QwtPlotItem::Legend))
            continue;
        for (const QwtLegendData &entry : item->legendData())
            titles.append(entry.title().text());
    }
    return titles;
}

template <typename Item> Item *item_of(const QwtPlot *panel, int rtti)
{
    const QwtPlotItemList items = panel->itemList(rtti);
    return items.size() == 1 ? static_cast<Item *>(items.first()) : nullptr;
}

// The texts of an SVG document, one per text element; a single "not an SVG…" line when it is none.
QStringList svg_texts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read ") + path};
    QXmlStreamReader xml(&file);
    QStringList texts;
    QString root;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && root.isEmpty())
            root = xml.name().toString();
        if (xml.isCharacters() && !xml.isWhitespace())
            texts.append(xml.text().toString().trimmed());
    }
    if (xml.hasError() || root != QLatin1String("svg"))
        return {QStringLiteral("not an SVG document: %1 (root <%2>)").arg(xml.errorString(), root)};
    return texts;
}

// What an SVG written by QSvgGenerator draws, by the stroke of the group around each mark: a dot
// per answer (circle), two lines per cross (polyline of the crosses' pen width), a polyline per
// distribution curve (of the curves' pen width).
struct SvgMarks
{
    QMap<QRgb, int> dots;
    QMap<QRgb, int> cross_lines;
    QMap<QRgb, int> curves;
};

SvgMarks svg_marks(const QString &path)
{
    SvgMarks marks;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return marks;
    QXmlStreamReader xml(&file);
    QVector<QXmlStreamAttributes> groups;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("g") && !groups.isEmpty())
            groups.removeLast();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("g")) {
            groups.append(xml.attributes());
            continue;
        }
        if (groups.isEmpty())
            continue;
        const QRgb stroke = QColor(groups.constLast().value(QLatin1String("stroke"))).rgb();
        const double width = groups.constLast().value(QLatin1String("stroke-width")).toDouble();
        if (xml.name() == QLatin1String("circle"))
            ++marks.dots[stroke];
        else if (xml.name() == QLatin1String("polyline") &&
                 width == plot::TimelineItem::kMissPenWidth)
            ++marks.cross_lines[stroke];
        else if (xml.name() == QLatin1String("polyline") &&
                 width == plot::DistributionItem::kPenWidth)
            ++marks.curves[stroke];
    }
    return marks;
}

// Each listed node shows in the picture as the title of its series in the legends and as the label
// of its bar (side by side: three legends; stacked: two, the delivery's bars named on their axis
// alone); the other texts may come in pieces (a run of text per font), compared without spaces.
void check_svg_texts(const QString &path, const QStringList &texts_shown,
                     const QStringList &nodes = kNodeTitles)
{
    const QStringList texts = svg_texts(path);
    const QString joined = texts.join(QString()).remove(QLatin1Char(' '));
    const int times = nodes.size() > 16 ? 3 : 4;
    for (const QString &node : nodes)
        QVERIFY2(texts.count(node) == times,
                 qPrintable(node + QStringLiteral(" in ") + texts.join(QLatin1Char('|'))));
    for (const QString &expected : texts_shown)
        QVERIFY2(joined.contains(QString(expected).remove(QLatin1Char(' '))),
                 qPrintable(expected + QStringLiteral(" in ") + texts.join(QLatin1Char('|'))));
}

QByteArray json_lines(const QVector<Sample> &samples)
{
    QByteArray lines;
    for (const Sample &sample : samples) {
        lines += QStringLiteral("{\"node\":\"%1\",\"sent_ms\":%2,\"latency_ms\":%3}\n")
                     .arg(title_of(sample.node))
                     .arg(sample.sent_ms)
                     .arg(sample.latency_ms ? QString::number(*sample.latency_ms)
                                            : QStringLiteral("null"))
                     .toUtf8();
    }
    // The summary closes a run; mesh-plot draws from the requests alone.
    if (!samples.isEmpty())
        lines += "{\"summary\":{\"0003\":{\"requests\":60,\"answers\":57,\"delivery\":0.95,"
                 "\"p50_ms\":20.1,\"p90_ms\":30,\"p99_ms\":40,\"max_ms\":51}}}\n";
    return lines;
}

struct PlotRun
{
    int exit_code = -1;
    QString err;
};

PlotRun run_mesh_plot(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(MESH_PLOT_PATH), arguments);
    PlotRun run;
    if (!process.waitForStarted(30000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        run.exit_code = process.exitCode();
    else
        process.kill();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestPlot : public QObject
{
    Q_OBJECT

private slots:
    void panels_hold_a_series_per_node_data();
    void panels_hold_a_series_per_node();
    void live_samples_are_drawn_by_the_timer();
    void lists_the_nodes_of_lowest_delivery_data();
    void lists_the_nodes_of_lowest_delivery();
    void draws_every_sample_data();
    void draws_every_sample();
    void saved_file_holds_the_three_panels_data();
    void saved_file_holds_the_three_panels();
    void save_fails_with_a_reason();
    void reads_json_lines_data();
    void reads_json_lines();
    void mesh_plot_process_data();
    void mesh_plot_process();
};

void TestPlot::panels_hold_a_series_per_node_data()
{
    QTest::addColumn<QVector<Sample>>("samples");
    QTest::addColumn<bool>("live");
    const QVector<Sample> run = three_node_run();
    QVector<Sample> reversed = run;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("all at once") << run << false;
    QTest::newRow("one by one") << run << true;
    QTest::newRow("reversed, one by one") << reversed << true;
}

// Each panel's legend lists the nodes by title; the bars and points are the run's own figures and a
// node has one colour, its own, in every panel.
void TestPlot::panels_hold_a_series_per_node()
{
    QFETCH(QVector<Sample>, samples);
    QFETCH(bool, live);
    plot::MeasurePlots plots;
    if (live) {
        for (const Sample &sample : samples)
            plots.add_sample(sample);
        plots.redraw_now();
    } else {
        plots.set_samples(samples);
    }
    QCOMPARE(plots.samples().size(), samples.size());

    QCOMPARE(legend_titles(plots.distribution_plot()), kNodeTitles);
    QCOMPARE(legend_titles(plots.delivery_plot()), kNodeTitles);
    QCOMPARE(legend_titles(plots.timeline_plot()), kNodeTitles);
    // Laid out, not only filled: a legend left hidden shows in the picture but not in the window.
    for (const QwtPlot *panel :
         {plots.distribution_plot(), plots.delivery_plot(), plots.timeline_plot()})
        QVERIFY2(!panel->legend()->isHidden(), qPrintable(panel->objectName()));
    const auto *bars =
        item_of<plot::DeliveryChart>(plots.delivery_plot(), QwtPlotItem::Rtti_PlotBarChart);
    const auto *timeline =
        item_of<plot::TimelineItem>(plots.timeline_plot(), plot::TimelineItem::kRtti);
    QVERIFY(bars && timeline);
    QVERIFY(
        item_of<plot::DistributionItem>(plots.distribution_plot(), plot::DistributionItem::kRtti));

    QMap<quint16, double> fastest;
    for (const Sample &sample : samples) {
        if (sample.latency_ms &&
            (!fastest.contains(sample.node) || *sample.latency_ms < fastest[sample.node]))
            fastest[sample.node] = *sample.latency_ms;
    }
    const plot::RunSeries &series = plots.series();
    const auto summaries = measure::summarize_by_node(samples);
    QCOMPARE(series.node_count(), summaries.size());
    QCOMPARE(int(bars->dataSize()), summaries.size());
    QSet<QRgb> colours;
    int rank = 0;
    for (auto it = summaries.cbegin(); it != summaries.cend(); ++it, ++rank) {
        const plot::NodeSeries &node = series.node(rank);
        QCOMPARE(node.node, it.key());
        QCOMPARE(bars->barTitle(rank).text(), title_of(it.key()));
        QCOMPARE(bars->sample(rank).y(), 100.0 * it->delivery);
        std::unique_ptr<QwtColumnSymbol> bar(bars->specialSymbol(rank, bars->sample(rank)));
        const QColor colour = bar->palette().color(QPalette::Window);
        QCOMPARE(timeline->answer_symbol(rank).brush().color(), colour);
        QCOMPARE(timeline->miss_symbol(rank).pen().color(), colour);
        QCOMPARE(plot::node_colour(rank), colour);
        colours.insert(colour.rgb());

        QCOMPARE(node.requests, it->requests);
        QCOMPARE(int(node.answers.size()), it->answers);
        QCOMPARE(int(node.unanswered_s.size()), it->requests - it->answers);
        // The distribution rises from the fastest answer to all answers at the slowest.
        QVERIFY(node.distribution.size() > 1);
        QCOMPARE(node.distribution.constFirst(), QPointF(fastest.value(it.key()), 0.0));
        QCOMPARE(node.distribution.constLast(), QPointF(*it->max_ms, 100.0));
        QVERIFY(std::is_sorted(
            node.distribution.cbegin(), node.distribution.cend(),
            [](const QPointF &a, const QPointF &b) { return a.x() < b.x() || a.y() < b.y(); }));
    }
    QCOMPARE(colours.size(), summaries.size());
}

// add_sample draws nothing by itself; the redraw timer draws what came since, in one go.
void TestPlot::live_samples_are_drawn_by_the_timer()
{
    plot::MeasurePlots plots;
    const QVector<Sample> run = three_node_run();
    plots.set_samples(run.mid(0, 30));
    const auto drawn = [&] {
        int answers = 0;
        int requests = 0;
        for (int rank = 0; rank < plots.series().node_count(); ++rank) {
            answers += plots.series().node(rank).answer_count();
            requests += plots.series().node(rank).requests;
        }
        const auto *bars =
            item_of<plot::DeliveryChart>(plots.delivery_plot(), QwtPlotItem::Rtti_PlotBarChart);
        const double bar_sum =
            bars->dataSize() > 0 ? bars->sample(0).y() + bars->sample(int(bars->dataSize()) - 1).y()
                                 : 0.0;
        return QVector<double>{double(answers), double(requests), bar_sum};
    };
    const QVector<double> first = drawn();
    QCOMPARE(int(first.at(1)), 30);
    for (const Sample &sample : run.mid(30))
        plots.add_sample(sample);
    QCOMPARE(plots.samples().size(), run.size());
    QCOMPARE(drawn(), first);
    QTRY_COMPARE(int(drawn().at(1)), int(run.size()));
    int answers = 0;
    for (const Sample &sample : run)
        answers += sample.latency_ms ? 1 : 0;
    QCOMPARE(int(drawn().at(0)), answers);
}

void TestPlot::lists_the_nodes_of_lowest_delivery_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<bool>("live");
    QTest::newRow("17, stacked") << 17 << false;
    QTest::newRow("64, all") << 64 << false;
    QTest::newRow("65, one left out") << 65 << false;
    QTest::newRow("300") << 300 << false;
    QTest::newRow("300, one by one") << 300 << true;
    QTest::newRow("4000") << 4000 << false;
}

// Beyond 64 nodes the legends and the delivery bars list the 64 with the lowest delivery, in
// address order, and say how many more there are; the SVG names no other node.
void TestPlot::lists_the_nodes_of_lowest_delivery()
{
    QFETCH(int, nodes);
    QFETCH(bool, live);
    const QVector<Sample> run = many_node_run(nodes);
    plot::MeasurePlots plots;
    if (live) {
        // In three redraws, as a live run goes.
        for (int index = 0; index < run.size(); ++index) {
            plots.add_sample(run.at(index));
            if (index == run.size() / 3 || index == run.size() / 2)
                plots.redraw_now();
        }
        plots.redraw_now();
    } else {
        plots.set_samples(run);
    }
    const QStringList listed = expected_listed(run);
    const int left_out = nodes - int(listed.size());
    QCOMPARE(int(listed.size()), std::min(nodes, console::kPlotListedNodes));
    QCOMPARE(plots.series().left_out(), left_out);

    QStringList legend = listed;
    QString left_out_text;
    if (left_out > 0) {
        const QStringList titles = legend_titles(plots.timeline_plot());
        left_out_text = titles.value(titles.size() - 1);
        QVERIFY2(left_out_text.contains(QString::number(left_out)), qPrintable(left_out_text));
        legend.append(left_out_text);
    }
    QCOMPARE(legend_titles(plots.distribution_plot()), legend);
    QCOMPARE(legend_titles(plots.timeline_plot()), legend);
    // Stacked, the bars are named on their axis alone.
    QCOMPARE(legend_titles(plots.delivery_plot()), QStringList());
    const QString axis_title = plots.delivery_plot()->axisTitle(QwtPlot::xBottom).text();
    QCOMPARE(axis_title.contains(QString::number(left_out)), left_out > 0);

    const auto *bars =
        item_of<plot::DeliveryChart>(plots.delivery_plot(), QwtPlotItem::Rtti_PlotBarChart);
    QVERIFY(bars);
    QCOMPARE(int(bars->dataSize()), int(listed.size()));
    const auto summaries = measure::summarize_by_node(run);
    for (int index = 0; index < listed.size(); ++index) {
        QCOMPARE(bars->barTitle(index).text(), listed.at(index));
        QCOMPARE(bars->sample(index).y(),
                 100.0 * summaries.value(quint16(listed.at(index).toUInt(nullptr, 16))).delivery);
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.svg"));
    QString error;
    QVERIFY2(plots.save(path, &error), qPrintable(error));
    const QStringList texts = svg_texts(path);
    for (const QString &title : listed) // two legends and the axis
        QVERIFY2(texts.count(title) == 3, qPrintable(title + QStringLiteral(" in the SVG")));
    for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
        if (!listed.contains(title_of(it.key())))
            QVERIFY2(!texts.contains(title_of(it.key())), qPrintable(title_of(it.key())));
    }
    const QString joined = texts.join(QString()).remove(QLatin1Char(' '));
    if (left_out > 0) {
        QVERIFY(joined.contains(QString(left_out_text).remove(QLatin1Char(' '))));
        QVERIFY(joined.contains(QString(axis_title).remove(QLatin1Char(' '))));
    }
}

void TestPlot::draws_every_sample_data()
{
    QTest::addColumn<QVector<Sample>>("samples");
    QTest::newRow("3 nodes") << three_node_run();
    QTest::newRow("100 nodes") << many_node_run(100);
    QTest::newRow("2000 nodes") << many_node_run(2000);
}

// Every answer is a dot and every unanswered request a cross in the SVG, of every node, listed or
// not; every node that answered has its distribution curve. The rows of crosses stay in a band of
// bounded height above the highest latency, whatever the number of nodes.
void TestPlot::draws_every_sample()
{
    QFETCH(QVector<Sample>, samples);
    plot::MeasurePlots plots;
    plots.set_samples(samples);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.svg"));
    QString error;
    QVERIFY2(plots.save(path, &error), qPrintable(error));

    const auto *timeline =
        item_of<plot::TimelineItem>(plots.timeline_plot(), plot::TimelineItem::kRtti);
    QVERIFY(timeline);
    const auto summaries = measure::summarize_by_node(samples);
    SvgMarks expected;
    int rank = 0;
    double highest = 0;
    for (auto it = summaries.cbegin(); it != summaries.cend(); ++it, ++rank) {
        if (it->answers > 0) {
            expected.dots[timeline->answer_symbol(rank).pen().color().rgb()] += it->answers;
            ++expected.curves[plot::node_colour(rank).rgb()];
        }
        if (it->requests > it->answers)
            expected.cross_lines[timeline->miss_symbol(rank).pen().color().rgb()] +=
                2 * (it->requests - it->answers);
        highest = std::max(highest, it->max_ms.value_or(0.0));
    }
    QVERIFY(!expected.dots.isEmpty() && !expected.cross_lines.isEmpty());
    const SvgMarks drawn = svg_marks(path);
    QCOMPARE(drawn.dots, expected.dots);
    QCOMPARE(drawn.cross_lines, expected.cross_lines);
    QCOMPARE(drawn.curves, expected.curves);
    const double top = plots.timeline_plot()->axisScaleDiv(QwtPlot::yLeft).upperBound();
    QVERIFY2(top > highest && top <= 1.6 * highest, qPrintable(QString::number(top)));
}

void TestPlot::saved_file_holds_the_three_panels_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("svg") << QStringLiteral("run.svg");
    QTest::newRow("png") << QStringLiteral("run.png");
    QTest::newRow("upper-case suffix") << QStringLiteral("RUN.PNG");
}

// The file holds the title and every node: as text in an SVG, in the nodes' colours in a PNG of
// the size made for reading.
void TestPlot::saved_file_holds_the_three_panels()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    plot::MeasurePlots plots;
    plots.set_title(QStringLiteral("nightly mesh run"));
    plots.set_samples(three_node_run());
    QString error;
    QVERIFY2(plots.save(path, &error), qPrintable(error));

    if (name.endsWith(QLatin1String(".svg"))) {
        check_svg_texts(path,
                        {QStringLiteral("nightly mesh run"), plots.delivery_plot()->title().text(),
                         plots.distribution_plot()->title().text(),
                         plots.timeline_plot()->title().text()});
        return;
    }
    QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), plot::MeasurePlots::kPngSize);
    QSet<QRgb> pixels;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            pixels.insert(image.pixel(x, y) & 0xffffff);
    }
    const auto *bars =
        item_of<plot::DeliveryChart>(plots.delivery_plot(), QwtPlotItem::Rtti_PlotBarChart);
    QVERIFY(bars);
    QCOMPARE(int(bars->dataSize()), kNodeTitles.size());
    for (int index = 0; index < kNodeTitles.size(); ++index) {
        std::unique_ptr<QwtColumnSymbol> bar(bars->specialSymbol(index, bars->sample(index)));
        QVERIFY(pixels.contains(bar->palette().color(QPalette::Window).rgb() & 0xffffff));
    }
}

void TestPlot::save_fails_with_a_reason()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    plot::MeasurePlots plots;
    plots.set_samples(three_node_run());
    for (const QString &path : {dir.filePath(QStringLiteral("missing/run.svg")),
                                dir.filePath(QStringLiteral("missing/run.png")),
                                dir.filePath(QStringLiteral("run.pdf"))}) {
        QString error;
        QVERIFY(!plots.save(path, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }
}

void TestPlot::reads_json_lines_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("read");      // samples read before the end or the bad line
    QTest::addColumn<QString>("error"); // empty: all read
    const QByteArray good = "{\"node\":\"0003\",\"sent_ms\":0,\"latency_ms\":14.5}\n"
                            "\n"
                            "{\"node\":\"00a2\",\"sent_ms\":50,\"latency_ms\":null}\n";
    QTest::newRow("requests and a blank line") << good << 2 << QString();
    QTest::newRow("summary skipped") << good + "{\"summary\":{}}\n" << 2 << QString();
    QTest::newRow("not JSON") << good + "{\"node\":\"0003\",\n" << 2 << QStringLiteral("line 4: ");
    QTest::newRow("node of 3 digits")
        << good + "{\"node\":\"003\",\"sent_ms\":1,\"latency_ms\":1}\n"
        << 2 << QStringLiteral("line 4: \"node\"");
    QTest::newRow("node not hex") << "{\"node\":\"00G3\",\"sent_ms\":1,\"latency_ms\":1}\n" + good
                                  << 0 << QStringLiteral("line 1: \"node\"");
    QTest::newRow("sent_ms missing") << good + "{\"node\":\"0003\",\"latency_ms\":1}\n"
                                     << 2 << QStringLiteral("line 4: \"sent_ms\"");
    QTest::newRow("latency a string")
        << good + "{\"node\":\"0003\",\"sent_ms\":1,\"latency_ms\":\"1\"}\n"
        << 2 << QStringLiteral("line 4: \"latency_ms\"");
    QTest::newRow("an array") << QByteArray("[1]\n") << 0
                              << QStringLiteral("line 1: not a JSON object");
    QTest::newRow("line ends CR LF") << QByteArray(good).replace("\n", "\r\n") << 2 << QString();
    // Four hex digits and nothing else: QString::toUInt takes blanks, a sign and "0x" as well.
    for (const char *node : {" 003", "+003", "0x03", "003 "}) {
        QTest::newRow(qPrintable(QStringLiteral("node \"%1\"").arg(QLatin1String(node))))
            << good + "{\"node\":\"" + node + "\",\"sent_ms\":1,\"latency_ms\":1}\n"
            << 2 << QStringLiteral("line 4: \"node\"");
    }
    // Beyond the bounds, converting to whole milliseconds was undefined.
    QTest::newRow("sent_ms beyond")
        << good + "{\"node\":\"0003\",\"sent_ms\":1e300,\"latency_ms\":1}\n"
        << 2 << QStringLiteral("line 4: \"sent_ms\"");
    QTest::newRow("sent_ms at the bound")
        << good + "{\"node\":\"0003\",\"sent_ms\":9007199254740992,\"latency_ms\":1}\n"
        << 3 << QString();
    QTest::newRow("latency beyond an hour")
        << good + "{\"node\":\"0003\",\"sent_ms\":1,\"latency_ms\":3600000.5}\n"
        << 2 << QStringLiteral("line 4: \"latency_ms\"");
    QTest::newRow("negative latency")
        << good + "{\"node\":\"0003\",\"sent_ms\":1,\"latency_ms\":-1}\n"
        << 2 << QStringLiteral("line 4: \"latency_ms\"");
    // A line as long as allowed is read; one byte more is refused, not read without end.
    const QByteArray request = "{\"node\":\"0003\",\"sent_ms\":7,\"latency_ms\":null}";
    QTest::newRow("longest line") << good + request +
                                         QByteArray(console::kPlotMaxLineBytes - request.size(),
                                                    ' ') +
                                         "\n"
                                  << 3 << QString();
    QTest::newRow("line too long")
        << good + request + QByteArray(console::kPlotMaxLineBytes + 1 - request.size(), ' ') +
               "\n" + request + "\n"
        << 2 << QStringLiteral("line 4: longer than %1 bytes").arg(console::kPlotMaxLineBytes);
}

void TestPlot::reads_json_lines()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, read);
    QFETCH(QString, error);
    QBuffer buffer(&lines);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVector<Sample> samples;
    QString why;
    QCOMPARE(plot::read_sample_lines(&buffer, &samples, &why), error.isEmpty());
    QCOMPARE(samples.size(), read);
    QVERIFY2(why.startsWith(error), qPrintable(why));
    if (read >= 2) {
        QCOMPARE(samples.at(0).node, quint16(0x0003));
        QCOMPARE(samples.at(0).latency_ms, std::optional<double>(14.5));
        QCOMPARE(samples.at(1).node, quint16(0x00A2));
        QCOMPARE(samples.at(1).sent_ms, qint64(50));
        QVERIFY(!samples.at(1).latency_ms);
    }
}

void TestPlot::mesh_plot_process_data()
{
    QTest::addColumn<QStringList>("arguments"); // {out} is the output file, {in} the input file
    QTest::addColumn<bool>("from_file");
    QTest::addColumn<QVector<Sample>>("run");
    QTest::addColumn<QByteArray>("tail"); // appended to the run's lines
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("message");   // in standard error
    QTest::addColumn<QStringList>("texts"); // in the SVG
    const QString out = QStringLiteral("{out}");
    const QString in = QStringLiteral("{in}");
    const QVector<Sample> run = three_node_run();
    const QStringList english{QStringLiteral("Latency distribution"),
                              QStringLiteral("Delivery ratio"),
                              QStringLiteral("Latency over time")};
    const QStringList svg{QStringLiteral("--output"), out + QStringLiteral(".svg")};
    QTest::newRow("stdin to svg") << svg + QStringList{QStringLiteral("--title"),
                                                       QStringLiteral("nightly")}
                                  << false << run << QByteArray() << 0 << QString()
                                  << english + QStringList{QStringLiteral("nightly")};
    QTest::newRow("file to png") << QStringList{QStringLiteral("--output=") + out +
                                                    QStringLiteral(".png"),
                                                in}
                                 << true << run << QByteArray() << 0 << QString() << QStringList();
    QTest::newRow("300 nodes to svg")
        << svg + QStringList{in} << true << many_node_run(300) << QByteArray() << 0 << QString()
        << english + QStringList{QStringLiteral("236 more left out"),
                                 QStringLiteral("Node (the 64 with the lowest delivery; 236 more "
                                                "left out)")};
    QTest::newRow("300 nodes to png")
        << QStringList{QStringLiteral("--output"), out + QStringLiteral(".png")} << false
        << many_node_run(300) << QByteArray() << 0 << QString() << QStringList();
    QTest::newRow("broken line") << svg + QStringList{in} << true << run
                                 << QByteArray("{\"node\":\"0003\",\"sent_ms\":\n") << 2
                                 << QStringLiteral("line %1:").arg(json_lines(run).count('\n') + 1)
                                 << QStringList();
    // Nothing to draw is no picture: an empty one would pass for a run.
    QTest::newRow("empty input") << svg << false << QVector<Sample>() << QByteArray() << 2
                                 << QStringLiteral("standard input: nothing to draw")
                                 << QStringList();
    QTest::newRow("empty file") << svg + QStringList{in} << true << QVector<Sample>()
                                << QByteArray() << 2 << QStringLiteral("nothing to draw")
                                << QStringList();
    QTest::newRow("blank lines and a summary")
        << svg << false << QVector<Sample>() << QByteArray("\n\r\n{\"summary\":{}}\n\n") << 2
        << QStringLiteral("nothing to draw") << QStringList();
    QTest::newRow("no output") << QStringList{in} << true << run << QByteArray() << 2
                               << QStringLiteral("--output") << QStringList();
    QTest::newRow("unknown suffix")
        << QStringList{QStringLiteral("--output"), out + QStringLiteral(".gif")} << false << run
        << QByteArray() << 2 << QStringLiteral(".svg or .png") << QStringList();
    QTest::newRow("missing input")
        << svg + QStringList{in + QStringLiteral(".gone")} << true << run << QByteArray() << 2
        << QStringLiteral("cannot read") << QStringList();
    QTest::newRow("unwritable output")
        << QStringList{QStringLiteral("--output"), out + QStringLiteral("/no/such/folder/run.png")}
        << false << run << QByteArray() << 4 << QStringLiteral("cannot write") << QStringList();
}

// mesh-plot draws a run from standard input or a file, in English; its exit status tells a bad
// input (with the line) or an empty one from a file it cannot write.
void TestPlot::mesh_plot_process()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, from_file);
    QFETCH(QVector<Sample>, run);
    QFETCH(QByteArray, tail);
    QFETCH(int, exit_code);
    QFETCH(QString, message);
    QFETCH(QStringList, texts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray lines = json_lines(run) + tail;
    const QString input = dir.filePath(QStringLiteral("run.jsonl"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines);
    file.close();
    QString output;
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("{in}"), input);
        if (argument.contains(QLatin1String("{out}"))) {
            argument.replace(QLatin1String("{out}"), dir.filePath(QStringLiteral("run")));
            output = argument.section(QLatin1Char('='), -1);
        }
    }

    const PlotRun plot_run = run_mesh_plot(arguments, from_file ? QByteArray() : lines);
    QVERIFY2(plot_run.exit_code == exit_code,
             qPrintable(QStringLiteral("exit %1: %2").arg(plot_run.exit_code).arg(plot_run.err)));
    QVERIFY2(plot_run.err.contains(message), qPrintable(plot_run.err));
    if (exit_code != 0) {
        QVERIFY(output.isEmpty() || !QFile::exists(output));
        return;
    }
    if (output.endsWith(QLatin1String(".png"))) {
        const QImage image(output);
        QCOMPARE(image.size(), plot::MeasurePlots::kPngSize);
        return;
    }
    // English texts, the listed nodes and the title.
    check_svg_texts(output, texts, expected_listed(run));
}

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
