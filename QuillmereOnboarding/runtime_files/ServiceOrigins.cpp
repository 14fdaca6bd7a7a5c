/*
 * Resolves the API and site origins and the device install identifier. overridableSetting prefers
 * an environment variable only when dev overrides are allowed, and otherwise reads the application
 * info value. originSetting keeps the built-in origin for an invalid URL and in a secure release
 * build. It takes an https value, and other schemes only with dev overrides. installID reads the
 * identifier file and writes a fresh upper-case UUID when what it finds is not an acceptable
 * token.
 */
#include "runtime_files/ServiceOrigins.h"

#include "platform/AppInfo.h"
#include "platform/BuildConfig.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QUuid>

namespace quillmere::origins {
namespace {

QUrl originSetting(const QString &propertyListKey, const char *environmentVariable, const QUrl &fallback)
{
    const auto configured = overridableSetting(propertyListKey, environmentVariable);
    if (!configured)
        return fallback;
    // StrictMode makes a malformed value invalid rather than repaired, so such a value falls back
    // to the built-in origin.
    const QUrl url(*configured, QUrl::StrictMode);
    if (!url.isValid())
        return fallback;
    // In a secure release build a configured value is ignored even when it is a valid https
    // origin.
    if (isSecureReleaseBuild())
        return fallback;
    // QUrl lower-cases the scheme; the rule compares it as written.
    if (!url.scheme().isEmpty() && configured->startsWith(QLatin1String("https:")))
        return url;
    return allowsDevOverrides() ? url : fallback;
}

} // namespace

const QUrl &defaultAPIOrigin()
{
    static const QUrl url(QString::fromUtf8(build::kDefaultAPIOrigin));
    return url;
}

const QUrl &defaultSiteOrigin()
{
    static const QUrl url(QString::fromUtf8(build::kDefaultSiteOrigin));
    return url;
}

bool isSecureReleaseBuild()
{
    const QVariant value = platform::AppInfo::system().infoValue(QStringLiteral("QuillmereSecureReleaseBuild"));
    // Only a real boolean true counts; a string value such as "true" leaves the build not secure.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool allowsDevOverrides()
{
    if (isSecureReleaseBuild())
        return false;
    // Only the exact text "1" turns overrides on; "true" or "yes" do not.
    return qEnvironmentVariableIsSet("QUILLMERE_ALLOW_DEV_OVERRIDES") &&
           qEnvironmentVariable("QUILLMERE_ALLOW_DEV_OVERRIDES") == QLatin1String("1");
}

std::optional<QString> overridableSetting(const QString &propertyListKey, const char *environmentVariable)
{
    if (allowsDevOverrides() && qEnvironmentVariableIsSet(environmentVariable)) {
        const QString value = qEnvironmentVariable(environmentVariable).trimmed();
        // A variable that is set but blank falls through to the application info value.
        if (!value.isEmpty())
            return value;
    }
    const QVariant value = platform::AppInfo::system().infoValue(propertyListKey);
    if (value.typeId() == QMetaType::QString) {
        const QString trimmed = value.toString().trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

QUrl apiOrigin()
{
    return originSetting(QStringLiteral("QuillmereBillingAPIOrigin"), "QUILLMERE_BILLING_API", defaultAPIOrigin());
}

QUrl siteOrigin()
{
    return originSetting(QStringLiteral("QuillmereBillingSiteOrigin"), "QUILLMERE_BILLING_SITE", defaultSiteOrigin());
}

bool isAcceptableInstallID(const QString &value)
{
    if (value.isEmpty() || value.size() > 64)
        return false;
    for (const QChar c : value) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                        c == u'_' || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QString installID()
{
    const QString path = paths::deviceInstallIDFileURL();
    // A missing or unreadable file gives an empty text, which isAcceptableInstallID rejects, so a
    // new identifier is made.
    const QString existing =
        QString::fromUtf8(fileio::readFile(path, fileio::kOwnedIdentifierFile).value_or(QByteArray())).trimmed();
    // The identifier goes into an HTTP header: anything but a short token is replaced.
    if (isAcceptableInstallID(existing))
        return existing;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The runtime folder is ensured before the write. Mode 0600 leaves the file readable and
    // writable by its owner only.
    fileio::ensureDirectory(paths::runtimeCacheDirectory());
    fileio::writeFileAtomically(path, fresh.toUtf8(), mode_t(0600));
    return fresh;
}

} // namespace quillmere::origins
