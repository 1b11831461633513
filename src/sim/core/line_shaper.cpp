// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "core/line_shaper.h"

#include "core/simulated_module.h"
#include "protocol/frames.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Each kind of choice has a sequence of its own.
enum class Purpose : quint32 { Drop = 1, Jitter, Cut, Noise };

// The purpose is seeded next to the user's seed, so one seed yields a different but repeatable
// sequence for each kind of choice.
QRandomGenerator generator(quint32 seed, Purpose purpose)
{
    const quint32 seeds[] = {seed, quint32(purpose)};
    return QRandomGenerator(seeds, 2);
}

} // namespace

// A node message starts with the high byte of its address, so a stray byte must lie above the high
// byte of the last unicast address; the frame starts up there are excluded one by one.
bool is_stray_byte(quint8 byte)
{
    return byte > (protocol::kLastUnicastAddress >> 8) && byte != protocol::kModuleFrameStart &&
           byte != protocol::kGatewayFrameStart && byte != protocol::kMeshFrameStart;
}

LineShaper::LineShaper(const ShapingSettings &settings)
    : m_settings(settings)
    , m_drop_random(generator(settings.seed, Purpose::Drop))
    , m_jitter_random(generator(settings.seed, Purpose::Jitter))
    , m_cut_random(generator(settings.seed, Purpose::Cut))
    , m_noise_random(generator(settings.seed, Purpose::Noise))
{}

bool LineShaper::drop_next()
{
    if (m_settings.drop_percent <= 0)
        return false;
    // The draw is 0 to 99: at 30 percent the values 0 to 29 lose the answer, and at 100 every
    // value does.
    return int(m_drop_random.bounded(100)) < m_settings.drop_percent;
}

int LineShaper::next_jitter_ms()
{
    if (m_settings.jitter_ms <= 0)
        return 0;
    // The upper bound of bounded() is exclusive; the + 1 lets the full jitter_ms occur.
    return int(m_jitter_random.bounded(m_settings.jitter_ms + 1));
}

QVector<AnswerPiece> LineShaper::cut(const QByteArray &bytes)
{
    // Fewer than two bytes cannot make two non-empty pieces, so they go out whole and nothing is
    // drawn.
    if (!m_settings.split_answers || bytes.size() < 2)
        return {AnswerPiece{0, bytes}};
    // Two bytes have a single cut point and so make two pieces. Three or more bytes have at least
    // two, enough for three pieces, so the loop below can find its distinct cuts.
    const int count = bytes.size() == 2 ? 2 : 2 + int(m_cut_random.bounded(2));
    // count - 1 distinct cut points in 1 .. size - 1, in order.
    QVector<int> cuts;
    while (cuts.size() < count - 1) {
        const int at = 1 + int(m_cut_random.bounded(bytes.size() - 1));
        if (!cuts.contains(at))
            cuts.append(at);
    }
    std::sort(cuts.begin(), cuts.end());
    // With the size added, each entry is the end of a piece: cuts 3 and 7 in 10 bytes give pieces
    // of 3, 4 and 3 bytes.
    cuts.append(bytes.size());
    QVector<AnswerPiece> pieces;
    int from = 0;
    for (const int to : cuts) {
        const int after_ms =
            pieces.isEmpty() ? 0 : int(m_cut_random.bounded(kMinPieceGapMs, kMaxPieceGapMs + 1));
        pieces.append(AnswerPiece{after_ms, bytes.mid(from, to - from)});
        from = to;
    }
    return pieces;
}

// Needs noise_per_second above 0, as the mean is found by dividing by it.
int LineShaper::next_noise_interval_ms()
{
    // Exponential intervals: events at random, RATE of them per second on average.
    const double mean_ms = 1000.0 / m_settings.noise_per_second;
    // generateDouble() can return 0 but not 1, so the subtraction keeps 0 away from the logarithm.
    // At 2 events per second the mean is 500 ms, and a uniform value of 0.5 gives 347 ms.
    const double uniform = 1.0 - m_noise_random.generateDouble(); // in (0, 1]
    return int(std::lround(-std::log(uniform) * mean_ms));
}

Noise LineShaper::next_noise(const MeshNetwork &network)
{
    const QVector<MeshNode> &nodes = network.nodes();
    // An empty network is tested first, because the node branch draws an index below nodes.size()
    // and needs at least one node.
    const bool stray = nodes.isEmpty() || m_noise_random.bounded(kStrayNoiseOneIn) == 0;
    if (!stray) {
        const MeshNode &node = nodes.at(int(m_noise_random.bounded(nodes.size())));
        // The module writes the lightness high byte first, as in its answers.
        const QByteArray bytes =
            m_noise_random.bounded(2) == 0
                ? protocol::node_message(node.address, protocol::mesh_opcode::kGenericOnOffStatus,
                                         QByteArray(1, char(node.on ? 1 : 0)))
                : protocol::node_message(node.address, protocol::mesh_opcode::kLightLightnessStatus,
                                         protocol::address_bytes(node.present_lightness()));
        return Noise{bytes, describe_answer(bytes)};
    }
    QByteArray bytes;
    const int length = int(m_noise_random.bounded(kMinStrayBytes, kMaxStrayBytes + 1));
    // Unsuitable bytes are drawn again, so length counts accepted bytes and the number of draws
    // varies.
    while (bytes.size() < length) {
        const quint8 byte = quint8(m_noise_random.bounded(256));
        if (is_stray_byte(byte))
            bytes.append(char(byte));
    }
    return Noise{bytes, QStringLiteral("stray bytes")};
}

} // namespace sim
