// The sizes dezarnx works with, and what its code relies on about them.
#pragma once

#include "piece.hpp"

#include <cstddef>

namespace dezarnx {

// A path, a header name or a line of text: 255 bytes and a NUL.
inline constexpr std::size_t path_size = 256;

// A path spelled as it is on disk and in messages: in a UTF-8 locale each byte of a
// name's Shift-JIS form takes at most three in UTF-8 (a half-width kana).
inline constexpr std::size_t shown_path_size = 3 * path_size;

// An input is read as pieces of at most this many bytes, each ending after its line feed
// unless the line is longer; every reader of input takes them so.
using text::max_piece;

inline constexpr std::size_t input_block_size = 131072;   // one read of an input
inline constexpr std::size_t output_block_size = 65536;   // one write of an output file
inline constexpr std::size_t stdout_buffer_size = 16384;  // the pass-through's stdio buffer

// Room for the bytes of one body line and what the decoders store past them.
inline constexpr std::size_t decoded_line_size = 256;

// Any piece fits a path buffer with its NUL: a header name, the latest bad line.
static_assert(max_piece < path_size);
// A piece always fits the input block, whole, behind what is left of the one before.
static_assert(input_block_size > max_piece);
// The longest body line a piece holds: 86~ gives three bytes for eight and two for the
// last six, and stores a fourth byte behind a whole group; uuencode gives at most 63
// bytes and stores four more behind its groups. A line decoded into the output's block
// needs the same room there.
static_assert(max_piece / 8 * 3 + 3 <= decoded_line_size && 63 + 4 <= decoded_line_size);
static_assert(output_block_size >= decoded_line_size);

}  // namespace dezarnx
