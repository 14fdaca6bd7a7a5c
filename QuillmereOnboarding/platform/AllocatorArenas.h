#pragma once

namespace quillmere::platform {

// Worker threads (the history's decode, the vocabulary's file work, icon decodes) would
// each get an allocator arena of their own, and what a page frees in one stays resident
// there: page after page, the process grew by the free space of every arena it touched.
// The GUI thread keeps one arena and the workers share a second. Call first in main,
// before any thread starts.
void limitAllocatorArenas();

// Hands the free pages of every arena back to the system. Start-up frees much of what it
// made (text layouts for size hints, file and image buffers) in holes below memory still
// in use, which the allocator keeps resident. Safe on any thread; takes each arena's
// lock in turn.
void releaseFreeMemory();

} // namespace quillmere::platform
