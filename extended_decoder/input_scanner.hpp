// The heart of dezarnx: reads one input line by line, finds the encoded files in it among
// any other text, decodes them into their output files, follows part markers, reports by
// line number, checks sizes, and passes every other line through to a redirected
// standard output.
#pragma once

#include "shared_state.hpp"

#include <cstdint>
#include <string_view>

namespace dezarnx {

// The encoded file under way, beside shared_state's open_file; it survives the end of an
// input, so that a file can go on in the next one.
struct EncodedFile {
    int decode_type = 0;                 // the xdecode type of the open file
    std::int64_t byte_count = -1;        // decoded so far; after end, until a size line is compared; else -1
    std::int64_t section_start = -1;     // byte_count at the BEGIN line of the current section, or -1
    bool between_sections = false;       // after an END line, until the next BEGIN
    std::int64_t bad_run = 0;            // consecutive bad body lines
    char last_bad_line[path_size] = "";  // the latest of them
};
extern EncodedFile encoded_file;

// Scans the open input to its end, or until the interrupt flag is seen. Returns 0, or -1
// when reading the input failed (errno tells why). Other failures end the run.
int scan_stream(int fd);

// A header line: "begin ", blanks, then "4649 ", "86~ ", "24~ " or an octal mode and a
// blank, then blanks and the name. Returns the decode type (1 to 3) and stores the mode
// and the name (trailing blanks and control bytes removed), or returns 0. A name that
// holds a NUL byte is no name.
int parse_header(std::string_view line, std::int16_t& mode, char (&name)[path_size]);

// Called once a piece; DOS needed it to notice Ctrl-C, here SIGINT arrives by itself.
inline void poll_break() {}

}  // namespace dezarnx
