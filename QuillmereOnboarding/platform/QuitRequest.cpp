/*
 * Holds one process-wide quit flag and a per-thread switch that ScansStopOnQuit turns on for its
 * lifetime. stopsNow reports true only when both are set.
 */
#include "platform/QuitRequest.h"

#include <atomic>
#include <utility>

namespace quillmere::platform {
namespace {

std::atomic<bool> g_quitRequested{false};
// Only a lock-free atomic may be stored from a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

thread_local bool t_scansStopOnQuit = false;

} // namespace

bool quitRequested()
{
    // Relaxed ordering suffices: the flag is read alone and publishes no other data.
    return g_quitRequested.load(std::memory_order_relaxed);
}

void setQuitRequested()
{
    g_quitRequested.store(true, std::memory_order_relaxed);
}

void clearQuitRequested()
{
    g_quitRequested.store(false, std::memory_order_relaxed);
}

ScansStopOnQuit::ScansStopOnQuit()
    : m_outer(std::exchange(t_scansStopOnQuit, true))
{
}

ScansStopOnQuit::~ScansStopOnQuit()
{
    t_scansStopOnQuit = m_outer;
}

bool ScansStopOnQuit::stopsNow()
{
    return t_scansStopOnQuit && quitRequested();
}

} // namespace quillmere::platform
