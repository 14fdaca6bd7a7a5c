/*
 * Stores a test's replacement devices in an atomic pointer and hands them back; null means no
 * replacement.
 */
#include "platform/CaptureDevices.h"

#include <atomic>

namespace quillmere::platform {
namespace {

std::atomic<const CaptureDevices *> g_override{nullptr};

} // namespace

void CaptureDevices::setSystemForTesting(const CaptureDevices *devices)
{
    g_override.store(devices);
}

const CaptureDevices *CaptureDevices::replacementForTesting()
{
    return g_override.load();
}

} // namespace quillmere::platform
