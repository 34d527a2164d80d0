// From a header name to a safe new output file below the output directory, and the
// removal of an output identical to an earlier one. Every name from the input is made
// safe here and nowhere else: open_output strips it and makes it relative below the
// output directory, make_output_path cleans it to DOS 8.3 (clean_path), makes its
// directories where no link stands, and finds a name that is free.
//
// Names are Shift-JIS: a lead byte (81-9F, E0-FC) followed by a trail byte (40-7E, 80-FC)
// is one character everywhere here, so a trail byte 5C is never taken for a separator.
// Separators read are '/' and '\'; the separator written is '/'.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"

#include <cstddef>
#include <functional>

namespace dezarnx {

// -O: copies the argument into output_dir, with a separator added unless it ends in one.
// An argument that leaves no room in output_dir fails with "make".
Failure set_output_dir(const char* argument);

// At a header line (not with -n), after the scanner printed "[%ld] %s": finishes the
// report line, builds the output's requested path and its name, and starts the output
// on a new file. A failure may leave the report line open, for its report to end.
Failure open_output(OutputFile& output, const char* header_name);

// After the output file was closed at its end line (not with -n): removes it when an
// earlier candidate name holds the same bytes.
void drop_duplicate(const OutputFile& output);

// A test of a candidate name that already exists: true takes the candidate.
using AcceptanceTest = std::function<bool(const char* candidate)>;

// Builds into destination (path_size bytes) the directories and a free file name for
// the requested path. The output_dir it starts with is used as given (made when
// missing); the rest is cleaned to 8.3, and its directories are made or taken only
// where no link stands. A taken name gives way to .000-.999 in place of its extension,
// then to an underscore in front and its numbers. Returns destination, or nullptr when
// no name is left; destination then holds the last path tried.
char* make_output_path(char* destination, const char* requested, const AcceptanceTest& accept = nullptr);

// Writes the cleaned 8.3 form of source into destination (no longer than source).
// With final_dot a last component "." or ".." stays a directory reference.
void clean_path(char* destination, const char* source, bool final_dot);

// nullptr when the run [start, end) fits in limit bytes, else where to cut it so that
// no character is split.
const char* cut_point(const char* start, const char* end, std::size_t limit);

// A directory, links followed; also a path that exists but whose status cannot be
// read, and a drive "C:".
bool is_directory(const char* path);
// A character device by that very name; a link is not followed, nothing is opened.
bool is_char_device(const char* path);

// drop_duplicate's acceptance test for the new file: its own name stops the walk; an
// earlier file with the same bytes stops it too, and the new file is removed.
bool same_file_check(const char* candidate, const char* new_file);

// False only when both are regular files (not links) of equal size and equal bytes.
bool files_differ(const char* first, const char* second);

// ASCII a-z to A-Z in place; two-byte characters and other bytes stay.
void upper_case_name(char* path);

}  // namespace dezarnx
