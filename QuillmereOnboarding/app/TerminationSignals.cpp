#include "app/TerminationSignals.h"

#include "platform/QuitRequest.h"

#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace quillmere {
namespace {

int g_pipe[2] = {-1, -1};
// The display wait's watcher reads here: 'q' a quit signal, 'e' the wait is over. Made
// once and never closed, so that a handler never writes to a descriptor reused meanwhile.
int g_wake[2] = {-1, -1};
std::atomic<bool> g_waitingForDisplay{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

constexpr char kQuit = 'q';
constexpr char kWaitEnded = 'e';

extern "C" void forwardSignal(int signalNumber)
{
    // Only async-signal-safe calls here: mark the quit, so that work in progress on the
    // GUI thread stops early, and hand the number to the event loop.
    platform::setQuitRequested();
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    if (g_waitingForDisplay.load(std::memory_order_relaxed))
        n = ::write(g_wake[1], &kQuit, 1);
    errno = saved;
}

// Until the wait ends: once a quit came, it may last `afterQuit` more, then the process ends.
void watchDisplayWait(std::chrono::milliseconds afterQuit)
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeoutMs = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        pollfd wake{g_wake[0], POLLIN, 0};
        const int ready = ::poll(&wake, 1, timeoutMs);
        if (ready == 0) {
            std::fputs("Asked to quit while the display still did not answer: nothing is under way yet, so the "
                       "start ends here.\n",
                       stderr);
            ::_exit(0);
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        char bytes[64];
        const ssize_t count = ::read(g_wake[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == kWaitEnded)
                return;
            if (!deadline)
                deadline = Clock::now() + afterQuit;
        }
    }
}

} // namespace

void TerminationSignals::install()
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    if (g_pipe[0] < 0)
        return;
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    struct sigaction action {
    };
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // Started with nohup, the user asked for the hang-up to pass us by.
    struct sigaction hangUp {
    };
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        ::sigaction(SIGHUP, &action, nullptr);
    // A launcher may start us with them blocked; one sent before main() then arrives now.
    sigset_t caught;
    sigemptyset(&caught);
    sigaddset(&caught, SIGTERM);
    sigaddset(&caught, SIGINT);
    sigaddset(&caught, SIGHUP);
    ::pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    install();
    if (g_pipe[0] < 0)
        return;
    // The pipe may already hold a signal caught during start-up: the notifier reports
    // it as soon as the event loop runs.
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            emit terminationRequested(byte);
    });
}

// The handlers stay until the process ends: a signal that comes once the quit is under way
// (while the stores wait out their bounds, or as the process exits) only marks the quit
// again, and the exit status stays the quit's.
TerminationSignals::~TerminationSignals() = default;

DisplayWait::DisplayWait(std::chrono::milliseconds afterQuit)
{
    TerminationSignals::install();
    if (g_wake[0] < 0)
        return;
    char stale[64];
    while (::read(g_wake[0], stale, sizeof stale) > 0) { }
    g_waitingForDisplay.store(true, std::memory_order_relaxed);
    m_watcher = std::thread(watchDisplayWait, afterQuit);
    // A quit caught before the wait began counts from now.
    if (platform::quitRequested()) {
        [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &kQuit, 1);
    }
}

DisplayWait::~DisplayWait()
{
    if (!m_watcher.joinable())
        return;
    g_waitingForDisplay.store(false, std::memory_order_relaxed);
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &kWaitEnded, 1);
    m_watcher.join();
}

} // namespace quillmere
