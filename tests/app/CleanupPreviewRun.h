#pragma once

// Runs the built executable's cleanup preview, for the tests that start it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace quillmere::testing {

struct PreviewRun {
    int status = -1;
    QByteArray standardError;
};

// The real executable, off screen or with no display at all, in this test's
// isolated home, from `folder`.
inline PreviewRun runPreview(const QStringList &arguments, const QString &folder, bool withoutDisplay = false)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (withoutDisplay) {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // A session's private runtime folder, as a desktop login gives one (Qt warns without).
    static QTemporaryDir runtimeFolder;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder.path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUILLMERE_APP_EXECUTABLE), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardError()};
}

inline QStringList preview(const QString &path, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--render-cleanup-preview"), path} + more;
}

} // namespace quillmere::testing
