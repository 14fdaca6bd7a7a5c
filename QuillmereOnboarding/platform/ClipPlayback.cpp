#include "platform/ClipPlayback.h"

#include "platform/ClipPlaybackModule.h"
#include "platform/ModuleLoader.h"

#include <atomic>

namespace quillmere::platform {
namespace {

std::atomic<ClipPlayback *> g_override{nullptr};

class ModuleClipPlayer final : public ClipPlayer
{
public:
    // Takes the clip the module opened with this player as the callback's context.
    void attach(clip_module::Clip *clip) { m_clip.reset(clip); }

    static void clipFinished(void *context, bool successfully)
    {
        emit static_cast<ModuleClipPlayer *>(context)->finished(successfully);
    }

    void play() override { m_clip->play(); }
    void stop() override { m_clip->stop(); }

private:
    std::unique_ptr<clip_module::Clip> m_clip;
};

} // namespace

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

ModuleClipPlayback::ModuleClipPlayback() = default;

ModuleClipPlayback::ModuleClipPlayback(QString modulePath)
    : m_modulePath(std::move(modulePath))
{
}

// The module stays loaded: players it made may outlive this object.
ModuleClipPlayback::~ModuleClipPlayback() = default;

QString ModuleClipPlayback::moduleFileName()
{
    return QStringLiteral(QUILLMERE_CLIP_PLAYBACK_MODULE);
}

bool ModuleClipPlayback::load()
{
    if (m_state != State::notLoaded)
        return m_state == State::loaded;
    m_state = State::failed;
    const QString path = m_modulePath.isEmpty() ? moduleBesideExecutable(moduleFileName()) : m_modulePath;
    const LoadedModule module = loadCheckedModule(path, clip_module::kOpenClipSymbol);
    if (!module.entry) {
        qWarning("Clip playback: %s; clips cannot be played.", qPrintable(module.problem));
        return false;
    }
    m_openClip = module.entry;
    m_state = State::loaded;
    return true;
}

bool ModuleClipPlayback::isAvailable()
{
    return load();
}

std::unique_ptr<ClipPlayer> ModuleClipPlayback::open(const QString &path)
{
    if (!load())
        return nullptr;
    auto player = std::make_unique<ModuleClipPlayer>();
    const auto openClip = reinterpret_cast<clip_module::OpenClipFunction>(m_openClip);
    clip_module::Clip *clip = openClip(path, &ModuleClipPlayer::clipFinished, player.get());
    if (!clip)
        return nullptr;
    player->attach(clip);
    return player;
}

} // namespace quillmere::platform
