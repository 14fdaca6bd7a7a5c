/*
 * Answers named system-value queries from bytes a test stored, failing with errno ENOENT and -1
 * for any name never stored.
 */
#include "PlatformDoubles.h"

#include <cerrno>

namespace quillmere::platform {

int FixedSystemValues::queryByName(const char *name, void *value, std::size_t *size) const
{
    const auto it = m_values.constFind(QByteArray(name));
    if (it == m_values.constEnd()) {
        errno = ENOENT;
        return -1;
    }
    return answerQuery(*it, value, size);
}

void FixedSystemValues::setInt32(const QByteArray &name, qint32 value)
{
    // Stores the value's four bytes in the machine's own byte order.
    m_values.insert(name, QByteArray(reinterpret_cast<const char *>(&value), sizeof value));
}

} // namespace quillmere::platform
