#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The pad simulator program run as a separate process for a test, serving a
// socket in a temporary folder, with its printed lines collected.
class PadSimulatorProcess
{
public:
    PadSimulatorProcess();
    ~PadSimulatorProcess();

    QString socketPath() const;
    // Starts it with these arguments besides --socket; true once it serves.
    bool start(const QStringList &arguments = {});
    // One line on its standard input.
    void command(const QString &line);
    // Waits (running the event loop) for a printed line containing the text,
    // after the lines already looked at; true when one came.
    bool waitForLine(const QString &text, int timeoutMs = 30000);
    QStringList lines() const;
    void kill();
    bool isRunning() const;

    static QString program();

private:
    void collect();

    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    int m_seen = 0;
};
