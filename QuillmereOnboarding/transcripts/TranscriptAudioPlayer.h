#pragma once

#include "transcripts/TranscriptHistoryEntry.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quillmere {

namespace platform {
class ClipPlayer;
}

// Plays the clip of one transcript at a time and publishes whose it is. Lives on the
// GUI thread; the transcripts page owns it and hands it to the feedback composer.
class TranscriptAudioPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> playingEntryID READ playingEntryID NOTIFY playingEntryIDChanged)

public:
    explicit TranscriptAudioPlayer(QObject *parent = nullptr);
    ~TranscriptAudioPlayer() override;

    std::optional<QString> playingEntryID() const { return m_playingEntryID; }
    bool isPlaying(const QString &entryID) const { return m_playingEntryID == entryID; }

    // Stops the entry when it is playing, otherwise plays its clip in place of any other.
    void togglePlayback(const TranscriptHistoryEntry &entry);
    void stopPlayback();

signals:
    void playingEntryIDChanged();
    // The entry's clip could not be played: it failed the clip check, could not be
    // opened, or ended with a media error.
    void playbackFailed(const QString &entryID);
    // The entry's clip passed its check, but no clip can be played here at all.
    void playbackUnavailable(const QString &entryID);

private:
    void startPlayback(const TranscriptHistoryEntry &entry);
    void audioPlayerDidFinishPlaying(quint64 generation, bool successfully);
    void setPlayingEntryID(std::optional<QString> id);

    std::optional<QString> m_playingEntryID;
    std::unique_ptr<platform::ClipPlayer> m_player;
    // Counts players made, so that the end of a replaced one is told apart.
    quint64 m_generation = 0;
    QString m_playerEntryID;
};

} // namespace quillmere
