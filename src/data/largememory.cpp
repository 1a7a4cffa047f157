/*
 * Passes hints about a buffer's pages to madvise, cut to the pages wholly inside it; the results
 * are ignored, as the contents stay the same either way.
 */
#include "data/largememory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

void adviseHugePages(void *memory, std::size_t size)
{
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    // The start rounds up and the end down: a buffer from 1 MiB to 7 MiB gives 2 to 6 MiB, a small
    // one may give nothing.
    const std::uintptr_t first = (begin + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (begin + size) & ~(HugePage - 1);
    if (first < end)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

void populatePages(void *memory, std::size_t size)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t end = (begin + size) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    if (first < end)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#endif
}
