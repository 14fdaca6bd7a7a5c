#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

namespace quillmere::platform {

// The theme's symbols rasterised once: one alpha mask per icon file (as that file was when
// drawn) and side in device pixels, kept for the process and in a file of the user's cache
// folder. A start then draws its symbols without reading, parsing or rendering an icon
// file, and so without loading Qt Svg, which renders a mask that is not there yet (through
// Qt's SVG image plugin, loaded then). A mask is drawn at its own size, never scaled from
// another, so a new size or pixel ratio is rendered anew. Used on the GUI thread, but for
// preload().
class SymbolImages
{
public:
    // One version of an icon file: a file replaced in place (another size or time) is
    // another key, so a theme update is never drawn from an old mask.
    struct IconFile {
        QString path;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        friend bool operator==(const IconFile &, const IconFile &) = default;
    };

    struct Entry {
        IconFile file;
        int side = 0;
        QImage mask; // Format_Alpha8, side x side
    };
    using Entries = QHash<QString, Entry>;

    // `path` with its size and time when it is a regular file (one stat()).
    static std::optional<IconFile> regularFile(const QString &path);

    // The mask of `file` at `side` device pixels; null when the file cannot be drawn.
    static QImage mask(const IconFile &file, int side);

    // Reads the cache file. Meant for a start-up thread: the first mask() takes what it
    // read, or reads the file itself when it comes first.
    static void preload();

    static QString cacheFilePath();

    // The cache file's bytes, and back. A file that does not decode whole is not used.
    static QByteArray encode(const Entries &entries);
    static std::optional<Entries> decode(const QByteArray &bytes);

    // Writes the masks made since the last write now, on the calling thread; false when
    // there was nothing to write or the write failed. The application writes them a
    // little after the first new mask, on a worker.
    static bool writeNowForTesting();
    // Forgets every mask held in memory; the next mask() reads the cache file again.
    static void resetForTesting();
};

} // namespace quillmere::platform
