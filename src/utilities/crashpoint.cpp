/*
 * Kills the process with SIGKILL when the point chosen by the environment is reached for the
 * chosen time, so no destructors or exit handlers run.
 */
#include "crashpoint.h"

#include <QByteArray>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <csignal>

namespace {

struct CrashPointTarget
{
    QByteArray name;
    int pass = 1;
    int seen = 0;
};

CrashPointTarget *crashPointTarget()
{
    // Set up once, at the first call, so later changes to the variable have no effect.
    static CrashPointTarget *target = [] {
        const QByteArray value = qgetenv("CORVALINTH_CRASH_AT");
        if (value.isEmpty())
            return static_cast<CrashPointTarget *>(nullptr);
        auto *made = new CrashPointTarget;
        const qsizetype colon = value.indexOf(':');
        made->name = colon < 0 ? value : value.left(colon);
        if (colon >= 0) {
            bool ok = false;
            // "build:3" gives 3, while "build:0" and "build:x" both give 1.
            const int pass = value.mid(colon + 1).toInt(&ok);
            made->pass = ok && pass > 0 ? pass : 1;
        }
        return made;
    }();
    return target;
}

} // namespace

void CrashPoint::reach(const char *name)
{
    CrashPointTarget *target = crashPointTarget();
    if (!target || target->name != name)
        return;
    static QMutex lock;
    const QMutexLocker locker(&lock);
    // Counted under the lock, so concurrent passes each get their own number.
    if (++target->seen != target->pass)
        return;
    qCritical().noquote() << "Ended at the crash point" << name;
    std::raise(SIGKILL);
}
