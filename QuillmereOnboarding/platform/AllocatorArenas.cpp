#include "platform/AllocatorArenas.h"

#include <cstdint>
#include <cstdlib> // says whether the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quillmere::platform {

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

#if defined(__linux__)
// Below this the faults cost less than the calls.
constexpr std::size_t kBulkFrom = 256 * 1024;

// Both advices are hints: a kernel without them (or without large pages) goes on
// faulting page by page.
void adviseWholePages(void *data, std::size_t size, int advice)
{
    if (size < kBulkFrom)
        return;
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, advice);
}
#endif

} // namespace

void preferLargePages(void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    adviseWholePages(data, size, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void backInBulk(void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    adviseWholePages(data, size, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace quillmere::platform
