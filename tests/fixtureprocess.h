/*
 * Starts a script in a child process, reads the port from its first line of output and stops it
 * again on destruction.
 */
#pragma once

// A fixture server started with node for the length of one test; it prints its port first.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

class FixtureProcess
{
public:
    explicit FixtureProcess(const QString &script, const QStringList &args = {})
    {
        m_process.setProgram(QStandardPaths::findExecutable(QStringLiteral("node")));
        m_process.setArguments(QStringList {script} + args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // If node is missing or nothing arrives in time, the port stays 0.
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000)) {
            // Output can arrive in parts; reading before the line is complete could take 80 for
            // 8080.
            while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) { }
            m_port = m_process.readLine().trimmed().toUShort();
        }
    }
    ~FixtureProcess()
    {
        // End of input asks the script to stop; after three seconds it is killed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    quint16 port() const { return m_port; }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
