#include "core/mesh_network.h"

#include "core/sim_constants.h"

#include <algorithm>

namespace sim {

void MeshNetwork::reset(int provisionedNodes, int waitingDevices)
{
    m_nodes.clear();
    m_waiting.clear();
    m_nextAddress = kFirstNodeAddress;
    m_nextDeviceId = kFirstDeviceId;
    for (int i = 0; i < provisionedNodes; ++i) {
        MeshNode node;
        node.address = quint16(m_nextAddress++);
        node.deviceId = m_nextDeviceId++;
        m_nodes.append(node);
    }
    for (int i = 0; i < waitingDevices; ++i)
        m_waiting.append(m_nextDeviceId++);
}

const MeshNode *MeshNetwork::node(quint16 address) const
{
    const auto found = std::find_if(m_nodes.cbegin(), m_nodes.cend(),
                                    [address](const MeshNode &n) { return n.address == address; });
    return found == m_nodes.cend() ? nullptr : &*found;
}

QVector<MeshNode *> MeshNetwork::reachedBy(quint16 destination)
{
    QVector<MeshNode *> reached;
    for (MeshNode &node : m_nodes) {
        const bool matches = destination == kAllNodesAddress || node.address == destination ||
                             (isGroup(destination) && node.groups.contains(destination));
        if (matches)
            reached.append(&node);
    }
    return reached;
}

std::optional<MeshNode> MeshNetwork::provisionNext()
{
    if (m_waiting.isEmpty() || m_nextAddress > kLastUnicastAddress)
        return std::nullopt;
    MeshNode node;
    node.address = quint16(m_nextAddress++);
    node.deviceId = m_waiting.takeFirst();
    // Provisioning order is address order, so appending keeps the list sorted.
    m_nodes.append(node);
    return node;
}

bool MeshNetwork::resetNode(quint16 address)
{
    const auto found = std::find_if(m_nodes.begin(), m_nodes.end(),
                                    [address](const MeshNode &n) { return n.address == address; });
    if (found == m_nodes.end())
        return false;
    m_waiting.append(found->deviceId);
    m_nodes.erase(found);
    return true;
}

void MeshNetwork::forgetAllNodes()
{
    m_nodes.clear();
    m_nextAddress = kFirstNodeAddress;
}

SubscriptionStatus MeshNetwork::subscribe(MeshNode &node, quint16 group)
{
    if (!isGroup(group))
        return SubscriptionStatus::InvalidAddress;
    if (node.groups.contains(group))
        return SubscriptionStatus::Success;
    if (node.groups.size() >= kMaxSubscriptionsPerNode)
        return SubscriptionStatus::InsufficientResources;
    node.groups.append(group);
    return SubscriptionStatus::Success;
}

SubscriptionStatus MeshNetwork::unsubscribe(MeshNode &node, quint16 group)
{
    if (!isGroup(group))
        return SubscriptionStatus::InvalidAddress;
    node.groups.removeAll(group);
    return SubscriptionStatus::Success;
}

bool MeshNetwork::isUnicast(quint16 address)
{
    return address != 0 && address <= kLastUnicastAddress;
}

bool MeshNetwork::isGroup(quint16 address)
{
    return address >= kFirstGroupAddress && address <= kLastGroupAddress;
}

void setOnOff(MeshNode &node, bool on)
{
    node.on = on;
}

void setLightness(MeshNode &node, quint16 lightness)
{
    node.on = lightness != 0;
    if (lightness != 0)
        node.lastLightness = lightness;
}

} // namespace sim
