#pragma once

#include "runtime_files/Result.h"

#include <QString>

#include <optional>

namespace quillmere {

// Why a vocabulary edit failed, with a message ready to show. POSIX failures keep their
// errno as the code.
struct VocabularyError {
    enum class Domain { vocabulary, posix };
    Domain domain = Domain::vocabulary;
    int code = 0;
    QString message;

    // "QuillmereVocabulary" codes.
    static constexpr int kInvalidInput = 1;
    static constexpr int kHeardAsTooLong = 2;
    static constexpr int kNewerSchema = 3;
    static constexpr int kUnreadableFile = 4;

    static VocabularyError vocabulary(int code, const QString &message) { return {Domain::vocabulary, code, message}; }
    static VocabularyError newerSchema();
    static VocabularyError unreadableFile();
    static VocabularyError posix(int code);

    bool is(Domain d, int c) const { return domain == d && code == c; }
};

// Nothing on success.
using VocabularyStatus = std::optional<VocabularyError>;

// A value, or the error that prevented it.
template<typename T>
using VocabularyResult = Result<T, VocabularyError>;

} // namespace quillmere
