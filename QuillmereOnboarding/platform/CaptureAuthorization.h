#pragma once

#include <QObject>

#include <functional>

namespace quillmere::platform {

enum class CaptureMediaType { video, audio };

// The system's consent for capture devices, as the system reports it.
enum class CaptureAuthorizationStatus { notDetermined, restricted, denied, authorized };

// Camera and microphone consent. Linux desktops have no such consent, so the system
// form reports every device authorised and answers a request with yes.
class CaptureAuthorization
{
public:
    virtual ~CaptureAuthorization() = default;

    virtual CaptureAuthorizationStatus status(CaptureMediaType type) const = 0;
    // Asks the user. `answer` runs later, on the GUI thread, with whether access was
    // given; not at all once `context` is gone.
    virtual void requestAccess(CaptureMediaType type, QObject *context, std::function<void(bool granted)> answer) = 0;

    static CaptureAuthorization &system();
    static void setSystemForTesting(CaptureAuthorization *authorization);
};

class AlwaysAuthorizedCapture : public CaptureAuthorization
{
public:
    CaptureAuthorizationStatus status(CaptureMediaType type) const override;
    void requestAccess(CaptureMediaType type, QObject *context, std::function<void(bool granted)> answer) override;
};

} // namespace quillmere::platform
