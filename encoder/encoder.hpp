// enzarn: turns each file named on the command line into zarn text on standard output,
// in the type chosen by the switches before it.
#pragma once

#include "block_output.hpp"
#include "lines.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace enzarn {

// The largest file a size line can describe.
inline constexpr std::uint64_t max_file_bytes = 0xFFFFFFFFu;

// One read of an input, and the room the reads go to: a read's bytes after the one or
// two of a group that the read before left unfinished.
inline constexpr std::size_t input_block_size = 131072;
inline constexpr std::size_t input_room = input_block_size + 2;

enum class Outcome {
    complete,     // header, body and trailer written
    read_error,   // the input failed; no trailer, the open body line closed
    too_large,    // the input went past max_bytes; likewise
    write_error,  // standard output refused a write (errno tells why)
};

// Write the zarn text of the input open on fd: the header line naming it, the body and,
// when the input was read to its end, the trailer. write_pairs packs one byte into two
// cells of the given alphabet (types 4649 and 24~), write_groups three bytes into four
// kanji cells (86~). byte_count receives the bytes consumed. out's block holds at least a
// body line and its line end; the input is read into input, of input_room bytes.
Outcome write_pairs(int fd, std::string_view name, std::int16_t type, host::BlockOutput& out,
                    std::span<unsigned char> input, std::uint32_t& byte_count,
                    std::uint64_t max_bytes = max_file_bytes);
Outcome write_groups(int fd, std::string_view name, host::BlockOutput& out, std::span<unsigned char> input,
                     std::uint32_t& byte_count, std::uint64_t max_bytes = max_file_bytes);

// The whole command: the arguments after the program name, left to right. Returns the
// exit status (a failed write to standard output ends the run with status 1); only
// operator new, finding no memory, ends the process itself (status 1).
int run(std::span<char*> arguments);

}  // namespace enzarn
