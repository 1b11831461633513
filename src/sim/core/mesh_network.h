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
    quint16 deviceId = 0;
    bool on = false;
    quint16 lastLightness = kFullLightness; // the lightness that switching on restores
    QVector<quint16> groups;

    quint16 presentLightness() const { return on ? lastLightness : 0; }
};


// The nodes the gateway has provisioned and the devices waiting to be found by a scan.
class MeshNetwork
{
public:
    // The start state: provisionedNodes nodes from address 0x0002 up, then waitingDevices devices.
    void reset(int provisionedNodes, int waitingDevices);

    const QVector<MeshNode> &nodes() const { return m_nodes; }
    const QVector<quint16> &waitingDevices() const { return m_waiting; }
    const MeshNode *node(quint16 address) const;

    // The nodes a message to this destination reaches: one node for a unicast address, the
    // subscribers of a group address, every node for the all-nodes address; in address order.
    QVector<MeshNode *> reachedBy(quint16 destination);

    // Provisions the first waiting device with the next free address.
    std::optional<MeshNode> provisionNext();
    // Config Node Reset: the node leaves the network and waits to be found again.
    bool resetNode(quint16 address);
    // The gateway forgets every node; their addresses are handed out again.
    void forgetAllNodes();

    SubscriptionStatus subscribe(MeshNode &node, quint16 group);
    SubscriptionStatus unsubscribe(MeshNode &node, quint16 group);

    static bool isUnicast(quint16 address);
    static bool isGroup(quint16 address); // a group address a node can subscribe to

private:
    QVector<MeshNode> m_nodes;
    QVector<quint16> m_waiting;
    quint32 m_nextAddress = 0;
    quint16 m_nextDeviceId = 0;
};

void setOnOff(MeshNode &node, bool on);
// Lightness 0 switches the node off; any other lightness switches it on at that lightness.
void setLightness(MeshNode &node, quint16 lightness);

} // namespace sim
