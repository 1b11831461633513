// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "core/line_shaper.h"
#include "core/mesh_network.h"
#include "core/mesh_paths.h"
#include "core/module_profile.h"
#include "core/sim_constants.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace sim {

struct ModuleSettings
{
    int provisioned_nodes = kDefaultProvisionedNodes;
    int waiting_devices = kDefaultWaitingDevices;
    int answer_delay_ms = kDefaultAnswerDelayMs;
    int scan_delay_ms = kDefaultScanDelayMs;
    // False: the sets get no acknowledgement, as the module's manual defines none for them.
    bool acknowledge_sets = true;
    // Shortest pause between two answers; the console's window reads each as a chunk of its own.
    int answer_gap_ms = kMinAnswerGapMs;
    // Hops between the gateway and each node; off: every node next to the gateway.
    PathSettings paths;
};

// Bytes to write back as one chunk, after delay_ms counted from the frame that asked for them.
struct Answer
{
    int delay_ms = 0;
    QByteArray bytes;
    QString meaning;
    // The simulator's own acknowledgement of a set, which the module's manual does not define.
    bool is_acknowledgement = false;
    // A real module's recorded answer: written as these pieces, the first after delay_ms.
    QVector<AnswerPiece> recorded_pieces;
};

// A scan that finish_scan(scan_id) completes after delay_ms.
struct ScheduledScan
{
    int delay_ms = 0;
    int scan_id = 0;
};

struct ModuleOutput
{
    QStringList log; // one line per received frame or ignored run of bytes: hex | meaning
    QVector<Answer> answers;
    std::optional<ScheduledScan> scan;
    QStringList notes; // answers decided but not sent, and why: hex | meaning: reason
};

// The gateway module and the mesh network behind it, without any I/O or clock: bytes from the
// console go in, log lines and the answers with their delays come out. Frames are cut, composed
// and described by the protocol library; this class keeps the module's state and decides what it
// answers.
class SimulatedModule
{
public:
    explicit SimulatedModule(const ModuleSettings &settings = {});

    // Frames the profile holds get the recorded answers instead of the simulator's own. A profile
    // whose sets got no acknowledgement also turns the acknowledgement of every other set off, as
    // acknowledge_sets = false does.
    void set_profile(const ModuleProfile &profile);
    // Whether the profile turned the sets' acknowledgements off.
    bool profile_withholds_acknowledgements() const { return m_profile_withholds_acknowledgements; }

    ModuleOutput receive(const QByteArray &bytes);
    // Gives up a frame whose remaining bytes did not come.
    ModuleOutput discard_incomplete();
    bool has_incomplete_frame() const { return m_parser.has_incomplete_frame(); }
    // Provisions one waiting device and gives the scan result; nothing if the scan was cancelled
    // (restart, factory reset) since it started.
    ModuleOutput finish_scan(int scan_id);

    const ModuleSettings &settings() const { return m_settings; }
    const MeshNetwork &network() const { return m_network; }
    quint8 rf_power_code() const;
    QByteArray network_key() const { return m_network_key; }
    QByteArray application_key() const { return m_application_key; }
    QByteArray baud_rate() const;
    bool is_scanning() const { return m_scanning; }

private:
    void restore_start_state();
    void handle(const protocol::ParsedItem &item, ModuleOutput &output);
    // Each handler returns what the module made of the frame, appended to the frame's description
    // in the log: "" when it did what the frame says, else the reach or why it was ignored.
    QString handle_module_frame(const protocol::Frame &frame, ModuleOutput &output);
    QString handle_gateway_frame(const protocol::Frame &frame, ModuleOutput &output);
    QString handle_mesh_frame(const protocol::Frame &frame, ModuleOutput &output);
    QByteArray &key_of(protocol::KeyKind key);
    Answer answer(const QByteArray &bytes,
                  std::optional<protocol::KeyKind> key = std::nullopt) const;
    Answer acknowledgement(const QByteArray &bytes) const;
    // What the settings leave of the answers to one frame, from index first on.
    void withhold_acknowledgements(int first, ModuleOutput &output) const;
    // Replaces the answers to the frame, from index first on, by the profile's; false when the
    // profile does not hold the frame.
    bool answer_as_recorded(const protocol::Frame &frame, int first, ModuleOutput &output);
    // One answer per node, the first after the answer delay, the others spread behind it; each
    // answer's own travel through the mesh (extra_ms) on top.
    void append_spread(QVector<Answer> answers, const QVector<int> &extra_ms,
                       ModuleOutput &output) const;
    // The nodes the message reaches through the mesh, with its travel time to each; a node whose
    // copy a hop lost is noted and left out. All of them when there are no hops.
    struct Delivery
    {
        MeshNode *node = nullptr;
        double travel_ms = 0;
    };
    QVector<Delivery> deliver(const protocol::Frame &frame, const QVector<MeshNode *> &reached,
                              ModuleOutput &output);
    // The node's answer back through the mesh: the whole trip added to its delay, or false (and a
    // note) when a hop lost it.
    bool travel_back(const Delivery &delivery, Answer &answer, ModuleOutput &output);
    // A configuration message reaches one node only, through its device key: its delivery to the
    // node, or nothing, with the log's outcome set, when the message reaches none (answered by the
    // module's no-node acknowledgement) or a hop lost it.
    std::optional<Delivery> deliver_to_node(const protocol::Frame &frame,
                                            const QVector<MeshNode *> &reached,
                                            ModuleOutput &output, QString &outcome);
    // The node's answer, sent back the way the message came, unless a hop loses it.
    void answer_back(const Delivery &delivery, const QByteArray &message, ModuleOutput &output);
    // The subscription add, delete and get: reached, the nodes with the frame's address;
    // status_opcode, the status message the node answers with.
    QString handle_subscription(const protocol::Frame &frame, const QVector<MeshNode *> &reached,
                                quint16 status_opcode, ModuleOutput &output);

    ModuleSettings m_settings;
    protocol::FrameParser m_parser{protocol::Direction::ToModule};
    MeshNetwork m_network;
    MeshPaths m_paths;
    // What each read of the module (by its code) returns; the sets change some of it.
    QHash<quint8, QByteArray> m_read_values;
    QByteArray m_network_key;
    QByteArray m_application_key;
    bool m_scanning = false;
    int m_scan_id = 0;
    std::optional<ModuleProfile> m_profile;
    bool m_profile_withholds_acknowledgements = false;
    int m_recorded_scan_id = -1; // a scan whose start the profile answered: its result is not sent
};

// The meaning of bytes the module writes: the description of each frame in them.
QString describe_answer(const QByteArray &bytes,
                        std::optional<protocol::KeyKind> key = std::nullopt);

} // namespace sim
