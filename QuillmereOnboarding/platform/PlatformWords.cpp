/*
 * Rewrites Mac nouns in a text into this platform's words by replacing each table entry in turn.
 * On macOS the table is empty, so the text comes back unchanged.
 */
#include "platform/PlatformWords.h"

namespace quillmere::platform {

const QList<std::pair<QString, QString>> &platformWordTable()
{
#ifdef Q_OS_MACOS
    static const QList<std::pair<QString, QString>> table;
#else
    // Longer nouns first, so "macOS Display Settings" is not taken apart by a shorter one.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("macOS Display Settings"), QStringLiteral("the display settings")},
        {QStringLiteral("macOS Displays"), QStringLiteral("the display settings")},
        {QStringLiteral("Quillmere.app"), QStringLiteral("Quillmere")},
        {QStringLiteral("Finder"), QStringLiteral("the file manager")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("your Mac"), QStringLiteral("your computer")},
    };
#endif
    return table;
}

QString platformWords(const QString &text)
{
    QString result = text;
    // Each replacement works on the result of the ones before it, and the match is case-sensitive.
    for (const auto &[mac, here] : platformWordTable())
        result.replace(mac, here);
    return result;
}

} // namespace quillmere::platform
