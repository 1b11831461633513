// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "core/mesh_paths.h"

#include <QRegularExpression>

namespace sim {

namespace {

// A sequence of its own, apart from the line shaper's: hops change none of its choices.
constexpr quint32 kPathPurpose = 5;

} // namespace

// Pairs are stored as they are read, so hops is meaningful only when the result is true. A
// repeated node takes its last count: 0003=1,0003=3 gives 3. Empty text splits into one empty part
// and is refused.
bool parse_hops(const QString &text, QMap<quint16, int> &hops, QString &error)
{
    static const QRegularExpression entry(QStringLiteral("\\A([0-9A-Fa-f]{4})=([0-9]{1,3})\\z"));
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = entry.match(part.trimmed());
        // The -1 lets one range test refuse both a malformed part and too many hops. The pattern
        // allows three digits at most, so toInt() cannot overflow.
        const int count = match.hasMatch() ? match.captured(2).toInt() : -1;
        if (count < 0 || count > kMaxHops) {
            error = QStringLiteral("expected NODE=HOPS pairs separated by commas (0003=1,0004=3), "
                                   "NODE 4 hex digits and HOPS 0 to %1, got \"%2\"")
                        .arg(kMaxHops)
                        .arg(part);
            return false;
        }
        const quint16 node = quint16(match.captured(1).toUInt(nullptr, 16));
        if (!protocol::is_unicast_address(node)) {
            error = QStringLiteral("%1 is no unicast node address").arg(match.captured(1));
            return false;
        }
        hops.insert(node, count);
    }
    return true;
}

MeshPaths::MeshPaths(const PathSettings &settings)
    : m_settings(settings)
{
    const quint32 seeds[] = {settings.seed, kPathPurpose};
    m_random = QRandomGenerator(seeds, 2);
}

int MeshPaths::hops_to(quint16 node) const
{
    // Zero hops make travel return 0 ms without drawing a random number or losing a message.
    if (!m_settings.enabled)
        return 0;
    return m_settings.hops.value(node, m_settings.default_hops);
}

std::optional<double> MeshPaths::travel(quint16 node)
{
    const int hops = hops_to(node);
    double total_ms = 0;
    bool lost = false;
    for (int hop = 0; hop < hops; ++hop) {
        // The draw is mapped from 0..1 to -1..1 before scaling: with a jitter of 20 percent, a 50
        // ms hop would take 40 to 60 ms.
        const double spread = (m_random.generateDouble() * 2 - 1) * kHopJitterPercent / 100.0;
        total_ms += m_settings.hop_delay_ms * (1 + spread);
        // The draw stays below 100, so 0 percent loses nothing and 100 percent loses every message
        // that has a hop.
        if (m_random.generateDouble() * 100 < m_settings.hop_loss_percent)
            lost = true;
    }
    if (lost)
        return std::nullopt;
    return total_ms;
}

} // namespace sim
