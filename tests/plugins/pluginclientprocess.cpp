/*
 * Runs the client program as a child process and talks to it in lines of JSON: script steps go to
 * its standard input, and its standard output is split into frames and status lines. Both lists
 * grow from start() on, and every reader and wait first calls collect() to sort in what has
 * arrived. The waits poll while running the event loop, so a server living in the same thread can
 * answer meanwhile.
 */
#include "pluginclientprocess.h"

#include "testmain.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

PluginClientProcess::PluginClientProcess()
{
    // Standard output is parsed line by line, so error text must not be mixed into it.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
}

PluginClientProcess::~PluginClientProcess()
{
    stop();
}

QString PluginClientProcess::program()
{
    return TestEnv::binaryDir() + QStringLiteral("/bin/corvalinth-plugintestclient");
}

bool PluginClientProcess::start(quint16 port, const QString &uuid, const QString &registerEvent,
                                const QStringList &options)
{
    // Leftovers of an earlier run, including half a line, would otherwise satisfy waits or corrupt
    // the first line of this one.
    m_frames.clear();
    m_statuses.clear();
    m_pending.clear();
    QStringList arguments{QStringLiteral("-port"),          QString::number(port),
                          QStringLiteral("-pluginUUID"),    uuid,
                          QStringLiteral("-registerEvent"), registerEvent,
                          QStringLiteral("-info"),          QStringLiteral("{}")};
    m_process.start(program(), arguments + options);
    return m_process.waitForStarted(10000);
}

void PluginClientProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

void PluginClientProcess::script(const QJsonObject &step)
{
    // Compact JSON contains no raw line break, so the newline marks the end of exactly one step.
    m_process.write(QJsonDocument(step).toJson(QJsonDocument::Compact) + '\n');
    m_process.waitForBytesWritten(1000);
}

void PluginClientProcess::sendFrame(const QJsonObject &frame)
{
    script(QJsonObject{{QStringLiteral("send"), frame}});
}

void PluginClientProcess::sendRaw(const QString &text)
{
    script(QJsonObject{{QStringLiteral("raw"), text}});
}

void PluginClientProcess::collect()
{
    // A read may end mid-line. After {"a":1}\n{"b" one frame is stored and {"b" stays pending
    // until its newline comes.
    m_pending += m_process.readAllStandardOutput();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        // A line that is not a JSON object becomes an empty object and lands among the frames.
        const QJsonObject object = QJsonDocument::fromJson(m_pending.left(end)).object();
        m_pending.remove(0, end + 1);
        if (object.contains(QLatin1String("client")))
            m_statuses.append(object);
        else
            m_frames.append(object);
    }
}

QList<QJsonObject> PluginClientProcess::frames()
{
    collect();
    return m_frames;
}

QList<QJsonObject> PluginClientProcess::frames(const QString &event)
{
    QList<QJsonObject> out;
    for (const QJsonObject &frame : frames()) {
        if (frame.value(QLatin1String("event")).toString() == event)
            out.append(frame);
    }
    return out;
}

QList<QJsonObject> PluginClientProcess::statuses()
{
    collect();
    return m_statuses;
}

void PluginClientProcess::clearFrames()
{
    // Collecting first discards output that has already arrived too; status lines are kept.
    collect();
    m_frames.clear();
}

// Matches are not consumed: a frame or status received earlier succeeds at once, so call
// clearFrames() before waiting for a repeated event.
bool PluginClientProcess::waitForFrame(const std::function<bool(const QJsonObject &)> &matches,
                                       int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        collect();
        for (const QJsonObject &frame : std::as_const(m_frames)) {
            if (matches(frame))
                return true;
        }
        for (const QJsonObject &status : std::as_const(m_statuses)) {
            if (matches(status))
                return true;
        }
        // Tested after the scan, so a zero timeout still looks once and the last output of an
        // exited client counts.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        // Keeps the server's event loop turning while the client answers.
        QTest::qWait(10);
    }
}

bool PluginClientProcess::waitForEvent(const QString &event, int timeoutMs)
{
    return waitForFrame(
        [&event](const QJsonObject &frame) {
            return frame.value(QLatin1String("event")).toString() == event;
        },
        timeoutMs);
}

bool PluginClientProcess::waitForStatus(const QString &status, int timeoutMs)
{
    return waitForFrame(
        [&status](const QJsonObject &line) {
            return line.value(QLatin1String("client")).toString() == status;
        },
        timeoutMs);
}
