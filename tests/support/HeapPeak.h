#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLMERE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMERE_TEST_ASAN 1
#endif
#endif

#ifdef QUILLMERE_TEST_ASAN
#include <cstddef>
// From the sanitizer runtime (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace quillmere::testing {

// Bytes the process has allocated and not freed (the sanitizer's count under ASan, whose
// quarantine would make the resident size meaningless).
inline qint64 liveHeapBytes()
{
#ifdef QUILLMERE_TEST_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// The highest live heap seen above the level at construction, sampled every
// millisecond on a thread of its own while it lives.
class HeapPeak
{
public:
    HeapPeak()
        : m_base(liveHeapBytes())
        , m_peak(m_base)
        , m_sampler([this] {
            while (!m_stop.load()) {
                qint64 seen = liveHeapBytes();
                qint64 peak = m_peak.load();
                while (seen > peak && !m_peak.compare_exchange_weak(peak, seen)) { }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~HeapPeak() { stop(); }
    // The growth above the starting level, in bytes.
    qint64 growth()
    {
        stop();
        return std::max<qint64>(0, m_peak.load() - m_base);
    }

private:
    void stop()
    {
        m_stop = true;
        if (m_sampler.joinable())
            m_sampler.join();
    }
    qint64 m_base;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};

} // namespace quillmere::testing
