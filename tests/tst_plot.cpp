// The measurement plots: the panels' series per node, the saved SVG and PNG files, and mesh-plot as
// a process reading JSON lines.

#include "plot/measure_plots.h"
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

#include <qwt_column_symbol.h>
#include <qwt_plot.h>
#include <qwt_plot_barchart.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_symbol.h>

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

// The items of a panel with rtti that show in its legend, by title.
template <typename Item> QMap<QString, Item *> legend_items(const QwtPlot *panel, int rtti)
{
    QMap<QString, Item *> items;
    for (QwtPlotItem *item : panel->itemList(rtti)) {
        if (item->testItemAttribute(QwtPlotItem::Legend))
            items.insert(item->title().text(), static_cast<Item *>(item));
    }
    return items;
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

// Each node shows in the picture as the title of its series in the three legends and as the label
// of its bar; the other texts may come in pieces (a run of text per font), compared without spaces.
void check_svg_texts(const QString &path, const QStringList &texts_shown)
{
    const QStringList texts = svg_texts(path);
    const QString joined = texts.join(QString()).remove(QLatin1Char(' '));
    for (const QString &node : kNodeTitles)
        QVERIFY2(texts.count(node) == 4,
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

// Each panel shows one titled series per node; the bars and points are the run's own figures and a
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

    const auto distribution =
        legend_items<QwtPlotCurve>(plots.distribution_plot(), QwtPlotItem::Rtti_PlotCurve);
    const auto bars =
        legend_items<QwtPlotBarChart>(plots.delivery_plot(), QwtPlotItem::Rtti_PlotBarChart);
    const auto answered =
        legend_items<QwtPlotCurve>(plots.timeline_plot(), QwtPlotItem::Rtti_PlotCurve);
    QCOMPARE(distribution.keys(), kNodeTitles);
    QCOMPARE(bars.keys(), kNodeTitles);
    QCOMPARE(answered.keys(), kNodeTitles);
    QVERIFY(plots.delivery_plot()->itemList(QwtPlotItem::Rtti_PlotMultiBarChart).isEmpty());

    // The unanswered requests: unlisted curves of the timeline, one per node, in its colour.
    QMap<QRgb, int> missed_by_colour;
    for (QwtPlotItem *item : plots.timeline_plot()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (!item->testItemAttribute(QwtPlotItem::Legend)) {
            auto *curve = static_cast<QwtPlotCurve *>(item);
            missed_by_colour[curve->symbol()->pen().color().rgb()] += int(curve->dataSize());
        }
    }
    QMap<quint16, double> fastest;
    for (const Sample &sample : samples) {
        if (sample.latency_ms &&
            (!fastest.contains(sample.node) || *sample.latency_ms < fastest[sample.node]))
            fastest[sample.node] = *sample.latency_ms;
    }

    const auto summaries = measure::summarize_by_node(samples);
    QSet<QRgb> colours;
    for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
        const QString title = title_of(it.key());
        const QColor colour = distribution[title]->pen().color();
        colours.insert(colour.rgb());
        QCOMPARE(bars[title]->symbol()->palette().color(QPalette::Window), colour);
        QCOMPARE(answered[title]->symbol()->brush().color(), colour);

        QCOMPARE(bars[title]->dataSize(), size_t(1));
        QCOMPARE(bars[title]->sample(0).y(), 100.0 * it->delivery);
        QCOMPARE(int(answered[title]->dataSize()), it->answers);
        QCOMPARE(missed_by_colour.value(colour.rgb()), it->requests - it->answers);
        // The distribution rises from the fastest answer to all answers at the slowest.
        const QwtPlotCurve *curve = distribution[title];
        QVERIFY(curve->dataSize() > 1);
        QCOMPARE(curve->sample(0), QPointF(fastest.value(it.key()), 0.0));
        QCOMPARE(curve->sample(int(curve->dataSize()) - 1), QPointF(*it->max_ms, 100.0));
    }
    QCOMPARE(colours.size(), summaries.size());
}

// add_sample draws nothing by itself; the redraw timer draws what came since, in one go.
void TestPlot::live_samples_are_drawn_by_the_timer()
{
    plot::MeasurePlots plots;
    const QVector<Sample> run = three_node_run();
    plots.set_samples(run.mid(0, 30));
    const auto answered_count = [&] {
        int count = 0;
        for (QwtPlotItem *item : plots.timeline_plot()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            if (item->testItemAttribute(QwtPlotItem::Legend))
                count += int(static_cast<QwtPlotCurve *>(item)->dataSize());
        }
        return count;
    };
    const auto answers_in = [](const QVector<Sample> &samples) {
        return int(std::count_if(samples.cbegin(), samples.cend(),
                                 [](const Sample &sample) { return bool(sample.latency_ms); }));
    };
    QCOMPARE(answered_count(), answers_in(run.mid(0, 30)));
    for (const Sample &sample : run.mid(30))
        plots.add_sample(sample);
    QCOMPARE(answered_count(), answers_in(run.mid(0, 30)));
    QTRY_COMPARE(answered_count(), answers_in(run));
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
    const auto bars =
        legend_items<QwtPlotBarChart>(plots.delivery_plot(), QwtPlotItem::Rtti_PlotBarChart);
    QCOMPARE(bars.size(), kNodeTitles.size());
    for (const QwtPlotBarChart *bar : bars)
        QVERIFY(pixels.contains(bar->symbol()->palette().color(QPalette::Window).rgb() & 0xffffff));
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
    if (read == 2) {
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
    QTest::addColumn<QByteArray>("tail"); // appended to the run's lines
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("message"); // in standard error
    const QString out = QStringLiteral("{out}");
    const QString in = QStringLiteral("{in}");
    QTest::newRow("stdin to svg") << QStringList{QStringLiteral("--output"),
                                                 out + QStringLiteral(".svg"),
                                                 QStringLiteral("--title"),
                                                 QStringLiteral("nightly")}
                                  << false << QByteArray() << 0 << QString();
    QTest::newRow("file to png") << QStringList{QStringLiteral("--output=") + out +
                                                    QStringLiteral(".png"),
                                                in}
                                 << true << QByteArray() << 0 << QString();
    QTest::newRow("broken line")
        << QStringList{QStringLiteral("--output"), out + QStringLiteral(".svg"), in} << true
        << QByteArray("{\"node\":\"0003\",\"sent_ms\":\n") << 2
        << QStringLiteral("line %1:").arg(json_lines(three_node_run()).count('\n') + 1);
    QTest::newRow("no output") << QStringList{in} << true << QByteArray() << 2
                               << QStringLiteral("--output");
    QTest::newRow("unknown suffix")
        << QStringList{QStringLiteral("--output"), out + QStringLiteral(".gif")} << false
        << QByteArray() << 2 << QStringLiteral(".svg or .png");
    QTest::newRow("missing input")
        << QStringList{QStringLiteral("--output"), out + QStringLiteral(".svg"),
                       in + QStringLiteral(".gone")}
        << true << QByteArray() << 2 << QStringLiteral("cannot read");
    QTest::newRow("unwritable output")
        << QStringList{QStringLiteral("--output"), out + QStringLiteral("/no/such/folder/run.png")}
        << false << QByteArray() << 4 << QStringLiteral("cannot write");
}

// mesh-plot draws a run from standard input or a file, in English; its exit status tells a bad
// input (with the line) from a file it cannot write.
void TestPlot::mesh_plot_process()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, from_file);
    QFETCH(QByteArray, tail);
    QFETCH(int, exit_code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray lines = json_lines(three_node_run()) + tail;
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

    const PlotRun run = run_mesh_plot(arguments, from_file ? QByteArray() : lines);
    QVERIFY2(run.exit_code == exit_code,
             qPrintable(QStringLiteral("exit %1: %2").arg(run.exit_code).arg(run.err)));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    if (exit_code != 0) {
        QVERIFY(output.isEmpty() || !QFile::exists(output));
        return;
    }
    if (output.endsWith(QLatin1String(".png"))) {
        const QImage image(output);
        QCOMPARE(image.size(), plot::MeasurePlots::kPngSize);
        return;
    }
    // English texts, the nodes and the title.
    check_svg_texts(output,
                    {QStringLiteral("Latency distribution"), QStringLiteral("Delivery ratio"),
                     QStringLiteral("Latency over time"), QStringLiteral("nightly")});
}

QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
