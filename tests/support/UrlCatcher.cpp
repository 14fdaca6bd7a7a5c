/*
 * Registers this object as the desktop URL handler for each given scheme for as long as it lives,
 * appends every URL passed to the open slot, and unregisters those schemes when destroyed.
 */
#include "UrlCatcher.h"

#include <QDesktopServices>

namespace quillmere::testing {

UrlCatcher::UrlCatcher(QStringList schemes)
    : m_schemes(std::move(schemes))
{
    for (const QString &scheme : std::as_const(m_schemes))
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const QString &scheme : std::as_const(m_schemes))
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlCatcher::open(const QUrl &url)
{
    opened.append(url);
}

} // namespace quillmere::testing
