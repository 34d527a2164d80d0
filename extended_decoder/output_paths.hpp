// The output rooms as this run's options set them: the one place where the settings are
// read for the names and files a run makes. The rules themselves take what they follow
// as parameters: name_rules.hpp (a name made safe), name_spellings.hpp (its spelling on
// disk and in messages), output_files.hpp (the directories walked and the file created)
// and duplicate_check.hpp (a copy of an earlier file removed).
#pragma once

#include "duplicate_check.hpp"
#include "failure.hpp"
#include "file_under_way.hpp"
#include "name_rules.hpp"
#include "name_spellings.hpp"
#include "output_files.hpp"
#include "sizes.hpp"

#include <string>

namespace dezarnx {

// The output directory, the name rules and the locale's way with names, from the settings,
// with what the run keeps of its outputs: the families of names, the output directory
// once made, the files passed over.
OutputPlace output_place();
// A run begins that knows nothing of its outputs yet. A process runs once, so only what
// runs several in one process (the tests, the fuzzers) needs to say so.
void start_outputs_of_run();

// -O: into the settings' output directory.
Failure set_output_dir(const char* argument);

// A header name as the reports show it, in the run's locale.
std::string shown_name(const char* name);

// The run's output directory made where it is missing; its path as made in path.
bool make_output_dir(char (&path)[path_size]);

// With -m, a file that cannot be made (its path, or the file itself) is reported now and
// passed over, and the run goes on to the next: true then, and the run ends with status 3
// (outputs_passed_over). False for any other failure, which ends the run.
bool pass_over_output(const Failure& failure);
int outputs_passed_over();

// What a run that was cut off left in a directory (a temporary file, or the reservation
// of a name), removed: "`path' is left over from a run that was cut off, it is deleted."
void report_leftover(const char* path);

// At the end line (not with -n): the output removed when an earlier candidate holds the
// same bytes, with the message that says so.
void drop_duplicate(OutputFile& output);

}  // namespace dezarnx
