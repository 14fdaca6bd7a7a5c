#include "platform/UrlOpener.h"

#include <QDesktopServices>

#include <atomic>

namespace quillmere::platform {
namespace {
std::atomic<UrlOpener *> g_override{nullptr};
} // namespace

UrlOpener &UrlOpener::system()
{
    if (UrlOpener *opener = g_override.load())
        return *opener;
    static DesktopUrlOpener instance;
    return instance;
}

void UrlOpener::setSystemForTesting(UrlOpener *opener)
{
    g_override.store(opener);
}

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String(kSystemSettingsScheme), Qt::CaseInsensitive) == 0)
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace quillmere::platform
