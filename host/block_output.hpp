// Output gathered into one large block and written to a file descriptor in whole blocks.
// A failed write is remembered: every later call fails too, and errno tells why, until
// the output is repositioned.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <sys/types.h>

namespace host {

class BlockOutput {
public:
    // A block of its own, of capacity bytes.
    BlockOutput(int fd, std::size_t capacity);
    // The caller's block, which must outlive the output.
    BlockOutput(int fd, std::span<char> block);
    BlockOutput(const BlockOutput&) = delete;
    BlockOutput& operator=(const BlockOutput&) = delete;

    // Room for n more bytes (n at most the capacity): a pointer to write them to, to be
    // followed by commit(n); nullptr when making room needed a write that failed.
    char* room(std::size_t n) {
        if (capacity_ - used_ < n && !flush()) return nullptr;
        return data_ + used_;
    }
    // The same without writing anything: nullptr when the block has less room left.
    char* spare_room(std::size_t n) { return capacity_ - used_ >= n ? data_ + used_ : nullptr; }
    // How much room the block has left without a write.
    std::size_t spare() const { return capacity_ - used_; }
    void commit(std::size_t n) { used_ += n; }

    // Appends any number of bytes; false when a write failed.
    bool append(const void* bytes, std::size_t n);

    // Writes out everything gathered; false when a write failed.
    bool flush();

    // Writes out everything gathered, then moves the descriptor to the offset, where
    // writing goes on. Bytes that cannot be written there are dropped, as a stdio stream
    // drops them, and the failure is forgotten: false when the write or the move failed.
    bool reposition(off_t offset);

    bool failed() const { return failed_; }
    std::size_t capacity() const { return capacity_; }
    int fd() const { return fd_; }

private:
    int fd_;
    std::size_t capacity_;
    std::unique_ptr<char[]> own_block_;
    char* data_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;  // errno of the write that failed
};

// Writes all n bytes, going on after short writes and interrupted calls; false when the
// system refused (errno tells why).
bool write_all(int fd, const void* bytes, std::size_t n);

}  // namespace host
