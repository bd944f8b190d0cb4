/*
 * Keeps calls in a mutex-guarded list and forwards them to the journal.
 */
#include "platformcalllog.h"

#include "platformjournal.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace {
qint64 monotonicNs()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.nsecsElapsed();
}
} // namespace

void PlatformCallLog::record(const QString &name, const QJsonObject &args)
{
    {
        QMutexLocker locker(&m_mutex);
        // Timed under the lock, so ns never decreases along the list.
        m_calls.append({name, args, monotonicNs()});
    }
    // Outside the lock, so file access does not block readers; concurrent calls may be journalled
    // in another order than listed.
    PlatformJournal::append(name, args);
}

QList<PlatformCallLog::Call> PlatformCallLog::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

void PlatformCallLog::clear()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}
