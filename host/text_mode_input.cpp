#include "text_mode_input.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace host {

namespace {

constexpr unsigned char ctrl_z = 0x1A;

}  // namespace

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
            read_ += static_cast<std::uint64_t>(got);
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

namespace {

// The offset of the first LF, CR or 1A among the n bytes at p, or n. Eight bytes at a
// time up to the first word with a byte below 20 hex, where the three can be; from there
// byte by byte.
std::size_t find_line_control(const unsigned char* p, std::size_t n) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (((w - ones * 0x20) & ~w & highs) != 0) break;
    }
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r' || p[i] == ctrl_z) return i;
    }
    return n;
}

}  // namespace

// The common case in one step: the rest of the line is in the buffer, ends with LF or
// CR LF, holds no other CR and no 1A, and fits the limit. Anything else is left to the
// byte-by-byte path below, which gives the same result.
bool TextModeInput::whole_line_at_once(char* line, std::size_t room, std::size_t& length) {
    const unsigned char* from = buffer_ + start_;
    std::size_t have = end_ - start_;
    std::size_t reach = have < room - length + 1 ? have : room - length + 1;
    std::size_t at = find_line_control(from, reach);
    if (at == reach || at + 1 > room - length) return false;
    std::size_t taken = at + 1;
    if (from[at] != '\n') {
        if (from[at] != '\r' || at + 1 >= have || from[at + 1] != '\n') return false;
        taken = at + 2;
    }
    std::memcpy(line + length, from, at);
    length += at;
    line[length++] = '\n';
    start_ += taken;
    return true;
}

std::span<const unsigned char> TextModeInput::plain_ahead() {
    if (start_ == end_) fill();
    return {buffer_ + start_, end_ - start_};
}

TextModeInput::Result TextModeInput::read_line(char* line, std::size_t limit, std::size_t& length) {
    length = 0;
    if (limit == 0) return Result::error;
    std::size_t room = limit - 1;
    while (length < room) {
        if (start_ == end_ && !fill()) break;
        if (whole_line_at_once(line, room, length)) break;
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
