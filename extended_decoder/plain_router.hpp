// The router of plain text, as dezarnx reads without -m: every piece goes to the line
// rules of zarn text and uuencode, and runs of full body lines of the file under way are
// taken many at a time.
#pragma once

#include "encoded_files.hpp"
#include "full_body_lines.hpp"
#include "line_router.hpp"

namespace dezarnx {

class PlainRouter {
public:
    // The file under way is the scanner's, and outlives the router's inputs.
    explicit PlainRouter(FileUnderWay& file) : file_(file) {}

    Verdict take(const text::Piece& piece) { return classify(file_, piece); }
    LinesTaken take_lines(LinesAhead ahead) { return take_full_body_lines(file_, ahead); }

private:
    FileUnderWay& file_;
};
static_assert(LineRouter<PlainRouter>);

}  // namespace dezarnx
