#pragma once

#include "settings/about/ReleaseNotes.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// The about page's texts and addresses, apart from the widgets that show them.
namespace quillmere::about {

// "CFBundleShortVersionString", trimmed; none when missing, not text, empty or "dev"
// in any letter case.
std::optional<QString> bundleShortVersion(const QVariantMap &info);
std::optional<QString> bundleShortVersion();
// "CFBundleVersion", trimmed; none when missing, not text or empty.
std::optional<QString> bundleBuildNumber(const QVariantMap &info);
std::optional<QString> bundleBuildNumber();

// "v" in front of a trimmed version that does not start with v or V already; a text
// that trims to nothing comes back unchanged.
QString displayVersion(const QString &version);
QString releaseNotesTitle(const std::optional<QString> &shortVersion);
// The version's notes, at most three.
QStringList currentReleaseNotes(const std::optional<QString> &shortVersion, const ReleaseManifest &manifest);
QString loginItemDetailText(bool isAvailable, bool isEnabled);

// The feedback mail's subject: "Quillmere Feedback (v" + version, or "build " + build,
// or "dev", + ")".
QString feedbackSubject(const std::optional<QString> &shortVersion, const std::optional<QString> &buildNumber);

// Percent-encoding for a mail query: letters, digits and @!$&'()*+,-./:;=?_~ stay, every
// other UTF-8 byte becomes %XX.
QString percentEncodeMailComponent(const QString &text);
// "mailto:" + address + "?subject=" + subject + "&body=" + the greeting, both encoded;
// none for a blank address or a text that is not a valid URL.
std::optional<QUrl> composeMailURL(const QString &address, const QString &subject);
// The URL of a link setting; none when it is blank or not a valid absolute URL.
std::optional<QUrl> linkURL(const QString &address);

// The addresses of the build (CMake cache settings).
QString feedbackMailAddress();
QString supportMailAddress();
QString helpArticlesAddress();
QString communityChatAddress();
QString socialPageAddress();
QString websiteAddress();

} // namespace quillmere::about
