#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmere {

class TranscriptAudioPlayer;
struct TranscriptHistoryEntry;

// Where and when the transcript was typed: the app, the capture date and, when the clip
// can be played, its play chip; the window's title under them.
class TranscriptContextLine : public QWidget
{
    Q_OBJECT

public:
    // The player is not owned; without one the chip shows the clip's length and does nothing.
    TranscriptContextLine(const TranscriptHistoryEntry &entry, bool clipAvailable, TranscriptAudioPlayer *audioPlayer,
                          QWidget *parent = nullptr);

private:
    QPointer<TranscriptAudioPlayer> m_audioPlayer;
};

} // namespace quillmere
