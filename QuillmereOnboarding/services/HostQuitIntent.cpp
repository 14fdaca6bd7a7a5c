/*
 * Builds, writes and deletes the JSON file a quitting settings helper leaves for the runtime host.
 * hostQuitIntentJSON stamps the request in UTC, persistHostQuitIntent creates the folder and then
 * writes those bytes atomically with owner-only permissions, and removeHostQuitIntent deletes the
 * file at the same path.
 */
#include "services/HostQuitIntent.h"

#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmere {

const QString &hostQuitIntentURL()
{
    return paths::hostQuitIntentFileURL();
}

QByteArray hostQuitIntentJSON(const QString &bundleIdentifier, qint64 pid, const QDateTime &requestedAt)
{
    // Converted to UTC first, so the ISO text ends in "Z" whatever the local time zone.
    QJsonObject object{
        {QStringLiteral("host_pid"), pid},
        {QStringLiteral("requested_at"), requestedAt.toUTC().toString(Qt::ISODate)},
    };
    if (!bundleIdentifier.isEmpty())
        object.insert(QStringLiteral("runtime_bundle_id"), bundleIdentifier);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool persistHostQuitIntent(const QString &bundleIdentifier, qint64 pid, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QString error;
    if (!fileio::ensureDirectory(folder)) {
        error = QStringLiteral("cannot create %1").arg(folder);
    } else if (fileio::writeFileAtomically(path,
                                           hostQuitIntentJSON(bundleIdentifier, pid, QDateTime::currentDateTimeUtc()),
                                           mode_t(0600), &error)) {
        return true;
    }
    // Both failures are logged here: a folder that cannot be made, or the text writeFileAtomically
    // left in `error`.
    qWarning().noquote() << QStringLiteral("Failed to persist Quillmere host quit intent: %1").arg(error);
    return false;
}

void removeHostQuitIntent(const QString &path)
{
    QFile::remove(path);
}

} // namespace quillmere
