// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The simulated module as a real process, for end-to-end tests.

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

class SimProcess
{
public:
    explicit SimProcess(const QStringList &arguments)
    {
        m_process.start(QStringLiteral(MESH_MODULE_SIM_PATH), arguments);
        if (m_process.waitForStarted(5000) && m_process.waitForReadyRead(5000)) {
            m_process.setReadChannel(QProcess::StandardOutput);
            if (QTest::qWaitFor([this] { return m_process.canReadLine(); }, 5000))
                m_device_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        }
    }
    ~SimProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    QString device_path() const { return m_device_path; }

    // The module goes away at once, its end of the line with it, as a pulled cable takes it.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Everything the module has logged so far: one line per frame received or answer sent.
    QString log()
    {
        m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_log;
    }

    // The frames the module received, in order, as hex text, from its log.
    QStringList received_frames()
    {
        static const QRegularExpression received(QStringLiteral("<- ([0-9A-F ]+) \\|"));
        QStringList frames;
        auto matches = received.globalMatch(log());
        while (matches.hasNext())
            frames.append(matches.next().captured(1));
        return frames;
    }

    bool wait_for_log(const QString &text, int timeout_ms = 5000)
    {
        return QTest::qWaitFor([&] { return log().contains(text); }, timeout_ms);
    }

private:
    QProcess m_process;
    QString m_device_path;
    QString m_log;
};
