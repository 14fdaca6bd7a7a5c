#pragma once

// The SHA-256 digests, in lower-case hex, of the modules built with this executable
// (written by the build after the modules link). A module file with other contents is
// not loaded.
namespace quillmere::platform::module_digests {
extern const char kClipPlayback[];
extern const char kHttp[];
} // namespace quillmere::platform::module_digests
