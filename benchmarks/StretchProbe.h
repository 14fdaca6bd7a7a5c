#pragma once

// The GUI thread's busy stretches, seen from outside it: a thread of the probe's own posts
// an event to the GUI thread, waits for its delivery, notes how long that took, and posts
// the next one a millisecond later. A delivery that took long is a stretch in which the
// window could answer no input. Each delivery of `logFromMs` or more is written to `log`
// as one line "start_ns length_ns cpu_ns" (CLOCK_MONOTONIC, as another process reads it;
// cpu_ns is the GUI thread's own CPU time meanwhile, which a loaded machine does not
// stretch as it stretches the wall time).
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace quillmere::bench {

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class StretchProbe : public QObject
{
public:
    // Lives on the thread that makes it, the GUI thread; `logFd` < 0 logs nothing.
    explicit StretchProbe(int logFd = -1, double logFromMs = 1.0)
        : m_logFd(logFd)
        , m_logFromNs(qint64(logFromMs * 1e6))
    {
        if (pthread_getcpuclockid(pthread_self(), &m_guiClock) != 0)
            m_guiClock = CLOCK_THREAD_CPUTIME_ID;
        m_thread = std::thread([this] { run(); });
    }
    ~StretchProbe() override { stop(); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_delivered.notify_all();
        m_thread.join();
    }

    // The longest delivery since the last reset, in milliseconds; and the most GUI-thread
    // CPU time one delivery took.
    double longestMs() const { return double(m_longestNs.load()) / 1e6; }
    double longestCpuMs() const { return double(m_longestCpuNs.load()) / 1e6; }
    void reset() { m_longestNs = m_longestCpuNs = 0; }

protected:
    void customEvent(QEvent *) override
    {
        const std::lock_guard lock(m_mutex);
        m_deliveredAt = monotonicNs();
        m_delivered.notify_all();
    }

private:
    static void raise(std::atomic<qint64> &longest, qint64 value)
    {
        qint64 known = longest.load();
        while (value > known && !longest.compare_exchange_weak(known, value)) { }
    }
    qint64 guiCpuNs() const
    {
        timespec now{};
        clock_gettime(m_guiClock, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    void run()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            if (m_stopping)
                return;
            m_deliveredAt = 0;
            const qint64 posted = monotonicNs();
            const qint64 cpuBefore = guiCpuNs();
            lock.unlock();
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            lock.lock();
            m_delivered.wait(lock, [this] { return m_deliveredAt != 0 || m_stopping; });
            if (m_stopping)
                return;
            const qint64 length = m_deliveredAt - posted;
            lock.unlock();
            const qint64 cpu = guiCpuNs() - cpuBefore;
            raise(m_longestNs, length);
            raise(m_longestCpuNs, cpu);
            if (m_logFd >= 0 && length >= m_logFromNs) {
                char line[96];
                const int size = std::snprintf(line, sizeof line, "%lld %lld %lld\n", (long long)posted,
                                               (long long)length, (long long)cpu);
                if (::write(m_logFd, line, size_t(size)) < 0)
                    m_logFd = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int m_logFd;
    const qint64 m_logFromNs;
    std::mutex m_mutex;
    std::condition_variable m_delivered;
    qint64 m_deliveredAt = 0;
    bool m_stopping = false;
    std::atomic<qint64> m_longestNs{0};
    std::atomic<qint64> m_longestCpuNs{0};
    clockid_t m_guiClock{};
    std::thread m_thread;
};

} // namespace quillmere::bench
