/*
 * Turns the raw bytes of a plugin process into bounded log lines. Each ready-read signal drains
 * its channel, drain splits the bytes at newlines and keeps an unfinished tail in the channel's
 * pending buffer, and emitLine applies the line quota before logging. Both channels share one time
 * window, which is checked only when output arrives.
 */
#include "pluginprocessoutput.h"

#include <QDebug>
#include <QProcess>

PluginProcessOutput::PluginProcessOutput(QProcess *process, const QString &pluginName)
    : QObject(process), m_process(process), m_pluginName(pluginName)
{
    // Started before the signals are connected, because elapsed() has no defined meaning on a
    // timer that was never started.
    m_window.start();
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { drain(false); });
    connect(process, &QProcess::readyReadStandardError, this, [this] { drain(true); });
}

void PluginProcessOutput::drain(bool errorChannel)
{
    Channel &channel = errorChannel ? m_err : m_out;
    const QByteArray bytes =
        errorChannel ? m_process->readAllStandardError() : m_process->readAllStandardOutput();
    // One restart resets both channels, so each may log 200 lines again and note its next overflow
    // once.
    if (m_window.elapsed() >= WindowMs) {
        m_window.restart();
        m_out.linesInWindow = m_err.linesInWindow = 0;
        m_out.noted = m_err.noted = false;
    }
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!channel.cut) {
            // With 1000 bytes pending and 100 more before the newline, room is 24: the 1024 kept
            // bytes are logged with the marker and the other 76 are dropped.
            const qsizetype room = MaxLineBytes - channel.pending.size();
            const qsizetype take = qMin(room, stop - start);
            channel.pending.append(bytes.constData() + start, take);
            if (take < stop - start || channel.pending.size() >= MaxLineBytes) {
                // Too long: what was kept is logged now, the rest of the line dropped.
                emitLine(channel, errorChannel, channel.pending + QByteArrayLiteral(" [...]"));
                channel.pending.clear();
                channel.cut = true;
            }
        }
        // No newline yet: pending and cut survive to the next call, so a line split over two reads
        // is still joined, or still dropped.
        if (end < 0)
            break;
        if (!channel.cut)
            emitLine(channel, errorChannel, channel.pending);
        channel.pending.clear();
        channel.cut = false;
        start = end + 1;
    }
}

void PluginProcessOutput::emitLine(Channel &channel, bool errorChannel, const QByteArray &line)
{
    QByteArray text = line;
    if (text.endsWith('\r'))
        text.chop(1);
    if (channel.linesInWindow >= MaxLinesPerWindow) {
        ++m_dropped;
        if (!channel.noted) {
            channel.noted = true;
            qWarning().noquote() << QStringLiteral("Plugin %1 writes too much; its %2 is not "
                                                   "logged for a while")
                                        .arg(m_pluginName, errorChannel
                                                               ? QStringLiteral("standard error")
                                                               : QStringLiteral("standard output"));
        }
        return;
    }
    ++channel.linesInWindow;
    ++m_logged;
    // The plugin's text cannot forge log lines: control characters are replaced.
    QString shown = QString::fromUtf8(text);
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            c = QChar(0xFFFD);
    }
    if (errorChannel)
        qWarning().noquote() << QStringLiteral("Plugin %1 stderr:").arg(m_pluginName) << shown;
    else
        qInfo().noquote() << QStringLiteral("Plugin %1 stdout:").arg(m_pluginName) << shown;
}
