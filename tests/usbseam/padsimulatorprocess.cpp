/*
 * Starts the simulator as a child process and cuts its output into lines a test can wait for.
 * start succeeds once the serving line appears; waitForLine repeatedly calls collect and moves
 * m_seen past each line it checks, so later waits do not search those lines again.
 */
#include "padsimulatorprocess.h"

#include "testmain.h"

#include <QDeadlineTimer>

PadSimulatorProcess::PadSimulatorProcess() : m_folder(QStringLiteral("/tmp/padsim-XXXXXX"))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

PadSimulatorProcess::~PadSimulatorProcess()
{
    kill();
}

QString PadSimulatorProcess::program()
{
    return TestEnv::binaryDir() + QStringLiteral("/bin/corvalinth-padsim");
}

QString PadSimulatorProcess::socketPath() const
{
    return m_folder.filePath(QStringLiteral("pad.sock"));
}

bool PadSimulatorProcess::start(const QStringList &arguments)
{
    m_lines.clear();
    m_pending.clear();
    m_seen = 0;
    m_process.start(program(), QStringList{QStringLiteral("--socket"), socketPath()} + arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    return waitForLine(QStringLiteral("Serving "));
}

void PadSimulatorProcess::command(const QString &line)
{
    m_process.write(line.toUtf8() + '\n');
    // Written now: the test may block in a device read next.
    m_process.waitForBytesWritten(1000);
}

void PadSimulatorProcess::collect()
{
    // Bytes after the last newline stay pending: from "ab\ncd" only "ab" becomes a line. Decoding
    // whole lines keeps a UTF-8 character split between two reads intact.
    m_pending += m_process.readAll();
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
    }
}

bool PadSimulatorProcess::waitForLine(const QString &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        collect();
        for (; m_seen < m_lines.size(); ++m_seen) {
            if (m_lines.at(m_seen).contains(text)) {
                ++m_seen;
                return true;
            }
        }
        // Tested after collecting, so lines printed just before an exit are still searched.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        // Slices of at most 100 ms let the loop run the test's own events while it waits.
        m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100)));
        QCoreApplication::processEvents();
    }
}

QStringList PadSimulatorProcess::lines() const
{
    return m_lines;
}

void PadSimulatorProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool PadSimulatorProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}
