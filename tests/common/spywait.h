#pragma once

#include <QList>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

// Waits until the spy recorded an emission whose argument at `index` is
// `value`. Earlier emissions of the same signal, with other arguments, do not
// end the wait (a sentinel is told apart from what came before it).
inline bool waitForEmission(const QSignalSpy &spy, int index, const QVariant &value,
                            int timeoutMs = 30000)
{
    return QTest::qWaitFor(
        [&spy, index, &value] {
            for (const QList<QVariant> &arguments : spy) {
                if (arguments.value(index) == value)
                    return true;
            }
            return false;
        },
        timeoutMs);
}
