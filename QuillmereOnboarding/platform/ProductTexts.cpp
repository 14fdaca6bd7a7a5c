#include "platform/PlatformWords.h"

namespace quillmere::platform {

const QList<std::pair<QString, QString>> &platformWordTable()
{
#ifdef Q_OS_MACOS
    static const QList<std::pair<QString, QString>> table;
#else
    // Longer nouns first, so "macOS Display Settings" is not taken apart by a shorter one.
    // Keys are named as the keys of a PC keyboard are labelled: the stored "command" is
    // Super and "option" is Alt. "Cmd" is only taken in the key messages' own phrases.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("Cmd, Ctrl, Option, or Shift"), QStringLiteral("Super, Ctrl, Alt, or Shift")},
        {QStringLiteral("macOS Display Settings"), QStringLiteral("the display settings")},
        {QStringLiteral("macOS Displays"), QStringLiteral("the display settings")},
        {QStringLiteral("Quillmere.app"), QStringLiteral("Quillmere")},
        {QStringLiteral("on macOS"), QStringLiteral("on Linux")},
        {QStringLiteral("Finder"), QStringLiteral("the file manager")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("your Mac"), QStringLiteral("your computer")},
        {QStringLiteral("Cmd or Ctrl"), QStringLiteral("Super or Ctrl")},
        {QStringLiteral("\u2318"), QStringLiteral("Super")},
        {QStringLiteral("\u2325"), QStringLiteral("Alt")},
        {QStringLiteral("\u2303"), QStringLiteral("Ctrl")},
        {QStringLiteral("\u21E7"), QStringLiteral("Shift")},
    };
#endif
    return table;
}

QString platformWords(const QString &text)
{
    QString result = text;
    for (const auto &[mac, here] : platformWordTable())
        result.replace(mac, here);
    return result;
}

} // namespace quillmere::platform
