/*
 * Converts transcript history records to JSON and writes them to the history file, and reads that
 * file back through decodeTranscriptHistory. A single entry becomes a QJsonObject, while a whole
 * list is written by hand as pretty-printed JSON with keys in sorted order. Both writers pass the
 * encoded bytes through transcriptHistoryFileBytes, which may give nothing when no form of the
 * text fits the read-back cap. They then write atomically, keeping the existing file's mode bits,
 * or 0600 for a new file. replaceTranscriptHistoryIfUnchanged also checks the stamp taken when the
 * file was read, because the runtime writes the file without a lock.
 */
#include "transcripts/TranscriptHistoryEntry.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/JsonValues.h"
#include "runtime_files/ReadBackSize.h"
#include "runtime_files/TextConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>
#include <sys/stat.h>

namespace quillmere {

namespace {

// Gives the permission and special bits of the file at path (st_mode masked with 07777), or
// nothing when stat fails, for instance when the file does not exist yet.
std::optional<mode_t> existingMode(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & 07777;
}

QString tooLargeToReadBack(const QString &path)
{
    return QStringLiteral("The transcript history would be too large to read back: %1").arg(path);
}

} // namespace

TranscriptHistoryEntry TranscriptHistoryEntry::makeDefault()
{
    TranscriptHistoryEntry entry;
    entry.id = text::newUuidString();
    return entry;
}

// Copies other and overwrites both its id and its idGeneratedOnRead with this record's values, so
// the defaulted operator== compares only the stored fields. Two reads of an id-less record differ
// in their generated ids, yet they compare equal here.
bool TranscriptHistoryEntry::sameRecordApartFromID(const TranscriptHistoryEntry &other) const
{
    TranscriptHistoryEntry copy = other;
    copy.id = id;
    copy.idGeneratedOnRead = idGeneratedOnRead;
    return copy == *this;
}

QJsonObject encodeTranscriptHistoryEntry(const TranscriptHistoryEntry &e)
{
    // Each correction becomes its own JSON string array inside one outer array, so
    // applied_corrections keeps its list-of-lists shape.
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

namespace {

// JSON text of a string: UTF-8, with only what JSON requires escaped.
void appendJSONString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    // Scans UTF-8 bytes rather than UTF-16 units: every byte of a multi-byte character is 0x80 or
    // above, so it passes through unchanged.
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = uchar(utf8[i]);
        // Only control bytes below 0x20, the quote and the backslash are escaped; DEL and all
        // non-ASCII bytes stay as they are.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Plain bytes are not copied one at a time: the run since plainFrom is flushed in one
        // append when a byte needs escaping, and once more after the loop.
        out.append(utf8.constData() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
    out += '"';
}

// Writes each element four spaces deeper than indent and the closing bracket at indent; an empty
// list is written as [] with no line break.
void appendStringArray(QByteArray &out, const QStringList &list, const char *indent)
{
    if (list.isEmpty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (qsizetype i = 0; i < list.size(); ++i) {
        out += indent;
        out += "    ";
        appendJSONString(out, list[i]);
        out += i + 1 < list.size() ? ",\n" : "\n";
    }
    out += indent;
    out += ']';
}

} // namespace

QByteArray encodeTranscriptHistory(const TranscriptHistory &entries)
{
    // Written directly rather than through QJsonDocument, whose object building was most
    // of a deletion's time: the same JSON, keys in sorted order, four-space indents.
    QByteArray out;
    // Allows about 1 KiB per record, plus the 4 bytes of the opening "[\n" and closing "]\n", so
    // most histories build without the buffer growing.
    out.reserve(entries.size() * 1024 + 4);
    out += "[\n";
    // Each member is written at eight spaces of indent and ends with a comma, except a string
    // passed with last=true, which only window_title, the final sorted key, uses.
    const auto key = [&out](const char *name) {
        out += "        \"";
        out += name;
        out += "\": ";
    };
    const auto string = [&](const char *name, const QString &value, bool last = false) {
        key(name);
        appendJSONString(out, value);
        out += last ? "\n" : ",\n";
    };
    const auto integer = [&](const char *name, qint64 value) {
        key(name);
        out += QByteArray::number(value);
        out += ",\n";
    };
    const auto boolean = [&](const char *name, bool value) {
        key(name);
        out += value ? "true,\n" : "false,\n";
    };
    // Keys go out in the same sorted order as kFields, so the direct reader finds each next key at
    // its first guess; a new field must be added here in its sorted place.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TranscriptHistoryEntry &e = entries[i];
        out += "    {\n";
        string("app_name", e.app_name);
        key("applied_corrections");
        // The outer brackets of the list of lists are written here, and each inner list goes
        // through appendStringArray at a twelve-space indent.
        if (e.applied_corrections.isEmpty()) {
            out += "[]";
        } else {
            out += "[\n";
            for (qsizetype c = 0; c < e.applied_corrections.size(); ++c) {
                out += "            ";
                appendStringArray(out, e.applied_corrections[c], "            ");
                out += c + 1 < e.applied_corrections.size() ? ",\n" : "\n";
            }
            out += "        ]";
        }
        out += ",\n";
        integer("audio_duration_ms", e.audio_duration_ms);
        string("audio_relative_path", e.audio_relative_path);
        integer("audio_sample_rate", e.audio_sample_rate);
        boolean("context_available", e.context_available);
        key("context_name_candidates");
        appendStringArray(out, e.context_name_candidates, "        ");
        out += ",\n";
        string("context_prompt", e.context_prompt);
        string("created_at", e.created_at);
        string("formatting_input_text", e.formatting_input_text);
        string("formatting_output_text", e.formatting_output_text);
        string("id", e.id);
        string("inserted_text", e.inserted_text);
        string("model_name", e.model_name);
        string("preview_model_name", e.preview_model_name);
        string("raw_recognition_text", e.raw_recognition_text);
        string("recognized_text", e.recognized_text);
        string("runtime_build_id", e.runtime_build_id);
        string("runtime_version", e.runtime_version);
        string("target_label", e.target_label);
        boolean("voice_send_used", e.voice_send_used);
        string("window_title", e.window_title, true);
        // The last record gets no comma, because JSON allows no trailing comma.
        out += i + 1 < entries.size() ? "    },\n" : "    }\n";
    }
    out += "]\n";
    return out;
}

std::optional<QByteArray> transcriptHistoryFileBytes(const TranscriptHistory &entries)
{
    // Gives the pretty-printed text, a compact form, or nothing, depending on what fits the cap
    // that readFile later enforces with kDocumentFile.
    return fileio::sizedForReadBack(fileio::kDocumentFile.maxBytes, encodeTranscriptHistory(entries));
}

std::optional<TranscriptHistory> readTranscriptHistoryFile(const QString &path)
{
    // Reads under the same kDocumentFile limits the writers size against; a missing or unreadable
    // file and bytes that are not a history all give nothing.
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
    // The folder is created first so that a first write to a new location can succeed.
    if (!fileio::ensureDirectory(folder)) {
        if (error)
            *error = QStringLiteral("Could not create the folder %1").arg(folder);
        return false;
    }
    const std::optional<QByteArray> bytes = transcriptHistoryFileBytes(entries);
    if (!bytes) {
        if (error)
            *error = tooLargeToReadBack(path);
        // errno is set as well, so that it describes this size failure rather than holding an
        // older value.
        errno = EFBIG;
        return false;
    }
    // Reading the old mode before the write lets the new file keep the old permissions; a new file
    // gets 0600, readable only by its owner.
    return fileio::writeFileAtomically(path, *bytes, existingMode(path).value_or(mode_t(0600)), error);
}

fileio::ReplaceOutcome replaceTranscriptHistoryIfUnchanged(const TranscriptHistory &entries, const QString &path,
                                                           const fileio::FileStamp &read, QString *error,
                                                           QByteArray *written)
{
    // Sizing comes before the compare-and-replace, so a list that is too large fails without
    // touching the file; unlike writeTranscriptHistory, no folder is created.
    const std::optional<QByteArray> bytes = transcriptHistoryFileBytes(entries);
    if (!bytes) {
        if (error)
            *error = tooLargeToReadBack(path);
        return fileio::ReplaceOutcome::failed;
    }
    // written is filled before the replace is tried, so it holds the bytes whatever the outcome.
    if (written)
        *written = *bytes;
    return fileio::replaceFileIfUnchanged(path, *bytes, read, existingMode(path).value_or(mode_t(0600)), error);
}

} // namespace quillmere
