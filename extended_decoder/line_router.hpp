// What a line router is: the one place where the scanner's pieces of input go, and that
// sends each to the readers it belongs to. The scanner's loop reads an input and hands the
// router two things: one piece at a time, and, at a line start, the whole lines that stand
// ahead in the input's block, which a router may take many at once where no reader must
// see them one by one. The router answers with what became of them; the scanner passes
// through what it is told to. Each router keeps its own line state.
//
// Two routers: the plain one (plain_router.hpp), for the encoded files of zarn text and
// uuencode alone, and the mail router (mail_router.hpp, with -m), which reads the mail's
// MIME structure and yEnc first and hands its text on to the same rules. A new reader
// of input is a room of its own that the mail router asks in its turn.
#pragma once

#include "failure.hpp"
#include "piece.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace dezarnx {

// What became of one piece of input.
struct Verdict {
    enum class Kind : std::uint8_t {
        passed,    // it is no file's data (other text, a line that frames a file, a bad
                   // line): it passes through
        consumed,  // it went into a part or a file of a reader: nothing passes through
        decoded,   // a body line of the file under way, decoded into its bytes (0 for a
                   // line that gives none): nothing passes through
        failed,    // what could not be done, which ends the run
    };
    Kind kind = Kind::passed;
    std::size_t bytes = 0;  // decoded
    Failure failure;        // failed

    static Verdict passed() { return {}; }
    static Verdict consumed() { return {Kind::consumed, 0, {}}; }
    static Verdict decoded(std::size_t n) { return {Kind::decoded, n, {}}; }
    static Verdict failed(Failure f) { return {Kind::failed, 0, std::move(f)}; }

    bool passes_through() const { return kind == Kind::passed; }
    bool has_failed() const { return kind == Kind::failed; }
};

// Whole lines that stand ahead of the pieces in the input's block, at a line start: their
// text, with its line ends, and the number of the first of them.
struct LinesAhead {
    std::span<const char> text;
    std::int64_t first_line;
};

// What a router took of them, from their start: none of it passes through, or all of it
// (lines that frame what they hold, such as the encoded lines of a text part), in one go.
struct LinesTaken {
    std::size_t bytes = 0;
    std::int64_t lines = 0;
    bool pass_through = false;
};

template <typename R>
concept LineRouter = requires(R& router, const text::Piece& piece, LinesAhead ahead) {
    { router.take(piece) } -> std::same_as<Verdict>;
    { router.take_lines(ahead) } -> std::same_as<LinesTaken>;
};

}  // namespace dezarnx
