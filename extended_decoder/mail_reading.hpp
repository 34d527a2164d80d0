// What -m adds to the scanner: the readers of mail, between the pieces of an input and
// classify_line. Each piece is first given its part in the mail's MIME structure: inside
// a transfer-encoded part nothing is read as text, an attachment's bytes go to a file of
// its own, and the decoded text of a text part is read as lines of text that are never
// passed through. A line of text is then read for a header line of zarn text or
// uuencode, then by the yEnc reader, then by classify_line. On input that holds no mail
// structure and no yEnc, nothing changes.
#pragma once

#include "failure.hpp"
#include "file_under_way.hpp"
#include "input_scanner.hpp"
#include "message_reader.hpp"
#include "sizes.hpp"
#include "yenc_files.hpp"
#include "yenc_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace dezarnx {

// The uuencode lines of an x-uuencode part, or xxencode when its first good line is.
class UuOrXxLines final : public mime::UuLineDecoder {
public:
    void start() override;
    int decode(const char* line, std::size_t length, unsigned char* out) override;

private:
    xxencode::Family family_ = xxencode::Family::undecided;
    UuCheckMode uu_check_mode_ = UuCheckMode::undecided;
};

class MailReading final : private mime::Events {
public:
    // The file under way is the scanner's: text read here goes on with it.
    explicit MailReading(FileUnderWay& file);
    MailReading(const MailReading&) = delete;
    MailReading& operator=(const MailReading&) = delete;

    // A new input begins.
    void start_input();
    // One piece of input (as read, its line end included) and its line: the decode result
    // as classify_line gives it, negative when the piece passes through. What could not
    // be done is told in failure.
    int take(const char* piece, std::size_t length, const Line& line, Failure& failure);
    // Many whole lines at once from the input's block, where the input is in a part whose
    // lines need not be looked at one by one (an attachment's base64 body): the bytes
    // taken, up to the first line that goes by take, and their lines in lines. None of
    // them passes through.
    std::size_t take_whole_lines(std::span<const char> ahead, std::int64_t first_line, std::int64_t& lines) {
        return mime_.take_base64_lines(ahead.data(), ahead.size(), max_piece, first_line, lines);
    }
    // Where the input's lines are plain text read as without -m (a message's own body,
    // no yEnc part under way), which the scanner may take many at once when none can be
    // an empty line, a "From " line or a yEnc line; it then tells took_text_lines the
    // last one's number.
    bool lines_are_plain_text() const { return !failure_ && !yenc_.in_part() && mime_.in_plain_body(); }
    void took_text_lines(std::int64_t last_line) { mime_.took_text_lines(last_line); }
    // The input has ended: a part still open ends there.
    Failure end_input();

    // A message sent in fragments whose fragments all came, to be read as an input of its
    // own, without pass-through (its fragments passed through), and then handed back to
    // remove_joined; nullopt when none is whole.
    using Joined = mime::PartialStore::Joined;
    std::optional<Joined> take_joined() { return store_.take_joined(); }
    int open_joined(const Joined& joined) const { return store_.open_joined(joined); }
    void remove_joined(const Joined& joined) { store_.remove_joined(joined); }

    // The run ends, every input read (all_read) or not: a yEnc file still lacking parts
    // ends damaged, an attachment that an input left open is given up, a message whose
    // fragments did not all come is reported (when all inputs were read), and the
    // fragments kept are removed.
    Failure end_run(bool all_read);

private:
    int read_text(const char* piece, std::size_t length, const Line& line);
    void fail(Failure failure);
    Failure take_failure();
    void report_missing_fragments();

    void attachment_start(const mime::PartStart& part) override;
    void attachment_bytes(const unsigned char* bytes, std::size_t n) override;
    unsigned char* attachment_room(std::size_t n) override;
    void attachment_placed(std::size_t n) override;
    std::size_t attachment_room_left() const override;
    void attachment_end(mime::PartEnd how) override;
    void text_piece(const mime::Piece& piece) override;
    void notice(mime::Notice what, std::int64_t line_number) override;

    FileUnderWay& file_;
    YencFiles yenc_files_;
    yenc::Reader yenc_;
    UuOrXxLines uu_;
    mime::PartialStore store_;
    mime::MessageReader mime_;
    OutputFile attachment_;               // not open with -n
    std::int64_t attachment_size_ = 0;    // bytes of the attachment under way
    bool attachment_not_made_ = false;    // its file could not be made: passed over
    Failure failure_;                     // what could not be done while a piece was read
};

}  // namespace dezarnx
