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

class ClipModule;

// Plays through the clip-playback module (QMediaPlayer with a QAudioOutput on the
// default output device), loaded on the first open: Qt Multimedia and its sound libraries
// stay out of a process that never plays a clip. The load runs on a thread of its own that
// nothing waits for; a player made meanwhile opens its clip once the module is there, and
// finishes unsuccessfully when it cannot be. Only the module file built with this
// executable (the same digest) is loaded: a damaged install means clips cannot be played,
// not a crash or a hang. Lives on the GUI thread.
class ModuleClipPlayback final : public ClipPlayback
{
public:
    // The module of a fixed name in the running executable's own folder.
    ModuleClipPlayback();
    // The module at `modulePath`, for tests.
    explicit ModuleClipPlayback(QString modulePath);
    ~ModuleClipPlayback() override;

    // Nothing once the module is known not to load.
    std::unique_ptr<ClipPlayer> open(const QString &path) override;
    // False once the module could not be loaded; starts the load if it was not tried yet.
    // A failure is reported once and stays.
    bool isAvailable() override;

    // The module's file name, the same beside every executable that may load it.
    static QString moduleFileName();

private:
    std::shared_ptr<ClipModule> m_module;
};

} // namespace quillmere::platform
