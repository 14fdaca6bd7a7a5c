#pragma once

#include <QString>
#include <QtGlobal>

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

// Loads the library at `path` and looks up `symbol`. The file is opened without waiting
// (a FIFO there would block the open for good) and must be a regular file of this
// machine's ELF kind whose size covers every segment the loader maps (a truncated library
// faults when its missing pages are touched); the loader then maps this very file through
// its descriptor. The library stays loaded. Safe on any thread.
LoadedModule loadCheckedModule(const QString &path, const char *symbol);

} // namespace quillmere::platform
