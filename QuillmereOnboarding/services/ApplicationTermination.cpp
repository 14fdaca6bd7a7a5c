/*
 * Quit requests go through one process-wide handler that can be replaced, and fall back to the
 * event loop's exit while none is set.
 */
#include "services/ApplicationTermination.h"

#include <QCoreApplication>

namespace quillmere::termination {
namespace {

std::function<void(int)> &handler()
{
    // Created on first call, so it is ready whenever first used.
    static std::function<void(int)> installed;
    return installed;
}

} // namespace

void requestApplicationTermination(int status)
{
    if (handler())
        handler()(status);
    else
        QCoreApplication::exit(status);
}

void setTerminationHandler(std::function<void(int status)> newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace quillmere::termination
