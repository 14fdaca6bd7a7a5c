#pragma once

#include <QObject>

#include <chrono>
#include <thread>

class QSocketNotifier;

namespace quillmere {

// Turns SIGTERM, SIGINT and SIGHUP (a closed terminal) into a signal on the GUI thread, so
// that they take the same orderly quit path as the Quit command. SIGQUIT keeps its default
// (a core dump on request). One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Catches the three from this moment to the end of the process; main() calls it first
    // thing. A signal that arrives before the event loop runs waits in a pipe and is acted
    // on then; one after the loop has ended changes nothing. A SIGHUP ignored by whoever
    // started the process (nohup) stays ignored.
    static void install();

    // Calls install() when main() has not.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

// How long the start may still wait for its display after a quit signal before the process
// ends without its event loop.
inline constexpr std::chrono::milliseconds kDisplayWaitAfterQuit{1000};

// While one lives, the start waits for its display, which may never answer (an X server
// that takes the connection and is stopped). A quit signal that comes then, or came before,
// ends the process with status 0 when the wait has not ended `afterQuit` later: nothing the
// user did is under way yet, and no event loop would see the quit. A wait that ends in time
// leaves the quit to the event loop, in order. main() holds one until Qt has its connection.
class DisplayWait
{
public:
    explicit DisplayWait(std::chrono::milliseconds afterQuit = kDisplayWaitAfterQuit);
    ~DisplayWait();
    DisplayWait(const DisplayWait &) = delete;
    DisplayWait &operator=(const DisplayWait &) = delete;

private:
    std::thread m_watcher;
};

} // namespace quillmere
