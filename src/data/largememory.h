#pragma once

#include <cstddef>

// Asks the system to back the whole 2 MiB pages inside [memory, memory + size) with huge pages
// (a hint only): large arrays filled at once then cost one page fault per 2 MiB, not per 4 KiB.
void adviseHugePages(void *memory, std::size_t size);

// Has the system back the whole pages inside [memory, memory + size) at once, with one call
// instead of a fault per page (where the system offers it): for memory about to be written through.
void populatePages(void *memory, std::size_t size);
