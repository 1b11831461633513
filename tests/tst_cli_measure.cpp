// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-cli measure against the simulated module with a mesh of hops, over a real pseudo-terminal:
// delivery within its statistical bounds, latency growing with the hops, the JSON lines and their
// summary agreeing, thresholds failing the run, and the plot drawn by mesh-plot (or not drawn, for
// a run stopped before any request was measured).

#include "cli_process.h"
#include "plots_built.h"
#include "sim_process.h"
#include "terminal_process.h"

#include "base/console_limits.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <optional>

namespace {

// Runs the mesh-cli program as a separate process against a simulated device and checks its exit
// code, output, files and the frames the device received. In most of the tests a run goes through
// measure(), which hands back a CliRun. For runs with --json, parse_json_lines turns the text into
// a JsonRun, and summary_disagreement works the figures out again from the request lines, so the
// program's statistics are not compared with themselves. Tests that must watch or stop a run in
// progress start the process on their own. The simulator has to be up before mesh-cli starts,
// because its device path goes into the arguments.
QStringList words(const QString &text)
{
    // Skipping empty parts lets option strings be glued together with extra spaces, and lets a
    // padded table row be split into its columns.
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// mesh-cli runs while the test's event loop keeps reading the simulator's log, which would
// otherwise fill its pipe and stop it.
CliRun measure(const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
               const QString &program = QStringLiteral(MESH_CLI_PATH))
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList{QStringLiteral("measure")} + arguments);
    // A program that cannot be started gives a default CliRun, with both outputs empty.
    if (!process.waitForStarted(kRunTimeoutMs))
        return {};
    // qWaitFor keeps the event loop turning while it polls the state. A blocking wait on the
    // process would leave the simulator's log unread for the whole run.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; },
                         kRunTimeoutMs))
        return finish(process, 1); // killed: no exit code
    CliRun run;
    // The exit code is taken over only from a normal exit. After a death by signal QProcess puts
    // the signal number there, and SIGINT, number 2, would then look like the exit code 2 of a
    // usage error.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// One request as a JSON line of the run reports it. The lines carry the node, the time of sending
// and the latency, and the vector in JsonRun keeps them in the order printed.
struct RequestLine
{
    QString node;
    qint64 sent_ms = 0;
    // Empty when the line says null, which is a request without an answer. Zero would not do, as
    // it would count as a very fast answer.
    std::optional<double> latency_ms;
};

// The parsed output of a run with --json. The other fields are to be trusted only while problem is
// empty: parsing can stop halfway and leave the requests read so far.
struct JsonRun
{
    QVector<RequestLine> requests;
    QJsonObject summary;
    QString problem; // why the output is not the JSON-lines format
};

// Reads the output line by line into requests and the closing summary. A line that fits neither
// form ends the parsing with a problem that quotes it, so a test can show the text that broke the
// format.
JsonRun parse_json_lines(const QString &out)
{
    JsonRun run;
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        QJsonParseError error;
        // Text that does not parse gives a null document, and an array gives one that is no
        // object, so the one isObject test below refuses both.
        const QJsonDocument document = QJsonDocument::fromJson(lines.at(i).toUtf8(), &error);
        if (!document.isObject()) {
            run.problem =
                QStringLiteral("line %1 is no JSON object: %2").arg(i + 1).arg(lines.at(i));
            return run;
        }
        const QJsonObject object = document.object();
        // The line is told from a request by its key alone. A summary in the wrong place is noted
        // as a problem and parsing goes on with the next line.
        if (object.contains(QLatin1String("summary"))) {
            if (i != lines.size() - 1)
                run.problem = QStringLiteral("the summary is not the last line");
            run.summary = object.value(QLatin1String("summary")).toObject();
            continue;
        }
        // A key that is absent reads as undefined, not as null. A request line must therefore
        // spell out "latency_ms": null when there was no answer; leaving the key out is refused.
        const QJsonValue latency = object.value(QLatin1String("latency_ms"));
        if (!object.value(QLatin1String("node")).isString() ||
            !object.value(QLatin1String("sent_ms")).isDouble() ||
            !(latency.isNull() || latency.isDouble())) {
            run.problem = QStringLiteral("line %1 is no request: %2").arg(i + 1).arg(lines.at(i));
            return run;
        }
        // JSON numbers arrive as doubles, which hold whole milliseconds exactly up to 2 to the
        // power of 53, so the cast loses nothing for a time since the start of a run.
        run.requests.append(RequestLine{
            object.value(QLatin1String("node")).toString(),
            qint64(object.value(QLatin1String("sent_ms")).toDouble()),
            latency.isNull() ? std::nullopt : std::optional<double>(latency.toDouble())});
    }
    // An empty summary object counts as a missing one. A problem found earlier stays, since it
    // says more about what went wrong.
    if (run.summary.isEmpty() && run.problem.isEmpty())
        run.problem = QStringLiteral("no summary line");
    return run;
}

// The nearest-rank percentile, computed here from the request lines alone.
double percentile_of(QVector<double> values, double percent)
{
    // The values came in by copy, so sorting leaves the caller's vector in its order.
    std::sort(values.begin(), values.end());
    // The rank counts from 1 and is rounded up: for 5 values p50 gives 2.5, so rank 3 and index 2;
    // p99 gives 4.95, so rank 5, the largest.
    const int rank = int(std::ceil(percent / 100.0 * values.size()));
    // The clamp keeps a percent of 0 on the first value. The list must not be empty: there is no
    // rank to clamp to, and summary_disagreement branches around that case.
    return values.at(std::clamp(rank, 1, int(values.size())) - 1);
}

// Whether the summary says what the request lines say, node by node; empty when it does.
QString summary_disagreement(const JsonRun &run)
{
    // The pointers refer to elements of run.requests, which is const here and outlives the map, so
    // nothing is copied and nothing moves.
    QMap<QString, QVector<const RequestLine *>> by_node;
    for (const RequestLine &request : run.requests)
        by_node[request.node].append(&request);
    // Both key lists come out sorted, QMap's and QJsonObject's, so they can be compared as they
    // are. A node present on one side only ends the check before any figures are compared.
    if (QStringList(by_node.keys()) != run.summary.keys())
        return QStringLiteral("nodes %1 in the lines, %2 in the summary")
            .arg(by_node.keys().join(QLatin1Char(',')), run.summary.keys().join(QLatin1Char(',')));
    for (auto it = by_node.cbegin(); it != by_node.cend(); ++it) {
        QVector<double> latencies;
        for (const RequestLine *request : it.value()) {
            if (request->latency_ms)
                latencies.append(*request->latency_ms);
        }
        const QJsonObject node = run.summary.value(it.key()).toObject();
        // The tolerance of 0.001 leaves room for decimals rounded in the output: a delivery of 1/3
        // written as 0.333 is off by 0.00033 and still agrees.
        const auto near = [](const QJsonValue &value, double expected) {
            return std::abs(value.toDouble() - expected) < 1e-3;
        };
        // At least 1, since a node enters the map only together with a request, so the division
        // below is never by zero.
        const int requests = int(it.value().size());
        bool agrees =
            node.value(QLatin1String("requests")).toInt() == requests &&
            node.value(QLatin1String("answers")).toInt() == latencies.size() &&
            near(node.value(QLatin1String("delivery")), double(latencies.size()) / requests);
        // A node without answers must have null percentiles rather than zeros. The branch also
        // keeps percentile_of away from an empty list.
        if (latencies.isEmpty()) {
            agrees = agrees && node.value(QLatin1String("p50_ms")).isNull() &&
                     node.value(QLatin1String("max_ms")).isNull();
        } else {
            // The 100th percentile has the rank of the last value, so the same function gives the
            // maximum.
            agrees = agrees &&
                     near(node.value(QLatin1String("p50_ms")), percentile_of(latencies, 50)) &&
                     near(node.value(QLatin1String("p90_ms")), percentile_of(latencies, 90)) &&
                     near(node.value(QLatin1String("p99_ms")), percentile_of(latencies, 99)) &&
                     near(node.value(QLatin1String("max_ms")), percentile_of(latencies, 100));
        }
        if (!agrees)
            return QStringLiteral("node %1: summary %2")
                .arg(it.key(),
                     QString::fromUtf8(QJsonDocument(node).toJson(QJsonDocument::Compact)));
    }
    return {};
}

} // namespace

// Qt Test calls the slot ending in _data first and then the test of the same name once for each
// row it added, with QFETCH picking the columns by name. A test without such a slot runs once. The
// simulator and the temporary folder are locals of the test functions, so rows share no state.
class TestCliMeasure : public QObject
{
    Q_OBJECT

private slots:
    void delivery_within_its_bounds_data();
    void delivery_within_its_bounds();
    void latency_grows_with_hops();
    void thresholds_fail_the_run_data();
    void thresholds_fail_the_run();
    void all_nodes_and_the_plot();
    void mesh_plot_found_or_missing_data();
    void mesh_plot_found_or_missing();
    void no_plot_without_a_measured_request_data();
    void no_plot_without_a_measured_request();
    void provisioning_times_each_device();
    void progress_on_a_terminal_only_data();
    void progress_on_a_terminal_only();
    void usage_errors_send_nothing_data();
    void usage_errors_send_nothing();
};

void TestCliMeasure::delivery_within_its_bounds_data()
{
    QTest::addColumn<QString>("simulator");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("requests");
    // The chance that a request and its answer both get through, from which the test works out how
    // many answers to expect and how far off they may be.
    QTest::addColumn<double>("delivery"); // expected share of answers

    // Eight nodes, all 4 hops away, 50 requests each: 400 requests through 4 hops both ways.
    const QString four_hops = QStringLiteral(
        "--nodes 8 --answer-gap 0 --hops 0002=4,0003=4,0004=4,0005=4,0006=4,0007=4,0008=4,0009=4 "
        "--hop-delay 1");
    const QString eight = QStringLiteral("--nodes 0002,0003,0004,0005,0006,0007,0008,0009");
    // A request crosses 4 hops and its answer 4 more, so 0.9 to the power of 8, about 0.43, come
    // back. The short timeout matters here: about 228 of the 400 requests wait it out one after
    // the other, which takes some 18 s at 80 ms and would take about 114 s at 500 ms.
    QTest::newRow("4 hops, 10 % lost per hop")
        << four_hops + QStringLiteral(" --hop-loss 10 --seed 5")
        << eight + QStringLiteral(" --count 50 --interval 5ms --timeout 80ms") << 400
        << std::pow(0.9, 8);
    // With nothing lost no request should wait out its timeout, so 500 ms costs no time and leaves
    // room for a slow machine.
    QTest::newRow("4 hops, nothing lost")
        << four_hops << eight + QStringLiteral(" --count 50 --interval 5ms --timeout 500ms") << 400
        << 1.0;
    // A subscription list ends only with 50 ms of quiet behind it (its length is the piece's):
    // answers closer together would run into one another.
    QTest::newRow("subscription reads, answers apart")
        << QStringLiteral("--nodes 2 --answer-gap 60 --hops 0003=2 --hop-delay 1")
        << QStringLiteral("--nodes 0002,0003 --read subscriptions --count 8 --interval 5ms "
                          "--timeout 1s")
        << 16 << 1.0;
}

// Compares four accounts of the same run: the request lines, their summary, the CSV file and the
// frames the simulator received. The share of answers is judged statistically, the rest exactly or
// within rounding.
void TestCliMeasure::delivery_within_its_bounds()
{
    QFETCH(QString, simulator);
    QFETCH(QString, options);
    QFETCH(int, requests);
    QFETCH(double, delivery);

    SimProcess sim(sim_arguments(words(simulator)));
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const CliRun run = measure(QStringList{QStringLiteral("--port"), sim.device_path(),
                                           QStringLiteral("--json"), QStringLiteral("--csv"), csv} +
                               words(options));
    // The lossy row has to exit with 0 as well: without a threshold, lost requests do not fail a
    // run as long as some are answered.
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));

    const JsonRun lines = parse_json_lines(run.out);
    QVERIFY2(lines.problem.isEmpty(), qPrintable(lines.problem));
    QCOMPARE(lines.requests.size(), requests);
    const QString disagreement = summary_disagreement(lines);
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));

    // Five standard deviations of the binomial share.
    int answers = 0;
    // Answers are counted from the request lines, which the check above has already tied to the
    // summary.
    for (const RequestLine &request : lines.requests)
        answers += request.latency_ms ? 1 : 0;
    const double expected = requests * delivery;
    // For the lossy row 172.2 answers are expected with a deviation of 9.9, so the margin is 50.0
    // and 123 to 222 answers pass. With a delivery of 1 the deviation is zero and only the 0.5 is
    // left: one missing answer fails the test.
    const double margin = 5 * std::sqrt(requests * delivery * (1 - delivery)) + 0.5;
    QVERIFY2(std::abs(answers - expected) <= margin,
             qPrintable(QStringLiteral("%1 of %2 answered, expected %3")
                            .arg(answers)
                            .arg(requests)
                            .arg(expected)));
    // What the module received is what the lines count: each request sent once.
    QCOMPARE(sim.received_frames().size(), requests);

    // In the order sent; the CSV holds the same requests.
    QStringList csv_rows = read_file(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Taking the header off leaves row i of the CSV beside request i of the JSON lines, which the
    // loop below relies on.
    QCOMPARE(csv_rows.takeFirst(), QStringLiteral("node,sent_ms,latency_ms"));
    QCOMPARE(csv_rows.size(), requests);
    for (int i = 0; i < requests; ++i) {
        const RequestLine &request = lines.requests.at(i);
        // Two requests may carry the same time, since sent_ms is in whole milliseconds; it must
        // only never go back.
        QVERIFY(i == 0 || request.sent_ms >= lines.requests.at(i - 1).sent_ms);
        const QStringList fields = csv_rows.at(i).split(QLatin1Char(','));
        QCOMPARE(fields.value(0), request.node);
        QCOMPARE(fields.value(1).toLongLong(), request.sent_ms);
        // A request without an answer has an empty third field in the CSV, where the JSON line has
        // null.
        QCOMPARE(fields.value(2).isEmpty(), !request.latency_ms);
        if (request.latency_ms)
            QVERIFY(std::abs(fields.value(2).toDouble() - *request.latency_ms) < 1e-3);
    }
}

// Checks the latency in two ways: the median must rise from node to node with the number of hops,
// and no single answer may be faster than its hops allow. The nodes are asked in the order 0004,
// 0002, 0003, so a latency that merely crept up during the run would not pass for growth with the
// hops.
void TestCliMeasure::latency_grows_with_hops()
{
    // 1, 2 and 4 hops of 4 ms each way: a latency cannot be shorter than its hops' 0.8 share
    // (less the simulator's rounding to whole milliseconds, both of the delay and of its clock).
    SimProcess sim(sim_arguments(words(
        QStringLiteral("--nodes 3 --answer-gap 0 --hops 0002=1,0003=2,0004=4 --hop-delay 4"))));
    QVERIFY(!sim.device_path().isEmpty());
    const CliRun run = measure(words(QStringLiteral("--port %1 --json --nodes 0004,0002,0003 "
                                                    "--count 40 --interval 10ms --timeout 1s")
                                         .arg(sim.device_path())));
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const JsonRun lines = parse_json_lines(run.out);
    QVERIFY2(lines.problem.isEmpty(), qPrintable(lines.problem));

    // Starting at zero makes the nearest node prove a median above zero as well.
    double previous_p50 = 0;
    // The map is walked in the order of its keys, and here that is also the order of rising hops.
    // A node added later must keep both orders in step, or the comparison with the previous median
    // loses its sense.
    const QMap<QString, int> hops{
        {QStringLiteral("0002"), 1}, {QStringLiteral("0003"), 2}, {QStringLiteral("0004"), 4}};
    for (auto it = hops.cbegin(); it != hops.cend(); ++it) {
        const QJsonObject node = lines.summary.value(it.key()).toObject();
        // All 40 requests must be answered, because the loop below reads the latencies without
        // asking whether there is one.
        QCOMPARE(node.value(QLatin1String("answers")).toInt(), 40);
        const double p50 = node.value(QLatin1String("p50_ms")).toDouble();
        QVERIFY2(p50 > previous_p50,
                 qPrintable(QStringLiteral("%1: p50 %2").arg(it.key()).arg(p50)));
        for (const RequestLine &request : lines.requests) {
            // The hops are crossed twice, there and back. For 1 hop the floor is 2 * 1 * 4 * 0.8 -
            // 1.5 = 4.9 ms, for 2 hops 11.3 ms and for 4 hops 24.1 ms.
            if (request.node == it.key())
                QVERIFY(*request.latency_ms >= 2 * it.value() * 4 * 0.8 - 1.5);
        }
        previous_p50 = p50;
    }
    // One request at a time, a frame gap after the one before, whichever node it is for.
    for (int i = 1; i < lines.requests.size(); ++i)
        QVERIFY2(lines.requests.at(i).sent_ms - lines.requests.at(i - 1).sent_ms >=
                     console::kFrameGapMs - 1,
                 qPrintable(QStringLiteral("requests %1 and %2").arg(i).arg(i + 1)));
}

void TestCliMeasure::thresholds_fail_the_run_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("exitCode");
    // Written as "node: message". The test cuts the entry at the first colon and looks for the
    // message in the JUnit file and on standard error, so the text must match what mesh-cli
    // prints.
    QTest::addColumn<QStringList>("failing"); // node: words of its failure message
    QTest::addColumn<QStringList>("passing");

    // 0002 sits next to the gateway; every hop loses everything, so 0003 never answers.
    QTest::newRow("delivery below the minimum")
        << QStringLiteral("--nodes 0002,0003 --min-delivery 50") << 1
        << QStringList{QStringLiteral("0003: delivery 0.0 % below 50 %")}
        << QStringList{QStringLiteral("0002")};
    // A node without answers has no p90, shown as a dash, and that counts as above any limit. The
    // 10s of the option come back as 10000 ms.
    QTest::newRow("no latency to meet a p90")
        << QStringLiteral("--nodes 0002,0003 --max-p90 10s") << 1
        << QStringList{QStringLiteral("0003: p90 - ms above 10000 ms")}
        << QStringList{QStringLiteral("0002")};
    QTest::newRow("both met") << QStringLiteral("--nodes 0002 --min-delivery 100 --max-p90 10s")
                              << 0 << QStringList() << QStringList{QStringLiteral("0002")};
    // No node is reported as failing, since there is no threshold to miss, yet a run without a
    // single answer still exits with 1.
    QTest::newRow("no threshold, nothing answered")
        << QStringLiteral("--nodes 0003") << 1 << QStringList() << QStringList();
}

// Runs mesh-cli with the thresholds of the row and looks for the verdict on each node in three
// places: the TAP lines on standard output, the JUnit file and standard error.
void TestCliMeasure::thresholds_fail_the_run()
{
    QFETCH(QString, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, passing);

    // 0002 is 0 hops away and so has no hop to lose anything on, while 0003 loses whatever crosses
    // its one hop. Delivery is thus exactly 100 % or 0 %, with no chance involved.
    SimProcess sim(sim_arguments(
        words(QStringLiteral("--nodes 2 --answer-gap 0 --hops 0002=0,0003=1 --hop-loss 100"))));
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    const QString junit = dir.filePath(QStringLiteral("measure.xml"));
    const CliRun run = measure(
        words(QStringLiteral("--port %1 --junit %2 --count 10 --interval 5ms --timeout 100ms %3")
                  .arg(sim.device_path(), junit, options)));
    QVERIFY2(run.exit_code == exitCode, qPrintable(run.out + run.err));
    QVERIFY(run.out.contains(QLatin1String("node   requests  answers  delivery")));

    const QString xml = read_file(junit);
    QVERIFY2(xml.contains(QLatin1String("<testsuites")), qPrintable(xml));
    const int cases = int(xml.count(QLatin1String("<testcase ")));
    // One test case is expected for each node named in the options. The word boundaries keep other
    // numbers out: "--nodes 0002 --min-delivery 100" gives 1.
    QCOMPARE(cases, options.count(QRegularExpression(QStringLiteral("\\b000[23]\\b"))));
    QCOMPARE(int(xml.count(QLatin1String("<failure "))), failing.size());
    for (const QString &failure : failing) {
        // "0003: delivery 0.0 % below 50 %" is cut into the node 0003 and the message after the
        // first colon and space.
        const QString node = failure.section(QLatin1Char(':'), 0, 0);
        const QString why = failure.section(QLatin1String(": "), 1);
        // The TAP line names the node; its message and the JUnit failure give the figures.
        QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("^not ok \\d+ - node %1 => 10 "
                                                                    "requests, 0 answers")
                                                         .arg(node),
                                                     QRegularExpression::MultilineOption)),
                 qPrintable(run.out));
        // The JUnit case is named by its node alone, the same in every run.
        QVERIFY2(xml.contains(QRegularExpression(
                     QStringLiteral(
                         "<testcase classname=\"measure\" name=\"node %1\" time=\"[^\"]+\">\\s*"
                         "<failure message=\"%2\" type=\"step\">10 requests, 0 answers")
                         .arg(node, why))),
                 qPrintable(xml));
        // The pattern checks above treat the message as a regular expression, where its dots match
        // any character; here it is compared as plain text.
        QVERIFY(run.err.contains(QStringLiteral("node %1: %2").arg(node, why)));
    }
    // A threshold is no script line: its diagnostics name no place in one.
    QVERIFY2(!run.out.contains(QLatin1String("  at:\n")), qPrintable(run.out));
    const bool thresholds = options.contains(QLatin1String("--min-delivery")) ||
                            options.contains(QLatin1String("--max-p90"));
    for (const QString &node : passing) {
        if (thresholds)
            QVERIFY2(run.out.contains(QRegularExpression(
                         QStringLiteral("^ok \\d+ - node %1 => 10 requests, 10 answers").arg(node),
                         QRegularExpression::MultilineOption)),
                     qPrintable(run.out));
        // The colon after the node is the form of a failure message on standard error, so a
        // passing node must not appear in it.
        QVERIFY(!run.err.contains(QStringLiteral("node %1:").arg(node)));
    }
}

void TestCliMeasure::all_nodes_and_the_plot()
{
    SKIP_WITHOUT_PLOTS();
    // --all measures the nodes that answer the node list; the JSON lines go to mesh-plot, which
    // draws them into the file.
    SimProcess sim(sim_arguments(words(QStringLiteral("--nodes 3 --answer-gap 0 --hop-delay 1"))));
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("latency.svg"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder of the built mesh-plot goes in front of the PATH, and the rest stays behind it
    // for whatever else the programs need to find.
    environment.insert(QStringLiteral("PATH"),
                       QFileInfo(QStringLiteral(MESH_PLOT_PATH)).absolutePath() + QLatin1Char(':') +
                           environment.value(QStringLiteral("PATH")));
    const CliRun run = measure(words(QStringLiteral("--port %1 --all --timeout 500ms --count 5 "
                                                    "--interval 5ms --json --plot %2")
                                         .arg(sim.device_path(), picture)),
                               environment);
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const JsonRun lines = parse_json_lines(run.out);
    QVERIFY2(lines.problem.isEmpty(), qPrintable(lines.problem));
    // The simulator's 3 nodes start at 0002. No node was named to mesh-cli, so these keys can only
    // come from the node list it asked for.
    QCOMPARE(lines.summary.keys(),
             (QStringList{QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0004")}));
    QCOMPARE(lines.requests.size(), 15);
    // The picture is read as soon as mesh-cli has ended, so mesh-cli must not exit before the
    // drawing is finished.
    const QString svg = read_file(picture);
    QVERIFY2(svg.contains(QLatin1String("<svg")), qPrintable(run.err));
    // The node list went out before the first read.
    QCOMPARE(sim.received_frames().value(0), QStringLiteral("E8 FF FF FF 82 4B"));
}

void TestCliMeasure::mesh_plot_found_or_missing_data()
{
    QTest::addColumn<bool>("copied");      // mesh-cli runs as a copy in a folder of its own
    QTest::addColumn<bool>("plot_beside"); // mesh-plot copied into that folder too
    QTest::addColumn<bool>("plot_on_path");
    QTest::addColumn<bool>("found");

    // The columns name the places where mesh-plot may lie. This row runs mesh-cli from where it
    // was built, the others from a copy, so that the build tree cannot help them.
    QTest::newRow("the build tree, PATH empty") << false << false << false << true;
    QTest::newRow("beside, PATH empty") << true << true << false << true;
    QTest::newRow("on PATH") << true << false << true << true;
    QTest::newRow("nowhere") << true << false << false << false;
}

// --plot finds mesh-plot beside mesh-cli, in the build tree and on PATH; when there is none, the
// run is a usage error before anything is sent.
void TestCliMeasure::mesh_plot_found_or_missing()
{
    SKIP_WITHOUT_PLOTS();
    QFETCH(bool, copied);
    QFETCH(bool, plot_beside);
    QFETCH(bool, plot_on_path);
    QFETCH(bool, found);
    // The folder of installation is a further place where mesh-plot would be found. The test
    // cannot empty it, so the row that expects nothing to be found is skipped there.
    const QString installed = QStringLiteral(MESH_CONSOLE_INSTALL_BINDIR "/mesh-plot");
    if (!found && QFileInfo::exists(installed))
        QSKIP(qPrintable(installed + QStringLiteral(" is installed: it would be found")));
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    QTemporaryDir dir;
    QString program = QStringLiteral(MESH_CLI_PATH);
    // The copy goes into a bin folder of its own, one level below the folder used as PATH in the
    // rows without mesh-plot on it. A mesh-plot beside the copy is therefore found by its place,
    // not through PATH.
    if (copied) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bin")));
        program = dir.filePath(QStringLiteral("bin/mesh-cli"));
        QVERIFY(QFile::copy(QStringLiteral(MESH_CLI_PATH), program));
        if (plot_beside)
            QVERIFY(QFile::copy(QStringLiteral(MESH_PLOT_PATH),
                                dir.filePath(QStringLiteral("bin/mesh-plot"))));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PATH is replaced here, not extended, so that a mesh-plot elsewhere on the machine cannot be
    // picked up by chance.
    environment.insert(QStringLiteral("PATH"),
                       plot_on_path ? QFileInfo(QStringLiteral(MESH_PLOT_PATH)).path()
                                    : dir.path());
    const QString picture = dir.filePath(QStringLiteral("latency.png"));
    const CliRun run =
        measure(words(QStringLiteral("--port %1 --nodes 0002 --count 3 --interval 5ms --plot %2")
                          .arg(sim.device_path(), picture)),
                environment, program);
    if (found) {
        QVERIFY2(run.exit_code == 0, qPrintable(run.err));
        QFile drawn(picture);
        QVERIFY(drawn.open(QIODevice::ReadOnly));
        // The eight bytes that open a PNG file. That the file exists would not show that a picture
        // of the kind asked for was drawn.
        QCOMPARE(drawn.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        QCOMPARE(sim.received_frames().size(), 3);
        return;
    }
    // Exit code 2 is that of a usage error, as in usage_errors_send_nothing.
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.startsWith(QLatin1String("mesh-cli: --plot needs mesh-plot, which is "
                                              "neither at ")),
             qPrintable(run.err));
    // The message must name the place beside the copied program, so the user can see where
    // mesh-plot was looked for.
    QVERIFY2(run.err.contains(dir.filePath(QStringLiteral("bin/mesh-plot"))), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(picture));
    // A frame sent late would take a moment to show up in the simulator's log. The wait keeps the
    // event loop reading it, so the empty list below means something.
    QTest::qWait(100);
    QCOMPARE(sim.received_frames(), QStringList());
}

void TestCliMeasure::no_plot_without_a_measured_request_data()
{
    QTest::addColumn<bool>("interrupted"); // by SIGINT; else the line goes away
    QTest::newRow("a signal") << true;
    QTest::newRow("the port lost") << false;
}

// A run stopped before any request was answered or timed out has nothing to draw: mesh-plot, which
// refuses lines without a request, is not started, and its refusal is not reported as a plot it
// could not draw.
void TestCliMeasure::no_plot_without_a_measured_request()
{
    SKIP_WITHOUT_PLOTS();
    QFETCH(bool, interrupted);
    // A line that takes the requests and never answers. Over the network the test sees mesh-cli
    // connect, just before it measures.
    QTcpServer server;
    // No port is given, so the system picks a free one and runs side by side do not collide;
    // mesh-cli is told it through serverPort.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("latency.svg"));
    // measure() would return only after the end of the run, and this test has to act while it is
    // still going.
    QProcess cli;
    cli.start(QStringLiteral(MESH_CLI_PATH),
              words(QStringLiteral("measure --port tcp://127.0.0.1:%1 --nodes 0002 --count 3 "
                                   "--timeout 20s --plot %2")
                        .arg(server.serverPort())
                        .arg(picture)));
    QVERIFY(cli.waitForStarted(kRunTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kRunTimeoutMs));
    // The socket belongs to the server, which deletes it with itself, so it is not freed here.
    QTcpSocket *line = server.nextPendingConnection();
    if (interrupted) {
        // Sent as soon as the connection is seen, without waiting for a request to arrive.
        QCOMPARE(::kill(pid_t(cli.processId()), SIGINT), 0);
    } else {
        // The first request has gone out; its answer is 20 s away.
        QVERIFY(QTest::qWaitFor([&] { return line->bytesAvailable() > 0; }, kRunTimeoutMs));
        // abort drops the connection at once, where a normal close would first wait for pending
        // data to be written.
        line->abort();
    }
    QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, kRunTimeoutMs));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    if (interrupted) {
        // mesh-cli must end by the signal itself rather than exit with a code of its own, so that
        // a calling shell sees an interrupted program. QProcess reports this as a crash with the
        // signal number, 2, as the exit code.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        QCOMPARE(cli.exitCode(), SIGINT);
    } else {
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 3);
    }
    QVERIFY2(!err.contains(QLatin1String("could not draw")), qPrintable(err));
    QVERIFY2(err.contains(QLatin1String("mesh-cli: no plot drawn: no request was measured\n")),
             qPrintable(err));
    QVERIFY(!QFileInfo::exists(picture));
    // The table is there all the same, with nothing in it.
    QVERIFY2(cli.readAllStandardOutput().contains("all           0        0"), qPrintable(err));
}

// Times the provisioning of devices instead of reads. The lines have a form of their own, with an
// address and a time, so they are parsed here and not by parse_json_lines.
void TestCliMeasure::provisioning_times_each_device()
{
    // Three devices wait, each scan result 80 ms after its scan starts: three devices timed, then
    // the scan that finds none ends the run.
    SimProcess sim(QStringList{QStringLiteral("--answer-delay"), QStringLiteral("0"),
                               QStringLiteral("--scan-delay"), QStringLiteral("80"),
                               QStringLiteral("--nodes"), QStringLiteral("1"),
                               QStringLiteral("--waiting"), QStringLiteral("3")});
    QVERIFY(!sim.device_path().isEmpty());
    const CliRun run =
        measure(words(QStringLiteral("--port %1 --provisioning --json").arg(sim.device_path())));
    QVERIFY2(run.exit_code == 0, qPrintable(run.err));
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three devices and the summary. The count is checked first because the lines are then taken
    // by index.
    QCOMPARE(lines.size(), 4);
    QStringList addresses;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject device = QJsonDocument::fromJson(lines.at(i).toUtf8()).object();
        addresses.append(device.value(QLatin1String("address")).toString());
        // A device cannot be done before its scan result comes, 80 ms after the scan began; 1 ms
        // is allowed for rounding.
        QVERIFY2(device.value(QLatin1String("ms")).toDouble() >= 80 - 1, qPrintable(lines.at(i)));
    }
    // The network's one node holds 0002, so the new devices get the addresses that follow it, in
    // order.
    QCOMPARE(addresses,
             (QStringList{QStringLiteral("0003"), QStringLiteral("0004"), QStringLiteral("0005")}));
    const QJsonObject summary = QJsonDocument::fromJson(lines.at(3).toUtf8())
                                    .object()
                                    .value(QLatin1String("provisioning"))
                                    .toObject();
    QCOMPARE(summary.value(QLatin1String("devices")).toInt(), 3);
    // One scan for each of the three devices and a fourth that finds nothing. Comparing the whole
    // list also shows that no other frame was sent.
    const QString scan = QStringLiteral("E9 FF 00");
    QCOMPARE(sim.received_frames(), (QStringList{scan, scan, scan, scan}));
}

void TestCliMeasure::progress_on_a_terminal_only_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("the table") << false;
    QTest::newRow("JSON lines on the same terminal") << true;
}

// With standard error on a terminal the run shows its progress in one line, rewritten in place
// while it goes and gone once it ends: the report alone is left on the screen. With standard error
// a pipe, nothing.
void TestCliMeasure::progress_on_a_terminal_only()
{
    QFETCH(bool, json);
    SimProcess sim(sim_arguments(words(QStringLiteral("--answer-gap 0"))));
    QVERIFY(!sim.device_path().isEmpty());
    // Two nodes with 50 requests each make the 100 in the progress line. At 40 ms apart they take
    // about 4 s, long enough to catch several states of the line.
    QStringList arguments =
        words(QStringLiteral("--port %1 measure --nodes 0002,0003 --count 50 --interval 40ms")
                  .arg(sim.device_path()));
    if (json)
        arguments.append(QStringLiteral("--json"));
    TerminalProcess cli(QStringLiteral(MESH_CLI_PATH), arguments, {QStringLiteral("TERM=xterm")});
    QVERIFY(cli.is_started());
    // Anchored at both ends, so a line only half rewritten, or with leftovers of a longer one
    // behind it, does not match.
    static const QRegularExpression progress_form(
        QStringLiteral("\\Ameasure: (\\d+)/100 requests, (\\d+) lost\\z"));
    QSet<int> counts;
    QVERIFY2(cli.wait_until(
                 [&](const TerminalScreen &screen) {
                     const QRegularExpressionMatch match =
                         progress_form.match(screen.current_line());
                     // The final count is left out: only counts below 100 show that the line was
                     // updated during the run. The set drops repeats, so three different counts
                     // must be seen.
                     if (match.hasMatch() && match.captured(1).toInt() < 100)
                         counts.insert(match.captured(1).toInt());
                     return counts.size() >= 3;
                 },
                 kRunTimeoutMs),
             qPrintable(cli.screen().text()));
    QCOMPARE(cli.wait_for_exit(kRunTimeoutMs), 0);
    // Read after the exit, when the progress line must be gone. Its wiped row may stay as an empty
    // line, so empty lines are dropped before the report is checked.
    QStringList lines = cli.screen().lines();
    lines.removeAll(QString());
    // The comma tells the progress line from the table, whose header has "requests" followed by
    // spaces.
    for (const QString &line : qAsConst(lines))
        QVERIFY2(!line.contains(QLatin1String("requests, ")), qPrintable(cli.screen().text()));
    if (json) {
        const JsonRun run = parse_json_lines(lines.join(QLatin1Char('\n')));
        QVERIFY2(run.problem.isEmpty(), qPrintable(run.problem + cli.screen().text()));
        QCOMPARE(run.requests.size(), 100);
    } else {
        // The header, a row for each of the two nodes and the total.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.first().startsWith(QLatin1String("node   requests  answers")),
                 qPrintable(cli.screen().text()));
        QCOMPARE(words(lines.last()).mid(0, 2),
                 (QStringList{QStringLiteral("all"), QStringLiteral("100")}));
    }

    // The same command with standard error on a pipe. It must stay entirely empty, so that scripts
    // which read it see only real messages.
    const CliRun piped = measure(words(QStringLiteral("--port %1 --nodes 0002 --count 3 "
                                                      "--interval 5ms")
                                           .arg(sim.device_path())));
    QCOMPARE(piped.exit_code, 0);
    QCOMPARE(piped.err, QString());
}

void TestCliMeasure::usage_errors_send_nothing_data()
{
    // The whole command line after the port, subcommand included, because one row tries a measure
    // option on another command.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no nodes") << QStringLiteral("measure")
                              << QStringLiteral("--nodes LIST or --all");
    QTest::newRow("nodes and all")
        << QStringLiteral("measure --nodes 0002 --all") << QStringLiteral("--nodes LIST or --all");
    QTest::newRow("a group among the nodes")
        << QStringLiteral("measure --nodes 0002,C000") << QStringLiteral("--nodes takes");
    // Node addresses are written with four digits; 002 is refused rather than filled up to 0002.
    QTest::newRow("a short node") << QStringLiteral("measure --nodes 002")
                                  << QStringLiteral("--nodes takes");
    QTest::newRow("no requests") << QStringLiteral("measure --nodes 0002 --count 0")
                                 << QStringLiteral("--count takes");
    QTest::newRow("an interval without unit") << QStringLiteral("measure --nodes 0002 --interval 5")
                                              << QStringLiteral("--interval takes");
    QTest::newRow("an unknown read")
        << QStringLiteral("measure --nodes 0002 --read onoff") << QStringLiteral("--read takes");
    QTest::newRow("a plot of another kind")
        << QStringLiteral("measure --nodes 0002 --plot run.gif") << QStringLiteral("--plot takes");
    // Only a build without plots refuses --plot altogether, so the row exists only there. The
    // reason is a string literal joined to the message when compiling.
    if (!MESH_CONSOLE_PLOTS)
        QTest::newRow("a plot from a build without plots")
            << QStringLiteral("measure --nodes 0002 --plot run.png")
            << QStringLiteral("mesh-cli: --plot is not available: this mesh-cli "
                              "is " MESH_CONSOLE_NO_PLOTS_REASON);
    QTest::newRow("delivery above all") << QStringLiteral("measure --nodes 0002 --min-delivery 101")
                                        << QStringLiteral("--min-delivery takes");
    // 2s is a well-formed duration, so this row reaches the check of the range, where 2000 ms is
    // above the limit of 1000 ms.
    QTest::newRow("a frame gap of seconds") << QStringLiteral("measure --nodes 0002 --frame-gap 2s")
                                            << QStringLiteral("--frame-gap is at most 1000 ms");
    QTest::newRow("provisioning with nodes")
        << QStringLiteral("measure --provisioning --nodes 0002")
        << QStringLiteral("--provisioning");
    QTest::newRow("a measure option elsewhere")
        << QStringLiteral("rf-power --csv run.csv") << QStringLiteral("--csv does not apply");
    QTest::newRow("a stray word") << QStringLiteral("measure --nodes 0002 now")
                                  << QStringLiteral("options only");
}

// Each wrong command line gets a working port, so mesh-cli could have sent something. It must exit
// with 2, explain itself on standard error alone and leave the simulator without a single frame.
void TestCliMeasure::usage_errors_send_nothing()
{
    QFETCH(QString, arguments);
    QFETCH(QString, message);
    SimProcess sim(sim_arguments());
    QVERIFY(!sim.device_path().isEmpty());
    // run_cli is used instead of measure(), which would put a second "measure" in front of the
    // arguments.
    const CliRun run =
        run_cli(QStringList{QStringLiteral("--port"), sim.device_path()} + words(arguments));
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(sim.received_frames(), QStringList());
}

// A main function without a GUI application, so the tests run on a machine without a display. The
// moc file is included below because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestCliMeasure)
#include "tst_cli_measure.moc"
