#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which web origins the application talks to, and the device install identifier.
namespace quillmere::origins {

// Built-in origins (build settings), fixed on first use.
const QUrl &defaultAPIOrigin();
const QUrl &defaultSiteOrigin();

bool isSecureReleaseBuild();
bool allowsDevOverrides();
std::optional<QString> overridableSetting(const QString &propertyListKey, const char *environmentVariable);

QUrl apiOrigin();
QUrl siteOrigin();

// True for a short printable token: 1 to 64 of letters, digits, '.', '_' and '-'.
bool isAcceptableInstallID(const QString &value);
// The identifier kept in the shared runtime folder, created on first use.
QString installID();

} // namespace quillmere::origins
