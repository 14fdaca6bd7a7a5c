#include "platform/ClipPlayback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <atomic>

namespace quillmere::platform {
namespace {

std::atomic<ClipPlayback *> g_override{nullptr};

class MultimediaClipPlayer final : public ClipPlayer
{
public:
    explicit MultimediaClipPlayer(const QString &path)
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this] { finish(false); });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                finish(true);
            else if (status == QMediaPlayer::InvalidMedia)
                finish(false);
        });
        m_player.setSource(QUrl::fromLocalFile(path));
    }

    ~MultimediaClipPlayer() override
    {
        // No signal of a player being torn down reaches the owner.
        m_player.disconnect(this);
        m_player.stop();
    }

    bool isAvailable() const { return m_player.isAvailable(); }
    void play() override { m_player.play(); }
    void stop() override { m_player.stop(); }

private:
    void finish(bool successfully)
    {
        if (m_finished)
            return;
        m_finished = true;
        emit finished(successfully);
    }

    // The output outlives the player that plays into it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
    bool m_finished = false;
};

} // namespace

ClipPlayback &ClipPlayback::system()
{
    if (ClipPlayback *playback = g_override.load())
        return *playback;
    static MultimediaClipPlayback instance;
    return instance;
}

void ClipPlayback::setSystemForTesting(ClipPlayback *playback)
{
    g_override.store(playback);
}

std::unique_ptr<ClipPlayer> MultimediaClipPlayback::open(const QString &path)
{
    auto player = std::make_unique<MultimediaClipPlayer>(path);
    // Without a media backend nothing could ever play.
    if (!player->isAvailable())
        return nullptr;
    return player;
}

} // namespace quillmere::platform
