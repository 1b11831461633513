// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "core/mesh_network.h"

#include "core/sim_constants.h"

#include <algorithm>

namespace sim {

// Holds the simulated network as two lists, provisioned nodes and waiting devices, and moves
// devices between them. provision_next takes the device at the head of the waiting list and gives
// it the next address; reset_node puts a device back at the tail. Addresses only count up until
// reset or forget_all_nodes restarts them, so a node that was reset comes back under a new
// address. reached_by hands out pointers into the node list, through which the other functions can
// change a node in place.
void MeshNetwork::reset(int provisioned_nodes, int waiting_devices)
{
    m_nodes.clear();
    m_waiting.clear();
    m_next_address = kFirstNodeAddress;
    m_next_device_id = kFirstDeviceId;
    for (int i = 0; i < provisioned_nodes; ++i) {
        MeshNode node;
        node.address = quint16(m_next_address++);
        node.device_id = m_next_device_id++;
        m_nodes.append(node);
    }
    for (int i = 0; i < waiting_devices; ++i)
        m_waiting.append(m_next_device_id++);
}

const MeshNode *MeshNetwork::node(quint16 address) const
{
    const auto found = std::find_if(m_nodes.cbegin(), m_nodes.cend(),
                                    [address](const MeshNode &n) { return n.address == address; });
    // The pointer leads into m_nodes, so use it before nodes are added or removed.
    return found == m_nodes.cend() ? nullptr : &*found;
}

QVector<MeshNode *> MeshNetwork::reached_by(quint16 destination)
{
    QVector<MeshNode *> reached;
    for (MeshNode &node : m_nodes) {
        const bool matches =
            destination == protocol::kAllNodesAddress || node.address == destination ||
            (protocol::is_group_address(destination) && node.groups.contains(destination));
        if (matches)
            reached.append(&node);
    }
    return reached;
}

std::optional<MeshNode> MeshNetwork::provision_next()
{
    // After the last unicast address has been given out the counter stands one past it, and
    // further devices stay waiting.
    if (m_waiting.isEmpty() || m_next_address > protocol::kLastUnicastAddress)
        return std::nullopt;
    MeshNode node;
    node.address = quint16(m_next_address++);
    node.device_id = m_waiting.takeFirst();
    // Provisioning order is address order, so appending keeps the list sorted.
    m_nodes.append(node);
    // The caller gets a copy; changing it does not change the node in the list.
    return node;
}

bool MeshNetwork::reset_node(quint16 address)
{
    const auto found = std::find_if(m_nodes.begin(), m_nodes.end(),
                                    [address](const MeshNode &n) { return n.address == address; });
    if (found == m_nodes.end())
        return false;
    // The device id has to be read before erase() invalidates found.
    m_waiting.append(found->device_id);
    m_nodes.erase(found);
    return true;
}

void MeshNetwork::forget_all_nodes()
{
    // Unlike reset_node, this puts no device back on the waiting list; those already waiting stay
    // there.
    m_nodes.clear();
    m_next_address = kFirstNodeAddress;
}

protocol::SubscriptionStatus MeshNetwork::subscribe(MeshNode &node, quint16 group)
{
    if (!protocol::is_group_address(group))
        return protocol::SubscriptionStatus::InvalidAddress;
    // Tested before the limit, so repeating a subscription succeeds even on a node whose list is
    // full.
    if (node.groups.contains(group))
        return protocol::SubscriptionStatus::Success;
    if (node.groups.size() >= kMaxSubscriptionsPerNode)
        return protocol::SubscriptionStatus::InsufficientResources;
    node.groups.append(group);
    return protocol::SubscriptionStatus::Success;
}

protocol::SubscriptionStatus MeshNetwork::unsubscribe(MeshNode &node, quint16 group)
{
    if (!protocol::is_group_address(group))
        return protocol::SubscriptionStatus::InvalidAddress;
    // Leaving a group the node was not in also counts as success.
    node.groups.removeAll(group);
    return protocol::SubscriptionStatus::Success;
}

void set_on_off(MeshNode &node, bool on)
{
    node.on = on;
}

void set_lightness(MeshNode &node, quint16 lightness)
{
    // Lightness 0 leaves last_lightness alone: after 0x8000 and then 0, switching on brings back
    // 0x8000.
    node.on = lightness != 0;
    if (lightness != 0)
        node.last_lightness = lightness;
}

} // namespace sim
