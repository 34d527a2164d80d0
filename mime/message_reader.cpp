#include "message_reader.hpp"

#include "uu_format.hpp"

#include <algorithm>
#include <cstring>

namespace mime {

namespace {

constexpr std::string_view mailbox_from = "From ";
// Before each article of a news batch: "#! rnews", a blank, its byte count.
constexpr std::string_view rnews_line = "#! rnews ";
constexpr std::string_view boundary_dashes = "--";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line without its line end and the blanks before it.
std::string_view trimmed_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || is_blank(line.back()))) line.remove_suffix(1);
    return line;
}

// A count of fragments: 1 to the store's bound, else 0.
unsigned fragment_count(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    unsigned n = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > PartialStore::max_number) return 0;
    }
    return n;
}

bool is_enclosed_message(const MediaType& type) {
    return type.type == "message" && (type.subtype == "rfc822" || type.subtype == "global" || type.subtype == "news");
}

}  // namespace

MessageReader::MessageReader(Events& events, UuLineDecoder& uu, NameForm name_form, PartialStore* store,
                             std::size_t longest_name)
    : events_(events), uu_(uu), name_form_(name_form), store_(store), longest_name_(longest_name) {}

void MessageReader::start_input(Separators separators) {
    state_ = State::input_start;
    first_line_ = true;
    mailbox_ = false;
    rnews_ = false;
    separators_anywhere_ = separators == Separators::anywhere;
    depth_ = 0;
    body_ = Body::text;
    previous_empty_ = false;
    skipping_line_ = false;
}

Role MessageReader::take(const text::Piece& piece) {
    // The body of a message outside any multipart, the common case, goes the short way:
    // a line there is text unless it starts the next message of a mailbox.
    const bool plain_body = state_ == State::body && body_ == Body::text && depth_ == 0 &&
                            !(separators_taken() && previous_empty_ && piece.at_line_start && piece.bytes.starts_with(mailbox_from)) &&
                            !(rnews_ && piece.at_line_start && piece.bytes.starts_with(rnews_line));
    if (plain_body) {
        if (piece.at_line_start) skipping_line_ = false;
        line_number_ = piece.line_number;
    }
    const Role role = plain_body ? Role::text : take_line(piece);
    previous_empty_ = is_whole_line(piece) && without_line_end(piece.bytes).empty();
    first_line_ = false;
    return role;
}

MessageReader::Lines MessageReader::take_body_lines(const char* text, std::size_t length, std::size_t max_line,
                                                    std::int64_t first_line) {
    // The line after an empty one may start a mailbox's next message: take() sees it.
    if (state_ != State::body || skipping_line_ || previous_empty_) return {};
    Lines taken;
    const bool base64 = encoding_ == TransferEncoding::base64 && !base64_.ended();
    const bool quoted_printable = encoding_ == TransferEncoding::quoted_printable && !held_cr_ && !in_line_;
    if (body_ == Body::decoded_text && (base64 || quoted_printable)) {
        taken = take_decoded_text_lines(text, length, max_line, first_line);
    } else if (body_ != Body::attachment) {
        return {};
    } else if (base64) {
        taken = take_base64_lines(text, length, max_line);
    } else if (quoted_printable) {
        taken = take_quoted_printable_lines(text, length, max_line);
    }
    if (taken.lines > 0) {
        line_number_ = first_line + taken.lines - 1;
        previous_empty_ = false;
        first_line_ = false;
    }
    return taken;
}

// The length of the line at text (of at most limit bytes), line feed included, where it is
// one that a body run may take: it ends within max_line bytes, and it begins with neither
// '-' nor a CR nor its line feed (nor, in an rnews batch, '#', which may start the next
// article); 0 where it is not.
std::size_t MessageReader::body_line(const char* text, std::size_t limit, std::size_t max_line) const {
    const void* lf = std::memchr(text, '\n', std::min(limit, max_line));
    if (lf == nullptr || text[0] == '-' || text[0] == '\r' || text[0] == '\n' || (rnews_ && text[0] == '#')) return 0;
    return static_cast<std::size_t>(static_cast<const char*>(lf) - text) + 1;
}

MessageReader::Lines MessageReader::take_base64_lines(const char* text, std::size_t length, std::size_t max_line) {
    // No more text than the room takes decoded.
    const std::size_t room = events_.attachment_room_left();
    if (room < Base64Decoder::room_for(max_line)) return {};
    const std::size_t limit = std::min(length, (room - Base64Decoder::room_for(0)) / 3 * 4);
    unsigned char* const out = events_.attachment_room(Base64Decoder::room_for(limit));
    if (out == nullptr) return {};
    std::size_t placed = 0;
    Lines taken = base64_rows(text, limit, max_line, out, placed);
    for (std::size_t n; taken.bytes < limit && (n = body_line(text + taken.bytes, limit - taken.bytes, max_line)) != 0;) {
        placed += base64_.decode(text + taken.bytes, n, out + placed);
        taken.bytes += n;
        ++taken.lines;
    }
    if (taken.lines > 0) events_.attachment_placed(placed);
    return taken;
}

// The common body as encoders write it: lines of one length, whole quanta each, with the
// same line end, decoded one after the other straight from the text while each is all
// characters of base64 (a line that begins with '-', a CR or its line feed is not). Their
// bytes go into out, three for four, and placed counts them.
MessageReader::Lines MessageReader::base64_rows(const char* text, std::size_t limit, std::size_t max_line, unsigned char* out,
                                                std::size_t& placed) {
    const std::size_t stride = body_line(text, limit, max_line);
    const std::size_t end_length = stride >= 2 && text[stride - 2] == '\r' ? 2 : 1;
    if (stride == 0 || !base64_.between_quanta() || (stride - end_length) % 4 != 0) return {};
    const std::size_t quanta = (stride - end_length) / 4;
    Lines taken;
    for (; taken.bytes + stride <= limit; taken.bytes += stride, ++taken.lines, placed += 3 * quanta) {
        const char* row = text + taken.bytes;
        if (row[stride - 1] != '\n' || (end_length == 2 && row[stride - 2] != '\r')) break;
        if (Base64Decoder::decode_quanta(row, quanta, out + placed) != quanta) break;
    }
    return taken;
}

// Each line as take_line_content takes it whole: the line end held back from the line
// before goes out first, the line is decoded, and its own line end is held back unless
// the line ended in a soft break.
MessageReader::Lines MessageReader::take_quoted_printable_lines(const char* text, std::size_t length, std::size_t max_line) {
    const std::size_t room = events_.attachment_room_left();
    // A line's bytes, the line end before them and what the decoder may store past them.
    const auto line_room = [](std::size_t n) { return QuotedPrintableDecoder::room_for(n) + sizeof pending_; };
    if (room < line_room(max_line)) return {};
    unsigned char* const out = events_.attachment_room(room);
    if (out == nullptr) return {};
    unsigned char* q = out;
    Lines taken;
    for (std::size_t n; taken.bytes < length && static_cast<std::size_t>(q - out) + line_room(max_line) <= room &&
                        (n = body_line(text + taken.bytes, length - taken.bytes, max_line)) != 0;) {
        const std::string_view line(text + taken.bytes, n);
        const std::string_view content = without_line_end(line);
        std::memcpy(q, pending_, pending_length_);
        q += pending_length_;
        q += quoted_printable_.decode(content.data(), content.size(), true, q, soft_break_);
        pending_length_ = soft_break_ ? 0 : n - content.size();
        std::memcpy(pending_, line.data() + content.size(), pending_length_);
        taken.bytes += n;
        ++taken.lines;
    }
    events_.attachment_placed(static_cast<std::size_t>(q - out));
    return taken;
}

// One whole line of a text part's body decoded into out, as decode() takes it: for
// quoted-printable the line end held back from the line before first, and its own held
// back unless the line ended in a soft break. The number of bytes stored.
std::size_t MessageReader::decode_line_into(std::string_view line, unsigned char* out) {
    const std::string_view content = without_line_end(line);
    if (encoding_ == TransferEncoding::base64) {
        // A line of whole quanta, as encoders write them, is decoded as they stand.
        const std::size_t quanta = content.size() / 4;
        if (base64_.between_quanta() && content.size() % 4 == 0 && Base64Decoder::decode_quanta(content.data(), quanta, out) == quanta)
            return 3 * quanta;
        return base64_.decode(line.data(), line.size(), out);
    }
    unsigned char* q = out;
    std::memcpy(q, pending_, pending_length_);
    q += pending_length_;
    q += quoted_printable_.decode(content.data(), content.size(), true, q, soft_break_);
    pending_length_ = soft_break_ ? 0 : line.size() - content.size();
    std::memcpy(pending_, line.data() + content.size(), pending_length_);
    return static_cast<std::size_t>(q - out);
}

// The lines decoded one by one into the run, then their text given out in one go: whole
// lines that the events take at once, the rest as pieces numbered by the lines they came
// from. Lines after the one whose text failed are left to take(), which finds the failure.
MessageReader::Lines MessageReader::take_decoded_text_lines(const char* text, std::size_t length, std::size_t max_line,
                                                            std::int64_t first_line) {
    const std::size_t line_room = QuotedPrintableDecoder::room_for(max_line) + sizeof pending_;
    static_assert(Base64Decoder::room_for(text::max_piece) <= QuotedPrintableDecoder::room_for(text::max_piece));
    std::size_t raw_ends[text_run_lines];
    std::size_t count = 0, used = 0, at = 0;
    for (std::size_t n; count < text_run_lines && used + line_room <= text_run_size && at < length &&
                        (n = body_line(text + at, length - at, max_line)) != 0;) {
        used += decode_line_into({text + at, n}, text_run_ + used);
        at += n;
        raw_ends[count] = at;
        text_segments_[count] = {used, first_line + static_cast<std::int64_t>(count)};
        ++count;
    }
    if (count == 0) return {};
    auto emit = [&](const text::Piece& p) { events_.text_piece(p); };
    auto take_lines = [&](const char* lines, std::size_t n) { return events_.text_lines(lines, n); };
    auto failed = [&] { return events_.text_failed(); };
    const std::size_t whole = text_.add_run(text_run_, text_segments_, count, emit, take_lines, failed);
    if (whole == 0) return {};
    return {raw_ends[whole - 1], static_cast<std::int64_t>(whole), Role::structure};
}

void MessageReader::took_text_lines(std::int64_t last_line) {
    // As take() leaves itself after such lines, one by one.
    skipping_line_ = false;
    line_number_ = last_line;
    previous_empty_ = false;
    first_line_ = false;
}

void MessageReader::end_input() {
    // A mailbox ends its last message with an empty line too: the mailbox's, not the message's.
    end_all(mailbox_ && previous_empty_ ? Ending::separator : Ending::input_end);
    state_ = State::input_start;
}

Role MessageReader::take_line(const text::Piece& piece) {
    if (piece.at_line_start) {
        skipping_line_ = false;
        if (starts_rnews_article(piece)) {
            rnews_ = true;
            if (state_ != State::input_start) end_all(Ending::separator);
            start_message();
            envelope_allowed_ = false;
            part_line_ = piece.line_number;
            return Role::text;
        }
        if (state_ == State::body && separators_taken() && is_mailbox_separator(piece)) {
            mailbox_ = true;
            end_all(Ending::separator);
            // The separator is the new message's envelope line.
            start_message();
            envelope_allowed_ = false;
            part_line_ = piece.line_number;
            return Role::text;
        }
        bool closing = false;
        if (const int level = boundary_level(piece, closing); level >= 0) {
            at_boundary(level, closing);
            return Role::structure;
        }
    } else if (skipping_line_) {
        return Role::text;
    }
    for (;;) {
        switch (state_) {
        case State::input_start:
            start_message();
            continue;
        case State::message_headers:
        case State::part_headers:
            if (std::optional<Role> role = take_header(piece)) return *role;
            continue;  // no header line: the body has begun with it
        case State::body:
            return take_body(piece);
        }
    }
}

// After an empty line, "From ", a sender and a date with the time of day in it: the
// next message of a mailbox. Prose seldom looks like that.
bool MessageReader::is_mailbox_separator(const text::Piece& piece) const {
    if (!previous_empty_ || !is_whole_line(piece)) return false;
    std::string_view line = without_line_end(piece.bytes);
    if (!line.starts_with(mailbox_from)) return false;
    line.remove_prefix(mailbox_from.size());
    std::size_t sender = 0;
    while (sender < line.size() && !is_blank(line[sender])) ++sender;
    if (sender == 0) return false;
    auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
    for (std::size_t i = sender + 1; i + 3 < line.size(); ++i) {
        if (digit(i) && line[i + 1] == ':' && digit(i + 2) && digit(i + 3)) return true;
    }
    return false;
}

// "#! rnews N" at the start of a news batch, and before each article after it: the
// article that follows is a message.
bool MessageReader::starts_rnews_article(const text::Piece& piece) const {
    if (!(state_ == State::input_start ? first_line_ : rnews_) || !is_whole_line(piece)) return false;
    const std::string_view line = trimmed_line(piece.bytes);
    if (!line.starts_with(rnews_line) || line.size() == rnews_line.size()) return false;
    return std::all_of(line.begin() + static_cast<std::ptrdiff_t>(rnews_line.size()), line.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The level (0 the outermost) whose boundary the line is, the innermost first; -1 if none.
int MessageReader::boundary_level(const text::Piece& piece, bool& closing) const {
    if (depth_ == 0 || !is_whole_line(piece) || !piece.bytes.starts_with(boundary_dashes)) return -1;
    std::string_view line = trimmed_line(piece.bytes);
    line.remove_prefix(boundary_dashes.size());
    for (std::size_t i = depth_; i-- > 0;) {
        const std::string_view boundary(levels_[i].boundary.data(), levels_[i].length);
        if (!line.starts_with(boundary)) continue;
        const std::string_view rest = line.substr(boundary.size());
        if (rest.empty() || rest == boundary_dashes) {
            closing = !rest.empty();
            return static_cast<int>(i);
        }
    }
    return -1;
}

void MessageReader::at_boundary(int level, bool closing) {
    const auto at = static_cast<std::size_t>(level);
    if (state_ == State::message_headers || state_ == State::part_headers) begin_body();
    if (state_ == State::body) end_body(at + 1 == depth_ ? PartEnd::complete : PartEnd::unclosed, Ending::boundary);
    // The multiparts inside it end here too, their closing boundaries missing.
    depth_ = at + 1;
    if (closing) {
        // What follows, up to the next boundary outside, is the epilogue: text.
        depth_ = at;
        state_ = State::body;
        return;
    }
    state_ = State::part_headers;
    headers_.clear();
    headers_of_part_ = true;
    envelope_allowed_ = false;
    part_line_ = -1;
}

// Whatever is open ends: at the next message of a mailbox, or at the end of the input.
// A part whose header block never ended, or inside a multipart, is cut off.
void MessageReader::end_all(Ending ending) {
    const bool in_header = state_ == State::message_headers || state_ == State::part_headers;
    if (in_header) begin_body();
    if (state_ == State::body) end_body(in_header || depth_ > 0 ? PartEnd::cut_off : PartEnd::complete, ending);
    depth_ = 0;
}

void MessageReader::start_message() {
    ++message_number_;
    subject_.clear();
    sender_.clear();
    state_ = State::message_headers;
    headers_.clear();
    headers_of_part_ = false;
    envelope_allowed_ = true;
    part_line_ = -1;
}

std::optional<Role> MessageReader::take_header(const text::Piece& piece) {
    if (part_line_ < 0) part_line_ = piece.line_number;
    if (piece.at_line_start && envelope_allowed_) {
        envelope_allowed_ = false;
        // An mbox From line before a message's fields.
        if (piece.bytes.starts_with(mailbox_from)) {
            if (first_line_) mailbox_ = true;
            skipping_line_ = !piece.has_line_feed();
            return Role::text;
        }
    }
    switch (headers_.add(piece)) {
    case HeaderBlock::Line::field:
    case HeaderBlock::Line::continuation:
        return Role::text;
    case HeaderBlock::Line::end:
        begin_body();
        return Role::text;
    case HeaderBlock::Line::not_a_field:
        begin_body();
        break;
    }
    return std::nullopt;
}

// The header block has ended: what its fields say decides how the body is read.
void MessageReader::begin_body() {
    const std::optional<std::string_view> content_type = headers_.field("Content-Type");
    const std::optional<std::string_view> encoding = headers_.field("Content-Transfer-Encoding");
    const std::int64_t line = part_line_;
    if (headers_.overflowed()) events_.notice(Notice::header_over_bound, line);
    if (!headers_of_part_) {
        subject_ = headers_.field("Subject").value_or("").substr(0, max_field_bytes);
        sender_ = headers_.field("From").value_or("").substr(0, max_field_bytes);
    }
    const bool in_digest = headers_of_part_ && depth_ > 0 && levels_[depth_ - 1].digest;
    MediaType type = content_type ? media_type(*content_type)
                     : in_digest  ? MediaType{"message", "rfc822"}
                                  : MediaType{"text", "plain"};
    encoding_ = encoding ? transfer_encoding(*encoding) : TransferEncoding::identity;
    state_ = State::body;
    body_ = Body::text;
    base64_ = Base64Decoder();
    quoted_printable_ = QuotedPrintableDecoder();
    uu_stage_ = Uu::before_begin;
    pending_length_ = 0;
    held_cr_ = false;
    in_line_ = false;
    part_line_ = -1;

    if (type.type == "multipart") {
        begin_multipart(content_type, type, line);
        return;  // the preamble is text
    }
    // A yEnc body frames its file itself, name included: it is read as text.
    if (encoding_ == TransferEncoding::yenc) return;
    const bool encoded = encoding_ != TransferEncoding::identity;
    if (is_enclosed_message(type) && !encoded) {
        start_message();
        return;
    }
    if (type.is("message", "partial") && store_ != nullptr && !encoded) {
        begin_fragment(*content_type, line);
        return;
    }
    // An AppleDouble pair's header part holds the resource fork and Finder data, no
    // document: the part after it is the file.
    if (headers_of_part_ && depth_ > 0 && levels_[depth_ - 1].appledouble && type.is("application", "applefile")) {
        events_.notice(Notice::resource_fork_skipped, line);
        body_ = Body::skipped;
        return;
    }
    if (encoding_ == TransferEncoding::unknown) {
        // What cannot be decoded is application/octet-stream, its bytes kept as they stand.
        events_.notice(Notice::unknown_encoding, line);
        encoding_ = TransferEncoding::identity;
        type = {"application", "octet-stream"};
    }
    begin_part(content_type, type, line);
}

void MessageReader::begin_multipart(std::optional<std::string_view> content_type, const MediaType& type, std::int64_t line) {
    // content_type is there: without it the type is text/plain.
    const std::optional<std::string> boundary = parameter(*content_type, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > max_boundary) {
        events_.notice(Notice::bad_boundary, line);
    } else if (depth_ == max_depth) {
        events_.notice(Notice::too_deep, line);
    } else {
        Level& level = levels_[depth_++];
        std::memcpy(level.boundary.data(), boundary->data(), boundary->size());
        level.length = boundary->size();
        level.digest = type.subtype == "digest";
        level.appledouble = type.subtype == "appledouble";
    }
}

// A part that is no multipart, message or fragment: an attachment when it has a name, is
// no text, or is marked as an attachment (RFC 2183); else text, decoded where encoded.
void MessageReader::begin_part(std::optional<std::string_view> content_type, const MediaType& type, std::int64_t line) {
    const std::optional<std::string_view> disposition = headers_.field("Content-Disposition");
    const std::optional<DecodedName> name = part_file_name(disposition, content_type, name_form_);
    name_ = name ? terminal_component(name->bytes, longest_name_, name->spelling) : "";
    const bool named = !name_.empty();
    name_spelling_ = named ? name->spelling : std::nullopt;
    const bool textual = type.type == "text" || (type.type == "message" && !is_enclosed_message(type));
    const bool attached = disposition && disposition_type(*disposition) == "attachment";
    if (named || !textual || attached) {
        if (!named) name_ = made_up_name(line, type.type, type.subtype);
        body_ = Body::attachment;
        events_.attachment_start({name_, named, type.type, type.subtype, encoding_, line, name_spelling_});
    } else if (encoding_ != TransferEncoding::identity) {
        body_ = Body::decoded_text;
    }
}

// A fragment goes to the store. One that says nothing usable is read as text; one whose
// message is given up, done with, or cannot be stored is read past.
void MessageReader::begin_fragment(std::string_view content_type, std::int64_t line) {
    const std::optional<std::string> id = parameter(content_type, "id");
    const unsigned number = fragment_count(parameter(content_type, "number"));
    const unsigned total = fragment_count(parameter(content_type, "total"));
    if (!id || id->empty() || number == 0) {
        events_.notice(Notice::fragment_refused, line);
        return;
    }
    fragment_line_ = line;
    switch (store_->begin_fragment({*id, number, total}, headers_)) {
    case PartialStore::Begun::stored: body_ = Body::fragment; return;
    case PartialStore::Begun::unusable: events_.notice(Notice::fragment_refused, line); return;
    case PartialStore::Begun::past_bound: events_.fragment_news(Events::FragmentNews::past_bound, *id, number, line); break;
    case PartialStore::Begun::done:
    case PartialStore::Begun::failed: break;
    }
    body_ = Body::skipped;
}

void MessageReader::end_fragment(PartEnd how) {
    std::string id;
    unsigned number = 0;
    if (store_->end_fragment(how == PartEnd::complete, &id, &number) == PartialStore::Ended::other_bytes_again)
        events_.fragment_news(Events::FragmentNews::other_bytes_again, id, number, fragment_line_);
}

void MessageReader::end_body(PartEnd how, Ending ending) {
    switch (body_) {
    case Body::text:
    case Body::skipped:
        break;
    case Body::decoded_text:
        flush_decoder(ending);
        text_.finish(ending != Ending::input_end, [&](const text::Piece& p) { events_.text_piece(p); });
        break;
    case Body::attachment:
        flush_decoder(ending);
        // A uuencoded body whose end line never came is cut short.
        if (encoding_ == TransferEncoding::uuencode && uu_stage_ != Uu::after_end) how = PartEnd::cut_off;
        events_.attachment_end(how);
        break;
    case Body::fragment:
        flush_decoder(ending);
        end_fragment(how);
        break;
    }
    body_ = Body::text;
    pending_length_ = 0;
    held_cr_ = false;
    in_line_ = false;
}

// The end of a body: what the decoder still holds. At a boundary or a mailbox separator
// the line end before it is theirs; at the end of the input it is content, and so is a
// last line without one.
void MessageReader::flush_decoder(Ending ending) {
    if (encoding_ == TransferEncoding::base64) {
        deliver(out_, base64_.finish(out_));
        return;
    }
    if (ending != Ending::input_end || encoding_ == TransferEncoding::uuencode) return;
    if (held_cr_) take_content("\r", false);
    if (in_line_ && encoding_ == TransferEncoding::quoted_printable) take_content({}, true);
    if (pending_length_ > 0) deliver(std::string_view(pending_, pending_length_));
}

Role MessageReader::take_body(const text::Piece& piece) {
    line_number_ = piece.line_number;
    switch (body_) {
    case Body::text:
        return Role::text;
    case Body::skipped:
        return Role::structure;
    case Body::fragment:
        take_line_content(piece);
        return Role::structure;
    case Body::attachment:
        decode(piece);
        return Role::content;
    case Body::decoded_text:
        decode(piece);
        return Role::structure;
    }
    return Role::text;
}

void MessageReader::decode(const text::Piece& piece) {
    switch (encoding_) {
    case TransferEncoding::base64:
        if (unsigned char* room = body_ == Body::attachment ? events_.attachment_room(Base64Decoder::room_for(piece.bytes.size())) : nullptr) {
            events_.attachment_placed(base64_.decode(piece.bytes.data(), piece.bytes.size(), room));
        } else {
            deliver(out_, base64_.decode(piece.bytes.data(), piece.bytes.size(), out_));
        }
        break;
    case TransferEncoding::uuencode:
        take_uu_line(piece);
        break;
    default:
        take_line_content(piece);
        break;
    }
}

// A line's bytes and its line end for a body read line by line (identity and
// quoted-printable). The line end is held back until the next line shows it is content.
void MessageReader::take_line_content(const text::Piece& piece) {
    std::string_view bytes = piece.bytes;
    std::string_view line_end;
    const bool ends = piece.has_line_feed();
    if (ends) {
        const std::string_view content = without_line_end(bytes);
        line_end = bytes.substr(content.size());
        bytes = content;
    }
    if (piece.at_line_start && pending_length_ > 0) {
        deliver(std::string_view(pending_, pending_length_));
        pending_length_ = 0;
    }
    if (held_cr_) {
        held_cr_ = false;
        if (ends && bytes.empty() && line_end == "\n") {
            line_end = "\r\n";
        } else {
            take_content("\r", false);
        }
    }
    // A CR at the end of a piece that does not end its line may begin its line end.
    if (!ends && !bytes.empty() && bytes.back() == '\r') {
        held_cr_ = true;
        bytes.remove_suffix(1);
    }
    take_content(bytes, ends);
    if (ends && !(encoding_ == TransferEncoding::quoted_printable && soft_break_)) {
        std::memcpy(pending_, line_end.data(), line_end.size());
        pending_length_ = line_end.size();
    }
    in_line_ = !ends;
}

void MessageReader::take_content(std::string_view bytes, bool line_ends) {
    if (encoding_ != TransferEncoding::quoted_printable) {
        deliver(bytes);
        return;
    }
    deliver(out_, quoted_printable_.decode(bytes.data(), bytes.size(), line_ends, out_, soft_break_));
}

void MessageReader::take_uu_line(const text::Piece& piece) {
    if (!is_whole_line(piece)) return;
    // Its text, as the line rules of uuencode read it.
    const std::string_view line = piece.text;
    switch (uu_stage_) {
    case Uu::before_begin:
        if (uuencode::is_begin_line(line)) {
            uu_.start();
            uu_stage_ = Uu::body;
        }
        break;
    case Uu::body:
        if (line == uuencode::end_line) {
            uu_stage_ = Uu::after_end;
        } else if (const int n = uu_.decode(line.data(), line.size(), out_); n > 0) {
            deliver(out_, static_cast<std::size_t>(n));
        }
        break;
    case Uu::after_end:
        break;
    }
}

void MessageReader::deliver(const unsigned char* bytes, std::size_t n) {
    if (n == 0) return;
    switch (body_) {
    case Body::text:
    case Body::skipped:
        break;
    case Body::attachment:
        events_.attachment_bytes(bytes, n);
        break;
    case Body::decoded_text:
        text_.add(bytes, n, line_number_, [&](const text::Piece& p) { events_.text_piece(p); });
        break;
    case Body::fragment:
        store_->add(reinterpret_cast<const char*>(bytes), n);
        break;
    }
}

void MessageReader::deliver(std::string_view bytes) {
    deliver(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace mime
