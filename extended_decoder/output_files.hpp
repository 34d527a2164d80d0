// From a header name to a new output file below the output directory. open_output takes
// the name's Shift-JIS form, strips it and makes it relative (name_rules.hpp), walks its
// directories one by one from the output directory, taking or making each only where no
// link stands, and creates a file by the first free name in the last of them: the name
// asked for, then .000 to .999, then the same with an underscore in front. The output
// keeps that directory open, and everything done to the file after that happens in it.
// What the report line shows is handed back; the caller prints it.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "locale_names.hpp"
#include "name_families.hpp"
#include "name_rules.hpp"
#include "name_spellings.hpp"
#include "descriptor.hpp"
#include "sizes.hpp"

#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dezarnx {

// The run's output directory, held once its first file is made there, so that it is not
// walked again: its path as made, and its descriptor.
struct HeldOutputDirectory {
    host::Descriptor directory;
    struct stat status {};            // of the directory, as it was held
    char output_dir[path_size] = "";  // the output directory it was made for
    char path[path_size] = "";
    // Removed (or renamed away and removed) since it was held.
    bool is_gone() const;
    // Given up for the directory made anew by its path. Outputs under way there may
    // still refer to it, so it stays open; false when too many were given up already.
    bool retire();
    std::vector<host::Descriptor> retired;
};

// Where and by which rules a run makes its outputs.
struct OutputPlace {
    const char* output_dir;  // as set_output_dir leaves it: empty, or ending in a separator
    NameRules rules;
    const host::LocaleNames& names;
    // The run's index of the families of names; without it every free name and every
    // copy is looked for on disk.
    NameFamilies* families = nullptr;
    // The run's output directory once held; without it, it is walked for every file.
    HeldOutputDirectory* output_directory = nullptr;
};

// What the report line of a header shows after "[N] name": " -> " and the name with its
// directories stripped, when it had any; " -> " and the path made, when it is not the
// name the report shows already; then the failure, if any. The line ends once the walk
// has reached the file's name, before a failure to open it; a failure to make the path
// leaves the line open, for the failure's report to end.
struct OutputReport {
    std::optional<std::string> stripped;
    std::optional<std::string> made;
    bool ends_line = false;
    Failure failure;
};

// -O: copies the argument into output_dir, with a separator added unless it ends in one.
// An empty argument, and one that leaves no room in output_dir, fail with "make".
Failure set_output_dir(char (&output_dir)[path_size], const char* argument, const host::LocaleNames& names);

// The output directory made where it is missing, as open_output makes it for a file; its
// path as made (separators as '/') in path. False when a directory of it cannot be made.
bool make_output_dir(char (&path)[path_size], const OutputPlace& place);

// At a header line (not with -n): builds the output's requested path and its name, and
// starts the output on a new file.
OutputReport open_output(OutputFile& output, const char* header_name, const OutputPlace& place);
// The same for a name whose form the rules work on is known already.
OutputReport open_output(OutputFile& output, const host::SpelledName& form, const OutputPlace& place);

// A test of each candidate file name in turn, in the directory the walk reached (the
// candidate's last component names it there): true ends the walk with the candidate;
// false when the name is taken, and the walk goes on to the next.
using CandidateTest = std::function<bool(const char* candidate)>;

// The candidates for the file name asked for, in directory and at the end of path: as it
// is, numbered, then with an underscore in front, numbered again, until the test takes
// one; false when it takes none, or when one does not fit. 8.3 names are numbered .000
// to .999, long names from .000 on without end.
bool choose_file_name(int directory, SpelledPath& path, const char* asked, const NameRules& rules,
                      const CandidateTest& test);

// The candidate of the file name asked for, as choose_file_name names it, put at the end
// of path after the first form_at and disk_at bytes; false when it does not fit.
bool place_candidate(SpelledPath& path, std::size_t form_at, std::size_t disk_at, const char* asked,
                     Candidate candidate, const NameRules& rules);

// A directory, links followed; also a path that exists but whose status cannot be
// read.
bool is_directory(const char* path);
// A character device by that very name in directory; a link is not followed, nothing is
// opened.
bool is_char_device(const char* name, int directory = AT_FDCWD);

}  // namespace dezarnx
