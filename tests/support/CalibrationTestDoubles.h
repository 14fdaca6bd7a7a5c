#pragma once

#include "calibration/CalibrationBackend.h"
#include "calibration/CalibrationHelpers.h"
#include "calibration/CalibrationRunner.h"
#include "calibration/FullscreenPresenter.h"

#include <QCoreApplication>
#include <QList>

#include <optional>
#include <utility>

namespace quillmere::testing {

// Puts a presenter factory in force for one scope, then the one before it back.
class ScopedPresenterFactory
{
public:
    explicit ScopedPresenterFactory(FullscreenPresenter::Factory factory)
        : m_previous(FullscreenPresenter::setFactory(std::move(factory)))
    {
    }
    ~ScopedPresenterFactory() { FullscreenPresenter::setFactory(std::move(m_previous)); }
    ScopedPresenterFactory(const ScopedPresenterFactory &) = delete;
    ScopedPresenterFactory &operator=(const ScopedPresenterFactory &) = delete;

    // A factory that makes `Presenter`s.
    template<typename Presenter>
    static ScopedPresenterFactory of()
    {
        return ScopedPresenterFactory([] { return std::make_unique<Presenter>(); });
    }

private:
    FullscreenPresenter::Factory m_previous;
};

// The arguments the calibration searches for "--audit-calibration", for one scope.
class ScopedApplicationArguments
{
public:
    explicit ScopedApplicationArguments(std::optional<QStringList> arguments)
        : m_previous(setApplicationArgumentsForTesting(std::move(arguments)))
    {
    }
    ~ScopedApplicationArguments() { setApplicationArgumentsForTesting(std::move(m_previous)); }
    ScopedApplicationArguments(const ScopedApplicationArguments &) = delete;
    ScopedApplicationArguments &operator=(const ScopedApplicationArguments &) = delete;

private:
    std::optional<QStringList> m_previous;
};

// A window that the runner can present on without a window system: it fails as many
// times as it is told, and records what it was asked.
class FakePresenter final : public FullscreenPresenter
{
public:
    FakePresenter() { latest() = this; }
    ~FakePresenter() override
    {
        if (latest() == this)
            latest() = nullptr;
    }

    // The presenter the last runner made.
    static FakePresenter *&latest()
    {
        static FakePresenter *presenter = nullptr;
        return presenter;
    }
    // Runners made in the guard's scope present on fakes.
    static ScopedPresenterFactory inScope() { return ScopedPresenterFactory::of<FakePresenter>(); }

    bool presentFullscreenWindow(CalibrationRunner *, const std::optional<QString> &displayID) override
    {
        ++presentCalls;
        if (failuresLeft > 0) {
            --failuresLeft;
            return false;
        }
        if (!fullscreen)
            presentedOn.append(displayID.value_or(QStringLiteral("none")));
        fullscreen = true;
        return true;
    }
    bool moveToDisplay(const std::optional<QString> &displayID) override
    {
        if (!fullscreen)
            return false;
        movedTo.append(displayID.value_or(QStringLiteral("none")));
        return true;
    }
    void restoreWindow() override
    {
        if (fullscreen)
            ++restores;
        fullscreen = false;
    }
    bool isFullscreen() const override { return fullscreen; }

    int failuresLeft = 0;
    int presentCalls = 0;
    int restores = 0;
    bool fullscreen = false;
    QStringList presentedOn;
    QStringList movedTo;
};

// A backend that records each launch and cancel and ends its run when told.
class TestBackend final : public CalibrationBackend
{
public:
    bool start(const CalibrationLaunch &launch, QString *) override
    {
        launches.append(launch);
        return true;
    }
    void cancel() override { ++cancels; }
    void terminate() override { ++terminations; }
    // A double outlives the runs it stands in for.
    void release() override { }

    // The backend's run ends with this status and log tail.
    void end(int status, const QString &tail = QString())
    {
        emit finished(CalibrationBackendExit::ofProcess(status, tail));
    }

    QList<CalibrationLaunch> launches;
    int cancels = 0;
    int terminations = 0;
};

inline QString phaseName(CalibrationPhase phase)
{
    static const char *names[] = {"idle",        "intro",    "faceDetection", "collecting", "validating",
                                  "remediating", "training", "complete",      "error",      "cancelled"};
    return QString::fromLatin1(names[int(phase)]);
}

// Calls `react` with each new value of one field of the runner's published state.
template<typename T, typename React>
void onStateField(CalibrationRunner &runner, T CalibrationRunState::*field, QObject *context, React react)
{
    QObject::connect(&runner, &CalibrationRunner::stateChanged, context,
                     [&runner, field, react](const CalibrationRunState &previous) {
                         if (runner.state().*field != previous.*field)
                             react(runner.state().*field);
                     });
}

// Counts the published changes of one field from its construction on.
class FieldChanges
{
public:
    template<typename T>
    FieldChanges(CalibrationRunner &runner, T CalibrationRunState::*field)
    {
        onStateField(runner, field, &m_context, [this](const T &) { ++m_count; });
    }
    int size() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

// Runs the work queued for the next turn of the event loop (zero-delay timers).
inline void runNextTurn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace quillmere::testing
