// The removal of a finished output that only repeats an earlier one: a file that had to
// take another name because its own was taken is compared with the files by the earlier
// candidate names in its directory, and removed when one holds the same bytes.
#pragma once

#include "descriptor.hpp"
#include "file_under_way.hpp"
#include "output_files.hpp"

#include <fcntl.h>
#include <optional>
#include <string>

namespace dezarnx {

// After the output file was closed at its end line (not with -n): removes it when an
// earlier candidate name in its directory holds the same bytes, and gives that earlier
// path, as the output's name is spelled, for the message that says so. The run's index
// of the output's family, when it has one, names the members worth reading.
std::optional<std::string> drop_if_duplicate(OutputFile& output, const OutputPlace& place);

// For the duplicate check: a regular file by that very name in directory (not a link),
// open for reading and locked at once with lock (LOCK_SH or LOCK_EX); none when it is
// none, or cannot be read, or when another holds a lock that excludes it. A run holds
// LOCK_EX on each output while it writes it, so that an unfinished file is never
// compared.
host::Descriptor open_to_compare(const char* name, int lock, int directory = AT_FDCWD);

// False only when both descriptors are of regular files of equal size and equal bytes.
bool files_differ(int first, int second);

}  // namespace dezarnx
