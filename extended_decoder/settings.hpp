// What is process-wide in dezarnx: the settings the options make, which every part reads,
// the flag the interrupt handler sets, and the tally of what the run has done. Everything
// else belongs to an input or to the file under way.
#pragma once

#include "locale_names.hpp"
#include "sizes.hpp"

#include <csignal>
#include <cstdint>

namespace dezarnx {

// The settings the options make (and -/ restores to these values).
struct Settings {
    const char* program_name = "dezarnx";
    char output_dir[path_size] = "";   // when set, ends in a separator
    std::int16_t strip_level = 1024;   // directories stripped from header names
    int check_only = 0;                // -n
    int keep_partial = 0;              // -k
    int upper_names = 0;               // -U
    int long_names = 0;                // -l
    int read_mail = 0;                 // -m: MIME structure, yEnc and xxencode too
    int echo_to_stdout = 0;            // standard output is not a terminal
    int reports_to_terminal = 0;       // standard error is a terminal
    // How names follow the locale; read from the locale at the start, no option.
    host::LocaleNames names{false};
};
extern Settings settings;

// What the run has done so far, for the lines that close it: that nothing was found, and
// on a terminal the summary. The damaged files are the file under way's count.
struct RunTally {
    std::int64_t files_completed = 0;  // reached their end (an end line, a whole attachment or
                                       // yEnc file), with -n too
    std::int64_t copies_removed = 0;   // of them, removed again as copies of earlier files
    std::int64_t attachments = 0;      // -m: parts taken as files, whole or not
    std::int64_t inputs_read = 0;      // inputs read to their end
    bool mime_unread = false;          // without -m, an input held MIME mail
};
extern RunTally run_tally;

// Set by the interrupt handler, polled after every piece and every input.
extern volatile std::sig_atomic_t interrupted;
// The signals that interrupt the run: Ctrl-C, and a polite kill or hang-up likewise.
inline constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace dezarnx
