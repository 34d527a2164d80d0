// What the room of files posted in parts (waiting_parts.hpp) asks of a reader whose text
// runs on from one part to the next with no line of its own around each part's piece
// (BinHex: the block between its colons cut into pieces, one a message). Such a reader
// keeps the file under way between parts itself: where a part's data ends, its text is set
// aside, and taken up again where the next part's data starts. The room tells it which
// text it reads, by a number of the room's own, and reads back through it the parts that
// waited. Which lines start a text, which may start a part's data, and what a copy of a
// part holds, only the reader knows.
#pragma once

#include "bytes_digest.hpp"
#include "line_router.hpp"
#include "piece.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace dezarnx {

class ContinuedTexts {
public:
    // The reader reads a copy of a part line by line as this.
    struct CopyReading {
        bool first_part = false;  // the copy starts at the line that starts a text
        bool started = false, ended = false;
        std::size_t width = 0;
    };

    // A whole line that starts a text.
    virtual bool starts_text(const text::Piece& piece) const = 0;
    // A whole line that the data of a part after the first may start with.
    virtual bool may_start_data(const text::Piece& piece) const = 0;
    // The reader reads a piece as it reads any: what became of it, or nullopt when it
    // holds nothing of the reader's.
    virtual std::optional<Verdict> read(const text::Piece& piece) = 0;

    // The text the reader has just started goes on in parts to come, as the room's text
    // number text; its data is told to digest, until its part ends. False when no more
    // texts can be set aside: it is read as one of no parts.
    virtual bool go_on(std::size_t text, BytesDigest* digest) = 0;
    // Whether another text can be set aside.
    virtual bool has_room() const = 0;
    // Text number text, set aside, is read on from the next piece, which may start data;
    // its data is told to digest.
    virtual void take_up(std::size_t text, BytesDigest* digest) = 0;
    // The part read now has ended: its text, if still open, is set aside.
    virtual void part_ends() = 0;
    // Text number text is set aside or read now: its file has not ended.
    virtual bool waits(std::size_t text) const = 0;
    // The name of its file, as its reports give it, once the text has told it; else empty.
    virtual std::string file_name(std::size_t text) const = 0;
    // Text number text is given up: parts of it never came (its file deleted, or kept as
    // far as it came with -k; the room has reported it), or all came and it was cut off.
    virtual void give_up(std::size_t text, bool parts_missing) = 0;

    // A line of a copy of a part, read only for its digest: whether it was data of the
    // copy.
    virtual bool digest_copy(const text::Piece& piece, CopyReading& copy, BytesDigest& digest) const = 0;

protected:
    ~ContinuedTexts() = default;
};

}  // namespace dezarnx
