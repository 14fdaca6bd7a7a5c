#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The release manifest the application carries among its resources: a JSON array of
// releases, newest first, decoded strictly (one bad element makes the file unusable).
// Nothing is cached: every call reads the manifest afresh.
namespace quillmere {

struct ReleaseEntry {
    QString version;
    QString date;
    QString channel;
    QString download_url;
    QString minimum_macos;
    QStringList notes;

    bool operator==(const ReleaseEntry &) const = default;
};

using ReleaseManifest = QList<ReleaseEntry>;

// The two built-in lines shown when the manifest has no notes for a version.
const QStringList &defaultReleaseNotes();

// A note of the manifest, written for the Mac, as it is shown here: the Mac's nouns in
// this platform's words and its key symbols named as the shortcut chips name them.
QString releaseNoteInThisPlatformsWords(const QString &note);

// The entries of a manifest's bytes, or nothing when they are not a valid manifest.
std::optional<ReleaseManifest> decodeReleaseManifest(const QByteArray &bytes);

// Where a development copy ("releases/releases.json") is looked for.
struct ReleaseManifestSearch {
    QString mainBundlePath;
    QString executablePath;
    QString currentDirectory;
    QString firstArgument;
    // A developer's setting: the search runs only when it is on.
    bool allowsDevOverrides = false;

    // The running process's values.
    static ReleaseManifestSearch current();
};

// The development copy found by walking up from the working folder, the executable's
// folder and the first argument's folder. Never searched from an ".app" bundle, and
// only when developer overrides are allowed: otherwise any ancestor folder (a shared
// temporary folder, say) could supply the about page's notes.
std::optional<QString> findDevelopmentReleaseManifest();
std::optional<QString> findDevelopmentReleaseManifest(const ReleaseManifestSearch &search);

// The first usable manifest of the resource bundles, then of the development copy.
ReleaseManifest loadReleaseManifest();
ReleaseManifest loadReleaseManifest(const QStringList &resourceBundles,
                                    const std::optional<QString> &developmentManifest);

// The entry whose version matches exactly, else the newest entry.
std::optional<ReleaseEntry> releaseEntryForVersion(const std::optional<QString> &version);
std::optional<ReleaseEntry> releaseEntryForVersion(const std::optional<QString> &version,
                                                   const ReleaseManifest &manifest);
// The matching entry's notes; defaultReleaseNotes() when none match or they are empty.
QStringList releaseNotesForVersion(const std::optional<QString> &version);
QStringList releaseNotesForVersion(const std::optional<QString> &version, const ReleaseManifest &manifest);
// The date of the entry whose version matches exactly, as "Mar 5 '26", or its text
// unchanged when it is not "yyyy-MM-dd"; nothing for a version the manifest does not list.
std::optional<QString> formattedReleaseDate(const std::optional<QString> &version);
std::optional<QString> formattedReleaseDate(const std::optional<QString> &version, const ReleaseManifest &manifest);

} // namespace quillmere
