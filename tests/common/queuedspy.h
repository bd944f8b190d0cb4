#pragma once

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>

#include <type_traits>

// Records a signal like QSignalSpy, but always on the thread the spy lives on
// (queued when the sender emits from one of its own threads). QSignalSpy
// records such calls on the emitting thread, unguarded against the test
// thread reading them.
class QueuedSpy : public QList<QList<QVariant>>
{
public:
    template<typename Sender, typename... Args>
    QueuedSpy(const Sender *sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(
            sender, signal, &m_context,
            [this](Args... args) {
                append(QList<QVariant>{QVariant::fromValue(std::decay_t<Args>(args))...});
            },
            Qt::AutoConnection);
    }

    // Waits until one more call than now was recorded.
    bool wait(int timeoutMs = 30000)
    {
        const qsizetype before = size();
        return QTest::qWaitFor([&] { return size() > before; }, timeoutMs);
    }

private:
    QObject m_context;
};
