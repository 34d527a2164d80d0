// The data lines of yEnc to bytes, a piece at a time: a long line comes in several pieces,
// and an escape at the end of one applies to the first byte of the next.
#pragma once

#include "simd_paths.hpp"

#include <cstddef>

namespace yenc {

class DataDecoder {
public:
    // By the fastest way this processor has; or by a given one, which it must have (the
    // plain one, a byte at a time, is the reference the others are held to).
    DataDecoder();
    explicit DataDecoder(simd::Path path);

    // Decodes one piece of a data line (at_line_start for a line's first piece) into out,
    // which has room for length bytes; returns the number of bytes. Every byte c gives
    // (c - 42) mod 256 except these: '=' escapes the next byte, which gives
    // (c - 64 - 42) mod 256, whatever it is; CR and LF are line ends, never data, and an
    // escape right before one escapes nothing; two dots at a line's start stand for one.
    // A line's first piece is the whole line or holds two bytes at least, as the scanner
    // cuts them.
    std::size_t decode(const char* piece, std::size_t length, bool at_line_start, unsigned char* out);

    // Forgets an escape left open at the end of the last piece.
    void reset() { escaped_ = false; }

private:
    std::size_t decode_run(const unsigned char* p, const unsigned char* end, unsigned char* out);

    // Whole blocks at a time, or none.
    void (*blocks_)(const unsigned char*& from, const unsigned char* end, unsigned char*& to, bool& open_escape);
    bool escaped_ = false;
};

}  // namespace yenc
