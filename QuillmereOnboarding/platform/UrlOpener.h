#pragma once

#include <QUrl>

namespace quillmere::platform {

// Opens a URL in the application the desktop chooses for it.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // True when a handler accepted the URL.
    virtual bool openUrl(const QUrl &url) = 0;

    static UrlOpener &system();
    static void setSystemForTesting(UrlOpener *opener);
};

// QDesktopServices. The system-settings scheme has no handler here: such URLs report
// "not opened" without asking the desktop, so no unrelated handler is started.
class DesktopUrlOpener : public UrlOpener
{
public:
    static constexpr const char *kSystemSettingsScheme = "x-apple.systempreferences";
    bool openUrl(const QUrl &url) override;
};

} // namespace quillmere::platform
