#include "platform/ClipPlayback.h"

#include "platform/ClipPlaybackModule.h"
#include "platform/ModuleDigests.h"
#include "platform/ModuleLoader.h"

#include <QList>
#include <QPointer>

#include <atomic>

namespace quillmere::platform {

class ModuleClipPlayer;

// The module of one ModuleClipPlayback, loaded once; players made before the load ends
// wait for it here.
class ClipModule : public QObject
{
public:
    explicit ClipModule(QString path)
        : m_path(std::move(path))
    {
    }

    enum class State { notLoaded, loading, loaded, failed };
    State state() const { return m_state; }
    clip_module::OpenClipFunction openClip() const
    {
        return reinterpret_cast<clip_module::OpenClipFunction>(m_openClip);
    }

    void load();
    void wait(ModuleClipPlayer *player) { m_waiting.append(player); }

private:
    QString m_path;
    State m_state = State::notLoaded;
    QFunctionPointer m_openClip = nullptr;
    QList<QPointer<ModuleClipPlayer>> m_waiting;
};

namespace {

std::atomic<ClipPlayback *> g_override{nullptr};

} // namespace

class ModuleClipPlayer final : public ClipPlayer
{
public:
    explicit ModuleClipPlayer(QString path)
        : m_path(std::move(path))
    {
    }

    static void clipFinished(void *context, bool successfully)
    {
        emit static_cast<ModuleClipPlayer *>(context)->finished(successfully);
    }

    // Opens the clip through the loaded module: false when the module makes no player.
    bool openWith(const ClipModule &module)
    {
        m_clip.reset(module.openClip()(m_path, &ModuleClipPlayer::clipFinished, this));
        return bool(m_clip);
    }

    // The module came after the player was made, or is known not to come.
    void moduleSettled(const ClipModule &module)
    {
        if (!(module.state() == ClipModule::State::loaded && openWith(module))) {
            if (!m_stopped)
                emit finished(false);
            return;
        }
        if (m_playing)
            m_clip->play();
    }

    void play() override
    {
        m_playing = true;
        if (m_clip)
            m_clip->play();
    }
    void stop() override
    {
        m_playing = false;
        m_stopped = true;
        if (m_clip)
            m_clip->stop();
    }

private:
    QString m_path;
    std::unique_ptr<clip_module::Clip> m_clip;
    bool m_playing = false;
    bool m_stopped = false;
};

void ClipModule::load()
{
    if (m_state != State::notLoaded)
        return;
    m_state = State::loading;
    // Hashing the file and mapping Qt Multimedia's chain take tens of milliseconds, and
    // for good when the dynamic loader is stuck: not on the GUI thread.
    loadCheckedModuleInBackground(
        m_path, clip_module::kOpenClipSymbol, module_digests::kClipPlayback, this, [this](const LoadedModule &module) {
            m_openClip = module.entry;
            m_state = module.entry ? State::loaded : State::failed;
            if (!module.entry)
                qWarning("Clip playback: %s; clips cannot be played.", qPrintable(module.problem));
            for (const QPointer<ModuleClipPlayer> &player : std::exchange(m_waiting, {})) {
                if (player)
                    player->moduleSettled(*this);
            }
        });
}

ClipPlayback &ClipPlayback::system()
{
    if (ClipPlayback *playback = g_override.load())
        return *playback;
    static ModuleClipPlayback instance;
    return instance;
}

void ClipPlayback::setSystemForTesting(ClipPlayback *playback)
{
    g_override.store(playback);
}

ModuleClipPlayback::ModuleClipPlayback()
    : ModuleClipPlayback(QString())
{
}

ModuleClipPlayback::ModuleClipPlayback(QString modulePath)
    : m_module(std::make_shared<ClipModule>(modulePath.isEmpty() ? moduleBesideExecutable(moduleFileName())
                                                                 : std::move(modulePath)))
{
}

// The module stays loaded: players it made may outlive this object.
ModuleClipPlayback::~ModuleClipPlayback() = default;

QString ModuleClipPlayback::moduleFileName()
{
    return QStringLiteral(QUILLMERE_CLIP_PLAYBACK_MODULE);
}

bool ModuleClipPlayback::isAvailable()
{
    m_module->load();
    return m_module->state() != ClipModule::State::failed;
}

std::unique_ptr<ClipPlayer> ModuleClipPlayback::open(const QString &path)
{
    if (!isAvailable())
        return nullptr;
    auto player = std::make_unique<ModuleClipPlayer>(path);
    if (m_module->state() != ClipModule::State::loaded)
        m_module->wait(player.get());
    else if (!player->openWith(*m_module))
        return nullptr;
    return player;
}

} // namespace quillmere::platform
