// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// --demo: the simulated module (mesh-module-sim) on a pseudo-terminal for a console without
// hardware, started before the window and stopped with it.

#include <QObject>
#include <QString>

class QProcess;

// The simulator's program: next to the running program first (an installed console finds the
// simulator installed with it), else on PATH; empty when neither has one.
QString find_simulator_program();

class DemoModule : public QObject
{
    Q_OBJECT

public:
    explicit DemoModule(QObject *parent = nullptr);
    ~DemoModule() override;
    DemoModule(const DemoModule &) = delete;
    DemoModule &operator=(const DemoModule &) = delete;

    // Starts the program and waits for the device path it prints first. Its log goes to a new
    // file in the temporary folder. False, with error(), when it cannot be found or started.
    bool start(const QString &program);
    // Ends the simulator (SIGTERM, then SIGKILL after a grace period) and waits for it.
    void stop();

    QString device_path() const { return m_device_path; }
    QString log_path() const { return m_log_path; }
    QString error() const { return m_error; }
    bool is_running() const;

private:
    QProcess *m_process = nullptr;
    QString m_device_path;
    QString m_log_path;
    QString m_error;
};
