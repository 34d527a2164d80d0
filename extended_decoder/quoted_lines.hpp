// Files quoted in a reply: every line of the file, from its header line to its end line
// and the size line after it, behind the same quote prefix, such as ">", "> ", ">> " or
// "| ". A router asks this room with each line of text: a quoted line whose rest starts a
// file (the router's test, for whichever reader it has) sets the prefix, and while that
// file lasts, each line behind the same prefix is handed on without it, for the readers to
// take as if it stood unquoted; a line not behind it ends the quoted file. A quoted line
// that is no part of a quoted file is just text. The room knows the prefix only; what a
// file is, and when it ends, is the readers'.
#pragma once

#include "piece.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace dezarnx {

class QuotedLines {
public:
    // The longest quote prefix: a few levels of quoting, with their blanks.
    static constexpr std::size_t max_prefix = 16;

    // A quoted file is under way: its prefix is set.
    bool active() const { return length_ > 0; }

    // Whether a line's text may be quoted at all: the first look, at its first byte.
    static bool may_be_quoted(std::string_view text) {
        return !text.empty() && (is_mark(text.front()) || is_blank(text.front()));
    }
    // The length of the quote prefix a line's text starts with: its run of quote marks
    // ('>', '|') and blanks, holding a mark, of max_prefix bytes at most; 0 when none.
    static std::size_t prefix_length(std::string_view text);

    // A whole line without its first n bytes of text, as the readers take it.
    static text::Piece without_prefix(const text::Piece& piece, std::size_t n);

    // A quoted file starts behind the prefix of this line (prefix_length of it, not 0).
    void start(std::string_view text, std::size_t n);
    // While a quoted file is under way: the line without the prefix when it starts with
    // it (a line of only the prefix, less the blanks that mail may have cut from its end,
    // is an empty line); nullopt for any other line, which after the file's end ends the
    // quoted file.
    std::optional<text::Piece> inner(const text::Piece& piece);
    // After a line behind the prefix was read: whether the readers still have a file open.
    // The quoted file lasts while they do, and for one line after that, its size line.
    void went_on(bool file_open);
    void stop() { length_ = 0; }

private:
    static bool is_mark(char c) { return c == '>' || c == '|'; }
    static bool is_blank(char c) { return c == ' ' || c == '\t'; }

    char prefix_[max_prefix] = {};
    std::size_t length_ = 0;
    bool after_end_ = false;  // the file has ended; its size line may follow
};

}  // namespace dezarnx
