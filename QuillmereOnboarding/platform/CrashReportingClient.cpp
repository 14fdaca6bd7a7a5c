/*
 * Returns the test replacement if one is set, otherwise a static LocalCrashReportingClient, which
 * only records its options and a started flag.
 */
#include "platform/CrashReportingClient.h"

#include <atomic>

namespace quillmere::platform {
namespace {

std::atomic<CrashReportingClient *> g_systemOverride{nullptr};

} // namespace

CrashReportingClient &CrashReportingClient::system()
{
    if (CrashReportingClient * override = g_systemOverride.load())
        return *override;
    static LocalCrashReportingClient local;
    return local;
}

void CrashReportingClient::setSystemForTesting(CrashReportingClient *client)
{
    g_systemOverride.store(client);
}

void LocalCrashReportingClient::start(const std::function<void(CrashReportingOptions &)> &configure)
{
    // Options start from their defaults on each start, so nothing from an earlier start carries
    // over. A null configure keeps the defaults.
    CrashReportingOptions options;
    if (configure)
        configure(options);
    m_options = options;
    m_started = true;
}

void LocalCrashReportingClient::close()
{
    // Only the flag is cleared; the options from the last start stay readable.
    m_started = false;
}

} // namespace quillmere::platform
