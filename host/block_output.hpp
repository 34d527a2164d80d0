// Output gathered into one large block and written to a file descriptor in whole blocks.
// A failed write is remembered: every later call fails too, and errno tells why.
#pragma once

#include <cstddef>
#include <memory>

namespace host {

class BlockOutput {
public:
    BlockOutput(int fd, std::size_t capacity);
    BlockOutput(const BlockOutput&) = delete;
    BlockOutput& operator=(const BlockOutput&) = delete;

    // Room for n more bytes (n at most the capacity): a pointer to write them to, to be
    // followed by commit(n); nullptr when making room needed a write that failed.
    char* room(std::size_t n) {
        if (capacity_ - used_ < n && !flush()) return nullptr;
        return data_.get() + used_;
    }
    void commit(std::size_t n) { used_ += n; }

    // Appends any number of bytes; false when a write failed.
    bool append(const void* bytes, std::size_t n);

    // Writes out everything gathered; false when a write failed.
    bool flush();

    bool failed() const { return failed_; }
    std::size_t capacity() const { return capacity_; }
    int fd() const { return fd_; }

private:
    int fd_;
    std::size_t capacity_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Writes all n bytes, going on after short writes and interrupted calls; false when the
// system refused (errno tells why).
bool write_all(int fd, const void* bytes, std::size_t n);

}  // namespace host
