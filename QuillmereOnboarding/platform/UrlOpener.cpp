/*
 * Opens URLs and reveals files in the desktop's file manager. UrlOpener::system() returns a test's
 * opener when one is set, otherwise one DesktopUrlOpener. The base revealFiles opens the first
 * file's folder through the virtual openUrl. The desktop version first asks the session bus's
 * FileManager1 service to show the local files, and falls back to the base when there is no bus or
 * the reply is an error. Each path gives the handler one outcome when a handler is given.
 */
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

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

void UrlOpener::revealFiles(const QList<QUrl> &files, RevealHandler done)
{
    // Only the first file counts: for /home/u/a.txt it opens /home/u, and a non-local first file
    // gives nothingOpened.
    const bool opened = !files.isEmpty() && files.first().isLocalFile() &&
                        openUrl(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
    if (done)
        done(opened ? RevealOutcome::folderOpened : RevealOutcome::nothingOpened);
}

void DesktopUrlOpener::revealFiles(const QList<QUrl> &files, RevealHandler done)
{
    QStringList uris;
    for (const QUrl &file : files) {
        // Non-local URLs are left out; when none remain, the handler gets nothingOpened without a
        // bus call.
        if (file.isLocalFile())
            uris.append(file.toString(QUrl::FullyEncoded));
    }
    if (uris.isEmpty()) {
        if (done)
            done(RevealOutcome::nothingOpened);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        UrlOpener::revealFiles(files, std::move(done));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and a startup id, which is sent empty here.
    call << uris << QString();
    // Asynchronous, so a file manager that is slow to start never blocks the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [this, files, done = std::move(done)](QDBusPendingCallWatcher *answer) {
                         // The fallback calls openUrl on this opener, so the object must still
                         // exist when the reply arrives.
                         if (answer->isError())
                             UrlOpener::revealFiles(files, done);
                         else if (done)
                             done(RevealOutcome::revealed);
                         answer->deleteLater();
                     });
}

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    // Invalid URLs and any URL in kSystemSettingsScheme (compared without case) are not passed to
    // the desktop; they report false.
    if (!url.isValid() || url.scheme().compare(QLatin1String(kSystemSettingsScheme), Qt::CaseInsensitive) == 0)
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace quillmere::platform
