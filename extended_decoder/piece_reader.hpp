// An input read the way the scanner takes it: pieces of at most 255 bytes, each ending
// after its line feed unless the line is longer or is the input's last line without one.
// The input is read in large blocks and the pieces are cut out of them; nothing else
// changes the bytes.
#pragma once

#include "sizes.hpp"

#include <csignal>
#include <cstddef>
#include <cstring>
#include <span>

namespace dezarnx {

class PieceReader {
public:
    enum class Result { piece, end, error, interrupt };

    // Reads the descriptor into the caller's block (more than max_piece bytes).
    PieceReader(int fd, char* block, std::size_t capacity);
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The next piece, valid until the next call. Result::error when a read failed (errno
    // tells why); Result::interrupt when the interrupt flag was set before more input came.
    Result next(const char*& piece, std::size_t& length) {
        // Most pieces are whole lines standing in the block; the others (255 bytes of a
        // longer line, a piece that needs more input, the end) take the longer way.
        const std::size_t available = end_ - start_;
        const char* at = block_ + start_;
        if (const void* lf = std::memchr(at, '\n', available < max_piece ? available : max_piece)) {
            length = static_cast<std::size_t>(static_cast<const char*>(lf) - at) + 1;
            piece = at;
            start_ += length;
            return Result::piece;
        }
        return next_other_piece(piece, length);
    }

    // The input the block holds beyond the pieces taken, for a reader that takes many
    // whole lines at once; take(n) then takes its first n bytes as if they were pieces.
    std::span<const char> ahead() const { return {block_ + start_, end_ - start_}; }
    void take(std::size_t n) { start_ += n; }

private:
    Result next_other_piece(const char*& piece, std::size_t& length);
    Result fill();
    bool wait_for_input();

    int fd_;
    char* block_;
    std::size_t capacity_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    sigset_t interrupts_;  // the interrupt signals
};

}  // namespace dezarnx
