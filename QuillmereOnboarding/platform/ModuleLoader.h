#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace quillmere::platform {

// `fileName` in the running executable's own folder (found through /proc/self/exe, not
// the command line or the environment), so no search path is consulted.
QString moduleBesideExecutable(const QString &fileName);

// What loading a module gave: its entry point, or why there is none.
struct LoadedModule {
    QFunctionPointer entry = nullptr;
    // "cannot load <path> (<reason>)" or "<path> has no <symbol>" when there is no entry.
    QString problem;
};

// Loads the library at `path` and looks up `symbol`, only when the file holds the very
// bytes this executable was built with: their SHA-256 digest must be `expectedSha256`
// (lower-case hex, from ModuleDigests.h). A damaged file (cut short, zeroed, another
// library under the name) is never handed to the dynamic loader, which may crash on it.
// The file is opened without waiting (a FIFO there would block the open for good) and
// must be a regular file; the digest is taken from that descriptor, and the loader then
// maps this very file through it. The library stays loaded. Reads the whole file: call it
// off the GUI thread.
LoadedModule loadCheckedModule(const QString &path, const char *symbol, const char *expectedSha256);

// loadCheckedModule on a thread of its own that nothing ever waits for (a load stuck in
// the dynamic loader holds up no other thread), its result handed to `done` on
// `context`'s thread; dropped when `context` is gone by then.
void loadCheckedModuleInBackground(const QString &path, const char *symbol, const char *expectedSha256,
                                   QObject *context, std::function<void(const LoadedModule &)> done);

} // namespace quillmere::platform
