// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The measurement engine without a port: requests go to a recording sender, answers are fed in as
// parsed frames, and the run's clock is set by the test where latencies are checked.

#include "measure/measure_run.h"
#include "protocol/frame_parser.h"

#include "hex.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using measure::MeasureRun;
using measure::ReadKind;
using measure::RunSettings;
using measure::Sample;

Q_DECLARE_METATYPE(measure::ReadKind)

namespace {

protocol::Frame answer_frame(const QByteArray &hex)
{
    const QVector<protocol::ParsedItem> items =
        protocol::parse_frames(protocol::Direction::FromModule, hex_bytes(hex));
    if (items.size() != 1 || !items.first().is_frame)
        qFatal("not one frame from the module: %s", hex.constData());
    return items.first().frame;
}

// The node's Light Lightness Status, answering the request in bytes, ms later on the real clock.
void answer_after(int ms, MeasureRun *const &run, const QByteArray &request)
{
    const QByteArray status = request.mid(2, 2).toHex().toUpper() + "824E8000";
    QTimer::singleShot(ms, [&run, status] { run->on_frame(answer_frame(status), run->now_ms()); });
}

QVector<Sample> samples_of(const QSignalSpy &spy)
{
    QVector<Sample> samples;
    for (const QList<QVariant> &arguments : spy)
        samples.append(arguments.at(0).value<Sample>());
    return samples;
}

} // namespace

class TestMeasureRun : public QObject
{
    Q_OBJECT

private slots:
    void request_frames_are_the_buttons_frames_data();
    void request_frames_are_the_buttons_frames();
    void answers_are_matched_by_node_and_status_data();
    void answers_are_matched_by_node_and_status();
    void a_node_is_held_while_its_answer_is_due();
    void samples_come_in_the_order_sent();
    void a_stop_leaves_out_what_is_still_within_its_timeout();
    void delivery_per_node_follows_the_answers();
    void requests_are_a_frame_gap_apart();
};

void TestMeasureRun::request_frames_are_the_buttons_frames_data()
{
    QTest::addColumn<ReadKind>("read");
    QTest::addColumn<int>("node");
    QTest::addColumn<QByteArray>("frame");
    // Light Lightness Get, as get_led_lig sends it; Config SIG Model Subscription Get with the
    // node as element address and the Generic OnOff Server model, as get_group_id sends it.
    QTest::newRow("lightness 0003") << ReadKind::Lightness << 0x0003 << QByteArray("E8FF0003824B");
    QTest::newRow("lightness 7FFF") << ReadKind::Lightness << 0x7FFF << QByteArray("E8FF7FFF824B");
    QTest::newRow("subscriptions 0003")
        << ReadKind::Subscriptions << 0x0003 << QByteArray("E8FF0003802900030010");
    QTest::newRow("subscriptions 012A")
        << ReadKind::Subscriptions << 0x012A << QByteArray("E8FF012A8029012A0010");
}

void TestMeasureRun::request_frames_are_the_buttons_frames()
{
    QFETCH(ReadKind, read);
    QFETCH(int, node);
    QFETCH(QByteArray, frame);
    QCOMPARE(hex_text(measure::request_frame(read, quint16(node))), hex_text(hex_bytes(frame)));
}

void TestMeasureRun::answers_are_matched_by_node_and_status_data()
{
    QTest::addColumn<ReadKind>("read");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<double>("fed_at");
    // The latency of node 0003's request, -1 for none; node 0002 never answers.
    QTest::addColumn<double>("latency");

    QTest::newRow("its lightness status")
        << ReadKind::Lightness << QByteArray("0003824E8000") << 7.5 << 7.5;
    QTest::newRow("another node's status")
        << ReadKind::Lightness << QByteArray("0005824E8000") << 7.5 << -1.0;
    QTest::newRow("its on/off status, not the read's")
        << ReadKind::Lightness << QByteArray("0003820401") << 7.5 << -1.0;
    QTest::newRow("the module's no-node acknowledgement")
        << ReadKind::Lightness << QByteArray("E8FF824B01") << 7.5 << -1.0;
    QTest::newRow("read after its timeout")
        << ReadKind::Lightness << QByteArray("0003824E8000") << 250.0 << -1.0;
    QTest::newRow("its subscription list")
        << ReadKind::Subscriptions << QByteArray("0003802A00C000") << 12.0 << 12.0;
    QTest::newRow("a lightness status to a subscription read")
        << ReadKind::Subscriptions << QByteArray("0003824E8000") << 12.0 << -1.0;
}

void TestMeasureRun::answers_are_matched_by_node_and_status()
{
    QFETCH(ReadKind, read);
    QFETCH(QByteArray, frame);
    QFETCH(double, fed_at);
    QFETCH(double, latency);

    double clock = 100;
    QVector<QByteArray> sent;
    RunSettings settings;
    settings.nodes = {0x0002, 0x0003};
    settings.count = 1;
    settings.interval_ms = 10;
    settings.timeout_ms = 200;
    settings.read = read;
    settings.frame_gap_ms = 0; // both requests at once: the test's clock stands still
    MeasureRun run(settings, [&sent](const QByteArray &bytes) { sent.append(bytes); });
    run.set_clock([&clock] { return clock; });
    QSignalSpy samples(&run, &MeasureRun::sample_ready);
    QSignalSpy finished(&run, &MeasureRun::finished);

    run.start();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(hex_text(sent.at(1)), hex_text(measure::request_frame(read, 0x0003)));

    clock = 100 + fed_at;
    run.on_frame(answer_frame(frame), clock);
    clock = 100 + settings.timeout_ms + 1; // both timeouts have passed
    QVERIFY(finished.wait(1000));

    const QVector<Sample> results = samples_of(samples);
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.at(0).node, quint16(0x0002));
    QVERIFY(!results.at(0).latency_ms);
    QCOMPARE(results.at(1).node, quint16(0x0003));
    QCOMPARE(results.at(1).sent_ms, qint64(0));
    if (latency < 0) {
        QVERIFY(!results.at(1).latency_ms);
    } else {
        QVERIFY(results.at(1).latency_ms);
        QCOMPARE(*results.at(1).latency_ms, latency);
    }
}

void TestMeasureRun::a_node_is_held_while_its_answer_is_due()
{
    double clock = 0;
    int sent = 0;
    RunSettings settings;
    settings.nodes = {0x0003};
    settings.count = 3;
    settings.interval_ms = 2;
    settings.timeout_ms = 100; // on the test's clock, which stands still while the test waits
    MeasureRun run(settings, [&sent](const QByteArray &) { ++sent; });
    run.set_clock([&clock] { return clock; });
    QSignalSpy samples(&run, &MeasureRun::sample_ready);
    QSignalSpy finished(&run, &MeasureRun::finished);

    run.start();
    QTest::qWait(30); // many intervals, but the answer is still due
    QCOMPARE(sent, 1);

    clock = 4;
    run.on_frame(answer_frame("0003824E0000"), clock);
    QTRY_COMPARE(sent, 2); // the next interval sends the next request
    clock = 9;
    run.on_frame(answer_frame("0003824EFFFF"), clock);
    QTRY_COMPARE(sent, 3);
    clock = 100 + 9 + 1;
    QVERIFY(finished.wait(1000));
    QCOMPARE(sent, 3);

    const QVector<Sample> results = samples_of(samples);
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(0).latency_ms.value_or(-1), 4.0);
    QCOMPARE(results.at(1).latency_ms.value_or(-1), 5.0);
    QCOMPARE(results.at(1).sent_ms, qint64(4));
    QVERIFY(!results.at(2).latency_ms);
}

void TestMeasureRun::samples_come_in_the_order_sent()
{
    double clock = 0;
    RunSettings settings;
    settings.nodes = {0x0002, 0x0003, 0x0004};
    settings.count = 1;
    settings.timeout_ms = 100;
    settings.frame_gap_ms = 0;
    MeasureRun run(settings, [](const QByteArray &) {});
    run.set_clock([&clock] { return clock; });
    QSignalSpy samples(&run, &MeasureRun::sample_ready);
    QSignalSpy finished(&run, &MeasureRun::finished);
    run.start();

    // The last node answers first, the first node never: nothing is emitted before the first
    // node's request is over.
    clock = 3;
    run.on_frame(answer_frame("0004824E8000"), clock);
    clock = 6;
    run.on_frame(answer_frame("0003824E8000"), clock);
    QCOMPARE(samples.size(), 0);
    clock = 101;
    QVERIFY(finished.wait(1000));

    const QVector<Sample> results = samples_of(samples);
    QCOMPARE(results.size(), 3);
    const QVector<quint16> nodes{results.at(0).node, results.at(1).node, results.at(2).node};
    QCOMPARE(nodes, settings.nodes);
    QVERIFY(!results.at(0).latency_ms);
    QCOMPARE(results.at(1).latency_ms.value_or(-1), 6.0);
    QCOMPARE(results.at(2).latency_ms.value_or(-1), 3.0);
}

void TestMeasureRun::a_stop_leaves_out_what_is_still_within_its_timeout()
{
    double clock = 0;
    RunSettings settings;
    settings.nodes = {0x0002, 0x0003};
    settings.count = 5;
    settings.interval_ms = 1000;
    settings.timeout_ms = 50;
    settings.frame_gap_ms = 0;
    MeasureRun run(settings, [](const QByteArray &) {});
    run.set_clock([&clock] { return clock; });
    QSignalSpy samples(&run, &MeasureRun::sample_ready);
    QSignalSpy finished(&run, &MeasureRun::finished);
    run.start();

    clock = 2;
    run.on_frame(answer_frame("0002824E8000"), clock);
    QCOMPARE(samples.size(), 1);
    run.stop(); // node 0003's request is 2 ms old: neither answered nor lost
    QCOMPARE(finished.size(), 1);
    QCOMPARE(samples.size(), 1);
    QVERIFY(!run.is_running());
    // Nothing more comes after the stop: no request, no sample, no second finish.
    run.on_frame(answer_frame("0003824E8000"), 3);
    QTest::qWait(20);
    QCOMPARE(samples.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(run.requests_sent(), 2);

    // A request whose timeout has passed by the stop counts as lost.
    double later_clock = 0;
    MeasureRun second(settings, [](const QByteArray &) {});
    second.set_clock([&later_clock] { return later_clock; });
    QSignalSpy second_samples(&second, &MeasureRun::sample_ready);
    second.start();
    later_clock = 60;
    second.stop();
    const QVector<Sample> results = samples_of(second_samples);
    QCOMPARE(results.size(), 2);
    QVERIFY(!results.at(0).latency_ms && !results.at(1).latency_ms);
}

void TestMeasureRun::delivery_per_node_follows_the_answers()
{
    // A module that answers node 0002 always, node 0003 every other request, and 0004 never,
    // a few ms after each request, on the real clock.
    RunSettings settings;
    settings.nodes = {0x0002, 0x0003, 0x0004};
    settings.count = 10;
    settings.interval_ms = 2;
    settings.timeout_ms = 60;
    MeasureRun *run_pointer = nullptr;
    QHash<quint16, int> requests;
    const auto send = [&](const QByteArray &bytes) {
        const quint16 node = quint16((quint8(bytes.at(2)) << 8) | quint8(bytes.at(3)));
        const int number = requests[node]++;
        if (node == 0x0004 || (node == 0x0003 && number % 2 == 1))
            return;
        answer_after(3, run_pointer, bytes);
    };
    MeasureRun run(settings, send);
    run_pointer = &run;
    QSignalSpy samples(&run, &MeasureRun::sample_ready);
    QSignalSpy finished(&run, &MeasureRun::finished);
    run.start();
    QVERIFY(finished.wait(10000));

    const QVector<Sample> results = samples_of(samples);
    QCOMPARE(results.size(), 30);
    const QMap<quint16, measure::NodeSummary> summaries = measure::summarize_by_node(results);
    QCOMPARE(summaries.value(0x0002).answers, 10);
    QCOMPARE(summaries.value(0x0003).answers, 5);
    QCOMPARE(summaries.value(0x0004).answers, 0);
    QCOMPARE(summaries.value(0x0003).delivery, 0.5);
    QVERIFY(summaries.value(0x0002).p50_ms.value_or(0) >= 3.0);
    QVERIFY(!summaries.value(0x0004).p50_ms);
    // Each node's requests in the order sent, never two at once: sent times grow by at least
    // the latency of the answered request before.
    qint64 last_sent = -1;
    for (const Sample &sample : results) {
        if (sample.node != 0x0002)
            continue;
        QVERIFY(sample.sent_ms >= last_sent);
        last_sent = sample.sent_ms + qint64(*sample.latency_ms);
    }
}

void TestMeasureRun::requests_are_a_frame_gap_apart()
{
    // Three nodes due every 10 ms, each answering 2 ms after its request, on the real clock: the
    // requests go out one at a time, 20 ms apart, and each is timed from its own write.
    RunSettings settings;
    settings.nodes = {0x0002, 0x0003, 0x0004};
    settings.count = 4;
    settings.interval_ms = 10;
    settings.timeout_ms = 500;
    settings.frame_gap_ms = 20;
    MeasureRun *run_pointer = nullptr;
    QVector<double> written_at;
    const auto send = [&](const QByteArray &bytes) {
        written_at.append(run_pointer->now_ms());
        answer_after(2, run_pointer, bytes);
    };
    MeasureRun run(settings, send);
    run_pointer = &run;
    QSignalSpy samples(&run, &MeasureRun::sample_ready);
    QSignalSpy finished(&run, &MeasureRun::finished);
    run.start();
    QVERIFY(finished.wait(10000));

    QCOMPARE(written_at.size(), 12);
    for (int i = 1; i < written_at.size(); ++i)
        QVERIFY2(written_at.at(i) - written_at.at(i - 1) >= settings.frame_gap_ms - 0.5,
                 qPrintable(QStringLiteral("requests %1 and %2: %3 ms apart")
                                .arg(i)
                                .arg(i + 1)
                                .arg(written_at.at(i) - written_at.at(i - 1))));
    const QVector<Sample> results = samples_of(samples);
    QCOMPARE(results.size(), 12);
    for (int i = 0; i < results.size(); ++i) {
        // Timed from the write, not from the interval that made the request due.
        QVERIFY(std::abs(double(results.at(i).sent_ms) - written_at.at(i)) <= 1.0);
        QVERIFY(results.at(i).latency_ms && *results.at(i).latency_ms < settings.frame_gap_ms);
    }
}

QTEST_GUILESS_MAIN(TestMeasureRun)
#include "tst_measure_run.moc"
