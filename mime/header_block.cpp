/*
 * Turns a header block, arriving in pieces, into "name:value" records in one fixed buffer. The
 * first piece of a line settles its kind, and later pieces follow that decision. A record stays
 * open for continuation lines until the next field or the block's end closes it. field() then
 * searches the records, and clear() must come before another block.
 */
#include "header_block.hpp"

#include "ascii.hpp"

#include <algorithm>
#include <cstring>

namespace mime {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// "Name:" at the start of a line: printable ASCII without ':' (blanks before the colon
// allowed, as old mail has them). The length up to and with the colon, or 0.
std::size_t field_name_length(std::string_view line) {
    // "Subject : x" gives 9: seven name characters, the blank and the colon. Bytes of 0x80 and up
    // end the name too, whether char is signed or not.
    std::size_t i = 0;
    while (i < line.size() && line[i] > 0x20 && line[i] < 0x7F && line[i] != ':') ++i;
    if (i == 0) return 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return i < line.size() && line[i] == ':' ? i + 1 : 0;
}

}  // namespace

HeaderField split_record(std::string_view record) {
    const std::size_t colon = record.find(':');
    // The first colon is the name's end, so "Subject:Re: x" keeps "Re: x" as its value.
    return {trimmed(record.substr(0, colon)), trimmed(record.substr(colon + 1))};
}

HeaderBlock::HeaderBlock() : data_(new char[bound]) {}

void HeaderBlock::clear() {
    used_ = 0;
    record_start_ = 0;
    line_ = Line::end;
    field_open_ = false;
    storing_ = false;
    overflowed_ = false;
}

void HeaderBlock::append(std::string_view bytes) {
    if (!storing_) return;
    // Room is kept for the record's line feed.
    if (bound - used_ < bytes.size() + 1) {
        // Going back to the record's start drops the name with the value. field_open_ stays set,
        // so further continuations are still recognised but not stored.
        used_ = record_start_;
        storing_ = false;
        overflowed_ = true;
        return;
    }
    std::memcpy(data_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void HeaderBlock::close_record() {
    // append() leaves used_ at most bound - 1 while storing, so this byte fits.
    if (storing_) data_[used_++] = '\n';
    storing_ = false;
    field_open_ = false;
}

HeaderBlock::Line HeaderBlock::add(const text::Piece& piece) {
    std::string_view bytes = piece.bytes;
    if (piece.has_line_feed()) bytes = without_line_end(bytes);
    if (piece.at_line_start) {
        if (bytes.empty()) {
            line_ = piece.has_line_feed() ? Line::end : Line::not_a_field;
        } else if (bytes.front() == ' ' || bytes.front() == '\t') {
            line_ = field_open_ ? Line::continuation : Line::not_a_field;
        } else if (std::size_t name = field_name_length(bytes)) {
            close_record();
            line_ = Line::field;
            field_open_ = true;
            storing_ = true;
            record_start_ = used_;
            append(bytes.substr(0, name));
            bytes.remove_prefix(name);
        } else {
            line_ = Line::not_a_field;
        }
        if (line_ == Line::end || line_ == Line::not_a_field) {
            close_record();
            return line_;
        }
    }
    if (line_ == Line::field || line_ == Line::continuation) {
        // A CR that ended the piece before is the line end's, when its LF comes alone.
        if (!piece.at_line_start && bytes.empty() && piece.bytes == "\n" && storing_ && used_ > record_start_ &&
            data_[used_ - 1] == '\r')
            --used_;
        // A continuation keeps its leading blank, so "a" and then " b" join as "a b".
        append(bytes);
    }
    return line_;
}

std::optional<std::string_view> HeaderBlock::field(std::string_view name) const {
    std::optional<std::string_view> found;
    for_each([&](std::string_view n, std::string_view value) {
        // The first of several equal names wins. The view points into data_, which a later block
        // overwrites.
        if (!found && equal_ignoring_case(n, name)) found = value;
    });
    return found;
}

}  // namespace mime
