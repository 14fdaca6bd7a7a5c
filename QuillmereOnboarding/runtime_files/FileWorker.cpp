#include "runtime_files/FileWorker.h"

#include <QDebug>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace quillmere {

struct FileWorker::State {
    struct Job {
        QString what;
        std::function<void()> run;
        std::function<void()> notStarted;
    };
    QString name;
    FileWorker::JobStart jobStart;

    std::mutex mutex;
    std::condition_variable posted;
    std::condition_variable idle;
    std::deque<Job> jobs;
    // The job running now, named for the log.
    QString running;
    bool busy = false;
    // No job is taken any more once the queue is empty.
    bool closed = false;
    // The quit left the job running behind; counted in jobsOutliving until it ends.
    bool outlivesQuit = false;

    std::atomic<bool> quitting{false};
    std::atomic<bool> stopping{false};

    // Cleared when the owner quits or is destroyed; guarded by ownerMutex.
    std::mutex ownerMutex;
    QObject *owner = nullptr;

    bool isIdle() const { return jobs.empty() && !busy; }
};

namespace {

std::atomic<int> jobsOutliving{0};

void drain(const std::shared_ptr<FileWorker::State> &state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->posted.wait(lock, [&] { return !state->jobs.empty() || state->closed; });
        if (state->jobs.empty()) {
            if (state->outlivesQuit)
                --jobsOutliving;
            return;
        }
        std::function<void()> job = std::move(state->jobs.front().run);
        state->running = std::move(state->jobs.front().what);
        state->jobs.pop_front();
        state->busy = true;
        lock.unlock();
        if (state->jobStart)
            state->jobStart(state->running);
        job();
        // What the job holds goes here, off the owner's thread.
        job = nullptr;
        lock.lock();
        state->busy = false;
        state->running.clear();
        if (state->jobs.empty())
            state->idle.notify_all();
    }
}

} // namespace

void FileWorker::HandBack::operator()(std::function<void()> call) const
{
    const std::lock_guard lock(m_state->ownerMutex);
    if (!m_state->owner)
        return;
    QMetaObject::invokeMethod(
        m_state->owner,
        [state = m_state, call = std::move(call)] {
            {
                // Quit since the call was handed back.
                const std::lock_guard ownerLock(state->ownerMutex);
                if (!state->owner)
                    return;
            }
            call();
        },
        Qt::QueuedConnection);
}

FileWorker::FileWorker(QObject *owner, QString name, std::chrono::milliseconds quitBound, JobStart jobStart)
    : m_state(std::make_shared<State>())
    , m_quitBound(quitBound)
{
    m_state->name = std::move(name);
    m_state->jobStart = std::move(jobStart);
    m_state->owner = owner;
    // An owner that outlives its worker is no concern; one destroyed first hands nothing
    // back from then on.
    QObject::connect(owner, &QObject::destroyed, [state = m_state] {
        const std::lock_guard lock(state->ownerMutex);
        state->owner = nullptr;
    });
    m_thread = std::thread(drain, m_state);
}

FileWorker::~FileWorker()
{
    finish();
}

void FileWorker::post(QString what, std::function<void()> job, std::function<void()> notStarted)
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->closed) {
            m_state->jobs.push_back({std::move(what), std::move(job), std::move(notStarted)});
            m_state->posted.notify_one();
            return;
        }
    }
    qWarning().noquote() << QStringLiteral("%1: asked for after the quit, dropped: %2").arg(m_state->name, what);
}

FileWorker::HandBack FileWorker::handBack() const
{
    HandBack back;
    back.m_state = m_state;
    return back;
}

const std::atomic<bool> *FileWorker::quitting() const
{
    return &m_state->quitting;
}

const std::atomic<bool> *FileWorker::stopping() const
{
    return &m_state->stopping;
}

bool FileWorker::waitUntilIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->idle.wait_for(lock, timeout, [&] { return m_state->isIdle(); });
}

bool FileWorker::finish()
{
    if (std::exchange(m_finished, true))
        return m_finishedClean;
    m_state->quitting = true;
    bool clean = waitUntilIdle(m_quitBound);
    if (!clean) {
        m_state->stopping = true;
        clean = waitUntilIdle(kStopGrace);
    }
    std::deque<State::Job> dropped;
    QString stuck;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        dropped = std::exchange(m_state->jobs, {});
        stuck = m_state->busy ? m_state->running : QString();
        if (m_state->busy) {
            m_state->outlivesQuit = true;
            ++jobsOutliving;
        }
        m_state->posted.notify_all();
    }
    {
        const std::lock_guard lock(m_state->ownerMutex);
        m_state->owner = nullptr;
    }
    if (!stuck.isEmpty())
        qWarning().noquote()
            << QStringLiteral("%1: still running at the quit, ends with the process: %2").arg(m_state->name, stuck);
    // In the order posted, so that an owner keeping them keeps that order.
    for (const auto &job : dropped) {
        if (job.notStarted)
            job.notStarted();
        else
            qWarning().noquote()
                << QStringLiteral("%1: not started by the quit, dropped: %2").arg(m_state->name, job.what);
    }
    // Jobs dropped here let go of what they hold on this thread.
    dropped.clear();
    if (stuck.isEmpty())
        m_thread.join();
    else
        m_thread.detach();
    m_finishedClean = clean && stuck.isEmpty();
    return m_finishedClean;
}

int FileWorker::jobsOutlivingQuit()
{
    return jobsOutliving.load();
}

} // namespace quillmere
