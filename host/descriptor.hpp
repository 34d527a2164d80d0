// A file descriptor that is closed when it goes: for the directories a walk holds and the
// files a run opens, so that no path through the code can leave one open.
#pragma once

#include <unistd.h>
#include <utility>

namespace host {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // The descriptor handed on: this one no longer closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the one held now; false when the close failed, as it may for a file written
    // (on a file system that reports a failed write only then).
    bool close() { return ::close(release()) == 0; }
    // Closes the one held, if any, and holds fd.
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace host
