#pragma once

// The simulated module as a real process, for end-to-end tests.

#include <QCoreApplication>
#include <QProcess>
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
                m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        }
    }
    ~SimProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    QString devicePath() const { return m_devicePath; }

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

    bool waitForLog(const QString &text, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return log().contains(text); }, timeoutMs);
    }

private:
    QProcess m_process;
    QString m_devicePath;
    QString m_log;
};
