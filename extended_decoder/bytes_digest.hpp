// A digest of a run of bytes, to tell whether two copies of a part gave the same bytes:
// the same bytes give the same digest however they were cut into pieces on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dezarnx {

class BytesDigest {
public:
    void add(const unsigned char* bytes, std::size_t n) {
        length_ += n;
        // Whole words of eight bytes, counted from the first byte of the run.
        while (n > 0 && held_ > 0 && held_ < 8) {
            word_[held_++] = *bytes++;
            --n;
        }
        if (held_ == 8) mix(word_), held_ = 0;
        for (; n >= 8; bytes += 8, n -= 8) mix(bytes);
        std::memcpy(word_ + held_, bytes, n);
        held_ += n;
    }
    std::uint64_t value() const {
        unsigned char last[8] = {};
        std::memcpy(last, word_, held_);
        std::uint64_t w;
        std::memcpy(&w, last, 8);
        return rotate((state_ ^ w ^ length_) * multiplier);
    }
    std::uint64_t length() const { return length_; }

private:
    static constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    static std::uint64_t rotate(std::uint64_t x) { return (x << 27) | (x >> 37); }
    void mix(const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        state_ = rotate((state_ ^ w) * multiplier);
    }

    std::uint64_t state_ = 0;
    std::uint64_t length_ = 0;
    unsigned char word_[8] = {};
    std::size_t held_ = 0;
};

}  // namespace dezarnx
