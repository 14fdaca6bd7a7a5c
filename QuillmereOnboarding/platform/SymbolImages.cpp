/*
 * Renders icon files to square alpha masks and caches them both in memory and in one binary file
 * under the cache home. mask() runs on the application thread. Its first call takes the entries
 * preload() read on a start-up thread, or reads the file itself. It then looks masks up by path,
 * size, modification time and side. A miss renders the mask, stores it, marks the state dirty and
 * schedules one delayed write. That write snapshots the entries on the application thread and
 * writes them from the thread pool. Only the preload slot is locked; every other piece of state is
 * touched from the application thread alone.
 */
#include "platform/SymbolImages.h"

#include "platform/AtomicWrite.h"
#include "platform/QuitRequest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace quillmere::platform {

namespace {

// The file must begin with these bytes, or decode rejects it.
constexpr char kMagic[8] = {'Q', 'M', 'S', 'Y', 'M', 'B', '\x01', '\n'};
// Bounds both rendering and decoding, and keeps a side within the quint16 the file stores.
constexpr int kMaxSide = 1024;
// Caps the count read from the file, so that a corrupt header cannot make decode reserve a huge
// map.
constexpr quint32 kMaxEntries = 1 << 16;
// Larger files are not read: far more than every symbol at every ratio.
constexpr qint64 kMaxFileBytes = 32 << 20;
// Past this the file keeps only the masks drawn in this process.
constexpr qint64 kKeptFileBytes = 4 << 20;
// Masks held in memory; past it the set starts over, like the tinted renders.
constexpr int kMemoryLimit = 4096;
// New masks come in bursts (a page's symbols): one write a little after the first.
constexpr int kWriteDelayMs = 1000;

// Size and modification time are part of the key, so an edited icon gets a new key and is not
// served its old mask. The parts are joined with unit separators: path, size, time, side.
QString keyOf(const SymbolImages::IconFile &file, int side)
{
    return file.path + QLatin1Char('\x1f') + QString::number(file.size) + QLatin1Char('\x1f') +
           QString::number(file.modifiedNs) + QLatin1Char('\x1f') + QString::number(side);
}

// The cache file as read on the start-up thread, until the GUI thread takes it.
struct Preloaded {
    std::mutex mutex;
    // Set once the application thread has claimed the slot, so that a preload finishing later
    // discards its result.
    bool taken = false;
    std::optional<SymbolImages::Entries> entries;
};

Preloaded &preloaded()
{
    static Preloaded value;
    return value;
}

struct State {
    bool loaded = false;
    SymbolImages::Entries entries;
    // Keys looked up or rendered in this process; when the file grows large, only these are
    // written.
    QSet<QString> used;                             // keys drawn in this process
    // The newest version of each path that mask() has seen. Entries for older versions of a path
    // are not written.
    QHash<QString, SymbolImages::IconFile> current; // path -> the version drawn here
    // Set when a non-null mask is added, and cleared when a write is started.
    bool dirty = false;
    // Keeps at most one pending timer.
    bool writeScheduled = false;
};

State &state()
{
    static State value;
    return value;
}

SymbolImages::Entries readCacheFile()
{
    QFile file(SymbolImages::cacheFilePath());
    // An oversized file counts as no file, and the read is capped as well.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    // A file that fails to decode counts as empty; it is overwritten on the next write.
    return SymbolImages::decode(file.read(kMaxFileBytes)).value_or(SymbolImages::Entries());
}

SymbolImages::Entries takeCacheFile()
{
    Preloaded &slot = preloaded();
    {
        const std::lock_guard lock(slot.mutex);
        // Marked under the lock before looking, so that a preload racing past this point stores
        // nothing.
        slot.taken = true;
        if (slot.entries)
            return std::move(*slot.entries);
    }
    // The start-up thread has not read it yet (or there is none): a small file.
    return readCacheFile();
}

// Only the alpha counts: the symbol is tinted with CompositionMode_SourceIn.
QImage alphaOf(const QImage &image)
{
    QImage mask(image.size(), QImage::Format_Alpha8);
    for (int y = 0; y < image.height(); ++y) {
        // The caller passes ARGB32_Premultiplied, whose pixels are whole QRgb words. qAlpha takes
        // each pixel's coverage into one byte of the Alpha8 mask.
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = mask.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = uchar(qAlpha(in[x]));
    }
    return mask;
}

QImage renderMask(const QString &path, int side)
{
    // The suffix check is case-sensitive, so ".SVG" takes the raster path.
    if (path.endsWith(QLatin1String(".svg"))) {
        QImageReader reader(path, "svg");
        // The SVG is rendered at the target size, not scaled from another raster.
        reader.setScaledSize(QSize(side, side));
        const QImage image = reader.read();
        // A reader that could not honour the requested size gives a wrong-sized image, which is
        // refused.
        if (image.isNull() || image.size() != QSize(side, side))
            return QImage();
        return alphaOf(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    const QImage source(path);
    if (source.isNull())
        return QImage();
    // Raster images are stretched into the square with smoothing; the aspect ratio is not kept.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Parts of the square the image does not cover stay at alpha 0.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, side, side), source);
    p.end();
    return alphaOf(image);
}

// What the file keeps: every mask but those of icon files that changed since, and only
// this process's own when the rest would make it large.
SymbolImages::Entries entriesToWrite()
{
    const State &s = state();
    SymbolImages::Entries kept;
    qint64 bytes = 0;
    for (auto it = s.entries.cbegin(); it != s.entries.cend(); ++it) {
        const SymbolImages::Entry &entry = it.value();
        // Failed renders stay in memory so they are not retried, but are never written.
        if (entry.mask.isNull())
            continue;
        const auto seen = s.current.constFind(entry.file.path);
        // Drops entries recorded for an older size or time of a path this process has drawn in a
        // newer version.
        if (seen != s.current.cend() && !(seen.value() == entry.file))
            continue;
        kept.insert(it.key(), entry);
        // Counts pixel bytes only, for example 2304 for a 48-pixel mask.
        bytes += qint64(entry.side) * entry.side;
    }
    // For example, 2000 masks at 48 pixels make about 4.6 million bytes, which is over 4 MiB, so
    // only this process's keys stay.
    if (bytes > kKeptFileBytes) {
        for (auto it = kept.begin(); it != kept.end();)
            it = s.used.contains(it.key()) ? std::next(it) : kept.erase(it);
    }
    return kept;
}

// 0700 whatever the umask, like every folder the application makes in the cache home
// (which this may be the first to make).
bool makePrivateDirectory(const QString &path)
{
    // Missing parents are created first, each at 0700; folders that already exist keep their mode.
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // Stops at the root, whose parent is itself.
    if (parent != path && !makePrivateDirectory(parent))
        return false;
    // EEXIST is accepted because another process may create the folder in between.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}

// Through the one atomic writer, 0600: a reader sees the old file or the new one.
bool writeCacheFile(const SymbolImages::Entries &entries)
{
    const QString path = SymbolImages::cacheFilePath();
    // Without a cache home nothing is written.
    if (path.isEmpty() || !makePrivateDirectory(QFileInfo(path).absolutePath()))
        return false;
    return fileio::writeFileAtomically(path, SymbolImages::encode(entries), mode_t(0600));
}

void scheduleWrite()
{
    State &s = state();
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to run the timer, so nothing is
    // written.
    if (s.writeScheduled || !app)
        return;
    s.writeScheduled = true;
    QTimer::singleShot(kWriteDelayMs, app, [] {
        State &s = state();
        s.writeScheduled = false;
        // A pending quit skips the write and leaves dirty set.
        if (!s.dirty || quitRequested())
            return;
        // dirty is cleared before the snapshot. Masks added while the pool thread writes set it
        // again and schedule another write.
        s.dirty = false;
        // entriesToWrite() runs here, in the capture, on the application thread. The pool thread
        // gets its own copy and never touches State.
        QThreadPool::globalInstance()->start([entries = entriesToWrite()] { writeCacheFile(entries); });
    });
}

void appendBytes(QByteArray &out, const void *data, qsizetype size)
{
    out.append(static_cast<const char *>(data), size);
}

template<typename T>
void appendNumber(QByteArray &out, T value)
{
    // The file is little-endian whatever the host's byte order.
    const T little = qToLittleEndian(value);
    appendBytes(out, &little, sizeof little);
}

// Reads forward through the file's bytes; every read checks what is left.
class Cursor
{
public:
    explicit Cursor(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    const char *take(qsizetype size)
    {
        // The check is written as a subtraction so that large sizes cannot overflow. A failed take
        // returns null and does not advance.
        if (size < 0 || size > m_bytes.size() - m_at)
            return nullptr;
        const char *at = m_bytes.constData() + m_at;
        m_at += size;
        return at;
    }

    template<typename T>
    std::optional<T> number()
    {
        const char *at = take(sizeof(T));
        if (!at)
            return std::nullopt;
        T value;
        // Copied because the bytes may not be aligned for T.
        std::memcpy(&value, at, sizeof value);
        return qFromLittleEndian(value);
    }

    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    // Only a reference is held: the byte array must outlive the cursor.
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

} // namespace

std::optional<SymbolImages::IconFile> SymbolImages::regularFile(const QString &path)
{
    struct stat info {
    };
    // stat follows symbolic links. A missing path or anything but a regular file gives nothing.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Modification time in nanoseconds: 10 seconds and 5 nanoseconds give 10000000005.
    return IconFile{path, qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QImage SymbolImages::mask(const IconFile &file, int side)
{
    State &s = state();
    // The cache file is taken on the first call and never again.
    if (!s.loaded) {
        s.entries = takeCacheFile();
        s.loaded = true;
    }
    if (auto seen = s.current.find(file.path); seen == s.current.end())
        s.current.insert(file.path, file);
    else if (!(seen.value() == file))
        seen.value() = file;

    const QString key = keyOf(file, side);
    // Cached null masks are returned as hits too, so a failed render is not retried.
    if (auto it = s.entries.constFind(key); it != s.entries.cend()) {
        s.used.insert(key);
        return it.value().mask;
    }
    // Checked only on a miss; decoded entries were already bounded by decode.
    if (side <= 0 || side > kMaxSide)
        return QImage();
    const QImage made = renderMask(file.path, side);
    // At the limit the whole map is dropped rather than single entries evicted.
    if (s.entries.size() >= kMemoryLimit)
        s.entries.clear();
    s.entries.insert(key, Entry{file, side, made});
    s.used.insert(key);
    // Failed renders do not trigger a write.
    if (!made.isNull()) {
        s.dirty = true;
        scheduleWrite();
    }
    return made;
}

void SymbolImages::preload()
{
    Preloaded &slot = preloaded();
    {
        const std::lock_guard lock(slot.mutex);
        // Returns at once when the application thread already claimed the slot or a preload
        // already filled it.
        if (slot.taken || slot.entries)
            return;
    }
    // The disk read happens outside the lock, so takeCacheFile is never held up by it.
    Entries entries = readCacheFile();
    const std::lock_guard lock(slot.mutex);
    // When the application thread took the slot meanwhile, it has read the file itself, and this
    // copy is dropped.
    if (!slot.taken)
        slot.entries = std::move(entries);
}

QString SymbolImages::cacheFilePath()
{
    // Worked out once; later changes to the cache location are not seen.
    static const QString path = [] {
        const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        return home.isEmpty() ? QString() : home + QStringLiteral("/quillmere-onboarding/symbol-masks");
    }();
    return path;
}

QByteArray SymbolImages::encode(const Entries &entries)
{
    QByteArray out;
    appendBytes(out, kMagic, sizeof kMagic);
    quint32 count = 0;
    // The count comes before the entries, so null masks are left out of it just as they are
    // skipped below.
    for (const Entry &entry : entries)
        count += !entry.mask.isNull();
    appendNumber(out, count);
    for (const Entry &entry : entries) {
        if (entry.mask.isNull())
            continue;
        const QByteArray path = entry.file.path.toUtf8();
        appendNumber(out, quint32(path.size()));
        out.append(path);
        appendNumber(out, qint64(entry.file.size));
        appendNumber(out, qint64(entry.file.modifiedNs));
        appendNumber(out, quint16(entry.side));
        for (int y = 0; y < entry.side; ++y)
            appendBytes(out, entry.mask.constScanLine(y), entry.side);
    }
    return out;
}

std::optional<SymbolImages::Entries> SymbolImages::decode(const QByteArray &bytes)
{
    Cursor in(bytes);
    const char *magic = in.take(sizeof kMagic);
    if (!magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const auto count = in.number<quint32>();
    if (!count || *count > kMaxEntries)
        return std::nullopt;
    Entries entries;
    entries.reserve(qsizetype(*count));
    for (quint32 i = 0; i < *count; ++i) {
        const auto pathSize = in.number<quint32>();
        // A missing length or a path shorter than its length fails the whole file.
        const char *path = pathSize ? in.take(qsizetype(*pathSize)) : nullptr;
        if (!path)
            return std::nullopt;
        Entry entry;
        entry.file.path = QString::fromUtf8(path, qsizetype(*pathSize));
        const auto size = in.number<qint64>();
        const auto modified = in.number<qint64>();
        const auto side = in.number<quint16>();
        // Size and time need only be present; side must be 1 to 1024.
        if (!size || !modified || !side || *side == 0 || *side > kMaxSide)
            return std::nullopt;
        entry.file.size = *size;
        entry.file.modifiedNs = *modified;
        entry.side = *side;
        // side × side bytes, for example 1024 for a 32-pixel mask.
        const char *pixels = in.take(qsizetype(entry.side) * entry.side);
        if (!pixels)
            return std::nullopt;
        entry.mask = QImage(entry.side, entry.side, QImage::Format_Alpha8);
        // Copied row by row into the padded scan lines of the new image.
        for (int y = 0; y < entry.side; ++y)
            std::memcpy(entry.mask.scanLine(y), pixels + qsizetype(y) * entry.side, size_t(entry.side));
        // A repeated key replaces the earlier entry.
        entries.insert(keyOf(entry.file, entry.side), std::move(entry));
    }
    // Trailing bytes make the file invalid as a whole.
    if (!in.atEnd())
        return std::nullopt;
    return entries;
}

bool SymbolImages::writeNowForTesting()
{
    State &s = state();
    if (!s.dirty)
        return false;
    s.dirty = false;
    // Writes synchronously on the calling thread, without the timer or the pool.
    return writeCacheFile(entriesToWrite());
}

void SymbolImages::resetForTesting()
{
    // Clears the application-thread state and the preload slot, so the next mask() call takes the
    // cache again.
    state() = State();
    const std::lock_guard lock(preloaded().mutex);
    preloaded().taken = false;
    preloaded().entries.reset();
}

} // namespace quillmere::platform
