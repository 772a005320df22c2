// Test support: buffers that end exactly at a protected page, so that any
// read or write past their end crashes the test at once (mmap and mprotect
// on POSIX, VirtualAlloc and VirtualProtect on Windows).
#pragma once

#include <cstddef>
#include <string_view>

namespace guarded {

class Buffer {
public:
    // size bytes (0 allowed) ending at the protected page; filled with fill.
    explicit Buffer(std::size_t size, unsigned char fill = 0);
    Buffer(std::string_view bytes);
    ~Buffer();
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    unsigned char *data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void *base_ = nullptr;
    std::size_t mapped_ = 0;
    unsigned char *data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace guarded
