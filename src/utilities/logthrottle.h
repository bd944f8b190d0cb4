#pragma once

#include "utilities/timings.h"

#include <QElapsedTimer>

// Lets a log line that outside input can repeat at will through at most once
// per period (a Timings entry). The lines held back are counted; the next line
// let through can tell how many there were.
class LogThrottle
{
public:
    explicit LogThrottle(Timings::Wait period) : m_period(period) {}

    // True when the line may be written now.
    [[nodiscard]] bool allow()
    {
        if (m_timer.isValid() && m_timer.elapsed() < Timings::ms(m_period)) {
            ++m_heldBack;
            return false;
        }
        m_timer.start();
        m_heldBackBefore = m_heldBack;
        m_heldBack = 0;
        return true;
    }

    // Lines held back between the last two lines let through.
    [[nodiscard]] int heldBackBefore() const { return m_heldBackBefore; }

private:
    Timings::Wait m_period;
    QElapsedTimer m_timer;
    int m_heldBack = 0;
    int m_heldBackBefore = 0;
};
