// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

// mesh-plot's reader of JSON lines, and the series the panels draw from what it read: any bytes as
// the input, read whole and in pieces of any size. Either an error that names a line of the input,
// or samples within their bounds that read back the same once written again; the same either way
// the input is cut. The series counts every sample once, keeps each node's latencies sorted and
// its distribution rising to 100 %, and lists the nodes of lowest delivery, the same whether the
// samples came at once or in two redraws.

#include "base/console_limits.h"
#include "fuzz_support.h"
#include "plot/run_series.h"
#include "plot/sample_lines.h"

#include <QBuffer>
#include <QIODevice>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace {

// A pipe's worth of bytes at a time: at most piece bytes per read.
class PieceDevice : public QIODevice
{
public:
    PieceDevice(QByteArray bytes, int piece)
        : m_bytes(std::move(bytes))
        , m_piece(piece)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_bytes.size() - m_at + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *data, qint64 max_size) override
    {
        const qint64 count = std::min<qint64>({max_size, m_piece, m_bytes.size() - m_at});
        std::copy_n(m_bytes.constData() + m_at, count, data);
        m_at += int(count);
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    int m_piece;
    int m_at = 0;
};

struct Read
{
    bool ok = false;
    QVector<measure::Sample> samples;
    QString error;
};

Read read_all(QIODevice *device)
{
    Read read;
    read.ok = plot::read_sample_lines(device, &read.samples, &read.error);
    return read;
}

bool same_samples(const QVector<measure::Sample> &a, const QVector<measure::Sample> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const measure::Sample &x, const measure::Sample &y) {
                          return x.node == y.node && x.sent_ms == y.sent_ms &&
                                 x.latency_ms == y.latency_ms;
                      });
}

// The samples as mesh-cli measure --json writes them, with every digit of the latencies.
QByteArray lines_of(const QVector<measure::Sample> &samples)
{
    QByteArray lines;
    for (const measure::Sample &sample : samples) {
        lines += "{\"node\":\"" + QByteArray::number(sample.node, 16).rightJustified(4, '0') +
                 "\",\"sent_ms\":" + QByteArray::number(sample.sent_ms) + ",\"latency_ms\":" +
                 (sample.latency_ms ? QByteArray::number(*sample.latency_ms, 'g', 17)
                                    : QByteArray("null")) +
                 "}\n";
    }
    return lines;
}

void check_series(const plot::RunSeries &series, const QVector<measure::Sample> &samples)
{
    QMap<quint16, QPair<int, int>> counts; // requests, answers
    for (const measure::Sample &sample : samples) {
        ++counts[sample.node].first;
        counts[sample.node].second += sample.latency_ms ? 1 : 0;
    }
    FUZZ_CHECK(series.node_count() == counts.size());
    int rank = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it, ++rank) {
        const plot::NodeSeries &node = series.node(rank);
        FUZZ_CHECK(node.node == it.key());
        FUZZ_CHECK(node.requests == it->first && node.answer_count() == it->second);
        FUZZ_CHECK(node.answers.size() == it->second);
        FUZZ_CHECK(node.unanswered_s.size() == it->first - it->second);
        FUZZ_CHECK(std::is_sorted(node.latencies_ms.cbegin(), node.latencies_ms.cend()));
        if (node.answer_count() == 0) {
            FUZZ_CHECK(node.distribution.isEmpty());
            continue;
        }
        FUZZ_CHECK(node.distribution.size() >= 2 &&
                   node.distribution.size() <= plot::RunSeries::kDistributionSteps + 1);
        FUZZ_CHECK(node.distribution.constFirst() == QPointF(node.latencies_ms.constFirst(), 0));
        FUZZ_CHECK(node.distribution.constLast() == QPointF(node.latencies_ms.constLast(), 100));
        for (int step = 1; step < node.distribution.size(); ++step) {
            FUZZ_CHECK(node.distribution.at(step).x() >= node.distribution.at(step - 1).x());
            FUZZ_CHECK(node.distribution.at(step).y() > node.distribution.at(step - 1).y());
        }
    }
    // Listed: the lowest deliveries, the lower address first among equals, in address order.
    QVector<int> by_delivery(series.node_count());
    std::iota(by_delivery.begin(), by_delivery.end(), 0);
    std::sort(by_delivery.begin(), by_delivery.end(), [&](int a, int b) {
        const plot::NodeSeries &x = series.node(a);
        const plot::NodeSeries &y = series.node(b);
        const qint64 left = qint64(x.answer_count()) * y.requests;
        const qint64 right = qint64(y.answer_count()) * x.requests;
        return left != right ? left < right : a < b;
    });
    by_delivery.resize(std::min(series.node_count(), console::kPlotListedNodes));
    std::sort(by_delivery.begin(), by_delivery.end());
    FUZZ_CHECK(series.listed() == by_delivery);
    FUZZ_CHECK(series.left_out() == series.node_count() - by_delivery.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int piece = data.ConsumeIntegralInRange(1, 255);
    const std::vector<uint8_t> rest = data.ConsumeRemainingBytes<uint8_t>();
    QByteArray input(reinterpret_cast<const char *>(rest.data()), int(rest.size()));

    QBuffer whole(&input);
    whole.open(QIODevice::ReadOnly);
    const Read read = read_all(&whole);
    PieceDevice pieces(input, piece);
    const Read read_in_pieces = read_all(&pieces);
    FUZZ_CHECK(read.ok == read_in_pieces.ok && read.error == read_in_pieces.error);
    FUZZ_CHECK(same_samples(read.samples, read_in_pieces.samples));

    const int lines = int(input.count('\n')) + 1;
    if (!read.ok) {
        static const QRegularExpression line_error(QStringLiteral("^line (\\d+): ."));
        const QRegularExpressionMatch match = line_error.match(read.error);
        FUZZ_CHECK(match.hasMatch());
        const int line = match.captured(1).toInt();
        FUZZ_CHECK(line >= 1 && line <= lines);
        FUZZ_CHECK(read.samples.size() < line);
    } else {
        FUZZ_CHECK(read.samples.size() <= lines);
    }
    for (const measure::Sample &sample : read.samples) {
        FUZZ_CHECK(sample.sent_ms >= 0 && sample.sent_ms <= qint64(console::kPlotMaxSentMs));
        FUZZ_CHECK(!sample.latency_ms ||
                   (*sample.latency_ms >= 0 && *sample.latency_ms <= console::kMaxTimeMs));
    }

    // Written again, the samples read back as they were.
    QByteArray again = lines_of(read.samples);
    QBuffer written(&again);
    written.open(QIODevice::ReadOnly);
    const Read reread = read_all(&written);
    FUZZ_CHECK(reread.ok && same_samples(reread.samples, read.samples));

    plot::RunSeries at_once;
    for (const measure::Sample &sample : read.samples)
        at_once.add(sample);
    at_once.update();
    check_series(at_once, read.samples);
    // A live run: part of the samples, a redraw, the rest.
    plot::RunSeries live;
    const int split = read.samples.isEmpty() ? 0 : piece % (read.samples.size() + 1);
    for (int index = 0; index < read.samples.size(); ++index) {
        if (index == split)
            live.update();
        live.add(read.samples.at(index));
    }
    live.update();
    check_series(live, read.samples);
    return 0;
}
