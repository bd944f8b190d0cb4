#pragma once

// Data the OBS benchmarks share.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace ObsBench {

// A GetInputList response of about 1 MiB: media sources with their settings.
inline QJsonObject inputListOfAboutOneMiB()
{
    QJsonArray inputs;
    int i = 0;
    qint64 size = 0;
    while (size < 1024 * 1024) {
        const QJsonObject input{
            {"inputName", QStringLiteral("Media source %1").arg(i)},
            {"inputKind", "ffmpeg_source"},
            {"unversionedInputKind", "ffmpeg_source"},
            {"inputSettings",
             QJsonObject{{"local_file", QStringLiteral("/home/user/Videos/clip-%1.mp4").arg(i)},
                         {"looping", true},
                         {"restart_on_activate", false}}}};
        size += QJsonDocument(input).toJson(QJsonDocument::Compact).size() + 1;
        inputs.append(input);
        ++i;
    }
    return QJsonObject{{"inputs", inputs}};
}

// Times every event the main thread handles at the outermost level: the sum
// and the longest, in wall and in CPU time of the thread; awaitArrival() makes
// the next read on the GUI thread restart the sums and mark arrivalNs.
template<typename Base>
class TimedApplication : public Base
{
public:
    using Base::Base;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != this->thread() || m_depth > 0)
            return Base::notify(receiver, event);
        if (m_waitingForArrival && event->type() == QEvent::SockAct) {
            const auto *notifier = qobject_cast<QSocketNotifier *>(receiver);
            if (notifier && notifier->type() == QSocketNotifier::Read) {
                // The first bytes of the awaited reply: the clock starts here.
                m_waitingForArrival = false;
                resetTimes();
                arrivalNs = clock.nsecsElapsed();
                arrivalCpuNs = threadCpuNs();
            }
        }
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        const bool result = Base::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpuStart;
        const qint64 ns = timer.nsecsElapsed();
        --m_depth;
        busyNs += ns;
        maxNs = std::max(maxNs, ns);
        busyCpuNs += cpu;
        if (cpu > maxCpuNs && qEnvironmentVariableIsSet("BENCH_OBS_WHO"))
            fprintf(stderr, "max so far %lld us: %s event %d\n", cpu / 1000,
                    receiver->metaObject()->className(), int(event->type()));
        maxCpuNs = std::max(maxCpuNs, cpu);
        return result;
    }

    // The next read on the GUI thread starts the clock (arrivalNs) and the sums.
    void awaitArrival()
    {
        arrivalNs = 0;
        m_waitingForArrival = true;
    }

    void resetTimes()
    {
        busyNs = 0;
        maxNs = 0;
        busyCpuNs = 0;
        maxCpuNs = 0;
    }

    // CPU time of the calling thread: on a loaded machine the wall time of
    // an event also holds the time other processes had the core.
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    qint64 busyNs = 0;
    qint64 maxNs = 0;
    qint64 busyCpuNs = 0;
    qint64 maxCpuNs = 0;
    QElapsedTimer clock;
    qint64 arrivalNs = 0;
    qint64 arrivalCpuNs = 0;

private:
    int m_depth = 0;
    bool m_waitingForArrival = false;
};

} // namespace ObsBench
