/*
 * Places a block of bytes so that its end touches an inaccessible page, which makes the first byte
 * past it fault on access. The constructor maps whole pages plus one guard page and hands out a
 * pointer partway into them; the destructor releases the mapping, so pointers from data() end with
 * the Buffer.
 */
#include "guarded.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace guarded {

namespace {

std::size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return std::size_t(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

Buffer::Buffer(std::size_t size, unsigned char fill) : size_(size) {
    const std::size_t page = pageSize();
    // Rounds up to whole pages: with 4096-byte pages, 1 gives 4096, 4097 gives 8192 and 0 gives 0.
    const std::size_t usable = (size + page - 1) / page * page;
    mapped_ = usable + page;
#if defined(_WIN32)
    base_ = VirtualAlloc(nullptr, mapped_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old = 0;
    if (!base_ || !VirtualProtect(static_cast<char *>(base_) + usable, page, PAGE_NOACCESS, &old)) std::abort();
#else
    base_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED || mprotect(static_cast<char *>(base_) + usable, page, PROT_NONE) != 0) std::abort();
#endif
    // Counts back from the guard page, so 10 bytes start at offset 4086 of a 4096-byte page. With
    // size 0 the pointer is the guard page itself and must not be read.
    data_ = static_cast<unsigned char *>(base_) + usable - size;
    if (size) std::memset(data_, fill, size);
}

Buffer::Buffer(std::string_view bytes) : Buffer(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
}

Buffer::~Buffer() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, mapped_);
#endif
}

}  // namespace guarded
