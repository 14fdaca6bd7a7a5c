#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace quillmere {

// The one way a store does file work off the GUI thread: a serial queue on a thread of its
// own. Jobs run one at a time in the order posted; what a job hands back runs on the
// owner's thread, and only while the owner lives (and has not quit).
//
//     m_files.run(QStringLiteral("a read"), [path] { return read(path); },
//                 [this](Bytes bytes) { publish(bytes); });
//
// A job never touches its owner: it takes copies, or state shared with the owner, and
// hands back a call. Posting is for the owner's thread.
//
// At quit (finish(), which the destructor calls) there is one rule: what is queued gets the
// quit bound to run as usual; then stopping() rises, so that the job running and those
// behind it end their waits at once (another process's lock, a long decode) and run out
// fast. Whatever is still not over kStopGrace later is dropped: jobs not started never
// run (a job posted with a `notStarted` call has that call run instead, on the quitting
// thread, so its owner can keep it for later; any other is named in the log), and a job
// stuck in the system goes on on its own thread, its results going nowhere. Such a job
// may use anything static, so a process that has one left ends without running the
// static destructors (jobsOutlivingQuit()).
class FileWorker
{
public:
    static constexpr std::chrono::milliseconds kStopGrace{500};

    // Called on the worker as each job starts, with its name, before it runs. Tests hold a
    // job there for as long as they like, standing for one stuck in the system; the
    // application never sets it.
    using JobStart = std::function<void(const QString &what)>;

    // The queue, shared with the thread, which outlives the worker when a job is stuck.
    struct State;

    // Hands a call to the owner's thread; safe on any thread, copied into jobs.
    class HandBack
    {
    public:
        void operator()(std::function<void()> call) const;

    private:
        friend class FileWorker;
        std::shared_ptr<State> m_state;
    };

    FileWorker(QObject *owner, QString name, std::chrono::milliseconds quitBound, JobStart jobStart = {});
    ~FileWorker();
    FileWorker(const FileWorker &) = delete;
    FileWorker &operator=(const FileWorker &) = delete;

    // `what` names the job in the log when it is dropped at quit; `notStarted`, when given,
    // is called in its place by a quit that drops it before it started.
    void post(QString what, std::function<void()> job, std::function<void()> notStarted = {});
    // `work()` on the worker, then `done(result)` on the owner's thread.
    template<typename Work, typename Done>
    void run(QString what, Work work, Done done, std::function<void()> notStarted = {})
    {
        post(
            std::move(what),
            [back = handBack(), work = std::move(work), done = std::move(done)]() mutable {
                back([result = work(), done = std::move(done)]() mutable { done(std::move(result)); });
            },
            std::move(notStarted));
    }
    HandBack handBack() const;

    // The owner is going: waits that serve only the owner (a read to publish) can end.
    const std::atomic<bool> *quitting() const;
    // The quit bound has passed: every wait ends now.
    const std::atomic<bool> *stopping() const;

    // Until every job posted so far has run, at most `timeout`; true when they all have.
    // Nothing is stopped or dropped.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    // The quit, as above; true when every job ran to its end. Later posts are dropped.
    bool finish();

    // Jobs of finished workers, in the whole process, that are still running.
    static int jobsOutlivingQuit();

private:
    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_quitBound;
    std::thread m_thread;
    bool m_finished = false;
    bool m_finishedClean = true;
};

} // namespace quillmere
