#include "transcripts/TranscriptAudioPlayer.h"

#include "platform/ClipPlayback.h"

namespace quillmere {

TranscriptAudioPlayer::TranscriptAudioPlayer(QObject *parent)
    : QObject(parent)
{
}

TranscriptAudioPlayer::~TranscriptAudioPlayer() = default;

void TranscriptAudioPlayer::togglePlayback(const TranscriptHistoryEntry &entry)
{
    if (m_playingEntryID && *m_playingEntryID == entry.id)
        stopPlayback();
    else
        startPlayback(entry);
}

void TranscriptAudioPlayer::startPlayback(const TranscriptHistoryEntry &entry)
{
    if (!entryAudioURL(entry))
        return;
    // A clip that fails the check (missing, not a regular file, leading out of the audio
    // folder) counts as one that cannot be opened.
    const std::optional<QString> path = usableClipPath(entry);
    std::unique_ptr<platform::ClipPlayer> player = path ? platform::ClipPlayback::system().open(*path) : nullptr;
    if (!player) {
        stopPlayback();
        // A clip that is there but finds no player here (a damaged install) is no fault
        // of the clip.
        if (path && !platform::ClipPlayback::system().isAvailable())
            emit playbackUnavailable(entry.id);
        else
            emit playbackFailed(entry.id);
        return;
    }
    const quint64 generation = ++m_generation;
    connect(player.get(), &platform::ClipPlayer::finished, this,
            [this, generation](bool successfully) { audioPlayerDidFinishPlaying(generation, successfully); });
    player->play();
    // The previous player ends its clip as it goes.
    m_player = std::move(player);
    m_playerEntryID = entry.id;
    setPlayingEntryID(entry.id);
}

void TranscriptAudioPlayer::stopPlayback()
{
    if (m_player)
        m_player->stop();
    m_player.reset();
    setPlayingEntryID(std::nullopt);
}

void TranscriptAudioPlayer::audioPlayerDidFinishPlaying(quint64 generation, bool successfully)
{
    // Queued, so the player is never deleted inside its own signal; a player replaced
    // meanwhile must not stop the clip that replaced it.
    QMetaObject::invokeMethod(
        this,
        [this, generation, successfully] {
            if (generation != m_generation || !m_player)
                return;
            const QString entryID = m_playerEntryID;
            stopPlayback();
            if (successfully)
                return;
            // The module loads while the first player waits; one that could not be loaded
            // is no fault of the clip.
            if (platform::ClipPlayback::system().isAvailable())
                emit playbackFailed(entryID);
            else
                emit playbackUnavailable(entryID);
        },
        Qt::QueuedConnection);
}

void TranscriptAudioPlayer::setPlayingEntryID(std::optional<QString> id)
{
    if (m_playingEntryID == id)
        return;
    m_playingEntryID = std::move(id);
    emit playingEntryIDChanged();
}

} // namespace quillmere
