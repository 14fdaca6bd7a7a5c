#include "transcripts/TranscriptHistoryEntry.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/SharedPaths.h"
#include "runtime_files/TextConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>

namespace quillmere {

namespace {

template<typename T, typename Read>
void readKey(const QJsonObject &object, QLatin1StringView key, T &field, Read read)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return;
    if (auto value = read(it.value()))
        field = std::move(*value);
}

std::optional<QList<QStringList>> toStringListList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QStringList> lists;
    lists.reserve(array.size());
    for (const QJsonValue element : array) {
        auto list = json::toStringList(element);
        if (!list)
            return std::nullopt;
        lists.append(std::move(*list));
    }
    return lists;
}

std::optional<mode_t> existingMode(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & 07777;
}

} // namespace

TranscriptHistoryEntry TranscriptHistoryEntry::makeDefault()
{
    TranscriptHistoryEntry entry;
    entry.id = text::newUuidString();
    return entry;
}

bool TranscriptHistoryEntry::sameRecordApartFromID(const TranscriptHistoryEntry &other) const
{
    TranscriptHistoryEntry copy = other;
    copy.id = id;
    copy.idGeneratedOnRead = idGeneratedOnRead;
    return copy == *this;
}

TranscriptHistoryEntry decodeTranscriptHistoryEntry(const QJsonObject &object)
{
    TranscriptHistoryEntry e;
    if (const auto id = json::toString(object.value(QLatin1StringView("id")))) {
        e.id = *id;
    } else {
        e.id = text::newUuidString();
        e.idGeneratedOnRead = true;
    }
    readKey(object, QLatin1StringView("created_at"), e.created_at, json::toString);
    readKey(object, QLatin1StringView("inserted_text"), e.inserted_text, json::toString);
    readKey(object, QLatin1StringView("recognized_text"), e.recognized_text, json::toString);
    readKey(object, QLatin1StringView("app_name"), e.app_name, json::toString);
    readKey(object, QLatin1StringView("window_title"), e.window_title, json::toString);
    readKey(object, QLatin1StringView("target_label"), e.target_label, json::toString);
    readKey(object, QLatin1StringView("audio_relative_path"), e.audio_relative_path, json::toString);
    readKey(object, QLatin1StringView("audio_duration_ms"), e.audio_duration_ms, json::toInteger);
    readKey(object, QLatin1StringView("audio_sample_rate"), e.audio_sample_rate, json::toInteger);
    readKey(object, QLatin1StringView("model_name"), e.model_name, json::toString);
    readKey(object, QLatin1StringView("preview_model_name"), e.preview_model_name, json::toString);
    readKey(object, QLatin1StringView("voice_send_used"), e.voice_send_used, json::toBool);
    readKey(object, QLatin1StringView("raw_recognition_text"), e.raw_recognition_text, json::toString);
    readKey(object, QLatin1StringView("context_prompt"), e.context_prompt, json::toString);
    readKey(object, QLatin1StringView("context_name_candidates"), e.context_name_candidates, json::toStringList);
    readKey(object, QLatin1StringView("context_available"), e.context_available, json::toBool);
    readKey(object, QLatin1StringView("applied_corrections"), e.applied_corrections, toStringListList);
    readKey(object, QLatin1StringView("formatting_input_text"), e.formatting_input_text, json::toString);
    readKey(object, QLatin1StringView("formatting_output_text"), e.formatting_output_text, json::toString);
    readKey(object, QLatin1StringView("runtime_version"), e.runtime_version, json::toString);
    readKey(object, QLatin1StringView("runtime_build_id"), e.runtime_build_id, json::toString);
    return e;
}

QJsonObject encodeTranscriptHistoryEntry(const TranscriptHistoryEntry &e)
{
    QJsonArray corrections;
    for (const QStringList &correction : e.applied_corrections)
        corrections.append(json::fromStringList(correction));
    // In sorted key order, so each key goes at the end.
    return QJsonObject{
        {QStringLiteral("app_name"), e.app_name},
        {QStringLiteral("applied_corrections"), corrections},
        {QStringLiteral("audio_duration_ms"), e.audio_duration_ms},
        {QStringLiteral("audio_relative_path"), e.audio_relative_path},
        {QStringLiteral("audio_sample_rate"), e.audio_sample_rate},
        {QStringLiteral("context_available"), e.context_available},
        {QStringLiteral("context_name_candidates"), json::fromStringList(e.context_name_candidates)},
        {QStringLiteral("context_prompt"), e.context_prompt},
        {QStringLiteral("created_at"), e.created_at},
        {QStringLiteral("formatting_input_text"), e.formatting_input_text},
        {QStringLiteral("formatting_output_text"), e.formatting_output_text},
        {QStringLiteral("id"), e.id},
        {QStringLiteral("inserted_text"), e.inserted_text},
        {QStringLiteral("model_name"), e.model_name},
        {QStringLiteral("preview_model_name"), e.preview_model_name},
        {QStringLiteral("raw_recognition_text"), e.raw_recognition_text},
        {QStringLiteral("recognized_text"), e.recognized_text},
        {QStringLiteral("runtime_build_id"), e.runtime_build_id},
        {QStringLiteral("runtime_version"), e.runtime_version},
        {QStringLiteral("target_label"), e.target_label},
        {QStringLiteral("voice_send_used"), e.voice_send_used},
        {QStringLiteral("window_title"), e.window_title},
    };
}

std::optional<TranscriptHistory> decodeTranscriptHistory(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    TranscriptHistory entries;
    entries.reserve(array.size());
    for (const QJsonValue element : array) {
        if (!element.isObject())
            return std::nullopt;
        entries.append(decodeTranscriptHistoryEntry(element.toObject()));
    }
    return entries;
}

QByteArray encodeTranscriptHistory(const TranscriptHistory &entries)
{
    QJsonArray array;
    for (const TranscriptHistoryEntry &entry : entries)
        array.append(encodeTranscriptHistoryEntry(entry));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::optional<TranscriptHistory> readTranscriptHistoryFile(const QString &path)
{
    const std::optional<QByteArray> bytes = fileio::readFile(path, fileio::kDocumentFile);
    if (!bytes)
        return std::nullopt;
    return decodeTranscriptHistory(*bytes);
}

TranscriptHistory loadTranscriptHistory(const QString &path)
{
    return readTranscriptHistoryFile(path).value_or(TranscriptHistory());
}

bool writeTranscriptHistory(const TranscriptHistory &entries, const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!fileio::ensureDirectory(folder)) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1").arg(folder);
        return false;
    }
    return fileio::writeFileAtomically(path, encodeTranscriptHistory(entries),
                                       existingMode(path).value_or(mode_t(0600)), error);
}

QString entryDisplayText(const TranscriptHistoryEntry &entry)
{
    for (const QString *candidate : {&entry.formatting_output_text, &entry.inserted_text, &entry.recognized_text}) {
        QString value = text::trimmed(*candidate);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString entryRecognizedText(const TranscriptHistoryEntry &entry)
{
    const QString recognized = text::trimmed(entry.recognized_text);
    return recognized.isEmpty() ? entryDisplayText(entry) : recognized;
}

QString entryAppLabel(const TranscriptHistoryEntry &entry)
{
    const QString app = text::trimmed(entry.app_name);
    if (!app.isEmpty())
        return app;
    const QString target = text::trimmed(entry.target_label);
    if (!target.isEmpty())
        return target;
    return QStringLiteral("Current App");
}

std::optional<QString> entryWindowLabel(const TranscriptHistoryEntry &entry)
{
    const QString title = text::trimmed(entry.window_title);
    if (title.isEmpty() || title == entryAppLabel(entry))
        return std::nullopt;
    return title;
}

namespace {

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
    if (at != text.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, milliseconds);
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
    return (parsed->date.toJulianDay() - kUnixEpochJulianDay) * kMSecsPerDay + parsed->time.msecsSinceStartOfDay() -
           qint64(parsed->offsetSeconds) * 1000;
}

std::optional<QString> entryAudioURL(const TranscriptHistoryEntry &entry)
{
    const QString relative = text::trimmed(entry.audio_relative_path);
    if (relative.isEmpty() || relative.startsWith(u'/'))
        return std::nullopt;
    // The path comes from a file another program writes: it must stay below the folder.
    for (const QStringView component : QStringView(relative).split(u'/')) {
        if (component == u"..")
            return std::nullopt;
    }
    if (relative.contains(QChar(0)))
        return std::nullopt;
    return paths::transcriptAudioDirectoryURL() + u'/' + relative;
}

std::optional<QString> usableClipPath(const TranscriptHistoryEntry &entry)
{
    const std::optional<QString> clip = entryAudioURL(entry);
    if (!clip)
        return std::nullopt;
    const QString folder = QFileInfo(paths::transcriptAudioDirectoryURL()).canonicalFilePath();
    const QString resolved = QFileInfo(*clip).canonicalFilePath();
    if (folder.isEmpty() || resolved.isEmpty() || !resolved.startsWith(folder + u'/'))
        return std::nullopt;
    struct stat st {
    };
    if (::stat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return resolved;
}

} // namespace quillmere
