// dezarnx from start to exit: the options into the settings, the inputs one after another
// through the scanner, the interrupt, and the way out through finish.
#pragma once

#include <cstdint>

namespace dezarnx {

// "usage: dezarnx [-O output_dir] [-p strip_level] [-/UVkn] file... [> ofile]\n".
void usage();

// The SIGINT handler: sets interrupted and ignores SIGINT from then on.
extern "C" void on_interrupt(int);

// The argument of -p: blanks and tabs, a sign, digits up to the first other byte, counted
// in 32 bits, of which the low 16 are the level. No digit gives 0.
std::int16_t strip_level_argument(const char* text);

// The whole run; it never returns.
[[noreturn]] void run_control(int argc, char** argv);

}  // namespace dezarnx
