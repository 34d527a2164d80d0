/*
 * Bytes gather in the block until it is full or flushed; write_all then hands them to the
 * descriptor, and a failure stays in failed_ and error_ until reposition clears it.
 */
#include "block_output.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace host {

bool write_all(int fd, const void* bytes, std::size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

BlockOutput::BlockOutput(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity), own_block_(new char[capacity]), data_(own_block_.get()) {}

BlockOutput::BlockOutput(int fd, std::span<char> block) : fd_(fd), capacity_(block.size()), data_(block.data()) {}

bool BlockOutput::flush() {
    if (failed_) {
        errno = error_;
        return false;
    }
    if (used_ > 0 && !write_all(fd_, data_, used_)) {
        failed_ = true;
        error_ = errno;
        return false;
    }
    used_ = 0;
    return true;
}

bool BlockOutput::append(const void* bytes, std::size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        // A block filled exactly waits for the next byte: with capacity 8, 6 used and n = 5, 2
        // bytes are copied, 8 written and 3 kept.
        if (used_ == capacity_ && !flush()) return false;
        std::size_t part = capacity_ - used_ < n ? capacity_ - used_ : n;
        std::memcpy(data_ + used_, p, part);
        used_ += part;
        p += part;
        n -= part;
    }
    // After a failed flush of a part-filled block, bytes can still fit without another flush.
    if (failed_) errno = error_;
    return !failed_;
}

bool BlockOutput::reposition(off_t offset) {
    const bool written = flush();
    // A failed flush leaves used_ unchanged; without this, the old bytes would land at the new
    // offset.
    used_ = 0;
    failed_ = false;
    return ::lseek(fd_, offset, SEEK_SET) == offset && written;
}

}  // namespace host
