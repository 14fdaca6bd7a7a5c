#pragma once

#include <cstddef>

namespace quillmere::platform {

// Hands the free pages of every arena back to the system. Start-up frees much of what it
// made (text layouts for size hints, file and image buffers) in holes below memory still
// in use, which the allocator keeps resident. Safe on any thread; takes each arena's
// lock in turn.
void releaseFreeMemory();

// Asks for a large buffer to be backed by 2 MiB pages where the kernel can: one fault
// then makes 512 pages. Its contents stay as they are.
void preferLargePages(void *data, std::size_t size);
// Makes the pages of a large buffer that is about to be written at once (in large pages
// where preferLargePages() asked for them): each first touch of a fresh page is a fault
// of its own, and on a virtual machine a fault costs more than the decode that writes the
// page. Only whole pages inside the range are touched; their contents stay as they are.
// Small ranges are left to the faults.
void backInBulk(void *data, std::size_t size);

} // namespace quillmere::platform
