// dezarnx from start to end: the options into the settings, the inputs one after another
// through the scanner, the interrupt, and the one way out, where every failure that the
// parts hand up is reported and the run ends with its status, which main exits with.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "input_scanner.hpp"

#include <cstdint>
#include <cstdio>

namespace dezarnx {

// Exit statuses. The first four are all 1.
inline constexpr int status_ok = 0;
inline constexpr int status_usage = 1;
inline constexpr int status_interrupted = 1;
inline constexpr int status_internal_error = 1;  // a state correct code never reaches
inline constexpr int status_cannot_open_input = 2;
inline constexpr int status_output_failed = 3;
// All else went well, but a file of the run was damaged; every other status wins over it.
inline constexpr int status_damaged = 4;

// "usage: dezarnx [-O output_dir] [-p strip_level] [-/UVknlm] file... [> ofile]\n", on
// standard error; print_usage writes it to any stream.
void usage();
void print_usage(std::FILE* stream);

// "dezarnx ver. 0.06\n".
void print_version_line(std::FILE* stream);

// The handler of the interrupt signals: sets interrupted and ignores them all from then
// on, so that a second one has no effect.
extern "C" void on_interrupt(int);

// The argument of -p: blanks and tabs, a sign, digits up to the first other byte, counted
// in 32 bits, of which the low 16 are the level. No digit gives 0.
std::int16_t strip_level_argument(const char* text);

// "%s: can't %s `%s'.\n" for what failed (after "xdecode: type = %d\n" for an unknown
// decode type); the status the run ends with.
int report_failure(const Failure& failure);

// The end of the run, which stopped with status: a file whose end line never came is
// given up (not with -n), and the text passed through must reach its file. Returns the
// status the process ends with: status 4 in place of 0 when a file of the run was damaged.
int end_of_run(FileUnderWay& file, int status);
// The same for the scanner's run: what its readers of mail still hold is settled first
// (a failure there is reported when the run would end well otherwise).
int end_of_run(InputScanner& scanner, int status);

// The whole run: the status the process ends with.
int run_control(int argc, char** argv);

}  // namespace dezarnx
