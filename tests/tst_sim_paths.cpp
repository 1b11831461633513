// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The simulated mesh with hops: each node some hops from the gateway, each hop taking time and
// losing messages both ways, from one seed. The module in process, many reads per case, so that
// shares and delays are checked against their statistical bounds.

#include "hex.h"

#include "core/sim_options.h"
#include "core/simulated_module.h"

#include "protocol/frames.h"

#include <QtTest>

#include <cmath>

using namespace sim;

namespace {

// Turns a command-line string into module settings. The leading "sim" stands in for the program
// name that argument lists start with, and empty parts are skipped, so an empty string or a double
// space adds no argument. A bad option ends the whole test process through qFatal, because going
// on would measure a module other than the one the case names.
ModuleSettings settings_from(const QString &arguments)
{
    const ParsedOptions parsed = parse_options(
        QStringList{QStringLiteral("sim")} + arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    if (!parsed.error.isEmpty())
        qFatal("bad simulator options in the test: %s", qPrintable(parsed.error));
    return parsed.options.module;
}

QByteArray lightness_get(quint16 node)
{
    return protocol::mesh_frame(protocol::address_bytes(node),
                                protocol::mesh_opcode::kLightLightnessGet);
}

// The answers' delays, one per answered read, from a node's Light Lightness Status.
struct ReadResults
{
    int answered = 0;
    QVector<int> delays_ms;
};

// Sends the same read over and over and counts the answers that come from the node itself. One
// call can return several answers, among them ones from the gateway, so an answer counts only if
// its bytes start with the node's address. A lost read adds nothing, so answered divided by reads
// is the delivered share.
ReadResults read_many(SimulatedModule &module, quint16 node, int reads)
{
    ReadResults results;
    for (int i = 0; i < reads; ++i) {
        const ModuleOutput output = module.receive(lightness_get(node));
        for (const Answer &answer : output.answers) {
            if (answer.bytes.startsWith(protocol::address_bytes(node))) {
                ++results.answered;
                results.delays_ms.append(answer.delay_ms);
            }
        }
    }
    return results;
}

double mean(const QVector<int> &values)
{
    double sum = 0;
    for (const int value : values)
        sum += value;
    // An empty list gives 0 instead of a division by zero.
    return values.isEmpty() ? 0 : sum / values.size();
}

// Five standard deviations of a binomial share: a fair generator stays inside.
bool within_bounds(int hits, int trials, double probability, QString &why)
{
    const double expected = trials * probability;
    // The added 0.5 keeps the margin above zero when the probability is 0 or 1. The binomial term
    // vanishes there, and the hits must then equal 0 or the number of trials exactly, with room
    // only for rounding.
    const double margin = 5 * std::sqrt(trials * probability * (1 - probability)) + 0.5;
    why = QStringLiteral("%1 of %2, expected %3 ± %4")
              .arg(hits)
              .arg(trials)
              .arg(expected)
              .arg(margin);
    return std::abs(hits - expected) <= margin;
}

} // namespace

// Qt Test calls the private slots one by one and feeds each row of a _data slot to the slot of the
// same name. Every test builds its own modules, so no case depends on the state another one left
// behind.
class TestSimPaths : public QObject
{
    Q_OBJECT

private slots:
    void delivery_and_delay_per_node_data();
    void delivery_and_delay_per_node();
    void a_broadcast_takes_each_nodes_own_path();
    void a_lost_request_is_not_acted_on();
    void the_same_seed_repeats_a_run();
    void options_data();
    void options();
};

void TestSimPaths::delivery_and_delay_per_node_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("hops");
    QTest::addColumn<double>("loss"); // per hop, 0..1
    QTest::addColumn<int>("hopDelay");

    // Nominal delay 5 + 2 * 3 * 10 = 65 ms with a spread of 12, so single delays of 53 to 77 ms
    // pass. Without loss, all reads must be answered.
    QTest::newRow("3 hops, no loss")
        << QStringLiteral("--answer-delay 5 --hops 0003=3 --hop-delay 10") << 0x0003 << 3 << 0.0
        << 10;
    QTest::newRow("4 hops, 10 % per hop")
        << QStringLiteral("--answer-delay 0 --hops 0004=4 --hop-delay 1 --hop-loss 10 --seed 7")
        << 0x0004 << 4 << 0.10 << 1;
    // Only 0004 is named, yet the hop options apply to 0002 as well: one hop each way gives a
    // share of 0.75^2 = 0.5625 and a nominal delay of 40 ms.
    QTest::newRow("a node not named is 1 hop away")
        << QStringLiteral("--answer-delay 0 --hops 0004=4 --hop-delay 20 --hop-loss 25 --seed 3")
        << 0x0002 << 1 << 0.25 << 20;
    // With no hop to cross, neither the 50 % loss nor the hop delay applies: every read is
    // answered after exactly 30 ms.
    QTest::newRow("named 0 hops: next to the gateway")
        << QStringLiteral("--answer-delay 30 --hops 0003=0 --hop-delay 50 --hop-loss 50") << 0x0003
        << 0 << 0.5 << 50;
    QTest::newRow("no hop options: as without a mesh")
        << QStringLiteral("--answer-delay 30") << 0x0003 << 0 << 0.0 << 0;
    // Small losses add up over a long path: 24 crossings at 0.975 leave a share of about 0.545.
    QTest::newRow("12 hops, 2.5 % per hop")
        << QStringLiteral("--answer-delay 0 --hops 0002=12 --hop-delay 3 --hop-loss 2.5 --seed 99")
        << 0x0002 << 12 << 0.025 << 3;
}

void TestSimPaths::delivery_and_delay_per_node()
{
    QFETCH(QString, arguments);
    QFETCH(int, node);
    QFETCH(int, hops);
    QFETCH(double, loss);
    QFETCH(int, hopDelay);

    const ModuleSettings settings = settings_from(arguments);
    SimulatedModule module(settings);
    constexpr int kReads = 4000;
    const ReadResults results = read_many(module, quint16(node), kReads);

    QString why;
    // A read counts as answered only if the request survives every hop out and the answer every
    // hop back, hence twice the hops in the exponent.
    QVERIFY2(within_bounds(results.answered, kReads, std::pow(1 - loss, 2 * hops), why),
             qPrintable(why));
    // Every hop, each way, takes the hop delay ±20 %; the answer delay comes on top.
    const double nominal = settings.answer_delay_ms + 2.0 * hops * hopDelay;
    // The widest deviation possible, reached when all crossings are off by 20 % in the same
    // direction. It is zero without hops, which pins each delay to the answer delay.
    const double spread = 2.0 * hops * hopDelay * 0.2;
    for (const int delay : results.delays_ms) {
        // The limits are rounded outwards because delays are whole milliseconds: 4 hops of 1 ms
        // give 6.4 to 9.6, so 6 to 10 pass.
        QVERIFY2(delay >= std::floor(nominal - spread) && delay <= std::ceil(nominal + spread),
                 qPrintable(QStringLiteral("delay %1, nominal %2").arg(delay).arg(nominal)));
    }
    // Uniform jitter averages out: the mean lies close to the nominal delay.
    QVERIFY2(std::abs(mean(results.delays_ms) - nominal) <= 0.5 + spread * 0.1,
             qPrintable(
                 QStringLiteral("mean %1, nominal %2").arg(mean(results.delays_ms)).arg(nominal)));
}

void TestSimPaths::a_broadcast_takes_each_nodes_own_path()
{
    // Nodes 0002, 0003, 0004 at 1, 2 and 4 hops; an all-nodes read reaches each on its own path:
    // the farther node answers less often and later.
    SimulatedModule module(settings_from(QStringLiteral(
        "--nodes 3 --answer-delay 0 --hops 0002=1,0003=2,0004=4 --hop-delay 5 --hop-loss 8")));
    constexpr int kReads = 3000;
    QMap<quint16, QVector<int>> delays; // by node, less the spread of the node list
    for (int i = 0; i < kReads; ++i) {
        const ModuleOutput output = module.receive(lightness_get(0xFFFF));
        QVector<quint16> answered;
        for (int k = 0; k < output.answers.size(); ++k) {
            const Answer &answer = output.answers.at(k);
            // The answer starts with its source address, high byte first. The casts to quint8 keep
            // a byte of 0x80 or more from being sign-extended into the high byte.
            const quint16 source =
                quint16((quint8(answer.bytes.at(0)) << 8) | quint8(answer.bytes.at(1)));
            // The strict comparison also rules out two answers from one node to the same read.
            QVERIFY(answered.isEmpty() || answered.last() < source); // in address order
            answered.append(source);
            // Answers to an all-nodes read are spaced out by their place in the list, and that
            // share is taken off so that only the path's delay remains. With three answers the
            // divisor is 2: the first loses nothing, the second one step, the third two. qMax
            // avoids a division by zero when a single answer arrives.
            delays[source].append(answer.delay_ms - k * (kNodeListSpreadMs /
                                                         qMax(1, int(output.answers.size()) - 1)));
        }
    }
    // Must match the --hops option above. QMap iterates by ascending address, which here is also
    // ascending distance, and the comparison with the previous mean relies on that.
    const QMap<quint16, int> hops{{0x0002, 1}, {0x0003, 2}, {0x0004, 4}};
    double previous_mean = 0;
    for (auto it = hops.cbegin(); it != hops.cend(); ++it) {
        QString why;
        // Expected shares are 0.92^2 = 0.846, 0.92^4 = 0.716 and 0.92^8 = 0.513. A node that never
        // answered has no entry in delays, counts as 0 and fails here.
        QVERIFY2(within_bounds(delays.value(it.key()).size(), kReads,
                               std::pow(0.92, 2 * it.value()), why),
                 qPrintable(QStringLiteral("node %1: %2").arg(it.key()).arg(why)));
        const double node_mean = mean(delays.value(it.key()));
        // Two ways of 5 ms per hop make 10 ms a hop, so the means should be near 10, 20 and 40 ms.
        QVERIFY2(std::abs(node_mean - 10.0 * it.value()) <= 1.5,
                 qPrintable(QStringLiteral("node %1: mean delay %2").arg(it.key()).arg(node_mean)));
        QVERIFY(node_mean > previous_mean);
        previous_mean = node_mean;
    }
}

void TestSimPaths::a_lost_request_is_not_acted_on()
{
    // Every hop loses everything: the gateway still acknowledges what it sent, the node does
    // nothing and answers nothing.
    SimulatedModule module(settings_from(QStringLiteral("--answer-delay 0 --hop-loss 100")));
    const ModuleOutput set = module.receive(protocol::mesh_frame(
        protocol::address_bytes(0x0003), protocol::mesh_opcode::kGenericOnOffSetUnacknowledged,
        hex_bytes("01")));
    // value(0) yields an empty answer if the list is empty, so a missing acknowledgement fails the
    // comparison instead of reading out of range.
    QCOMPARE(hex_text(set.answers.value(0).bytes), QStringLiteral("E8 FF 82 03 00"));
    // An unacknowledged set brings no status from the node, so only the simulated state and the
    // notes can show that it never arrived.
    QVERIFY(!module.network().node(0x0003)->on);
    QVERIFY(set.notes.join(QLatin1Char('\n')).contains(QLatin1String("lost on the way to 0x0003")));

    const QByteArray subscribe = protocol::mesh_frame(
        protocol::address_bytes(0x0003), protocol::mesh_opcode::kConfigModelSubscriptionAdd,
        hex_bytes("0003 C000 0010"));
    // Unlike the set above, this request leaves no answer at all, not even one from the gateway.
    QVERIFY(module.receive(subscribe).answers.isEmpty());
    QVERIFY(module.network().node(0x0003)->groups.isEmpty());
    QVERIFY(module.receive(lightness_get(0x0003)).answers.isEmpty());
    // A node that does not exist is still reported by the gateway.
    QCOMPARE(hex_text(module.receive(lightness_get(0x0009)).answers.value(0).bytes),
             QStringLiteral("E8 FF 82 4B 01"));

    // Lost only on the way back: the node acts, its answer does not come.
    SimulatedModule one_way(
        settings_from(QStringLiteral("--answer-delay 0 --hop-loss 50 --seed 11")));
    int acted_unanswered = 0;
    // A try meets the case when the request arrives and its answer is lost, 0.5 * 0.5 = 0.25 of
    // the time, so 200 tries are ample. The loop ends at the first hit.
    for (int i = 0; i < 200 && acted_unanswered == 0; ++i) {
        // Adding and deleting in turn makes every request that arrives visible as a change of
        // state; a repeated add would look just like a lost one. After a loss the state is
        // unchanged and the same request is sent again.
        const bool subscribed = one_way.network().node(0x0002)->groups.contains(0xC000);
        const ModuleOutput output = one_way.receive(
            protocol::mesh_frame(protocol::address_bytes(0x0002),
                                 subscribed ? protocol::mesh_opcode::kConfigModelSubscriptionDelete
                                            : protocol::mesh_opcode::kConfigModelSubscriptionAdd,
                                 hex_bytes("0002 C000 0010")));
        const bool changed = one_way.network().node(0x0002)->groups.contains(0xC000) != subscribed;
        if (changed && output.answers.isEmpty()) {
            QVERIFY(output.notes.join(QLatin1Char('\n'))
                        .contains(QLatin1String("lost on the way back")));
            ++acted_unanswered;
        }
        // No change means the request was lost on the way out, so there is nothing the node could
        // have answered.
        if (!changed)
            QVERIFY(output.answers.isEmpty());
    }
    QCOMPARE(acted_unanswered, 1);
}

void TestSimPaths::the_same_seed_repeats_a_run()
{
    // Each run starts a fresh module, so the seed alone decides the outcome. The reads go round
    // 0002, 0003 and 0004, at 2, 1 (not named) and 5 hops. Storing the read's number with bytes
    // and delay makes a difference in which reads were lost visible too.
    const auto run = [](const QString &arguments) {
        SimulatedModule module(settings_from(arguments));
        QStringList answers;
        for (int i = 0; i < 300; ++i) {
            for (const Answer &answer :
                 module.receive(lightness_get(quint16(0x0002 + i % 3))).answers)
                answers.append(QStringLiteral("%1 %2 %3")
                                   .arg(i)
                                   .arg(hex_text(answer.bytes))
                                   .arg(answer.delay_ms));
        }
        return answers;
    };
    const QString options =
        QStringLiteral("--answer-delay 0 --hops 0002=2,0004=5 --hop-delay 7 --hop-loss 10");
    const QStringList first = run(options + QStringLiteral(" --seed 5"));
    QCOMPARE(run(options + QStringLiteral(" --seed 5")), first);
    QVERIFY(run(options + QStringLiteral(" --seed 6")) != first);
    // About 66 + 81 + 35 = 182 node answers are expected from 100 reads each at 0.9^4, 0.9^2 and
    // 0.9^10.
    QVERIFY(first.size() > 100); // the runs compared hold answers, not just their absence
}

void TestSimPaths::options_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("error"); // empty: valid
    // enabled, named hops, hop delay, loss, answer gap
    QTest::addColumn<QString>("settings");

    // A gap of 40 is the default, and the leading 0 shows that paths stay off without a hop
    // option. The next three rows show that any one of the hop options switches them on.
    QTest::newRow("none") << QString() << QString() << QStringLiteral("0 - 0 0 40");
    // Both upper limits are accepted here: 7FFF, the highest unicast address, and 127 hops. The
    // row with 128 tests the first count beyond.
    QTest::newRow("hops alone") << QStringLiteral("--hops 0003=1,0004=3,7FFF=127") << QString()
                                << QStringLiteral("1 0003=1,0004=3,7fff=127 0 0 40");
    QTest::newRow("delay alone") << QStringLiteral("--hop-delay 1000") << QString()
                                 << QStringLiteral("1 - 1000 0 40");
    QTest::newRow("loss alone") << QStringLiteral("--hop-loss 0.5 --answer-gap 0") << QString()
                                << QStringLiteral("1 - 0 0.5 0");
    QTest::newRow("lower-case node")
        << QStringLiteral("--hops 00ab=2") << QString() << QStringLiteral("1 00ab=2 0 0 40");
    QTest::newRow("too many hops")
        << QStringLiteral("--hops 0003=128") << QStringLiteral("--hops") << QString();
    QTest::newRow("no count") << QStringLiteral("--hops 0003") << QStringLiteral("--hops")
                              << QString();
    QTest::newRow("short address")
        << QStringLiteral("--hops 03=1") << QStringLiteral("--hops") << QString();
    // Well formed, but C000 lies in the group range, so the message has to name that reason and
    // not just the option.
    QTest::newRow("group address")
        << QStringLiteral("--hops C000=1") << QStringLiteral("no unicast") << QString();
    QTest::newRow("empty entry") << QStringLiteral("--hops 0003=1,,0004=2")
                                 << QStringLiteral("--hops") << QString();
    QTest::newRow("loss above all")
        << QStringLiteral("--hop-loss 100.5") << QStringLiteral("--hop-loss") << QString();
    QTest::newRow("loss not a number")
        << QStringLiteral("--hop-loss some") << QStringLiteral("--hop-loss") << QString();
    QTest::newRow("delay too long")
        << QStringLiteral("--hop-delay 1001") << QStringLiteral("--hop-delay") << QString();
    QTest::newRow("negative gap") << QStringLiteral("--answer-gap -1")
                                  << QStringLiteral("--answer-gap") << QString();
}

void TestSimPaths::options()
{
    QFETCH(QString, arguments);
    QFETCH(QString, error);
    QFETCH(QString, settings);
    const ParsedOptions parsed = parse_options(
        QStringList{QStringLiteral("sim")} + arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // The error column holds a fragment, not the full message. If the parser wrongly accepts the
    // arguments, its error is empty and the check fails. Rejected arguments have no settings worth
    // comparing, so the case ends here.
    if (!error.isEmpty()) {
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        return;
    }
    QCOMPARE(parsed.error, QString());
    const ModuleSettings &module = parsed.options.module;
    QStringList named;
    for (auto it = module.paths.hops.cbegin(); it != module.paths.hops.cend(); ++it)
        named.append(
            QStringLiteral("%1=%2").arg(it.key(), 4, 16, QLatin1Char('0')).arg(it.value()));
    // One string covers all the settings, so a row also catches an option that changes a setting
    // it should leave alone.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(module.paths.enabled)
                 .arg(named.isEmpty() ? QStringLiteral("-") : named.join(QLatin1Char(',')))
                 .arg(module.paths.hop_delay_ms)
                 .arg(module.paths.hop_loss_percent)
                 .arg(module.answer_gap_ms),
             settings);
}

// The tests need no window system, so the main function runs without a GUI application. The moc
// include below is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSimPaths)
#include "tst_sim_paths.moc"
