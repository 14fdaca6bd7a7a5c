#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quillmere::platform {

// What the running application knows of its own bundle. The application is bundled
// when its executable sits in "Contents/MacOS" of a folder whose name ends in ".app";
// its information property list is then that bundle's "Contents/Info.plist". Otherwise
// the bundle is the executable's folder and the values are the ones compiled in.
class AppInfo
{
public:
    AppInfo() = default;

    // Lays out the bundle around an executable path and reads its property list.
    static AppInfo forExecutable(const QString &executablePath);
    // The values compiled into this build.
    static QVariantMap compiledInfoDictionary();

    // The running process's bundle, laid out once. Tests may replace it.
    static const AppInfo &system();
    static void setSystemForTesting(const AppInfo *info);

    bool isAppBundle() const { return m_isAppBundle; }
    QString bundlePath() const { return m_bundlePath; }
    QString resourcePath() const { return m_resourcePath; }
    QString executablePath() const { return m_executablePath; }
    QVariantMap infoDictionary() const { return m_info; }
    QVariant infoValue(const QString &key) const { return m_info.value(key); }

    void setInfoDictionary(const QVariantMap &info) { m_info = info; }

private:
    bool m_isAppBundle = false;
    QString m_bundlePath;
    QString m_resourcePath;
    QString m_executablePath;
    QVariantMap m_info;
};

// The ".app" folder an executable belongs to, or an empty string.
QString appBundleForExecutable(const QString &executablePath);

// The program that opening an application bundle starts: "Contents/MacOS/" plus the
// bundle's "CFBundleExecutable", or plus the bundle's name when it names none.
QString bundleMainExecutable(const QString &bundlePath);

} // namespace quillmere::platform
