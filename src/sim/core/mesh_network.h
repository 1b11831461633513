// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "core/sim_constants.h"

#include <QVector>
#include <QtGlobal>

#include <optional>

namespace sim {

// A provisioned light node with one element that holds the Generic OnOff Server and Light
// Lightness Server; its group subscriptions apply to both.
struct MeshNode
{
    quint16 address = 0;
    quint16 device_id = 0;
    bool on = false;
    quint16 last_lightness = kFullLightness; // the lightness that switching on restores
    QVector<quint16> groups;

    quint16 present_lightness() const { return on ? last_lightness : 0; }
};

// The nodes the gateway has provisioned and the devices waiting to be found by a scan.
class MeshNetwork
{
public:
    // The start state: provisioned_nodes nodes from address 0x0002 up, then waiting_devices
    // devices.
    void reset(int provisioned_nodes, int waiting_devices);

    const QVector<MeshNode> &nodes() const { return m_nodes; }
    const QVector<quint16> &waiting_devices() const { return m_waiting; }
    const MeshNode *node(quint16 address) const;

    // The nodes a message to this destination reaches: one node for a unicast address, the
    // subscribers of a group address, every node for the all-nodes address; in address order.
    QVector<MeshNode *> reached_by(quint16 destination);

    // Provisions the first waiting device with the next free address.
    std::optional<MeshNode> provision_next();
    // Config Node Reset: the node leaves the network and waits to be found again.
    bool reset_node(quint16 address);
    // The gateway forgets every node; their addresses are handed out again.
    void forget_all_nodes();

    protocol::SubscriptionStatus subscribe(MeshNode &node, quint16 group);
    protocol::SubscriptionStatus unsubscribe(MeshNode &node, quint16 group);

private:
    QVector<MeshNode> m_nodes;
    QVector<quint16> m_waiting;
    quint32 m_next_address = 0;
    quint16 m_next_device_id = 0;
};

void set_on_off(MeshNode &node, bool on);
// Lightness 0 switches the node off; any other lightness switches it on at that lightness.
void set_lightness(MeshNode &node, quint16 lightness);

} // namespace sim
