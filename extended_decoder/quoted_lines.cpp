/*
 * Cuts the quote prefix of one file off its lines: prefix_length measures it, start stores it,
 * then inner strips each line and went_on follows, the two sharing after_end_ to decide when the
 * prefix is dropped.
 */
#include "quoted_lines.hpp"

#include <cstring>

namespace dezarnx {

std::size_t QuotedLines::prefix_length(std::string_view text) {
    std::size_t n = 0;
    bool marked = false;
    while (n < text.size() && n < max_prefix && (is_mark(text[n]) || is_blank(text[n]))) marked |= is_mark(text[n++]);
    // A prefix that runs to the limit may go on beyond it: none to be sure of.
    if (!marked || (n == max_prefix && n < text.size() && (is_mark(text[n]) || is_blank(text[n])))) return 0;
    return n;
}

text::Piece QuotedLines::without_prefix(const text::Piece& piece, std::size_t n) {
    text::Piece inner = piece;
    // The text is a view into the bytes, so its offset there lets both lose the same prefix.
    const auto text_at = static_cast<std::size_t>(piece.text.data() - piece.bytes.data());
    inner.bytes = piece.bytes.substr(text_at + n);
    inner.text = piece.text.substr(n);
    return inner;
}

void QuotedLines::start(std::string_view text, std::size_t n) {
    // Copied, since the line's bytes may not outlast it; n must not exceed max_prefix, as
    // prefix_length ensures.
    std::memcpy(prefix_, text.data(), n);
    length_ = n;
    after_end_ = false;
}

std::optional<text::Piece> QuotedLines::inner(const text::Piece& piece) {
    if (!piece.at_line_start) return std::nullopt;
    const std::string_view prefix(prefix_, length_);
    if (piece.text.starts_with(prefix)) return without_prefix(piece, length_);
    // "> " on an empty line, its blank cut off.
    std::string_view bare = prefix;
    while (!bare.empty() && is_blank(bare.back())) bare.remove_suffix(1);
    // With prefix "> ", a line of just ">" matches here and becomes empty text.
    if (bare.size() < prefix.size() && piece.text == bare) return without_prefix(piece, bare.size());
    if (after_end_) stop();
    return std::nullopt;
}

void QuotedLines::went_on(bool file_open) {
    if (file_open) {
        after_end_ = false;
    } else if (after_end_) {
        stop();
    } else {
        // First line read with no file open: the prefix stays for one more, and the next such call
        // stops it.
        after_end_ = true;
    }
}

}  // namespace dezarnx
