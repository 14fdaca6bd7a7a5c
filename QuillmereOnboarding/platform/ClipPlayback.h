#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace quillmere::platform {

// One audio clip opened for playing. Qt opens media asynchronously, so a clip that
// turns out not to be playable reports it later, through `finished(false)`.
class ClipPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts playing; the outcome arrives through `finished`.
    virtual void play() = 0;
    virtual void stop() = 0;

signals:
    // Emitted at most once: at the end of the clip (true) or on a media error (false).
    void finished(bool successfully);
};

// Opens clip files for playing. Deleting a player ends its playback.
class ClipPlayback
{
public:
    virtual ~ClipPlayback() = default;

    // A player for the file at `path`; nothing when no player can be made.
    virtual std::unique_ptr<ClipPlayer> open(const QString &path) = 0;

    static ClipPlayback &system();
    static void setSystemForTesting(ClipPlayback *playback);
};

// QMediaPlayer with a QAudioOutput on the default output device.
class MultimediaClipPlayback final : public ClipPlayback
{
public:
    std::unique_ptr<ClipPlayer> open(const QString &path) override;
};

} // namespace quillmere::platform
