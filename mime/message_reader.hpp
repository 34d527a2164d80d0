// Mail read piece by piece as its input is cut (text/piece.hpp): one message, a mailbox of
// them, or any text that holds them, with their MIME structure followed as it streams past
// (header blocks, multipart nested 20 deep, message/rfc822, message/partial). For each
// piece the reader tells what it is in the mail (its Role); the parts it finds it hands
// over as they come: the bytes of attachments, the decoded text of text parts. Its state is fixed in
// size: the boundaries open, the header block being read, the part under way. It never
// holds a part.
#pragma once

#include "header_block.hpp"
#include "header_fields.hpp"
#include "line_ends.hpp"
#include "names.hpp"
#include "partial_store.hpp"
#include "text_lines.hpp"
#include "transfer_decoders.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace mime {

inline constexpr std::size_t max_depth = 20;      // multiparts inside each other
inline constexpr std::size_t max_boundary = 200;  // RFC 2046 says 70; a boundary line must fit a piece

// What a piece of input is in the mail's structure.
enum class Role {
    text,       // the text of a message or a part, as it stands: to be read as plain text
    structure,  // the mail's own lines, or content that comes decoded: a boundary, the
                // transfer-encoded lines of a text part (whose decoded text comes as
                // text_piece), a fragment of a message sent in parts
    content,    // an attachment's: its bytes went to the attachment under way
};

// An attachment begins: a part that has a name, or that is no text.
struct PartStart {
    std::string_view name;  // its last component, decoded; or made up from line and type
    bool named;             // false: the name is made up
    std::string_view type, subtype;
    TransferEncoding encoding;
    std::int64_t line_number;  // the first line of the part's header
    // How the name's bytes are spelled, as they were read: none for a raw name, or a
    // made-up one.
    std::optional<host::Spelling> spelling = std::nullopt;
};

enum class PartEnd {
    complete,  // its boundary came, or the message it is the body of ended
    unclosed,  // the boundary of a multipart around its own ended it: its own never came
    cut_off,   // the input ended, or the next message of a mailbox began, while its multipart
               // or its header block was open; or its uuencoded body had no end line
};

// Things that are not as they should be but are read past, for the caller to report.
enum class Notice {
    header_over_bound,  // a header block over HeaderBlock::bound: fields were left out
    too_deep,           // a multipart more than max_depth inside others: read as text
    bad_boundary,       // a multipart without a usable boundary: read as text
    unknown_encoding,   // a transfer encoding not known here: the part is a file of its bytes as they stand
    fragment_refused,   // a fragment the store refused or could not store
    resource_fork_skipped,  // the application/applefile part of multipart/appledouble: not a file
};

class Events {
public:
    virtual void attachment_start(const PartStart& part) = 0;
    virtual void attachment_bytes(const unsigned char* bytes, std::size_t n) = 0;
    // Room for n bytes of the attachment under way where it keeps them: base64 is decoded
    // straight into it, and the bytes stored there are then told by attachment_placed.
    // nullptr: they come through attachment_bytes.
    virtual unsigned char* attachment_room(std::size_t) { return nullptr; }
    virtual void attachment_placed(std::size_t) {}
    // How many bytes attachment_room can give at once now.
    virtual std::size_t attachment_room_left() const { return 0; }
    virtual void attachment_end(PartEnd how) = 0;
    // A piece of the decoded text of a text part, to read as a line of plain text.
    virtual void text_piece(const text::Piece& piece) = 0;
    // Decoded text at a line start, n bytes of it, of which whole lines may be read at
    // once, as the pieces they would be: the bytes taken (whole lines), none by default.
    virtual std::size_t text_lines(const char*, std::size_t) { return 0; }
    // Whether what the text was read for has failed: the text after it is not read.
    virtual bool text_failed() const { return false; }
    virtual void notice(Notice what, std::int64_t line_number) = 0;
    // What came of a fragment of a message sent in parts, for the caller to report: one
    // that breaks a bound of the store (its message is given up), one sent again with
    // other bytes than its first copy (which is kept). At the line its part began on.
    enum class FragmentNews { past_bound, other_bytes_again };
    virtual void fragment_news(FragmentNews, std::string_view /*id*/, unsigned /*number*/, std::int64_t /*line_number*/) {}

protected:
    ~Events() = default;
};

// The message a piece of input is in, as far as its header block has been read.
struct MessageFields {
    std::uint64_t number;  // the run's messages counted from 1, a message inside another too
    bool in_header;        // the piece is a line of the message's header block
    // The fields of its header block once that has ended (empty before, or when it has
    // none), up to max_field_bytes each, as they stand (encoded words not decoded).
    std::string_view subject, sender;
};
inline constexpr std::size_t max_field_bytes = 255;

class MessageReader {
public:
    // x-uuencode lines go through uu; attachments' names are handed on in name_form, cut
    // to longest_name bytes; fragments of split messages go into store (without one,
    // message/partial is read as text).
    MessageReader(Events& events, UuLineDecoder& uu, NameForm name_form, PartialStore* store = nullptr,
                  std::size_t longest_name = mime::max_name_bytes);

    // Where the next message of a mailbox may begin: only in an input whose first line is
    // a mailbox's From line (a saved message is never cut by a From line in its text), or
    // after any empty line (the messages joined from fragments, which may hold several).
    enum class Separators { in_mailbox, anywhere };
    // A new input: a message may begin at its first line.
    void start_input(Separators separators = Separators::in_mailbox);
    Role take(const text::Piece& piece);
    // Whole lines of a base64 or quoted-printable body at once, where a block of input
    // holds many: text (length bytes, at a line start, its first line numbered
    // first_line) is taken up to the first line that may be anything else (one that
    // begins with '-' or a CR, as a boundary may; an empty one, and the one after it,
    // which may start a mailbox's next message; one longer than max_line bytes, or
    // without its line end), or as far as the room for its bytes goes. An attachment's
    // bytes go straight into its room; a text part's decoded text goes out as pieces and
    // whole lines (text_lines), up to a piece after which text_failed. The same as take()
    // on each line as a piece. Returns the bytes taken and their lines, which are the
    // mail's structure (a text part's) or content (an attachment's); none where the
    // reader is in no such body.
    struct Lines {
        std::size_t bytes = 0;
        std::int64_t lines = 0;
        Role role = Role::content;
    };
    Lines take_body_lines(const char* text, std::size_t length, std::size_t max_line, std::int64_t first_line);
    // In a body of plain text, not after an empty line: every line that begins with
    // neither an empty line end, "From " nor '-' (a boundary may, inside a multipart) is
    // text, which the caller may read many lines at once, then tell took_text_lines the
    // last one's number.
    bool in_plain_body() const { return state_ == State::body && body_ == Body::text && !previous_empty_; }
    void took_text_lines(std::int64_t last_line);
    // The input has ended: whatever is open ends, cut off if a multipart was open.
    void end_input();
    // The message the last piece taken is in.
    MessageFields message() const {
        return {message_number_, state_ == State::message_headers, subject_, sender_};
    }

private:
    enum class State { input_start, message_headers, part_headers, body };
    enum class Body { text, decoded_text, attachment, fragment, skipped };
    enum class Uu { before_begin, body, after_end };
    enum class Ending { boundary, separator, input_end };
    struct Level {
        std::array<char, max_boundary> boundary;
        std::size_t length;
        bool digest;       // its parts are message/rfc822 unless they say otherwise
        bool appledouble;  // an AppleDouble pair: a header part, then the document
    };

    std::size_t body_line(const char* text, std::size_t limit, std::size_t max_line) const;
    Lines take_base64_lines(const char* text, std::size_t length, std::size_t max_line);
    Lines base64_rows(const char* text, std::size_t limit, std::size_t max_line, unsigned char* out, std::size_t& placed);
    Lines take_quoted_printable_lines(const char* text, std::size_t length, std::size_t max_line);
    Lines take_decoded_text_lines(const char* text, std::size_t length, std::size_t max_line, std::int64_t first_line);
    std::size_t decode_line_into(std::string_view line, unsigned char* out);
    Role take_line(const text::Piece& piece);
    std::optional<Role> take_header(const text::Piece& piece);
    Role take_body(const text::Piece& piece);
    bool is_mailbox_separator(const text::Piece& piece) const;
    bool starts_rnews_article(const text::Piece& piece) const;
    bool separators_taken() const { return mailbox_ || separators_anywhere_; }
    int boundary_level(const text::Piece& piece, bool& closing) const;
    void at_boundary(int level, bool closing);
    void end_all(Ending ending);
    void start_message();
    void begin_body();
    void begin_multipart(std::optional<std::string_view> content_type, const MediaType& type, std::int64_t line);
    void begin_part(std::optional<std::string_view> content_type, const MediaType& type, std::int64_t line);
    void begin_fragment(std::string_view content_type, std::int64_t line);
    void end_fragment(PartEnd how);
    void end_body(PartEnd how, Ending ending);
    void flush_decoder(Ending ending);
    void decode(const text::Piece& piece);
    void take_line_content(const text::Piece& piece);
    void take_content(std::string_view bytes, bool line_ends);
    void take_uu_line(const text::Piece& piece);
    void deliver(const unsigned char* bytes, std::size_t n);
    void deliver(std::string_view bytes);

    Events& events_;
    UuLineDecoder& uu_;
    NameForm name_form_;
    PartialStore* store_;
    std::size_t longest_name_;

    State state_ = State::input_start;
    std::array<Level, max_depth> levels_{};
    std::size_t depth_ = 0;
    HeaderBlock headers_;
    bool headers_of_part_ = false;     // the block is a body part's, not a message's
    bool envelope_allowed_ = false;    // the block may start with an mbox From line
    std::int64_t part_line_ = -1;      // where the part under way began
    bool previous_empty_ = false;      // the line before this one was empty
    bool skipping_line_ = false;       // the rest of an mbox From line that is a block's first
    bool first_line_ = false;          // the piece is the input's first
    bool mailbox_ = false;             // the input is a mailbox: it began with a From line
    bool rnews_ = false;               // the input is a news batch: it began with "#! rnews"
    std::uint64_t message_number_ = 0; // of the message under way
    std::string subject_, sender_;     // its fields
    bool separators_anywhere_ = false;  // any input may be a mailbox

    // The body under way.
    Body body_ = Body::text;
    TransferEncoding encoding_ = TransferEncoding::identity;
    Base64Decoder base64_;
    QuotedPrintableDecoder quoted_printable_;
    Uu uu_stage_ = Uu::before_begin;
    char pending_[2];                 // a line end held back: content only if no boundary follows
    std::size_t pending_length_ = 0;
    bool held_cr_ = false;            // a CR ended a piece; it may start the line end
    bool in_line_ = false;            // the last piece decoded did not end its line
    bool soft_break_ = false;         // the quoted-printable line just ended joins the next
    std::int64_t line_number_ = 0;    // of the piece being decoded
    std::string name_;                // the attachment's
    std::optional<host::Spelling> name_spelling_;
    std::int64_t fragment_line_ = 0;  // where the fragment under way began
    TextLines text_;
    // A text part's text decoded many lines at once, and where each line's bytes end.
    static constexpr std::size_t text_run_size = 32768;
    static constexpr std::size_t text_run_lines = 512;
    unsigned char text_run_[text_run_size];
    TextLines::Segment text_segments_[text_run_lines];
    unsigned char out_[1024];         // one piece decoded
    static_assert(sizeof out_ >= QuotedPrintableDecoder::room_for(text::max_piece) &&
                  sizeof out_ >= Base64Decoder::room_for(text::max_piece));
};

}  // namespace mime
