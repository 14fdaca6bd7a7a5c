#pragma once

// What the clip-playback module (MultimediaClipPlayback.cpp) and the application share.
// Plain virtual calls and a callback: no Qt meta-object crosses the boundary, so the
// module needs none of the application's symbols.

class QString;

namespace quillmere::platform::clip_module {

// One clip opened for playing; deleting it ends its playback.
class Clip
{
public:
    virtual ~Clip() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

// Called at most once per clip, on the thread that opened it: at the end of the clip
// (true) or on a media error (false). Never after the clip is deleted.
using FinishedCallback = void (*)(void *context, bool successfully);

// The module's one entry point: a clip for the file at `path`, or null when no player
// can be made (no media backend).
using OpenClipFunction = Clip *(*)(const QString &path, FinishedCallback finished, void *context);
inline constexpr char kOpenClipSymbol[] = "quillmere_open_clip";

} // namespace quillmere::platform::clip_module
