/*
 * Runs the given jobs in order on a thread started by the constructor and joined by the
 * destructor. startFontConfiguration is one such job; it initialises fontconfig.
 */
#include "platform/StartupWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace quillmere::platform {

StartupWarmUp::StartupWarmUp(std::vector<void (*)()> jobs)
    : m_thread([jobs = std::move(jobs)] {
        for (const auto job : jobs)
            job();
    })
{
}

StartupWarmUp::~StartupWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

void startFontConfiguration()
{
    FcInit();
}

} // namespace quillmere::platform
