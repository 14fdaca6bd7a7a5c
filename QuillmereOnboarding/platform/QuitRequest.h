#pragma once

namespace quillmere::platform {

// Whether this process has been asked to quit (a termination signal, or the application's
// own quit). Work that only serves a window still to come (a refresh, a search, an
// icon) is not started once it is set, and long work of that kind stops early, so that
// the quit is acted on at once. Only a flag: the quit itself takes the orderly path.
bool quitRequested();
// Async-signal-safe: a signal handler calls it.
void setQuitRequested();
// For an application object that ends without ending the process (tests).
void clearQuitRequested();

// While one lives, the process-table scans of its thread stop as soon as a quit is
// requested, and read as a table that could not be read. For reads whose answer a quit
// makes moot; never around one the quit itself needs (stopping other instances).
class ScansStopOnQuit
{
public:
    ScansStopOnQuit();
    ~ScansStopOnQuit();
    ScansStopOnQuit(const ScansStopOnQuit &) = delete;
    ScansStopOnQuit &operator=(const ScansStopOnQuit &) = delete;

    // Whether the current thread's scans stop now.
    static bool stopsNow();

private:
    bool m_outer;
};

} // namespace quillmere::platform
