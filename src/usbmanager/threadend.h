#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// Marks the end of a thread's body, so that the thread that stops it knows
// whether the body has really ended and sees everything the body did.
// QThread::wait() gives that ordering only through Qt's own futex-based wait,
// which race checkers cannot follow; the release store at the body's end and
// the acquire load in join() state it in standard terms.
class ThreadEnd
{
public:
    // The body to hand to QThread::create(); starts a new round.
    std::function<void()> wrap(std::function<void()> body)
    {
        m_ended = std::make_shared<std::atomic<bool>>(false);
        return [ended = m_ended, body = std::move(body)] {
            body();
            ended->store(true, std::memory_order_release);
        };
    }

    // Waits for the thread (when there still is one) until the deadline;
    // true when the body has ended.
    bool join(QThread *thread, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
    {
        if (thread)
            thread->wait(deadline);
        return !m_ended || m_ended->load(std::memory_order_acquire);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_ended;
};
