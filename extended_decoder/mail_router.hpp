// The router of mail, as dezarnx reads with -m: each piece is first given its part in the
// mail's MIME structure. Inside a transfer-encoded part nothing is read as text, an
// attachment's bytes go to a file of its own, and the decoded text of a text part is read
// as lines of text that never pass through. A line of text is then read by the readers
// in turn: BinHex, the header lines of zarn text and uuencode, yEnc, then the line rules
// of zarn text and uuencode; a file quoted in a reply reaches them without its quote
// prefix (quoted_lines.hpp), and its lines pass through as they are. On input that holds
// no mail structure, no yEnc, no BinHex and no quoted file, nothing changes.
#pragma once

#include "encoded_files.hpp"
#include "failure.hpp"
#include "file_under_way.hpp"
#include "full_body_lines.hpp"
#include "line_router.hpp"
#include "mac_files.hpp"
#include "message_reader.hpp"
#include "quoted_lines.hpp"
#include "waiting_parts.hpp"
#include "yenc_files.hpp"
#include "yenc_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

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

class MailRouter final : private mime::Events {
public:
    // The file under way is the scanner's: text read here goes on with it.
    explicit MailRouter(FileUnderWay& file);
    MailRouter(const MailRouter&) = delete;
    MailRouter& operator=(const MailRouter&) = delete;

    // A new input begins; a message joined from fragments is read as one that may hold a
    // mailbox anywhere.
    void start_input(bool joined = false);
    // One piece of input: its part in the mail first, then, where it is text, the readers
    // in turn.
    Verdict take(const text::Piece& piece);
    // An attachment's base64 or quoted-printable body many lines at a time; and where the
    // input's lines are plain text (a message's own body), where none of them can be an
    // empty line or a "From " line: the data lines of a yEnc part or a BinHex text under
    // way, or else full body lines of the file under way, read as without -m.
    LinesTaken take_lines(LinesAhead ahead) {
        if (text_failed()) return {};
        const mime::MessageReader::Lines body =
            mime_.take_body_lines(ahead.text.data(), ahead.text.size(), max_piece, ahead.first_line);
        // A file quoted in a reply goes line by line: the quote is taken off each.
        if (body.lines > 0 || quoted_.active() || !mime_.in_plain_body())
            return {body.bytes, body.lines, body.role == mime::Role::structure};
        LinesTaken taken;
        if (yenc_.in_part()) {
            // The rooms read before yEnc keep their lines: a BinHex text under way takes
            // them all, and a quoted line or a BinHex announcing line ends the run.
            if (!binhex_.open())
                taken.bytes = yenc_.take_data_lines(ahead.text.data(), ahead.text.size(), max_piece, taken.lines,
                                                    claimed_before_yenc);
        } else if (binhex_.in_data()) {
            taken = binhex_.take_lines(ahead, mail_may_claim);
        } else if (lines_go_to_file()) {
            taken = take_full_body_lines(file_under_way(), ahead);
        }
        if (taken.lines > 0) mime_.took_text_lines(ahead.first_line + taken.lines - 1);
        return taken;
    }
    // The input has ended: a part still open ends there.
    Failure end_input();

    // Text goes on with this file under way from now on: a joined message's own, so that it
    // never touches the one an input left open; the scanner's again after.
    void read_into(FileUnderWay& file) { file_ = &file; }

    // A message sent in fragments whose fragments all came, to be read as an input of its
    // own, without pass-through (its fragments passed through), and then handed back to
    // remove_joined; nullopt when none is whole.
    using Joined = mime::PartialStore::Joined;
    std::optional<Joined> take_joined() { return store_.take_joined(); }
    int open_joined(const Joined& joined) const { return store_.open_joined(joined); }
    void remove_joined(const Joined& joined) { store_.remove_joined(joined); }

    // The run ends, every input read (all_read) or not: a BinHex text under way is cut off,
    // a yEnc file still lacking parts ends damaged, an attachment that an input left open is given up, a message whose
    // fragments did not all come is reported (when all inputs were read), and the
    // fragments kept are removed.
    Failure end_run(bool all_read);

    // What could not be done since the last call, where no piece told it: a join of
    // fragments that failed.
    Failure take_failure();

private:
    Verdict read_piece(const text::Piece& piece);
    // A line that a room read before yEnc may take: one that may be quoted, or that may
    // announce BinHex.
    static bool mail_may_claim(std::string_view line);
    static bool claimed_before_yenc(std::string_view line);
    Verdict read_text(const text::Piece& piece, bool passes);
    std::optional<text::Piece> quoted_file_line(const text::Piece& piece);
    Verdict read_line(const text::Piece& piece, bool passes);
    void fail(Failure failure);
    void report_missing_fragments();

    void attachment_start(const mime::PartStart& part) override;
    void attachment_bytes(const unsigned char* bytes, std::size_t n) override;
    unsigned char* attachment_room(std::size_t n) override;
    void attachment_placed(std::size_t n) override;
    std::size_t attachment_room_left() const override;
    void attachment_end(mime::PartEnd how) override;
    void text_piece(const text::Piece& piece) override;
    std::size_t text_lines(const char* text, std::size_t n) override;
    bool text_failed() const override { return failure_ || yenc_files_.failed() || binhex_.failed() || mac_attachments_.failed(); }
    void notice(mime::Notice what, std::int64_t line_number) override;
    void fragment_news(FragmentNews what, std::string_view id, unsigned number, std::int64_t line_number) override;

    // Files posted in parts are read in the run's own inputs; a joined message is read as
    // ever, into its own file.
    bool reads_parts() const { return file_ == &run_file_; }
    FileUnderWay& file_under_way() { return reads_parts() ? parts_.file() : *file_; }
    // The lines read now are the file under way's own, not those of a part that waits.
    bool lines_go_to_file() const { return !reads_parts() || parts_.lines_go_to_file(); }

    FileUnderWay& run_file_;  // the scanner's, which counts the run's damaged files
    FileUnderWay* file_;      // the one text goes on with: run_file_, or a joined message's own
    BinhexTexts binhex_;
    MacAttachments mac_attachments_;
    WaitingParts parts_;      // the files of parts under way, run_file_ the first
    YencFiles yenc_files_;
    yenc::Reader yenc_;
    UuOrXxLines uu_;
    mime::PartialStore store_;
    mime::MessageReader mime_;
    QuotedLines quoted_;                  // a file quoted in a reply, while it lasts
    OutputFile attachment_;               // not open with -n
    std::int64_t attachment_size_ = 0;    // bytes of the attachment under way
    bool attachment_not_made_ = false;    // its file could not be made: passed over
    Failure failure_;                     // what could not be done while a piece was read
};
static_assert(LineRouter<MailRouter>);

}  // namespace dezarnx
