#pragma once

namespace quillmere::testing {

// Ceiling for waits on another process or a worker: the suite runs in parallel under the
// sanitizers on a loaded machine. A limit, not a duration: the waits end on their condition.
constexpr int kLoadedWaitMs = 60000;

} // namespace quillmere::testing
