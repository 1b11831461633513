// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/demo_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Finds the simulator program, runs it as a child process and learns from the first line of its
// standard output which device to open. start() blocks until that line is there or the attempt has
// failed, and only success sets the device path. Standard error goes to a log file that is left in
// place, and stop() ends the child.
constexpr char kSimulatorName[] = "mesh-module-sim";
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;

} // namespace

QString find_simulator_program()
{
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()),
                           QString::fromLatin1(kSimulatorName));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QString::fromLatin1(kSimulatorName));
}

DemoModule::DemoModule(QObject *parent)
    : QObject(parent)
    , m_process(new QProcess(this))
{}

DemoModule::~DemoModule()
{
    // Runs while m_process still exists, giving the child a chance to end in order; QProcess's own
    // destructor would kill it.
    stop();
}

bool DemoModule::start(const QString &program)
{
    if (program.isEmpty()) {
        m_error =
            QStringLiteral("%1 is neither next to %2 nor on PATH")
                .arg(QString::fromLatin1(kSimulatorName), QCoreApplication::applicationFilePath());
        return false;
    }
    // The log outlives the run: the user reads it after the window has closed.
    QTemporaryFile log(
        QDir::temp().filePath(QString::fromLatin1(kSimulatorName) + QStringLiteral("-XXXXXX.log")));
    log.setAutoRemove(false);
    if (!log.open()) {
        m_error = QStringLiteral("cannot make a log file in %1: %2")
                      .arg(QDir::tempPath(), log.errorString());
        return false;
    }
    m_log_path = log.fileName();
    // Only the new, unique name is needed: the child's standard error is attached to the file by
    // path.
    log.close();
    m_process->setStandardErrorFile(m_log_path, QIODevice::Append);
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->start(program, QStringList());
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, m_process->errorString());
        return false;
    }
    // One read may bring only part of a line, so the wait repeats until a line is complete, the
    // process ends or a wait fails. The timeout applies to each wait, not to the total.
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running &&
           m_process->waitForReadyRead(kStartTimeoutMs)) {
    }
    // Asked again because the loop has several ends; a line printed just before the process exited
    // still counts.
    if (!m_process->canReadLine()) {
        m_error = QStringLiteral("%1 named no device; its log: %2").arg(program, m_log_path);
        stop();
        return false;
    }
    m_device_path = QString::fromLocal8Bit(m_process->readLine()).trimmed();
    return true;
}

void DemoModule::stop()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(kStopTimeoutMs)) {
        m_process->kill();
        // kill() does not wait, so this lets the child be collected.
        m_process->waitForFinished(kStopTimeoutMs);
    }
}

bool DemoModule::is_running() const
{
    return m_process->state() != QProcess::NotRunning;
}
