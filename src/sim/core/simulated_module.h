#pragma once

#include "core/frame_parser.h"
#include "core/mesh_network.h"
#include "core/sim_constants.h"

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

// Status byte of the module's own acknowledgements.
enum class AckStatus : quint8 {
    Done = 0x00,
    NoNodeReached = 0x01, // mesh messages: no node has the destination address or answered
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
// console go in, log lines and the answers with their delays come out.
class SimulatedModule
{
public:
    explicit SimulatedModule(const ModuleSettings &settings = {});

    ModuleOutput receive(const QByteArray &bytes);
    // Gives up a frame whose remaining bytes did not come.
    ModuleOutput discardIncomplete();
    bool hasIncompleteFrame() const { return m_parser.hasIncompleteFrame(); }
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
    void handle(const ParsedInput &input, ModuleOutput &output);
    QString handleModuleFrame(const Frame &frame, ModuleOutput &output);
    // A module read: AA, the code, the value; only with the expected parameter byte.
    QString answerRead(const Frame &frame, quint8 expectedParameter, const QString &meaning,
                       const QByteArray &value, const QString &valueMeaning,
                       ModuleOutput &output) const;
    QString handleGatewayFrame(const Frame &frame, ModuleOutput &output);
    QString handleMeshFrame(const Frame &frame, ModuleOutput &output);
    QString handleSubscriptionChange(const Frame &frame, const QString &meaning,
                                     ModuleOutput &output);
    QString handleSubscriptionGet(const Frame &frame, const QString &meaning, ModuleOutput &output);
    Answer answer(const QByteArray &bytes, const QString &meaning) const;
    Answer acknowledge(const QByteArray &header, AckStatus status, const QString &meaning) const;
    // One answer per node, the first after the answer delay, the others spread behind it.
    void appendSpread(QVector<Answer> answers, ModuleOutput &output) const;

    ModuleSettings m_settings;
    FrameParser m_parser;
    MeshNetwork m_network;
    quint8 m_rfPowerCode = kDefaultRfPowerCode;
    QByteArray m_networkKey;
    QByteArray m_applicationKey;
    QByteArray m_baudRate;
    bool m_scanning = false;
    int m_scanId = 0;
};

// "8dbm" for code 00 and so on; empty for an unknown code.
QString rfPowerText(quint8 code);

} // namespace sim
