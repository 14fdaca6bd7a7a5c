/*
 * Builds the vocabulary-domain errors that carry fixed messages, and wraps an errno as a
 * POSIX-domain error whose message is the C library's text for it.
 */
#include "vocabulary/VocabularyError.h"

#include <cstring>

namespace quillmere {

VocabularyError VocabularyError::newerSchema()
{
    return vocabulary(kNewerSchema, QStringLiteral("This vocabulary was created by a newer version of Quillmere."));
}

VocabularyError VocabularyError::unreadableFile()
{
    return vocabulary(kUnreadableFile,
                      QStringLiteral("Quillmere couldn\u2019t read your vocabulary file, so it left it unchanged."));
}

VocabularyError VocabularyError::posix(int code)
{
    // The errno stays the code, so callers can still match it with is(Domain::posix, code).
    return {Domain::posix, code, QString::fromLocal8Bit(std::strerror(code))};
}

} // namespace quillmere
