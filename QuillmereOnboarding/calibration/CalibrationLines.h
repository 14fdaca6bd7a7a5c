#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

namespace quillmere {

// Event lines are a few hundred bytes and log lines rarely longer; a child or a runtime
// writing more (or never a line feed) must not grow this process.
inline constexpr qsizetype kCalibrationLineMaxBytes = 64 * 1024;

// Splits a byte stream into lines at line feeds, keeping at most `maxLineBytes` of each
// line: the rest of a longer one is dropped up to its line feed. Each byte is scanned
// once, however long a line waits for its end.
class BoundedLineSplitter
{
public:
    explicit BoundedLineSplitter(qsizetype maxLineBytes = kCalibrationLineMaxBytes)
        : m_maxLineBytes(maxLineBytes)
    {
    }

    // Calls `handle(QByteArrayView line, bool truncated)` for each line the bytes end.
    template<typename Handle>
    void append(QByteArrayView bytes, Handle &&handle)
    {
        while (!bytes.isEmpty()) {
            const void *found = std::memchr(bytes.data(), '\n', size_t(bytes.size()));
            if (!found) {
                keep(bytes);
                return;
            }
            const qsizetype feed = static_cast<const char *>(found) - bytes.data();
            keep(bytes.first(feed));
            handle(QByteArrayView(m_line), m_truncated);
            m_line.resize(0);
            m_truncated = false;
            bytes = bytes.sliced(feed + 1);
        }
    }

    // The bytes after the last line feed, handed over as a last line when there are any.
    template<typename Handle>
    void finish(Handle &&handle)
    {
        if (!m_line.isEmpty() || m_truncated)
            handle(QByteArrayView(m_line), m_truncated);
        m_line = QByteArray();
        m_truncated = false;
    }

private:
    void keep(QByteArrayView piece)
    {
        const qsizetype room = m_maxLineBytes - m_line.size();
        if (piece.size() > room) {
            m_line.append(piece.first(room));
            m_truncated = true;
        } else {
            m_line.append(piece);
        }
    }

    qsizetype m_maxLineBytes;
    QByteArray m_line;
    bool m_truncated = false;
};

// The longest start of `bytes` that does not end inside a UTF-8 sequence.
QByteArrayView wholeUtf8Prefix(QByteArrayView bytes);

} // namespace quillmere
