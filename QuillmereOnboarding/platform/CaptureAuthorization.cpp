/*
 * Hands out the process's capture-consent object: a test replacement if one is stored in the
 * atomic pointer, otherwise a static AlwaysAuthorizedCapture. That object reports authorized for
 * every type and answers each request with true, through a queued call on `context`.
 */
#include "platform/CaptureAuthorization.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>

namespace quillmere::platform {
namespace {
std::atomic<CaptureAuthorization *> g_override{nullptr};
} // namespace

CaptureAuthorization &CaptureAuthorization::system()
{
    // The pointer is read on every call, so setting or clearing the replacement takes effect at
    // once.
    if (CaptureAuthorization *authorization = g_override.load())
        return *authorization;
    static AlwaysAuthorizedCapture instance;
    return instance;
}

void CaptureAuthorization::setSystemForTesting(CaptureAuthorization *authorization)
{
    g_override.store(authorization);
}

CaptureAuthorizationStatus AlwaysAuthorizedCapture::status(CaptureMediaType) const
{
    return CaptureAuthorizationStatus::authorized;
}

void AlwaysAuthorizedCapture::requestAccess(CaptureMediaType, QObject *context, std::function<void(bool)> answer)
{
    // With no context or an empty answer, nothing is queued and no answer ever arrives.
    if (!context || !answer)
        return;
    // Answered later, as a system prompt would be, never inside the caller's call.
    QMetaObject::invokeMethod(
        context, [answer = std::move(answer)] { answer(true); }, Qt::QueuedConnection);
}

} // namespace quillmere::platform
