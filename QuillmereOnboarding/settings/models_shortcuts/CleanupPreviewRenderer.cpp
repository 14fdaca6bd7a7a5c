#include "settings/models_shortcuts/CleanupPreviewRenderer.h"

#include "services/LaunchOptions.h"

#include <cstdio>

namespace quillmere {

int renderCleanupPreview(const QStringList &arguments)
{
    const auto path = argumentValue(arguments, QStringLiteral("--render-cleanup-preview"));
    // An empty path is a missing one, as for --render-preview.
    if (!path || path->isEmpty() || path->startsWith(QLatin1String("--"))) {
        std::fputs("Provide a PNG output path after --render-cleanup-preview.\n", stderr);
        return 2;
    }
    // The writing-cleanup card does not exist in this build yet, so there is nothing
    // to render: report the failure rather than write an empty image.
    std::fputs("Could not render cleanup preview.\n", stderr);
    return 1;
}

} // namespace quillmere
