// The clip-playback module: QMediaPlayer with a QAudioOutput on the default output
// device. Qt Multimedia and its sound libraries load with it, when a clip first plays.
#include "platform/ClipPlaybackModule.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <memory>

namespace {

using namespace quillmere::platform::clip_module;

class MultimediaClip final : public Clip
{
public:
    MultimediaClip(const QString &path, FinishedCallback finished, void *context)
        : m_finished(finished)
        , m_context(context)
    {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_receiver, [this] { finish(false); });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_receiver,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 finish(true);
                             else if (status == QMediaPlayer::InvalidMedia)
                                 finish(false);
                         });
        m_player.setSource(QUrl::fromLocalFile(path));
    }

    ~MultimediaClip() override
    {
        // No signal of a player being torn down reaches the owner.
        m_player.disconnect(&m_receiver);
        m_player.stop();
    }

    bool isAvailable() const { return m_player.isAvailable(); }
    void play() override { m_player.play(); }
    void stop() override { m_player.stop(); }

private:
    void finish(bool successfully)
    {
        if (m_done)
            return;
        m_done = true;
        m_finished(m_context, successfully);
    }

    FinishedCallback m_finished;
    void *m_context;
    bool m_done = false;
    // The context of the connections to the player.
    QObject m_receiver;
    // The output outlives the player that plays into it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

} // namespace

extern "C" Q_DECL_EXPORT Clip *quillmere_open_clip(const QString &path, FinishedCallback finished, void *context)
{
    auto clip = std::make_unique<MultimediaClip>(path, finished, context);
    // Without a media backend nothing could ever play.
    if (!clip->isAvailable())
        return nullptr;
    return clip.release();
}
