/*
 * Picks, trims and cuts record fields into the texts and labels the pages show, and checks the
 * creation time and clip path. Text values take the first non-blank of several fields, and
 * comparisons use the uncut text while results are cut with cappedForDisplay. The creation time is
 * parsed by hand, in a strict form only, into either a QDateTime or plain milliseconds since the
 * epoch. A clip path is checked twice: entryAudioURL rejects bad path text, and usableClipPath
 * resolves the path on disk before any use.
 */
#include "runtime_files/SharedPaths.h"
#include "runtime_files/ShownText.h"
#include "runtime_files/TextConventions.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

// The values the pages show, derived from a record: cut texts, labels, the creation
// instant and the clip's place.

namespace quillmere {

namespace {

using text::cappedForDisplay;

// Tries formatting output, then inserted text, then recognized text, and returns the first that is
// not blank after trimming. A blank formatting_output_text with inserted_text " hi " gives "hi";
// all three blank gives an empty string.
QString uncappedDisplayText(const TranscriptHistoryEntry &entry)
{
    for (const QString *candidate : {&entry.formatting_output_text, &entry.inserted_text, &entry.recognized_text}) {
        QString value = text::trimmed(*candidate);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// Uses the app name, else the target label, else the fixed "Current App", so the label is never
// empty.
QString uncappedAppLabel(const TranscriptHistoryEntry &entry)
{
    const QString app = text::trimmed(entry.app_name);
    if (!app.isEmpty())
        return app;
    const QString target = text::trimmed(entry.target_label);
    if (!target.isEmpty())
        return target;
    return QStringLiteral("Current App");
}

} // namespace

QString entryDisplayText(const TranscriptHistoryEntry &entry)
{
    return cappedForDisplay(uncappedDisplayText(entry), kEntryTextMaxLength);
}

// Falls back to the display text when recognized_text is blank, so a record holding only inserted
// text still shows something.
QString entryRecognizedText(const TranscriptHistoryEntry &entry)
{
    const QString recognized = text::trimmed(entry.recognized_text);
    return recognized.isEmpty() ? entryDisplayText(entry) : cappedForDisplay(recognized, kEntryTextMaxLength);
}

QString entryAppLabel(const TranscriptHistoryEntry &entry)
{
    return cappedForDisplay(uncappedAppLabel(entry), kEntryLabelMaxLength);
}

std::optional<QString> entryWindowLabel(const TranscriptHistoryEntry &entry)
{
    // Compared whole: two long texts that differ only past the cut are still two labels.
    const QString title = text::trimmed(entry.window_title);
    if (title.isEmpty() || title == uncappedAppLabel(entry))
        return std::nullopt;
    return cappedForDisplay(title, kEntryLabelMaxLength);
}

namespace {

// Holds the parsed parts of created_at apart from QDateTime; offsetSeconds is the offset east of
// UTC and is negative for "-hh:mm".
struct CreatedAt {
    QDate date;
    QTime time;
    int offsetSeconds = 0;
};

std::optional<CreatedAt> parseCreatedAt(QStringView text)
{
    // The internet date-time form only: "yyyy-MM-ddThh:mm:ss", an optional fraction, then
    // "Z" or "+hh:mm"/"-hh:mm". Qt's own ISO parser also takes a space for "T" and a
    // missing zone. Read by hand: a page of 10,000 entries reads every date at each reload.
    qsizetype at = 0;
    // Reads exactly count ASCII digits and moves at only on success; "0931" with count 4 gives
    // 931.
    const auto digits = [&](int count, int *value) {
        if (at + count > text.size())
            return false;
        int result = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = text[at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            result = result * 10 + int(c - u'0');
        }
        at += count;
        *value = result;
        return true;
    };
    const auto literal = [&](char16_t expected) {
        if (at >= text.size() || text[at] != expected)
            return false;
        ++at;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(4, &year) || !literal(u'-') || !digits(2, &month) || !literal(u'-') || !digits(2, &day) ||
        !literal(u'T') || !digits(2, &hour) || !literal(u':') || !digits(2, &minute) || !literal(u':') ||
        !digits(2, &second))
        return std::nullopt;
    int milliseconds = 0;
    // The fraction may have any number of digits, but only the first three count, padded to
    // milliseconds: ".5" gives 500 and ".123456" gives 123. A "." with no digits is refused.
    if (literal(u'.')) {
        int fractionDigits = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            if (fractionDigits < 3)
                milliseconds = milliseconds * 10 + int(text[at].unicode() - u'0');
            ++fractionDigits;
            ++at;
        }
        if (fractionDigits == 0)
            return std::nullopt;
        for (int i = fractionDigits; i < 3; ++i)
            milliseconds *= 10;
    }
    int offsetSeconds = 0;
    // "Z" means UTC; otherwise a signed hh:mm offset is required, with hours up to 23 and minutes
    // up to 59, and "-05:30" gives -19800 seconds.
    if (!literal(u'Z')) {
        int sign = 0;
        if (literal(u'+'))
            sign = 1;
        else if (literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours = 0, offsetMinutes = 0;
        if (!digits(2, &offsetHours) || !literal(u':') || !digits(2, &offsetMinutes) || offsetHours > 23 ||
            offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    // Any trailing text makes the whole value invalid.
    if (at != text.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
    // QDate and QTime refuse impossible parts such as month 13, February 30, hour 24 or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return CreatedAt{date, time, offsetSeconds};
}

} // namespace

std::optional<QDateTime> entryCreatedDate(const TranscriptHistoryEntry &entry)
{
    const std::optional<CreatedAt> parsed = parseCreatedAt(entry.created_at);
    if (!parsed)
        return std::nullopt;
    // The wall-clock time is taken as UTC and the offset is subtracted, so 10:00+02:00 becomes
    // 08:00 UTC.
    const QDateTime result = QDateTime(parsed->date, parsed->time, Qt::UTC).addSecs(-parsed->offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<qint64> entryCreatedMSecsSinceEpoch(const TranscriptHistoryEntry &entry)
{
    const std::optional<CreatedAt> parsed = parseCreatedAt(entry.created_at);
    if (!parsed)
        return std::nullopt;
    // What entryCreatedDate(entry)->toMSecsSinceEpoch() gives (any valid date and time
    // make a valid instant), without building a QDateTime.
    constexpr qint64 kUnixEpochJulianDay = 2440588;
    constexpr qint64 kMSecsPerDay = 86'400'000;
    // Multiplies days since the epoch by a day's milliseconds, adds the time of day and subtracts
    // the offset. The day after the epoch at 00:00:01 with offset +00:01 gives 86,400,000 + 1,000
    // - 60,000 = 86,341,000.
    return (parsed->date.toJulianDay() - kUnixEpochJulianDay) * kMSecsPerDay + parsed->time.msecsSinceStartOfDay() -
           qint64(parsed->offsetSeconds) * 1000;
}

std::optional<QString> entryAudioURL(const TranscriptHistoryEntry &entry)
{
    const QString relative = text::trimmed(entry.audio_relative_path);
    // A leading slash would make the path absolute, outside the audio folder.
    if (relative.isEmpty() || relative.startsWith(u'/'))
        return std::nullopt;
    // The path comes from a file another program writes: it must stay below the folder.
    for (const QStringView component : QStringView(relative).split(u'/')) {
        if (component == u"..")
            return std::nullopt;
    }
    // A path with an embedded NUL is refused as well.
    if (relative.contains(QChar(0)))
        return std::nullopt;
    // The result is built as text only and the file is not looked at, so the path it names may not
    // exist.
    return paths::transcriptAudioDirectoryURL() + u'/' + relative;
}

std::optional<QString> usableClipPath(const TranscriptHistoryEntry &entry)
{
    const std::optional<QString> clip = entryAudioURL(entry);
    if (!clip)
        return std::nullopt;
    // canonicalFilePath follows links and gives an empty string for a path that does not exist, so
    // a missing folder or clip stops here. The trailing slash in the prefix test refuses a sibling
    // folder whose name only begins with the audio folder's name.
    const QString folder = QFileInfo(paths::transcriptAudioDirectoryURL()).canonicalFilePath();
    const QString resolved = QFileInfo(*clip).canonicalFilePath();
    if (folder.isEmpty() || resolved.isEmpty() || !resolved.startsWith(folder + u'/'))
        return std::nullopt;
    struct stat st {
    };
    // stat on the resolved path must show a regular file, which refuses directories, FIFOs and
    // devices.
    if (::stat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Returns the resolved path rather than the entry's, so callers use the path that was checked.
    return resolved;
}

} // namespace quillmere
