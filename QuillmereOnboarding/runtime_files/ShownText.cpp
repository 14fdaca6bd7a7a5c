#include "runtime_files/ShownText.h"

namespace quillmere::text {

QString cappedForDisplay(QString text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength - 1;
    // Never half of a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    text.append(QChar(0x2026));
    return text;
}

} // namespace quillmere::text
