#include "runtime_files/CalibrationModelPath.h"

#include "runtime_files/SharedPaths.h"
#include "runtime_files/TextConventions.h"

#include <QDir>

namespace quillmere::paths {

QString calibrationModelPath(const QString &configured)
{
    const QString name = text::trimmed(configured);
    if (name.isEmpty())
        return defaultCalibrationModelURL();
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        return expandTilde(name);
    // A bare name means the shared folder, where the runtime keeps its models, not
    // whatever folder the application happened to be started from.
    return QDir::cleanPath(QDir(runtimeCacheDirectory()).absoluteFilePath(name));
}

} // namespace quillmere::paths
