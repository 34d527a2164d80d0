#include "text_mode_input.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace host {

namespace {
constexpr unsigned char ctrl_z = 0x1A;
}

bool TextModeInput::fill() {
    if (at_end_ || failed_) return false;
    if (start_ > 0) {
        std::memmove(buffer_, buffer_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    for (;;) {
        ssize_t got = ::read(fd_, buffer_ + end_, capacity - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            at_end_ = true;
            return false;
        }
        if (errno != EINTR) {
            failed_ = true;
            return false;
        }
    }
}

TextModeInput::Result TextModeInput::read_line(char* line, std::size_t limit, std::size_t& length) {
    length = 0;
    if (limit == 0) return Result::error;
    std::size_t room = limit - 1;
    while (length < room) {
        if (start_ == end_ && !fill()) break;
        unsigned char c = buffer_[start_];
        if (c == ctrl_z) {
            // Nothing after a 1A is ever read.
            at_end_ = true;
            start_ = end_ = 0;
            break;
        }
        if (c == '\r') {
            // A CR needs the next byte to tell CR LF from a lone CR.
            if (end_ - start_ < 2) fill();
            if (failed_) break;
            if (end_ - start_ >= 2 && buffer_[start_ + 1] == '\n') {
                start_ += 2;
                line[length++] = '\n';
                break;
            }
            ++start_;
            line[length++] = '\r';
            continue;
        }
        // Copy the ordinary bytes up to the next byte that needs a decision.
        std::size_t n = start_;
        std::size_t stop = end_ - start_ > room - length ? start_ + (room - length) : end_;
        while (n < stop && buffer_[n] != '\n' && buffer_[n] != '\r' && buffer_[n] != ctrl_z) ++n;
        if (n < stop && buffer_[n] == '\n') {
            ++n;
            std::memcpy(line + length, buffer_ + start_, n - start_);
            length += n - start_;
            start_ = n;
            break;
        }
        std::memcpy(line + length, buffer_ + start_, n - start_);
        length += n - start_;
        start_ = n;
    }
    line[length] = '\0';
    if (failed_) return Result::error;
    return length > 0 ? Result::line : Result::end;
}

}  // namespace host
