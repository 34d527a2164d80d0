// Whether an input read without -m is MIME mail, so that a run that finds nothing in it can
// say that -m would read it. The sign is in the input's first header block: its lines from
// the start (after a mailbox's "From " line) up to the first empty line, each a header
// field or the continuation of one. A MIME-Version field, a Content-Type of a multipart or
// of message/partial, or a Content-Transfer-Encoding of base64 or quoted-printable is the
// sign. The look ends at the first line that is no part of such a block: text that is no
// mail costs one look at its first line, and a mail the look at its header block.
#pragma once

#include "piece.hpp"

#include <cstdint>
#include <string_view>

namespace dezarnx {

class MimeSigns {
public:
    // A new input begins.
    void start_input() {
        looking_ = true;
        next_line_ = 1;
        content_type_open_ = false;
    }
    // One piece of the input, in the order read.
    void take(const text::Piece& piece) {
        if (looking_) look_at(piece);
    }
    // Some input so far held the sign.
    bool seen() const { return seen_; }

private:
    void look_at(const text::Piece& piece);
    void look_at_field(std::string_view name, std::string_view value);

    bool looking_ = false;
    std::int64_t next_line_ = 1;     // the line the block goes on with
    bool content_type_open_ = false; // a Content-Type field whose value has not begun yet
    bool seen_ = false;
};

}  // namespace dezarnx
