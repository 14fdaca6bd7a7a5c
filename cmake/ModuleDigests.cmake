# Writes OUTPUT, a source holding the SHA-256 digest of each module the application loads,
# so that the loader maps only the very files this build made. Run as
#   cmake -DOUTPUT=... -DCLIP_PLAYBACK=... -DHTTP=... -P ModuleDigests.cmake
# The file is rewritten only when a digest changed.
file(SHA256 "${CLIP_PLAYBACK}" clip_playback_digest)
file(SHA256 "${HTTP}" http_digest)
set(content "// Written by the build (cmake/ModuleDigests.cmake): the digests of the modules it made.
#include \"platform/ModuleDigests.h\"

namespace quillmere::platform::module_digests {
const char kClipPlayback[] = \"${clip_playback_digest}\";
const char kHttp[] = \"${http_digest}\";
} // namespace quillmere::platform::module_digests
")
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
