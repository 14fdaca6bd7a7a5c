#pragma once

#include <QStringList>

namespace quillmere {

// The one-shot renderer of the writing-cleanup card: reads the PNG path after
// "--render-cleanup-preview" and returns the process's exit status (0 written, 1 render
// or write failure, 2 no output path).
int renderCleanupPreview(const QStringList &arguments);

} // namespace quillmere
