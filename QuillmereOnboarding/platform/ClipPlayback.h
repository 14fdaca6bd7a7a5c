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
    // False when no clip can be played here at all, whatever the clip.
    virtual bool isAvailable() { return true; }

    static ClipPlayback &system();
    static void setSystemForTesting(ClipPlayback *playback);
};

// Plays through the clip-playback module (QMediaPlayer with a QAudioOutput on the
// default output device), loaded on the first open: Qt Multimedia and its sound libraries
// stay out of a process that never plays a clip. Without the module no player can be made.
// Only a regular file whose size covers what the loader maps is loaded: a damaged install
// means clips cannot be played, not a crash or a hang.
class ModuleClipPlayback final : public ClipPlayback
{
public:
    // The module of a fixed name in the running executable's own folder.
    ModuleClipPlayback();
    // The module at `modulePath`, for tests.
    explicit ModuleClipPlayback(QString modulePath);
    ~ModuleClipPlayback() override;

    std::unique_ptr<ClipPlayer> open(const QString &path) override;
    // Loads the module if it was not tried yet: false when it cannot be used.
    bool isAvailable() override;

    // The module's file name, the same beside every executable that may load it.
    static QString moduleFileName();

private:
    // Loads the module once; a failure is reported once and stays.
    bool load();

    QString m_modulePath;
    enum class State { notLoaded, loaded, failed } m_state = State::notLoaded;
    QFunctionPointer m_openClip = nullptr;
};

} // namespace quillmere::platform
