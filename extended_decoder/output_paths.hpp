// From a header name to a safe new output file below the output directory, and the
// removal of an output identical to an earlier one.
#pragma once

#include "shared_state.hpp"

namespace dezarnx {

// output_dir followed by the stripped, relative header name: the path asked for, kept
// with the open file for the duplicate check at its end line.
extern char requested_path[path_size];

// -O: copies the argument into output_dir, with a separator added unless it ends in one.
void set_output_dir(const char* argument);

// At a header line (not with -n), after the scanner printed "[%ld] %s": finishes the
// report line, builds requested_path and open_file.output_name, opens
// open_file.output_stream. Ends the run through fail when it cannot.
void open_output(const char* header_name);

// After the output file was closed at its end line (not with -n): removes it when an
// earlier candidate name holds the same bytes.
void drop_duplicate(const char* requested);

}  // namespace dezarnx
