// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// The network's nodes as the session's frames tell them: which rows exist, what each row says, and
// the rows written out as CSV and JSON.

#include "hex.h"
#include "session/network_nodes.h"
#include "session/run_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Feeds session::NetworkNodes with events written as short strings and compares each resulting
// node, put on one line, with the line expected. Both sent and received frames shape a row, so the
// steps mix them and their order and times matter. Further tests check which addresses add_event
// reports as changed, and the CSV and JSON written from nodes and from measured samples. Step
// times are milliseconds after kStartMs, a fixed local time that row_text subtracts again, so
// expected rows hold small numbers in any time zone.
const qint64 kStartMs =
    QDateTime(QDate(2026, 12, 18), QTime(9, 30, 0, 0), Qt::LocalTime).toMSecsSinceEpoch();

// "120 > E8 FF 00 03 82 4B": at 120 ms, sent (>) or received (<), these bytes.
session::SessionEvent event_of(const QString &step)
{
    // The first word is the time, the second the direction and the rest the bytes. Anything but
    // ">" counts as received, so a mistyped direction does not fail here.
    const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    session::SessionEvent event;
    event.time_ms = kStartMs + words.value(0).toLongLong();
    event.direction = words.value(1) == QLatin1String(">") ? session::EventDirection::Sent
                                                           : session::EventDirection::Received;
    event.bytes = hex_bytes(words.mid(2).join(QLatin1Char(' ')).toLatin1());
    return event;
}

template <typename T> QString or_dash(const std::optional<T> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// One row in a line: "0003 on=1 level=5 groups=C000 seen=14 req=1 ans=1 delivery=1 median=14",
// "-" for what is unknown, seen in ms from the start.
QString row_text(const session::NetworkNode &node)
{
    // Groups have three states that must stay apart: "-" when no list is known, "none" for a list
    // known to be empty, and otherwise the addresses joined by commas.
    QStringList groups;
    if (node.groups) {
        for (const quint16 group : *node.groups)
            groups.append(QStringLiteral("%1").arg(group, 4, 16, QLatin1Char('0')).toUpper());
    }
    // Handing all nine values to one arg call replaces the markers in a single pass, so a value is
    // not searched for markers itself.
    return QStringLiteral("%1 on=%2 level=%3 groups=%4 seen=%5 req=%6 ans=%7 delivery=%8 median=%9")
        .arg(QStringLiteral("%1").arg(node.address, 4, 16, QLatin1Char('0')).toUpper(),
             node.on ? QString::number(int(*node.on)) : QStringLiteral("-"), or_dash(node.level),
             node.groups
                 ? (groups.isEmpty() ? QStringLiteral("none") : groups.join(QLatin1Char(',')))
                 : QStringLiteral("-"),
             node.last_seen_ms ? QString::number(*node.last_seen_ms - kStartMs)
                               : QStringLiteral("-"),
             QString::number(node.requests), QString::number(node.answers),
             or_dash(node.delivery()), or_dash(node.median_latency_ms()));
}

// Turns plain literals into a QStringList; lines({}) gives the empty list that stands for no rows.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// Adds the steps in the order given and drops the changed addresses that add_event returns;
// changed_rows_are_reported checks those.
session::NetworkNodes fed(const QStringList &steps)
{
    session::NetworkNodes nodes;
    for (const QString &step : steps)
        nodes.add_event(event_of(step));
    return nodes;
}

// Keeps the order of nodes(), so comparing the lists checks the order of the rows as well as their
// content.
QStringList rows_of(const session::NetworkNodes &nodes)
{
    QStringList rows;
    for (const session::NetworkNode &node : nodes.nodes())
        rows.append(row_text(node));
    return rows;
}

} // namespace

class NetworkNodesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each _data slot with the test of the same name, so both must be renamed
    // together.
    void rows_follow_the_frames_data();
    void rows_follow_the_frames();
    void changed_rows_are_reported();
    void export_writes_every_row();
    void run_written_out_data();
    void run_written_out();
};

void NetworkNodesTest::rows_follow_the_frames_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows");

    // The scan's answer carries the new address 0005. It counts as hearing from the node at 900,
    // but the scan is no request to that node.
    QTest::newRow("scan provisions a node")
        << lines({"0 > E9 FF 00", "900 < E9 FF 00 01 AB CD 00 05"})
        << lines({"0005 on=- level=- groups=- seen=900 req=0 ans=0 delivery=- median=-"});
    QTest::newRow("scan that found nothing")
        << lines({"0 > E9 FF 00", "900 < E9 FF 00 00"}) << lines({});
    // The first chunk holds two frames, for 0007 and 0002, and both get the chunk's time. The
    // request went to FFFF, so no single node has a request counted. Rows come out by address, not
    // by arrival.
    QTest::newRow("node list answers, one chunk and two")
        << lines({"0 > E8 FF FF FF 82 4B", "30 < 00 07 82 4E FF FF 00 02 82 4E 00 00",
                  "45 < 00 03 82 4E 19 BC"})
        << lines({"0002 on=- level=0 groups=- seen=30 req=0 ans=0 delivery=- median=-",
                  "0003 on=- level=2 groups=- seen=45 req=0 ans=0 delivery=- median=-",
                  "0007 on=- level=10 groups=- seen=30 req=0 ans=0 delivery=- median=-"});
    // Sending is enough to make a row and set its state, without any answer. Seen stays unknown
    // because nothing was received, and these commands are not counted as requests. Set and status
    // bytes differ for one level: 11 80 sent here and 80 00 received below both give level 5.
    QTest::newRow("switch and dim one node")
        << lines({"0 > E8 FF 00 03 82 03 01", "10 > E8 FF 00 03 82 4D 11 80",
                  "20 > E8 FF 00 04 82 03 00"})
        << lines({"0003 on=1 level=5 groups=- seen=- req=0 ans=0 delivery=- median=-",
                  "0004 on=0 level=- groups=- seen=- req=0 ans=0 delivery=- median=-"});
    QTest::newRow("read answered")
        << lines({"0 > E8 FF 00 03 82 4B", "14 < 00 03 82 4E 80 00"})
        << lines({"0003 on=- level=5 groups=- seen=14 req=1 ans=1 delivery=1 median=14"});
    // The round trips are 10, 30 and 20 ms, so the median is 20 and not the last or the first. The
    // fourth request is still open and counts against delivery: 3 / 4 = 0.75.
    QTest::newRow("median of three round trips")
        << lines({"0 > E8 FF 00 03 82 4B", "10 < 00 03 82 4E 00 00", "100 > E8 FF 00 03 82 4B",
                  "130 < 00 03 82 4E 00 00", "200 > E8 FF 00 03 82 4B", "220 < 00 03 82 4E 00 00",
                  "300 > E8 FF 00 03 82 4B"})
        << lines({"0003 on=- level=0 groups=- seen=220 req=4 ans=3 delivery=0.75 median=20"});
    // The answer at 5020 belongs to the request at 5000, giving 20 ms. Matched to the first
    // request it would give 5020 ms.
    QTest::newRow("lost read is not matched to the next answer")
        << lines({"0 > E8 FF 00 03 82 4B", "5000 > E8 FF 00 03 82 4B", "5020 < 00 03 82 4E FF FF"})
        << lines({"0003 on=- level=10 groups=- seen=5020 req=2 ans=1 delivery=0.5 median=20"});
    // After 4000 ms the answer is too late to count, so delivery is 0 with no median. The level
    // and the time seen are taken from it all the same.
    QTest::newRow("answer after its time counts for no request")
        << lines({"0 > E8 FF 00 03 82 4B", "4000 < 00 03 82 4E FF FF"})
        << lines({"0003 on=- level=10 groups=- seen=4000 req=1 ans=0 delivery=0 median=-"});
    // The request makes the row for 0003 and the status the one for 0004. Neither fills in the
    // other: 0003 stays unseen and 0004 has no request.
    QTest::newRow("another node's answer is its own")
        << lines({"0 > E8 FF 00 03 82 4B", "12 < 00 04 82 4E FF FF"})
        << lines({"0003 on=- level=- groups=- seen=- req=1 ans=0 delivery=0 median=-",
                  "0004 on=- level=10 groups=- seen=12 req=0 ans=0 delivery=- median=-"});
    // C001 and C000 are added, then C001 is removed, which leaves C000. Each status also answers
    // its request, with round trips of 20, 20 and 15 ms and so a median of 20.
    QTest::newRow("subscription confirmed, then removed")
        << lines({"0 > E8 FF 00 03 80 1B 00 03 C0 01 00 10", "20 < 00 03 80 1F 00",
                  "40 > E8 FF 00 03 80 1B 00 03 C0 00 00 10", "60 < 00 03 80 1F 00",
                  "80 > E8 FF 00 03 80 1C 00 03 C0 01 00 10", "95 < 00 03 80 1F 00"})
        << lines({"0003 on=- level=- groups=C000 seen=95 req=3 ans=3 delivery=1 median=20"});
    // Status 05 answers the first request but adds no group, and the second gets no status at all.
    // The groups stay unknown rather than empty, and delivery is 1 / 2.
    QTest::newRow("subscription refused or unanswered")
        << lines({"0 > E8 FF 00 03 80 1B 00 03 C0 01 00 10", "20 < 00 03 80 1F 05",
                  "40 > E8 FF 00 03 80 1B 00 03 C0 02 00 10"})
        << lines({"0003 on=- level=- groups=- seen=20 req=2 ans=1 delivery=0.5 median=20"});
    // The frame lists C001 before C000; the row has them in ascending order.
    QTest::newRow("subscription list")
        << lines({"0 > E8 FF 00 03 80 29 00 03 00 10", "25 < 00 03 80 2A 00 C0 01 C0 00"})
        << lines({"0003 on=- level=- groups=C000,C001 seen=25 req=1 ans=1 delivery=1 median=25"});
    // A list that nobody asked for still fills the row, and an empty one means "none", which
    // differs from never having heard a list.
    QTest::newRow("empty subscription list")
        << lines({"25 < 00 03 80 2A 00"})
        << lines({"0003 on=- level=- groups=none seen=25 req=0 ans=0 delivery=- median=-"});
    // The two lists tell who subscribes to what, so they must come before the group commands. Each
    // command then changes only its own group's member, and seen stays 0 because a sent frame is
    // no sign of life.
    QTest::newRow("group switch reaches its subscribers")
        << lines({"0 < 00 03 80 2A 00 C0 00", "0 < 00 04 80 2A 00 C0 01",
                  "10 > E8 FF C0 00 82 03 01", "20 > E8 FF C0 01 82 4D 35 19"})
        << lines({"0003 on=1 level=- groups=C000 seen=0 req=0 ans=0 delivery=- median=-",
                  "0004 on=- level=1 groups=C001 seen=0 req=0 ans=0 delivery=- median=-"});
    // A command to FFFF changes the rows that exist already and makes none for FFFF itself.
    QTest::newRow("all nodes switched")
        << lines({"0 < 00 03 82 4E 00 00", "0 < 00 05 82 4E 00 00", "10 > E8 FF FF FF 82 03 00"})
        << lines({"0003 on=0 level=0 groups=- seen=0 req=0 ans=0 delivery=- median=-",
                  "0005 on=0 level=0 groups=- seen=0 req=0 ans=0 delivery=- median=-"});
    QTest::newRow("on off status")
        << lines({"0 < 00 06 82 04 01"})
        << lines({"0006 on=1 level=- groups=- seen=0 req=0 ans=0 delivery=- median=-"});
    // The frames sent to C000 and to 0000 name no single node, and the received E8 FF 82 03 01 has
    // no node address in front. None of these steps may leave a row behind.
    QTest::newRow("groups, module frames and stray bytes make no row")
        << lines({"0 > E8 FF C0 00 82 03 01", "1 > AA 04 01", "2 < AA 04 02", "3 < E8 FF 82 03 01",
                  "4 > 68 65 6C 6C 6F", "5 < FF FE", "6 > E8 FF 00 00 82 4B"})
        << lines({});
}

void NetworkNodesTest::rows_follow_the_frames()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QCOMPARE(rows_of(fed(steps)), rows);
}

void NetworkNodesTest::changed_rows_are_reported()
{
    session::NetworkNodes nodes;
    // One chunk with two frames reports its addresses in the order of the frames, 5 before 3,
    // while the rows below are listed by address.
    QCOMPARE(nodes.add_event(event_of(QStringLiteral("0 < 00 05 82 4E 00 00 00 03 82 4E 00 00"))),
             (QVector<quint16>{5, 3}));
    // Listed by address, found by address.
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(nodes.nodes().at(0).address, quint16(3));
    QCOMPARE(nodes.nodes().at(1).address, quint16(5));
    QVERIFY(nodes.find(3) && nodes.find(3)->address == 3);
    QVERIFY(nodes.find(5) && nodes.find(5)->address == 5);
    QVERIFY(!nodes.find(4));
    // All nodes: every row changes.
    QCOMPARE(nodes.add_event(event_of(QStringLiteral("10 > E8 FF FF FF 82 03 01"))),
             (QVector<quint16>{3, 5}));
    // A frame that concerns no node reports nothing, so the list is empty.
    QCOMPARE(nodes.add_event(event_of(QStringLiteral("20 > AA 09 01"))), QVector<quint16>{});
    // An event with text but no bytes. The text spells out a valid status for node 3, which must
    // not be read as a frame.
    session::SessionEvent note;
    note.text = QStringLiteral("00 03 82 4E 00 00");
    QCOMPARE(nodes.add_event(note), QVector<quint16>{});
}

void NetworkNodesTest::export_writes_every_row()
{
    // Node 3 has a value in each column but on/off; node 5 was only sent a command, so what
    // depends on hearing from it is unknown.
    const session::NetworkNodes nodes =
        fed(lines({"0 > E8 FF 00 03 82 4B", "14 < 00 03 82 4E 80 00",
                   "20 < 00 03 80 2A 00 C0 00 C0 01", "30 > E8 FF 00 05 82 03 01"}));
    // The subscription list at 20 is the last frame from node 3, later than the answer at 14. The
    // text is in local time, as kStartMs is.
    const QString seen = QDateTime::fromMSecsSinceEpoch(kStartMs + 20, Qt::LocalTime)
                             .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));

    const QStringList csv_lines =
        QString::fromUtf8(session::network_nodes_csv(nodes.nodes())).split(QLatin1Char('\n'));
    // Unknown values are empty fields, and groups are separated by a space so that they stay
    // within one column. The empty string at the end comes from splitting after the final line
    // break.
    QCOMPARE(csv_lines,
             (QStringList{QStringLiteral("address,on,level,groups,last_seen,requests,answers,"
                                         "delivery,median_latency_ms"),
                          QStringLiteral("0003,,5,C000 C001,") + seen + QStringLiteral(",1,1,1,14"),
                          QStringLiteral("0005,on,,,,0,0,,"), QString()}));

    QJsonParseError error;
    const QJsonDocument json =
        QJsonDocument::fromJson(session::network_nodes_json(nodes.nodes()), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray rows = json.array();
    QCOMPARE(rows.size(), 2);
    const QJsonObject first = rows.at(0).toObject();
    QCOMPARE(first.value(QLatin1String("address")).toString(), QStringLiteral("0003"));
    // isNull is false for a key that is absent, so this checks that the key is written with the
    // value null.
    QVERIFY(first.value(QLatin1String("on")).isNull());
    // The default of -1 lets a missing or mistyped value fail, here and below, instead of passing
    // as a number that could be right.
    QCOMPARE(first.value(QLatin1String("level")).toInt(-1), 5);
    QCOMPARE(first.value(QLatin1String("groups")).toArray(),
             (QJsonArray{QStringLiteral("C000"), QStringLiteral("C001")}));
    QCOMPARE(first.value(QLatin1String("last_seen")).toString(), seen);
    QCOMPARE(first.value(QLatin1String("requests")).toInt(-1), 1);
    QCOMPARE(first.value(QLatin1String("answers")).toInt(-1), 1);
    QCOMPARE(first.value(QLatin1String("delivery")).toDouble(-1), 1.0);
    QCOMPARE(first.value(QLatin1String("median_latency_ms")).toDouble(-1), 14.0);
    const QJsonObject second = rows.at(1).toObject();
    QCOMPARE(second.value(QLatin1String("address")).toString(), QStringLiteral("0005"));
    QCOMPARE(second.value(QLatin1String("on")).toBool(false), true);
    for (const char *unknown : {"level", "groups", "last_seen", "delivery", "median_latency_ms"})
        QVERIFY2(second.value(QLatin1String(unknown)).isNull(), unknown);
    // Counts are known even when nothing was asked: 0 here, where the values above are null.
    QCOMPARE(second.value(QLatin1String("requests")).toInt(-1), 0);
}

void NetworkNodesTest::run_written_out_data()
{
    QTest::addColumn<QStringList>("requests"); // node, sent_ms, latency_ms or -
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("json_lines");

    // With answers of 14.2 and 9 ms, node 0003 has a p50 of 9 and a p90 of 14.2: percentiles are
    // measured values, not means between them. The lost request of 0005 lowers its delivery to 1 /
    // 2 but leaves its latencies alone, so each percentile is 31.5.
    QTest::newRow("two nodes, one lost request")
        << lines({"0003 0 14.2", "0005 0 -", "0003 100 9", "0005 100 31.5"})
        << QByteArray("node,sent_ms,latency_ms\n0003,0,14.2\n0005,0,\n0003,100,9\n0005,100,31.5\n")
        << QByteArray("{\"node\":\"0003\",\"sent_ms\":0,\"latency_ms\":14.2}\n"
                      "{\"node\":\"0005\",\"sent_ms\":0,\"latency_ms\":null}\n"
                      "{\"node\":\"0003\",\"sent_ms\":100,\"latency_ms\":9}\n"
                      "{\"node\":\"0005\",\"sent_ms\":100,\"latency_ms\":31.5}\n"
                      "{\"summary\":{\"0003\":{\"requests\":2,\"answers\":2,\"delivery\":1,"
                      "\"p50_ms\":9,\"p90_ms\":14.2,\"p99_ms\":14.2,\"max_ms\":14.2},"
                      "\"0005\":{\"requests\":2,\"answers\":1,\"delivery\":0.5,"
                      "\"p50_ms\":31.5,\"p90_ms\":31.5,\"p99_ms\":31.5,\"max_ms\":31.5}}}\n");
    // Delivery is a known 0 when all requests are lost, while the percentiles have nothing to rest
    // on and are null.
    QTest::newRow("nothing answered")
        << lines({"7FFF 0 -"}) << QByteArray("node,sent_ms,latency_ms\n7FFF,0,\n")
        << QByteArray("{\"node\":\"7FFF\",\"sent_ms\":0,\"latency_ms\":null}\n"
                      "{\"summary\":{\"7FFF\":{\"requests\":1,\"answers\":0,\"delivery\":0,"
                      "\"p50_ms\":null,\"p90_ms\":null,\"p99_ms\":null,\"max_ms\":null}}}\n");
    // Without samples the CSV still has its header and the JSON lines still end with a summary, an
    // empty one.
    QTest::newRow("no request") << QStringList() << QByteArray("node,sent_ms,latency_ms\n")
                                << QByteArray("{\"summary\":{}}\n");
}

void NetworkNodesTest::run_written_out()
{
    QFETCH(QStringList, requests);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, json_lines);

    QVector<measure::Sample> samples;
    for (const QString &request : requests) {
        const QStringList words = request.split(QLatin1Char(' '));
        measure::Sample sample;
        // Nodes are written in hex in the table, so the base is given; "7FFF" would not convert as
        // a decimal number.
        sample.node = quint16(words.at(0).toUInt(nullptr, 16));
        sample.sent_ms = words.at(1).toLongLong();
        // "-" leaves latency_ms unset, which is how a sample tells a lost request from one
        // answered in 0 ms.
        if (words.at(2) != QLatin1String("-"))
            sample.latency_ms = words.at(2).toDouble();
        samples.append(sample);
    }
    // Compared byte for byte, so the order of the keys, the number format (9, not 9.0) and the
    // last line break are all part of what is checked.
    QCOMPARE(session::samples_csv(samples), csv);
    QCOMPARE(session::samples_json_lines(samples), json_lines);
    // Every line is a JSON object on its own.
    for (const QByteArray &line : json_lines.trimmed().split('\n'))
        QVERIFY2(QJsonDocument::fromJson(line).isObject(), line.constData());
}

QTEST_GUILESS_MAIN(NetworkNodesTest)
#include "tst_network_nodes.moc"
