// The line rules of the encoded files dezarnx finds in text: zarn text and uuencode (and,
// with -m, xxencode framed as uuencode). A piece of text is a header line, a part marker,
// an end line, a body line, a bad line, a size line, or other text, by the first rule that
// applies, and it acts on the file under way: a header starts it, a body line is decoded
// into its output, the end line closes it. Reports go to standard error. Any router of
// input hands its text here, a piece at a time.
#pragma once

#include "file_under_way.hpp"
#include "line_decoder.hpp"
#include "line_router.hpp"
#include "lines.hpp"
#include "piece.hpp"
#include "reencoded_cells.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dezarnx {

// A header line: "begin ", blanks, then "4649 ", "86~ ", "24~ " or an octal mode and a
// blank, then blanks and the name. Where mail re-encoded zarn text with a table that
// takes the tilde for an overline (glibc's SHIFT_JIS), the tokens come as "86‾ " and
// "24‾ " in UTF-8, or with the tilde as JIS-Roman in ISO-2022-JP; they are the same
// tokens, and tell the line's encoding.
struct FileHeader {
    DecodeType type;
    std::int16_t mode;      // the octal mode, kept in 16 bits; 0644 for zarn text
    // Within the line read: its trailing blanks and control bytes removed, 1 to 255 bytes,
    // no NUL byte.
    std::string_view name;
    std::optional<Reencoding> reencoded = std::nullopt;  // as its token shows
};

// The header a line is; nothing for a line that is no header (a name that would be
// empty or holds a NUL byte is no name).
std::optional<FileHeader> parse_header(std::string_view line);

// The header a piece is: a complete piece whose text is a header line.
inline std::optional<FileHeader> header_of(const text::Piece& piece) {
    if (!piece.complete() || !piece.text.starts_with(zarn::header_begin)) return std::nullopt;
    return parse_header(piece.text);
}

// One piece of text by the first rule that applies, header being what header_of found
// in it. A header line gives up the file under way and starts its own; a body line is
// decoded into the output (decoded, with its bytes, 0 included); every other piece passes
// through, a bad line too. It fails where the output cannot be made or written, or at a
// decode type that correct code never sets.
Verdict classify(FileUnderWay& file, const text::Piece& piece, const std::optional<FileHeader>& header);
// The same for a piece not read yet for its header.
Verdict classify(FileUnderWay& file, const text::Piece& piece);

// A body line decoded by a file's rules into out (decoded_line_size bytes), as the file
// under way decodes it: the bytes it gives (0 for none), line_refused, or unknown_type.
// The check mode and the family are the file's, which its first good line decides.
// Where the line was read as cells re-encoded by mail, found (when given) is told in which
// encoding.
int decode_body_text(DecodeType type, UuCheckMode& mode, xxencode::Family& family, std::string_view line,
                     unsigned char* out, std::optional<Reencoding>* found = nullptr);

// A file under way whose end line did not come is given up at a line that starts another
// file: the bad run ends, the output is deleted or kept (not with -n), and it counts as
// damaged when it had received a byte. A name that waited is told first that the line
// is no body line of its file; that may fail, as the output is made then.
Failure give_up_file(FileUnderWay& file, const text::Piece& piece);

// The name of the file under way, when it waits for its next line (header_names.hpp),
// is told what piece tells of its encoding (nothing, without a piece: before anything
// else is reported, and at the end of an input) and its output begun, with its report.
// It fails where the output cannot be made; the file is then none.
Failure settle_waiting_name(FileUnderWay& file, const text::Piece* piece = nullptr);

}  // namespace dezarnx
