// A directory and a symbolic link swapped back and forth while a program runs, as an
// attacker who shares the working directory would: every step a program takes by a path
// that holds them may meet either.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace reliability {

class LinkSwapper {
public:
    // Starts exchanging the two names (renameat2 RENAME_EXCHANGE) as fast as it can.
    LinkSwapper(std::string first, std::string second);
    ~LinkSwapper();  // stops, and leaves the two as they were at the start
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    long swaps() const { return swaps_; }

private:
    std::string first_, second_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

}  // namespace reliability
