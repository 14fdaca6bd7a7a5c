#pragma once

#include <QTimer>

#include <functional>

namespace quillmere {

// A deferred step on the GUI thread that can be cancelled before it runs. Cancelling
// stops it but keeps it "set" until it is cleared, so that a presence test (is a
// backend launch still queued?) reads the run's bookkeeping, not the timer's state.
// Owned by its object, so nothing runs once the owner is gone.
class RunWorkItem
{
public:
    RunWorkItem()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // A copy: the step may schedule this item again, replacing m_step.
            const std::function<void()> step = m_step;
            if (step)
                step();
        });
    }
    RunWorkItem(const RunWorkItem &) = delete;
    RunWorkItem &operator=(const RunWorkItem &) = delete;

    // Replaces (and so cancels) any earlier step. A zero delay runs at the next turn
    // of the event loop.
    void schedule(int delayMs, std::function<void()> step)
    {
        m_timer.stop();
        m_step = std::move(step);
        m_set = true;
        m_timer.start(delayMs);
    }
    void cancel() { m_timer.stop(); }
    void clear()
    {
        m_timer.stop();
        m_step = nullptr;
        m_set = false;
    }
    bool isSet() const { return m_set; }

private:
    QTimer m_timer;
    std::function<void()> m_step;
    bool m_set = false;
};

} // namespace quillmere
