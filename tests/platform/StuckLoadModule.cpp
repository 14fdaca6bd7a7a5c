// A library whose load does not end until the test lets it: its constructor waits on the
// FIFO named by QUILLMERE_TEST_STUCK_FIFO for one byte. While it waits, the dynamic loader
// is held, as by a dependency read from a stalled disk, and every other load waits too.
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void waitForTheTest()
{
    const char *fifo = std::getenv("QUILLMERE_TEST_STUCK_FIFO");
    if (!fifo)
        return;
    const int fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte = 0;
    while (::read(fd, &byte, 1) < 0) { }
    ::close(fd);
}

} // namespace
