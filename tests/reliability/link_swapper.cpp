/*
 * A background thread makes two paths trade places, one atomic rename at a time, so neither name
 * is ever absent. The constructor starts it and the destructor joins it; an even count of swaps
 * means the starting arrangement.
 */
#include "link_swapper.hpp"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace reliability {

namespace {

bool exchange(const std::string& a, const std::string& b) {
    // glibc 2.36 has no wrapper for it.
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 2 /* RENAME_EXCHANGE */) == 0;
}

}  // namespace

LinkSwapper::LinkSwapper(std::string first, std::string second) : first_(std::move(first)), second_(std::move(second)) {
    // Two exchanges cancel out, proving the call works here before the thread starts.
    if (!exchange(first_, second_) || !exchange(first_, second_)) throw std::runtime_error("renameat2 failed");
    thread_ = std::thread([this] {
        while (!stop_) {
            if (exchange(first_, second_)) ++swaps_;
        }
    });
}

LinkSwapper::~LinkSwapper() {
    stop_ = true;
    thread_.join();
    // Read after the join, so the count is final.
    if (swaps_ % 2 != 0) exchange(first_, second_);
}

}  // namespace reliability
