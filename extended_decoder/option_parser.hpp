// dezarnx's own option scanner, with the calling contract of getopt: single-letter options
// grouped behind one '-', a ':' after a letter in the option string for a letter that
// takes an argument. It never reorders the arguments and knows no long options.
#pragma once

namespace dezarnx {

// The scan's state, for one pass over one argument vector. After the last call
// option_index is the index of the first operand.
struct OptionScan {
    int option_index = 1;             // the argument being examined
    int option_position = 1;          // the next letter inside it; 1 for a fresh argument
    char* option_argument = nullptr;  // the argument of the letter just returned, or null
    bool quiet = false;               // no diagnostic: a scan that only looks
};

// The next option letter; '?' for a letter that is not in the option string or that
// lacks its argument (after a diagnostic on file descriptor 2, unless quiet); -1 when the
// options are over.
int get_option(OptionScan& scan, int argc, char* const argv[], const char* options);

}  // namespace dezarnx
