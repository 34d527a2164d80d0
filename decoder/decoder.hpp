// dezarn: reads one file of zarn text, recreates every encoded file in it under the name
// its header line gives, and checks each trailer against the bytes written.
#pragma once

#include "cell_lookup.hpp"
#include "lines.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace dezarn {

// Every line of the input is read with this limit: at most 4095 bytes of it, then a zero.
inline constexpr std::size_t line_limit = 4096;

// The type of a header line ("begin 4649 ", "begin 86~ ", "begin 24~ " at its start), or 0
// when the line is none; its name starts at header_name_start(type).
std::int16_t header_type(std::string_view line);
using zarn::header_name_start;

// A header name that would be written outside the current directory: an absolute path, or
// one with a ".." component.
bool leaves_current_directory(std::string_view name);

// What one body line gave: the bytes of its complete groups, and the pair of bytes that is
// no cell (nullptr when the whole line was read).
struct LineDecoded {
    std::size_t bytes;
    const char* failed_at;
};

// Decode one body line of length bytes into out, which has room for line_limit bytes.
// The line stands as the reader left it: its bytes, its LF when it had one, a zero byte,
// and one more byte that can be read. 4649 and 24~: two cells of the alphabet to a byte.
// 86~: four kanji cells to three bytes, two or three at the end of the line to one or
// two. A group that fails writes nothing.
LineDecoded decode_pair_line(const char* line, std::size_t length, const zarn::CellLookup& alphabet,
                             unsigned char* out);
LineDecoded decode_group_line(const char* line, std::size_t length, unsigned char* out);

// Makes SIGINT, SIGTERM and SIGHUP, while a file is being written, remove that unfinished
// file and erase the progress display on a terminal; each then ends the process as it
// would have, by the same signal. A signal ignored from the start stays ignored. For the
// program's main, before run.
void remove_unfinished_files_on_signals();

// The whole command: the arguments after the program name. Returns the exit status; only
// operator new, finding no memory, ends the process itself (status 1).
int run(std::span<char*> arguments);

}  // namespace dezarn
