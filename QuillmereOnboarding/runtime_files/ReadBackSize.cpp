/*
 * Picks the bytes a shared JSON file is written with so that its reader, which reads only up to a
 * byte cap, can read them back. It also words and logs reads that hit that cap. sizedForReadBack
 * tries the pretty layout first and the compact one second. The text overload gets its compact
 * form from withoutLayout. readFailureText and logIfOverReadCap act only on an EFBIG failure, and
 * then stat the file for its size at that moment.
 */
#include "runtime_files/ReadBackSize.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <sys/stat.h>

namespace quillmere::fileio {

std::optional<QByteArray> sizedForReadBack(qint64 maxBytes, const std::function<QByteArray(JsonLayout)> &serialize)
{
    // The order decides which layout wins: with maxBytes 100, a pretty form of 140 bytes and a
    // compact form of 90, the loop returns the compact bytes; if both are over 100 it returns
    // nothing.
    for (const JsonLayout layout : {JsonLayout::pretty, JsonLayout::compact}) {
        QByteArray bytes = serialize(layout);
        if (bytes.size() <= maxBytes)
            return bytes;
    }
    return std::nullopt;
}

std::optional<QByteArray> sizedForReadBack(qint64 maxBytes, const QByteArray &pretty)
{
    // The lambda holds `pretty` by reference, and it is only called within this call. The compact
    // text is built only when the pretty text is over the cap.
    return sizedForReadBack(
        maxBytes, [&](JsonLayout layout) { return layout == JsonLayout::pretty ? pretty : withoutLayout(pretty); });
}

QByteArray withoutLayout(QByteArrayView text)
{
    QByteArray compact(text.size(), Qt::Uninitialized);
    char *out = compact.data();
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A quote ends a string only when it is not escaped, and a backslash escapes only when
            // it is not itself escaped. For the string body a\\" the first backslash sets escaped,
            // the second clears it, and the quote then closes the string.
            inString = escaped || c != '"';
            escaped = !escaped && c == '\\';
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        } else {
            inString = c == '"';
        }
        *out++ = c;
    }
    compact.truncate(out - compact.constData());
    return compact;
}

namespace {

// The size of the file now; nothing when it cannot be looked at.
std::optional<qint64> sizeOf(const QString &path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_size);
}

} // namespace

QString readFailureText(const QString &path, const Failure &failure)
{
    if (failure.code != EFBIG)
        return failure.message;
    const std::optional<qint64> size = sizeOf(path);
    if (!size)
        return failure.message;
    // For a 2048-byte file this gives "2048 bytes; " followed by the failure's message.
    return QStringLiteral("%1 bytes; %2").arg(*size).arg(failure.message);
}

bool logIfOverReadCap(const QString &path, qint64 maxBytes, const Failure &failure)
{
    if (failure.code != EFBIG)
        return false;
    // These statics are shared by every call on every thread. The mutex guards only the set.
    static QMutex mutex;
    static QSet<QString> logged;
    const std::optional<qint64> size = sizeOf(path);
    const QString over = size ? QStringLiteral("%1 bytes, over").arg(*size) : QStringLiteral("over");
    const QString line = QStringLiteral("Could not read %1: it is %2 the %3 bytes it is read with; it is left as it is")
                             .arg(path, over, QString::number(maxBytes));
    const QMutexLocker locker(&mutex);
    // The key is the whole line, so the same file logged again at a new size or cap gives a new
    // warning.
    if (!logged.contains(line)) {
        logged.insert(line);
        qWarning().noquote() << line;
    }
    return true;
}

} // namespace quillmere::fileio
