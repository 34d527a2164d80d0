// The common body lines of an encoded file, many at a time: runs of them that stand in a
// block of text are decoded straight from it into the output's block, where the line
// rules would take each for a body line of the file under way.
#pragma once

#include "file_under_way.hpp"
#include "line_router.hpp"

namespace dezarnx {

// The full body lines at the start of the text ahead, once the file under way is where
// they may stand.
LinesTaken decode_full_body_lines(FileUnderWay& file, LinesAhead ahead);

// The full body lines at the start of the text ahead, up to the first that holds anything
// else (which the line rules take as a piece), decoded into the file under way and
// counted. These are zarn text as enzarn writes it, 72 bytes of cells; and the common
// line of uuencode (once the file's first line has shown that its lines carry no mark)
// and of xxencode, a length character for 45 bytes and 15 groups; each ending in CR LF,
// or LF where the text lost its CRs. None is taken between sections or while a run of
// bad lines is open, so that no report falls between them. Nothing when none is there:
// text that holds no file goes no further than the first test, at every line.
// Nor while the file's name waits for its first line (its output is not begun).
inline LinesTaken take_full_body_lines(FileUnderWay& file, LinesAhead ahead) {
    if (!file.in_file || file.between_sections || file.bad_run != 0 || file.waiting_name.waits) return {};
    return decode_full_body_lines(file, ahead);
}

}  // namespace dezarnx
