#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QProcess;

// Reads what a plugin process writes to its standard output and error and
// writes it to the log line by line, so that nothing collects in memory: a
// line is cut at MaxLineBytes, an unfinished line is held up to that size, and
// at most MaxLinesPerWindow lines per channel are logged per WindowMs (the rest
// is read and dropped, with one note per window). Owned by the process.
class PluginProcessOutput : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxLineBytes = 1024;
    static constexpr int MaxLinesPerWindow = 200;
    static constexpr int WindowMs = 60000;

    // Attaches to the process (as its child) and names its lines after the plugin.
    PluginProcessOutput(QProcess *process, const QString &pluginName);

    // Lines logged and lines dropped so far (both channels).
    qint64 loggedLines() const { return m_logged; }
    qint64 droppedLines() const { return m_dropped; }

private:
    struct Channel
    {
        QByteArray pending;
        bool cut = false;
        int linesInWindow = 0;
        bool noted = false;
    };

    void drain(bool errorChannel);
    void emitLine(Channel &channel, bool errorChannel, const QByteArray &line);

    QProcess *m_process;
    QString m_pluginName;
    Channel m_out;
    Channel m_err;
    QElapsedTimer m_window;
    qint64 m_logged = 0;
    qint64 m_dropped = 0;
};
