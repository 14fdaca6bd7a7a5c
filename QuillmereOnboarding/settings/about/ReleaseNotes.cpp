/*
 * Reads the release manifest, a JSON array of release objects, and answers the about page's
 * questions about it: the entry, notes and date for a version. Loading tries each resource
 * bundle's manifest first, and only then a development copy found by walking up from the process's
 * folders. Decoding is all-or-nothing, so one malformed element discards the file and loading
 * moves on. Each lookup comes in two forms: one takes a manifest already loaded, the other reads
 * the file afresh, so a caller needing several answers can load once and pass the manifest.
 */
#include "settings/about/ReleaseNotes.h"

#include "platform/AppInfo.h"
#include "platform/ProductTexts.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/QuillmereShortcutConfig.h"
#include "runtime_files/ServiceOrigins.h"
#include "runtime_files/SharedPaths.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

namespace quillmere {
namespace {

// Every field is required: a missing or non-string key, or notes that are not a string list,
// rejects the element, and the || chain reads no further keys after the first failure.
std::optional<ReleaseEntry> decodeEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    ReleaseEntry entry;
    // Copies the key's text into field only when it is present, and reports whether it was.
    const auto string = [&](const char *key, QString &field) {
        const auto text = json::toString(object.value(QLatin1String(key)));
        if (text)
            field = *text;
        return text.has_value();
    };
    const auto notes = json::toStringList(object.value(QLatin1String("notes")));
    if (!string("version", entry.version) || !string("date", entry.date) || !string("channel", entry.channel) ||
        !string("download_url", entry.download_url) || !string("minimum_macos", entry.minimum_macos) || !notes)
        return std::nullopt;
    // The notes are written for the Mac: they are kept in this platform's words.
    entry.notes.reserve(notes->size());
    for (const QString &note : *notes)
        entry.notes.append(releaseNoteInThisPlatformsWords(note));
    return entry;
}

// Nothing when the file cannot be read or its bytes do not decode.
std::optional<ReleaseManifest> readManifest(const QString &path)
{
    const auto bytes = fileio::readFile(path);
    if (!bytes)
        return std::nullopt;
    return decodeReleaseManifest(*bytes);
}

// The folder holding path, made absolute; a relative a/b/tool gives the absolute form of a/b,
// resolved against the process's working folder.
QString parentFolder(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

} // namespace

const QStringList &defaultReleaseNotes()
{
    // Built once, on the first call, and shared by every later call through the returned
    // reference.
    static const QStringList notes{
        platform::productText(platform::ProductText::builtInReleaseNote),
        QStringLiteral("Calibration, settings, and window targeting have been refined for daily use."),
    };
    return notes;
}

QString releaseNoteInThisPlatformsWords(const QString &note)
{
    // Key symbols are named first, then the whole text is put in this platform's words.
    return platform::inThisPlatformsWords(withKeySymbolsNamed(note));
}

std::optional<ReleaseManifest> decodeReleaseManifest(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Malformed JSON, or a top-level value other than an array, is rejected; an empty array
    // decodes to an empty manifest, which loading treats as unusable.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    ReleaseManifest manifest;
    const QJsonArray array = document.array();
    manifest.reserve(array.size());
    for (const QJsonValue element : array) {
        auto entry = decodeEntry(element);
        if (!entry)
            return std::nullopt;
        manifest.append(std::move(*entry));
    }
    return manifest;
}

ReleaseManifestSearch ReleaseManifestSearch::current()
{
    const platform::AppInfo &app = platform::AppInfo::system();
    ReleaseManifestSearch search;
    search.mainBundlePath = app.bundlePath();
    search.executablePath = app.executablePath();
    search.currentDirectory = QDir::currentPath();
    // QCoreApplication::arguments needs an application object; without one firstArgument stays
    // empty, as it also does when the argument list is empty.
    if (QCoreApplication::instance())
        search.firstArgument = QCoreApplication::arguments().value(0);
    search.allowsDevOverrides = origins::allowsDevOverrides();
    return search;
}

std::optional<QString> findDevelopmentReleaseManifest(const ReleaseManifestSearch &search)
{
    if (QFileInfo(search.mainBundlePath).suffix() == QLatin1String("app") || !search.allowsDevOverrides)
        return std::nullopt;

    // Start folders in order: the working folder, the executable's folder, then the first
    // argument's folder. The first argument is resolved against the given working folder, so a
    // relative one such as ./build/tool still works. The first start whose walk finds the file
    // wins.
    QStringList starts{QDir::cleanPath(QDir(search.currentDirectory).absolutePath())};
    if (!search.executablePath.isEmpty())
        starts << parentFolder(search.executablePath);
    if (!search.firstArgument.isEmpty())
        starts << parentFolder(QDir(search.currentDirectory).absoluteFilePath(search.firstArgument));

    for (const QString &start : std::as_const(starts)) {
        QDir folder(start);
        while (true) {
            const QString candidate = folder.filePath(QStringLiteral("releases/releases.json"));
            if (QFileInfo::exists(candidate))
                return candidate;
            // cdUp fails at the root, which ends this start's walk; each start is walked to the
            // root before the next is tried.
            if (!folder.cdUp())
                break;
        }
    }
    return std::nullopt;
}

std::optional<QString> findDevelopmentReleaseManifest()
{
    return findDevelopmentReleaseManifest(ReleaseManifestSearch::current());
}

ReleaseManifest loadReleaseManifest(const QStringList &resourceBundles,
                                    const std::optional<QString> &developmentManifest)
{
    // In each bundle, release-manifest.json is preferred over releases.json; a bundle whose file
    // is missing, unreadable, malformed or empty is skipped.
    for (const QString &bundle : resourceBundles) {
        auto file = paths::resourceInBundle(bundle, QStringLiteral("release-manifest"), QStringLiteral("json"));
        if (!file)
            file = paths::resourceInBundle(bundle, QStringLiteral("releases"), QStringLiteral("json"));
        if (!file)
            continue;
        const auto manifest = readManifest(*file);
        if (manifest && !manifest->isEmpty())
            return *manifest;
    }
    if (developmentManifest) {
        const auto manifest = readManifest(*developmentManifest);
        if (manifest && !manifest->isEmpty())
            return *manifest;
    }
    return {};
}

ReleaseManifest loadReleaseManifest()
{
    const ReleaseManifest bundled = loadReleaseManifest(paths::resourceBundles(), std::nullopt);
    if (!bundled.isEmpty())
        return bundled;
    // Searched only once the bundles gave nothing.
    return loadReleaseManifest({}, findDevelopmentReleaseManifest());
}

// With no version, an empty version or no match, the first entry is returned; when versions
// repeat, the first match wins. Only an empty manifest gives nothing.
std::optional<ReleaseEntry> releaseEntryForVersion(const std::optional<QString> &version,
                                                   const ReleaseManifest &manifest)
{
    if (manifest.isEmpty())
        return std::nullopt;
    if (version && !version->isEmpty()) {
        for (const ReleaseEntry &entry : manifest) {
            if (entry.version == *version)
                return entry;
        }
    }
    return manifest.first();
}

std::optional<ReleaseEntry> releaseEntryForVersion(const std::optional<QString> &version)
{
    return releaseEntryForVersion(version, loadReleaseManifest());
}

QStringList releaseNotesForVersion(const std::optional<QString> &version, const ReleaseManifest &manifest)
{
    // Unlike releaseEntryForVersion, no match falls back to the built-in notes, not to the first
    // entry's notes; a matching entry with an empty notes list does too.
    if (!version || version->isEmpty())
        return defaultReleaseNotes();
    for (const ReleaseEntry &entry : manifest) {
        if (entry.version == *version)
            return entry.notes.isEmpty() ? defaultReleaseNotes() : entry.notes;
    }
    return defaultReleaseNotes();
}

QStringList releaseNotesForVersion(const std::optional<QString> &version)
{
    return releaseNotesForVersion(version, loadReleaseManifest());
}

std::optional<QString> formattedReleaseDate(const std::optional<QString> &version, const ReleaseManifest &manifest)
{
    // Only the running build's own entry: another release's date would stand beside the
    // built-in notes as if it were this build's.
    if (!version || version->isEmpty())
        return std::nullopt;
    const auto entry = std::find_if(manifest.cbegin(), manifest.cend(),
                                    [&](const ReleaseEntry &candidate) { return candidate.version == *version; });
    if (entry == manifest.cend())
        return std::nullopt;
    // A calendar date: no time of day, so no time zone can move it.
    const QDate date = QDate::fromString(entry->date, QStringLiteral("yyyy-MM-dd"));
    // Text that is not a valid yyyy-MM-dd date, including one naming an impossible day, is shown
    // as written.
    if (!date.isValid())
        return entry->date;
    // The C locale keeps English month abbreviations whatever the user's locale; the doubled quote
    // is a literal apostrophe before the two-digit year.
    return QLocale::c().toString(date, QStringLiteral("MMM d ''yy"));
}

std::optional<QString> formattedReleaseDate(const std::optional<QString> &version)
{
    return formattedReleaseDate(version, loadReleaseManifest());
}

} // namespace quillmere
