#pragma once

#include "services/CalibrationConnectedDisplay.h"

#include <QList>
#include <QMap>
#include <QString>

// The calibration fixture the shell-geometry preview draws from, so that the picture
// depends on neither the user's calibration nor their settings.
namespace quillmere::preview {

struct FixtureFolder {
    // ".../quillmere-preview/zone_model_bundle".
    QString path;
    // False when "quillmere-preview" is not a private folder of this user (a link, a
    // file, another user's folder): then nothing is removed or written there.
    bool usable = false;
};

// The fixture folder under TMPDIR, else XDG_RUNTIME_DIR, else the system's temporary
// folder: "quillmere-preview" is created with mode 0700 and used only when it is a real
// folder owned by this user; a leftover "zone_model_bundle" is removed without following
// links and made afresh.
FixtureFolder preparePreviewFixtureFolder();

// The current time in UTC, whole seconds, "Z".
QString previewTimestamp();

// "manifest.json" in `folder`, pretty-printed, written atomically; failures ignored.
void writePreviewCalibrationManifest(const QString &folder, const QList<CalibrationConnectedDisplay> &displays,
                                     const QString &now);

// Fewer than two displays: none; otherwise the first gets 4 and every other 6.
QMap<QString, qint64> previewDisplayZoneOverrides(const QList<CalibrationConnectedDisplay> &displays);

} // namespace quillmere::preview
