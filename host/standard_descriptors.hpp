// A program started with standard input, output or error closed would open its first file
// as that descriptor, and then write its messages, or the text it passes through, into
// that file. Each is opened on /dev/null first, as the usual Unix tools do.
#pragma once

namespace host {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call it first thing.
void open_closed_standard_descriptors();

}  // namespace host
