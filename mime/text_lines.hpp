// Decoded text cut into pieces the way input is cut (text/piece.hpp): a line with its line
// feed, 255 bytes of a longer line, or what is left of the last line at the end. Each
// piece carries the input line number where its decoded line began.
#pragma once

#include "piece.hpp"

#include <cstring>

namespace mime {

class TextLines {
public:
    // Decoded bytes that came from input line line_number; emit(const text::Piece&) is called
    // for each piece they complete.
    template <typename Emit>
    void add(const unsigned char* bytes, std::size_t n, std::int64_t line_number, Emit&& emit) {
        const char* p = reinterpret_cast<const char*>(bytes);
        while (n > 0) {
            if (used_ == 0) line_number_ = at_line_start_ ? line_number : line_number_;
            const std::size_t room = text::max_piece - used_;
            const void* lf = std::memchr(p, '\n', n < room ? n : room);
            const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1 : (n < room ? n : room);
            std::memcpy(buffer_ + used_, p, take);
            used_ += take;
            p += take;
            n -= take;
            if (lf || used_ == text::max_piece) emit_piece(emit);
        }
    }

    // Decoded bytes of many input lines: segment k, up to ends[k] bytes from the start,
    // came from input line lines[k]. The same pieces as add() on each segment in turn;
    // besides, at each piece that would start a line, take_lines(text, n) is offered all
    // the rest and may take whole lines of it at once, which become no pieces (it returns
    // the bytes it took). After each piece, stop() may end it: the number of segments
    // given out whole before the one that ended it; count when none did.
    struct Segment {
        std::size_t end;
        std::int64_t line_number;
    };
    template <typename Emit, typename TakeLines, typename Stop>
    std::size_t add_run(const unsigned char* bytes, const Segment* segments, std::size_t count, Emit&& emit,
                        TakeLines&& take_lines, Stop&& stop) {
        const char* p = reinterpret_cast<const char*>(bytes);
        const std::size_t n = count > 0 ? segments[count - 1].end : 0;
        std::size_t at = 0, k = 0;
        while (at < n) {
            if (used_ == 0 && at_line_start_) {
                at += take_lines(p + at, n - at);
                if (at == n) break;
            }
            while (segments[k].end <= at) ++k;
            if (used_ == 0) line_number_ = at_line_start_ ? segments[k].line_number : line_number_;
            const std::size_t room = text::max_piece - used_, left = n - at;
            const void* lf = std::memchr(p + at, '\n', left < room ? left : room);
            const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - (p + at)) + 1 : (left < room ? left : room);
            std::memcpy(buffer_ + used_, p + at, take);
            used_ += take;
            at += take;
            if (lf || used_ == text::max_piece) {
                emit_piece(emit);
                // The piece came whole with the segment that holds its last byte.
                while (segments[k].end < at) ++k;
                if (stop()) return k;
            }
        }
        return count;
    }

    // The text ends. With line_ends its last line counts as ended there (the line end
    // before a boundary belongs to the boundary, but it ended the line all the same): a
    // line feed is added to what is left of it. The next text starts a new line.
    template <typename Emit>
    void finish(bool line_ends, Emit&& emit) {
        if (used_ > 0) {
            if (line_ends) buffer_[used_++] = '\n';
            emit_piece(emit);
        }
        at_line_start_ = true;
    }

private:
    template <typename Emit>
    void emit_piece(Emit& emit) {
        const text::Piece piece = text::piece_of({buffer_, used_}, line_number_, at_line_start_);
        at_line_start_ = piece.has_line_feed();
        used_ = 0;
        emit(piece);
    }

    char buffer_[text::max_piece];
    std::size_t used_ = 0;
    std::int64_t line_number_ = 0;
    bool at_line_start_ = true;
};

}  // namespace mime
