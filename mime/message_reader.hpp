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
    unknown_encoding,   // a transfer encoding not known here: the part is read as text
    fragment_refused,   // a fragment the store refused or could not store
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
    virtual void notice(Notice what, std::int64_t line_number) = 0;

protected:
    ~Events() = default;
};

class MessageReader {
public:
    // x-uuencode lines go through uu; attachments' names are handed on in name_form, cut
    // to longest_name bytes; fragments of split messages go into store (without one,
    // message/partial is read as text).
    MessageReader(Events& events, UuLineDecoder& uu, NameForm name_form, PartialStore* store = nullptr,
                  std::size_t longest_name = mime::max_name_bytes);

    // A new input: a message may begin at its first line.
    void start_input();
    Role take(const text::Piece& piece);
    // Whole lines of an attachment's base64 body at once, where a block of input holds
    // many: text (length bytes, at a line start, its first line numbered first_line) is
    // taken up to the first line that may be anything else (one that begins with '-' or
    // a CR, as a boundary may; an empty one, and the one after it, which may start a
    // mailbox's next message; one longer than max_line bytes, or without its line end),
    // or as far as the attachment's room goes. The same as take() on each line as a piece.
    // Returns the bytes taken and their lines; none where the reader is in no such body.
    struct Lines {
        std::size_t bytes = 0;
        std::int64_t lines = 0;
    };
    Lines take_base64_lines(const char* text, std::size_t length, std::size_t max_line, std::int64_t first_line);
    // In the body of a message outside any multipart, not after an empty line: every
    // line that begins with neither an empty line end nor "From " is text, which the
    // caller may read many lines at once, then tell took_text_lines the last one's number.
    bool in_plain_body() const { return state_ == State::body && body_ == Body::text && depth_ == 0 && !previous_empty_; }
    void took_text_lines(std::int64_t last_line);
    // The input has ended: whatever is open ends, cut off if a multipart was open.
    void end_input();

private:
    enum class State { input_start, message_headers, part_headers, body };
    enum class Body { text, decoded_text, attachment, fragment };
    enum class Uu { before_begin, body, after_end };
    enum class Ending { boundary, separator, input_end };
    struct Level {
        std::array<char, max_boundary> boundary;
        std::size_t length;
        bool digest;  // its parts are message/rfc822 unless they say otherwise
    };

    Role take_line(const text::Piece& piece);
    std::optional<Role> take_header(const text::Piece& piece);
    Role take_body(const text::Piece& piece);
    bool is_mailbox_separator(const text::Piece& piece) const;
    int boundary_level(const text::Piece& piece, bool& closing) const;
    void at_boundary(int level, bool closing);
    void end_all(Ending ending);
    void start_message();
    void begin_body();
    bool begin_fragment(std::string_view content_type);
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
    TextLines text_;
    unsigned char out_[1024];         // one piece decoded
};

}  // namespace mime
