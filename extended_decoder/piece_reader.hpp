// An input read the way the scanner takes it: pieces of at most 255 bytes, each ending
// after its line feed unless the line is longer or is the input's last line without one,
// numbered by the input line they belong to (text/piece.hpp). The input is read in large
// blocks and the pieces are cut out of them; nothing else changes the bytes.
#pragma once

#include "piece.hpp"
#include "sizes.hpp"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace dezarnx {

class RunProgress;

class PieceReader {
public:
    enum class Result { piece, end, error, interrupt };

    // Reads the descriptor into the caller's block (more than max_piece bytes). progress,
    // when given, hears of each block read and of each wait.
    PieceReader(int fd, char* block, std::size_t capacity, RunProgress* progress = nullptr);
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // The next piece, valid until the next call. Result::error when a read failed (errno
    // tells why); Result::interrupt when the interrupt flag was set before more input came.
    Result next(text::Piece& piece) {
        // Most pieces are whole lines standing in the block; the others (255 bytes of a
        // longer line, a piece that needs more input, the end) take the longer way.
        const std::size_t available = end_ - start_;
        const char* at = block_ + start_;
        if (const void* lf = std::memchr(at, '\n', available < max_piece ? available : max_piece)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - at) + 1;
            start_ += length;
            piece = cut(at, length);
            return Result::piece;
        }
        return next_other_piece(piece);
    }

    // The next piece starts a line, and the number that line has.
    bool at_line_start() const { return at_line_start_; }
    std::int64_t next_line_number() const { return line_number_ + 1; }

    // The input the block holds beyond the pieces taken, for a reader that takes many
    // whole lines at once; take(n, lines) then takes its first n bytes, those lines, as
    // if they were pieces.
    std::span<const char> ahead() const { return {block_ + start_, end_ - start_}; }
    void take(std::size_t n, std::int64_t lines) {
        start_ += n;
        line_number_ += lines;
    }

private:
    text::Piece cut(const char* at, std::size_t length) {
        if (at_line_start_) ++line_number_;
        const text::Piece piece = text::piece_of({at, length}, line_number_, at_line_start_);
        at_line_start_ = piece.ends_line;
        return piece;
    }
    Result next_other_piece(text::Piece& piece);
    Result fill();
    bool wait_for_input();

    int fd_;
    RunProgress* progress_;
    char* block_;
    std::size_t capacity_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    std::int64_t line_number_ = 0;  // of the line of the last piece
    bool at_line_start_ = true;
    bool reads_may_wait_;  // a pipe, a FIFO, a terminal: not a regular file
    sigset_t interrupts_;  // the interrupt signals
};

}  // namespace dezarnx
