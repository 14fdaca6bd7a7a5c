#pragma once

#include <QList>
#include <QString>

#include <utility>

// The product's texts name the Mac, its file manager, its settings and its modifier keys
// (⌘ ⌥ ⌃ ⇧, "Cmd"). Everywhere else those words are replaced through one table, so every
// other word stays as written.
namespace quillmere::platform {

// `text` in this platform's words (unchanged on macOS).
QString platformWords(const QString &text);

// The table: each Mac noun with the word used here, longest first.
const QList<std::pair<QString, QString>> &platformWordTable();

} // namespace quillmere::platform
