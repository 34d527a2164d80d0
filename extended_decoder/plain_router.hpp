// The router of plain text, as dezarnx reads without -m: every piece goes to the line
// rules of zarn text and uuencode, and runs of full body lines of the file under way are
// taken many at a time. On the way it looks out for the signs of MIME mail, which only -m
// reads.
#pragma once

#include "encoded_files.hpp"
#include "full_body_lines.hpp"
#include "line_router.hpp"
#include "mime_signs.hpp"

namespace dezarnx {

class PlainRouter {
public:
    // The file under way is the scanner's, and outlives the router's inputs.
    explicit PlainRouter(FileUnderWay& file) : file_(file) {}

    // A new input begins.
    void start_input() { mime_signs_.start_input(); }
    Verdict take(const text::Piece& piece) {
        mime_signs_.take(piece);
        return classify(file_, piece);
    }
    LinesTaken take_lines(LinesAhead ahead) { return take_full_body_lines(file_, ahead); }
    // Some input so far was MIME mail.
    bool saw_mime_mail() const { return mime_signs_.seen(); }

private:
    FileUnderWay& file_;
    MimeSigns mime_signs_;
};
static_assert(LineRouter<PlainRouter>);

}  // namespace dezarnx
