/*
 * Writes a transcript report to disk as a bundle folder, and supplies the naming and rendering
 * helpers for it. exportFeedbackBundle first prepares the request, dropping the clip if that
 * fails. It then makes a private folder with a unique name under the exports folder and copies the
 * clip into it. Last it writes feedback.json from the payload and feedback.md from
 * renderFeedbackReport, each with mode 0600. A failing step sets the optional error string and
 * returns nothing, and the files written before it stay. Two further helpers open the exports
 * folder and check whether it holds anything visible.
 */
#include "transcripts/TranscriptFeedbackExport.h"

#include "platform/UrlOpener.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "runtime_files/TextConventions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

bool fail(QString *error, const QString &message)
{
    // A null error pointer means the caller does not want the message. The return value is false
    // either way.
    if (error)
        *error = message;
    return false;
}

// A report holds the user's words and voice: its folder is theirs alone from the start,
// whatever the umask. False when something already stands at the path.
bool makePrivateDirectory(const QString &path)
{
    // mkdir fails both when the path exists and for real errors. The caller tells the two apart by
    // checking whether the path exists. The umask can only remove bits, so 0700 never gets wider.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace

QString feedbackExportTimestamp()
{
    // QDateTime's own format is locale-independent (the C locale), in local time.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString feedbackBundleName(const TranscriptHistoryEntry &entry, const QString &timestamp)
{
    // The id comes from the runtime's file: only plain name characters reach the path.
    QString id;
    // The first 8 characters are taken before filtering. For example, "ab/c.12345" keeps
    // "ab/c.123" and then becomes "abc123". An id with no plain characters leaves the name ending
    // in a hyphen.
    for (const QChar c : entry.id.left(8)) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            id.append(c);
    }
    return QStringLiteral("quillmere-feedback-") + timestamp + u'-' + id;
}

QString bundleClipName(const QString &clipFileName)
{
    QString name = clipFileName;
    const QString lower = text::lowercased(name);
    // Compared without case: a bundle may be copied to a disk that ignores it.
    if (lower == u"feedback.json" || lower == u"feedback.md" || name.startsWith(u'.') || name.isEmpty())
        name.prepend(QStringLiteral("clip-"));
    // The limit counts UTF-8 bytes, not characters.
    if (name.toUtf8().size() <= kBundleClipNameMaxBytes)
        return name;
    QString extension = QFileInfo(name).suffix();
    // An extension over 16 bytes is dropped. The whole name, dot and all, is then shortened as the
    // stem.
    if (extension.toUtf8().size() > 16)
        extension.clear();
    // The stem's budget is what the limit leaves after the dot and the extension, for example 128
    // - 4 = 124 for "wav".
    const qsizetype stemBytes = kBundleClipNameMaxBytes - (extension.isEmpty() ? 0 : extension.toUtf8().size() + 1);
    QString stem = name.left(name.size() - (extension.isEmpty() ? 0 : extension.size() + 1));
    // Whole characters only, so the name stays valid text.
    while (stem.toUtf8().size() > stemBytes)
        stem.truncate(text::characterBoundaryBefore(stem, stem.size() - 1));
    // This covers a stem that shortening cut down to nothing.
    if (stem.isEmpty())
        stem = QStringLiteral("clip");
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}

QString renderFeedbackReport(const TranscriptHistoryEntry &entry, const QString &correctedText, const QString &notes,
                             bool includeContext, const std::optional<QString> &clipFileName,
                             const std::optional<QString> &bundleFolder)
{
    // The report starts with its title and a blank line, and each section heading is followed by a
    // blank line.
    QStringList lines{QStringLiteral("# Quillmere Transcript Report"), QString()};
    if (includeContext) {
        // Context is written only when the user chose it. The window line appears only when the
        // entry has a window label.
        lines << QStringLiteral("## Context") << QString() << QStringLiteral("- App: ") + entryAppLabel(entry);
        if (const std::optional<QString> window = entryWindowLabel(entry))
            lines << QStringLiteral("- Window: ") + *window;
        lines << QStringLiteral("- Captured: ") + entry.created_at << QString();
    }
    if (clipFileName)
        lines << QStringLiteral("## Attachments") << QString() << QStringLiteral("- Audio clip: ") + *clipFileName
              << QString();
    lines << QStringLiteral("## Transcript") << QString() << entryDisplayText(entry) << QString()
          << QStringLiteral("## Suggested Correction") << QString() << text::trimmed(correctedText);
    const QString before = text::trimmed(entry.formatting_input_text);
    const QString after = text::trimmed(entry.formatting_output_text);
    // The trace is written only when both texts are non-empty and still differ after trimming.
    if (!before.isEmpty() && !after.isEmpty() && before != after)
        lines << QString() << QStringLiteral("## Formatting Trace") << QString() << QStringLiteral("### Before")
              << QString() << before << QString() << QStringLiteral("### After") << QString() << after;
    const QString trimmedNotes = text::trimmed(notes);
    if (!trimmedNotes.isEmpty())
        lines << QString() << QStringLiteral("## Notes") << QString() << trimmedNotes;
    if (bundleFolder)
        lines << QString() << QStringLiteral("## Bundle") << QString()
              << QStringLiteral("- Folder: ") + QFileInfo(*bundleFolder).fileName();
    return lines.join(u'\n');
}

std::optional<TranscriptFeedbackExportResult> exportFeedbackBundle(const TranscriptHistoryEntry &entry,
                                                                   const feedbackDraft &draft, QString *error)
{
    // The clip is only checked here and copied piece by piece below, whatever its size.
    std::optional<TranscriptFeedbackPreparedRequest> request =
        prepareFeedbackRequest(entry, draft, nullptr, ClipReading::checkOnly);
    bool clipLeftOut = false;
    // Any failure of the first try is treated as the clip's fault. The second try, without audio,
    // decides whether the export goes ahead, and its error is the one reported.
    if (!request) {
        // A clip that cannot be read does not cost the user the report: it is saved without it.
        feedbackDraft withoutClip = draft;
        withoutClip.includeAudio = false;
        request = prepareFeedbackRequest(entry, withoutClip, error);
        clipLeftOut = true;
        if (!request)
            return std::nullopt;
    }

    const QString exports = paths::feedbackExportsDirectoryURL();
    if (!fileio::ensureDirectory(exports)) {
        fail(error, QStringLiteral("Could not create %1").arg(exports));
        return std::nullopt;
    }
    // Every export gets a folder of its own: a second export within the same second takes
    // "-2", "-3", ... instead of overwriting a report the user was told is saved.
    const QString base = exports + u'/' + feedbackBundleName(entry, feedbackExportTimestamp());
    QString bundle = base;
    // The names tried are base, base-2, ... up to base-1000. When the path does not exist after a
    // failure, creation failed for another reason and the export stops.
    for (int suffix = 2; !makePrivateDirectory(bundle); ++suffix) {
        if (!QFileInfo::exists(bundle) || suffix > 1000) {
            fail(error, QStringLiteral("Could not create %1").arg(bundle));
            return std::nullopt;
        }
        bundle = base + u'-' + QString::number(suffix);
    }

    std::optional<QString> clipName;
    if (const auto &attachment = request->audioAttachment) {
        const QString destination = bundle + u'/' + bundleClipName(attachment->fileName);
        // A file that does not exist is fine. Any other failure to remove what stands at the
        // destination stops the export.
        if (::unlink(QFile::encodeName(destination).constData()) != 0 && errno != ENOENT) {
            fail(error, QStringLiteral("Could not replace %1").arg(destination));
            return std::nullopt;
        }
        bool unreadable = false;
        // The unreadable flag separates a source that could not be read from a failure to write.
        // Only the first of these lets the bundle go on without the clip.
        if (fileio::copyFileAtomically(attachment->sourceURL, destination, mode_t(0600), error, &unreadable)) {
            clipName = QFileInfo(destination).fileName();
        } else if (unreadable) {
            clipLeftOut = true;
            // The payload loses the clip's name and duration, so feedback.json does not name a
            // clip that is not in the bundle.
            request->payload.transcript.audio_file_name.reset();
            request->payload.transcript.audio_duration_ms.reset();
        } else {
            return std::nullopt;
        }
    }

    // The JSON is written after the copy, so it shows whether the clip made it into the bundle.
    const QByteArray json = QJsonDocument(request->payload.toJson()).toJson(QJsonDocument::Indented);
    if (!fileio::writeFileAtomically(bundle + QStringLiteral("/feedback.json"), json, mode_t(0600), error))
        return std::nullopt;
    const QString markdown = bundle + QStringLiteral("/feedback.md");
    const QString report =
        renderFeedbackReport(entry, draft.correctedText, draft.notes, draft.includeContext, clipName, bundle);
    if (!fileio::writeFileAtomically(markdown, report.toUtf8(), mode_t(0600), error))
        return std::nullopt;
    return TranscriptFeedbackExportResult{bundle, markdown, clipLeftOut};
}

bool openFeedbackExportsFolder()
{
    const QString exports = paths::feedbackExportsDirectoryURL();
    if (!fileio::ensureDirectory(exports))
        return false;
    // The folder is opened as a local file URL through the desktop's opener.
    return platform::UrlOpener::system().openUrl(QUrl::fromLocalFile(exports));
}

bool hasVisibleFeedbackExports()
{
    const QDir folder(paths::feedbackExportsDirectoryURL());
    if (!folder.exists())
        return false;
    // QDir::Hidden is not in the filter, so hidden files do not count. QDir::System makes special
    // files such as sockets and FIFOs count.
    return !folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty();
}

} // namespace quillmere
