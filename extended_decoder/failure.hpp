// What could not be done, as the parts of dezarnx hand it up to run control, which alone
// reports it ("%s: can't %s `%s'.", then the system's reason) and ends the run with its
// status, or, for an input, goes on with the next.
#pragma once

#include <string>

namespace dezarnx {

enum class Failed {
    nothing,
    opening_input,        // "open" the operand, status 2
    reading_input,        // "read" the input's label, status 2
    making_output,        // "make" the last path tried, status 3
    opening_output,       // "open" the output path, status 3
    writing_output,       // "write" the output path, status 3
    closing_output,       // "close" the output path, status 3
    writing_stdout,       // "write" "stdout", status 3
    unknown_decode_type,  // "happen" "type", status 1; the object is the type's number
};

struct Failure {
    Failed what = Failed::nothing;
    std::string object;
    // The errno of the system call that failed, taken where it failed: later calls may
    // change errno before the failure is reported. 0 when no call failed (the message
    // then gives no reason).
    int error = 0;
    explicit operator bool() const { return what != Failed::nothing; }
};

}  // namespace dezarnx
