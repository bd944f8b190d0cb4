#pragma once

// The plugin test client (tests/plugins/testclient) run as a child process:
// what it received, and the script lines it is sent.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <functional>

class PluginClientProcess
{
public:
    PluginClientProcess();
    ~PluginClientProcess();
    PluginClientProcess(const PluginClientProcess &) = delete;
    PluginClientProcess &operator=(const PluginClientProcess &) = delete;

    static QString program();

    // Starts the client with the launch arguments of a native plugin (and any
    // test options after them); true once it is running.
    bool start(quint16 port, const QString &uuid,
               const QString &registerEvent = QStringLiteral("registerPlugin"),
               const QStringList &options = {});
    void stop();
    // The client's process id (0 when it does not run).
    qint64 processId() const { return m_process.processId(); }

    // Script lines (see the client's main.cpp).
    void sendFrame(const QJsonObject &frame);
    void sendRaw(const QString &text);
    void script(const QJsonObject &step);

    // Frames received so far (status lines left out), and the client's status lines.
    QList<QJsonObject> frames();
    QList<QJsonObject> frames(const QString &event);
    QList<QJsonObject> statuses();
    void clearFrames();

    // Waits until a frame (or status line) matches; true when one did.
    bool waitForFrame(const std::function<bool(const QJsonObject &)> &matches,
                      int timeoutMs = 30000);
    bool waitForEvent(const QString &event, int timeoutMs = 30000);
    bool waitForStatus(const QString &status, int timeoutMs = 30000);

private:
    void collect();

    QProcess m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_frames;
    QList<QJsonObject> m_statuses;
};
