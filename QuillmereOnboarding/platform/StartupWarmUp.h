#pragma once

#include <thread>
#include <vector>

namespace quillmere::platform {

// Reading that every start needs before its first paint, done on a thread of its own while
// Qt connects to the display and the first window is built. The jobs run in order; nothing
// waits for them (each job's consumer does the work itself when it gets there first). The
// destructor joins the thread: declare it before the application object, so that it
// outlives what the jobs warm (Qt's font database).
class StartupWarmUp
{
public:
    explicit StartupWarmUp(std::vector<void (*)()> jobs);
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

private:
    std::thread m_thread;
};

// The desktop's font configuration (fontconfig) reads its configuration files and font
// caches the first time anything asks it: 10 to 15 ms of CPU at the first font resolved.
// Safe on any thread; when the GUI thread asks meanwhile, fontconfig builds a second copy
// and keeps one of the two rather than waiting.
void startFontConfiguration();

} // namespace quillmere::platform
