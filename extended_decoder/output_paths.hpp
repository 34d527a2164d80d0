// From a header name to a safe new output file below the output directory, and the
// removal of an output identical to an earlier one. Every name from the input is made
// safe here and nowhere else: open_output strips it and makes it relative below the
// output directory, cleans it to DOS 8.3 (clean_path), walks its directories one by one
// from the output directory, taking or making each only where no link stands, and
// creates a file by the first free name in the last of them, which the output keeps open.
// Everything done to the file after that happens in that directory.
//
// Names are Shift-JIS: a lead byte (81-9F, E0-FC) followed by a trail byte (40-7E, 80-FC)
// is one character everywhere here, so a trail byte 5C is never taken for a separator.
// Separators read are '/' and '\'; the separator written is '/'.
//
// In a UTF-8 locale a header name that is UTF-8 is taken in its Shift-JIS form, and every
// rule here works on that form; what is created below the output directory, and every
// name shown, is the form spelled in UTF-8 (host/locale_names.hpp). A name that has no
// Shift-JIS form stays UTF-8 and is walked as UTF-8, each character whole. In any other
// locale names are bytes, as they come.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "locale_names.hpp"

#include <cstddef>
#include <fcntl.h>
#include <string>

namespace dezarnx {

// -O: copies the argument into output_dir, with a separator added unless it ends in one.
// An argument that leaves no room in output_dir fails with "make".
Failure set_output_dir(const char* argument);

// A header name as the reports show it: in a UTF-8 locale its form spelled in UTF-8, so
// that a Shift-JIS name and the same name re-encoded to UTF-8 show alike.
std::string shown_name(const char* name);

// At a header line (not with -n), after the scanner printed "[%ld] %s": finishes the
// report line, builds the output's requested path and its name, and starts the output
// on a new file. A failure may leave the report line open, for its report to end.
Failure open_output(OutputFile& output, const char* header_name);

// The output directory made where it is missing, as open_output makes it for a file; its
// path as made (separators as '/') in path. False when a directory of it cannot be made.
bool make_output_dir(char (&path)[path_size]);

// After the output file was closed at its end line (not with -n): removes it when an
// earlier candidate name in its directory holds the same bytes.
void drop_duplicate(const OutputFile& output);

// Writes the cleaned 8.3 form of source, walked in spelling, into destination (no longer
// than source). With final_dot a last component "." or ".." stays a directory reference.
// With -l a component is not cut to 8.3 but to 255 bytes, and blanks stay.
void clean_path(char* destination, const char* source, bool final_dot,
                host::Spelling spelling = host::Spelling::in_shift_jis);

// nullptr when the run [start, end) fits in limit bytes, else where to cut it so that
// no character of that spelling is split.
const char* cut_point(const char* start, const char* end, std::size_t limit,
                      host::Spelling spelling = host::Spelling::in_shift_jis);

// A directory, links followed; also a path that exists but whose status cannot be
// read, and a drive "C:".
bool is_directory(const char* path);
// A character device by that very name in directory; a link is not followed, nothing is
// opened.
bool is_char_device(const char* name, int directory = AT_FDCWD);

// For the duplicate check: a regular file by that very name in directory (not a link),
// open for reading and locked at once with lock (LOCK_SH or LOCK_EX); -1 when it is
// none, or cannot be read, or when another holds a lock that excludes it. A run holds
// LOCK_EX on each output while it writes it, so that an unfinished file is never
// compared.
int open_to_compare(const char* name, int lock, int directory = AT_FDCWD);

// False only when both descriptors are of regular files of equal size and equal bytes.
bool files_differ(int first, int second);

// ASCII a-z to A-Z in place; characters of two bytes or more and other bytes stay.
void upper_case_name(char* path, host::Spelling spelling = host::Spelling::in_shift_jis);

}  // namespace dezarnx
