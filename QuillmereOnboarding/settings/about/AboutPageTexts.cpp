/*
 * Turns the app's info dictionary and the build's configured addresses into the about page's texts
 * and URLs. Version and build number come from trimmed string entries and are shown with a "v" in
 * titles and mail subjects. Mail URLs are assembled with a percent-encoding done here and then
 * checked by strict URL parsing. Each step that can fail returns an empty optional rather than a
 * bad value.
 */
#include "settings/about/AboutPageTexts.h"

#include "platform/AppInfo.h"
#include "platform/BuildConfig.h"
#include "platform/ProductTexts.h"

namespace quillmere::about {
namespace {

std::optional<QString> trimmedInfoText(const QVariantMap &info, const char *key)
{
    const QVariant value = info.value(QLatin1String(key));
    // Only a string-typed entry counts; a number stored under the key gives none, not its text
    // form.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool staysUnencoded(char byte)
{
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
        return true;
    // Letters, digits and this set pass through; anything else, including a space and every byte
    // of a multi-byte character, is encoded.
    return QByteArrayView("@!$&'()*+,-./:;=?_~").contains(byte);
}

} // namespace

std::optional<QString> bundleShortVersion(const QVariantMap &info)
{
    const auto version = trimmedInfoText(info, "CFBundleShortVersionString");
    // "dev" in any letter case counts as no version, so the feedback subject then falls back to
    // the build number.
    if (!version || version->compare(QLatin1String("dev"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return version;
}

std::optional<QString> bundleShortVersion()
{
    return bundleShortVersion(platform::AppInfo::system().infoDictionary());
}

std::optional<QString> bundleBuildNumber(const QVariantMap &info)
{
    return trimmedInfoText(info, "CFBundleVersion");
}

std::optional<QString> bundleBuildNumber()
{
    return bundleBuildNumber(platform::AppInfo::system().infoDictionary());
}

QString displayVersion(const QString &version)
{
    const QString trimmed = version.trimmed();
    if (trimmed.isEmpty())
        return version;
    // For example "1.2" becomes "v1.2", " V2 " becomes "V2", and a text of only spaces comes back
    // untouched.
    if (trimmed.startsWith(QLatin1Char('v')) || trimmed.startsWith(QLatin1Char('V')))
        return trimmed;
    return QLatin1Char('v') + trimmed;
}

QString releaseNotesTitle(const std::optional<QString> &shortVersion)
{
    if (!shortVersion)
        return QStringLiteral("Included in this build");
    return QStringLiteral("Included in ") + displayVersion(*shortVersion);
}

QStringList currentReleaseNotes(const std::optional<QString> &shortVersion, const ReleaseManifest &manifest)
{
    // mid(0, 3) keeps the first three notes, or all of them when there are fewer.
    return releaseNotesForVersion(shortVersion, manifest).mid(0, 3);
}

QString loginItemDetailText(bool isAvailable, bool isEnabled)
{
    // The unavailable text is chosen only when the login item is neither available nor already
    // enabled.
    return platform::productText(isAvailable || isEnabled ? platform::ProductText::loginItemDetail
                                                          : platform::ProductText::loginItemUnavailable);
}

QString feedbackSubject(const std::optional<QString> &shortVersion, const std::optional<QString> &buildNumber)
{
    QString version = QStringLiteral("dev");
    // With no short version and build "412", the subject becomes "Quillmere Feedback (vbuild
    // 412)".
    if (shortVersion)
        version = *shortVersion;
    else if (buildNumber)
        version = QStringLiteral("build ") + *buildNumber;
    return QStringLiteral("Quillmere Feedback (v") + version + QLatin1Char(')');
}

QString percentEncodeMailComponent(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    // Encoding works on UTF-8 bytes, so "é" turns into its two bytes and comes out as "%C3%A9".
    for (const char byte : text.toUtf8()) {
        if (staysUnencoded(byte)) {
            encoded += QLatin1Char(byte);
            continue;
        }
        // The unsigned cast keeps bytes of 0x80 and above from going negative before the shift and
        // mask pick hex digits; a space, 0x20, gives "%20".
        const auto value = static_cast<unsigned char>(byte);
        encoded += QLatin1Char('%');
        encoded += QLatin1Char(hex[value >> 4]);
        encoded += QLatin1Char(hex[value & 0xF]);
    }
    return encoded;
}

std::optional<QUrl> composeMailURL(const QString &address, const QString &subject)
{
    // A blank address gives no URL instead of a bare "mailto:?subject=…".
    if (address.trimmed().isEmpty())
        return std::nullopt;
    const QString text = QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
                         percentEncodeMailComponent(subject) + QStringLiteral("&body=") +
                         percentEncodeMailComponent(QStringLiteral("Hi Quillmere team,\n\n"));
    // Strict parsing makes a malformed address give no URL instead of a silently corrected one.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> linkURL(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    // A text with no scheme, such as a bare path, is refused, so only absolute addresses reach the
    // URL opener.
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative())
        return std::nullopt;
    return url;
}

QString feedbackMailAddress()
{
    // Each address is a build constant taken as UTF-8; an empty one ends up as no URL in
    // composeMailURL or linkURL.
    return QString::fromUtf8(build::kFeedbackMailAddress);
}

QString supportMailAddress()
{
    return QString::fromUtf8(build::kSupportMailAddress);
}

QString helpArticlesAddress()
{
    return QString::fromUtf8(build::kHelpArticlesURL);
}

QString communityChatAddress()
{
    return QString::fromUtf8(build::kCommunityChatURL);
}

QString socialPageAddress()
{
    return QString::fromUtf8(build::kSocialPageURL);
}

QString websiteAddress()
{
    return QString::fromUtf8(build::kWebsiteURL);
}

} // namespace quillmere::about
