#pragma once

#include "core/mesh_network.h"
#include "core/sim_constants.h"
#include "protocol/frame_parser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace sim {

struct ModuleSettings
{
    int provisionedNodes = kDefaultProvisionedNodes;
    int waitingDevices = kDefaultWaitingDevices;
    int answerDelayMs = kDefaultAnswerDelayMs;
    int scanDelayMs = kDefaultScanDelayMs;
};

// Bytes to write back as one chunk, after delayMs counted from the frame that asked for them.
struct Answer
{
    int delayMs = 0;
    QByteArray bytes;
    QString meaning;
};

// A scan that finishScan(scanId) completes after delayMs.
struct ScheduledScan
{
    int delayMs = 0;
    int scanId = 0;
};

struct ModuleOutput
{
    QStringList log; // one line per received frame or ignored run of bytes: hex | meaning
    QVector<Answer> answers;
    std::optional<ScheduledScan> scan;
};

// The gateway module and the mesh network behind it, without any I/O or clock: bytes from the
// console go in, log lines and the answers with their delays come out. Frames are cut, composed
// and described by the protocol library; this class keeps the module's state and decides what it
// answers.
class SimulatedModule
{
public:
    explicit SimulatedModule(const ModuleSettings &settings = {});

    ModuleOutput receive(const QByteArray &bytes);
    // Gives up a frame whose remaining bytes did not come.
    ModuleOutput discardIncomplete();
    bool hasIncompleteFrame() const { return m_parser.has_incomplete_frame(); }
    // Provisions one waiting device and gives the scan result; nothing if the scan was cancelled
    // (restart, factory reset) since it started.
    ModuleOutput finishScan(int scanId);

    const ModuleSettings &settings() const { return m_settings; }
    const MeshNetwork &network() const { return m_network; }
    quint8 rfPowerCode() const { return m_rfPowerCode; }
    QByteArray networkKey() const { return m_networkKey; }
    QByteArray applicationKey() const { return m_applicationKey; }
    QByteArray baudRate() const { return m_baudRate; }
    bool isScanning() const { return m_scanning; }

private:
    void restoreStartState();
    void handle(const protocol::ParsedItem &item, ModuleOutput &output);
    // Each handler returns what the module made of the frame, appended to the frame's description
    // in the log: "" when it did what the frame says, else the reach or why it was ignored.
    QString handleModuleFrame(const protocol::Frame &frame, ModuleOutput &output);
    QString handleGatewayFrame(const protocol::Frame &frame, ModuleOutput &output);
    QString handleMeshFrame(const protocol::Frame &frame, ModuleOutput &output);
    QString handleSubscriptionChange(const protocol::Frame &frame, ModuleOutput &output);
    QString handleSubscriptionGet(const protocol::Frame &frame, ModuleOutput &output);
    // A module read: AA, the code, the value; only with the expected parameter byte.
    QString answerRead(const protocol::Frame &frame, quint8 expectedParameter,
                       const QByteArray &value, ModuleOutput &output) const;
    Answer answer(const QByteArray &bytes,
                  std::optional<protocol::KeyKind> key = std::nullopt) const;
    // One answer per node, the first after the answer delay, the others spread behind it.
    void appendSpread(QVector<Answer> answers, ModuleOutput &output) const;

    ModuleSettings m_settings;
    protocol::FrameParser m_parser{protocol::Direction::ToModule};
    MeshNetwork m_network;
    quint8 m_rfPowerCode = kDefaultRfPowerCode;
    QByteArray m_networkKey;
    QByteArray m_applicationKey;
    QByteArray m_baudRate;
    bool m_scanning = false;
    int m_scanId = 0;
};

// The meaning of bytes the module writes: the description of each frame in them.
QString describeAnswer(const QByteArray &bytes, std::optional<protocol::KeyKind> key = std::nullopt);

} // namespace sim
