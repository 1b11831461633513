// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "core/mesh_network.h"
#include "core/sim_constants.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QVector>

namespace sim {

// How far the line departs from the friendly default: answers cut into pieces, delayed by a
// random time or lost, and traffic nobody asked for.
struct ShapingSettings
{
    bool split_answers = false;
    int jitter_ms = 0;
    int drop_percent = 0;
    double noise_per_second = 0; // 0: no unsolicited traffic
    quint32 seed = kDefaultSeed;
};

// One write of an answer, after_ms after the previous piece's write (0 for the first).
struct AnswerPiece
{
    int after_ms = 0;
    QByteArray bytes;
};

// Unsolicited bytes: a node's status message as the node publishes it, or stray bytes.
struct Noise
{
    QByteArray bytes;
    QString description;
};

// The random choices of the line, without clock or I/O. Each kind of choice draws from a generator
// of its own seeded from the one seed, so that a choice does not depend on how many of the other
// kinds came before it: the drops of a run are the same whether or not noise was on.
class LineShaper
{
public:
    explicit LineShaper(const ShapingSettings &settings = {});

    const ShapingSettings &settings() const { return m_settings; }

    // Whether the next answer is lost.
    bool drop_next();
    // The extra delay of the next answer, 0 to jitter_ms.
    int next_jitter_ms();
    // The writes of one answer: whole, or with split_answers two or three pieces of at least one
    // byte each, each a few milliseconds after the previous.
    QVector<AnswerPiece> cut(const QByteArray &bytes);
    // The time from one unsolicited event to the next, random around 1 / noise_per_second.
    int next_noise_interval_ms();
    // The next unsolicited event: mostly a status message of a provisioned node with its present
    // state, sometimes stray bytes; with no node only stray bytes.
    Noise next_noise(const MeshNetwork &network);

private:
    ShapingSettings m_settings;
    QRandomGenerator m_drop_random;
    QRandomGenerator m_jitter_random;
    QRandomGenerator m_cut_random;
    QRandomGenerator m_noise_random;
};

// Bytes that can start no frame and are no node message: never a frame start (AA, E8, E9) and
// never a unicast address's first byte.
bool is_stray_byte(quint8 byte);

} // namespace sim
