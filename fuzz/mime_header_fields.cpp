// A header block on any input, read in pieces as the scanner reads lines, against its
// unfolding done the plain way; and the field values parsed without reading past them.
#include "fuzz_support.hpp"
#include "header_block.hpp"
#include "header_fields.hpp"
#include "names.hpp"

#include <string>
#include <vector>

namespace {

// Feeds the input to a HeaderBlock piece by piece, then requires that the fields it hands back
// equal, in order, those that plain_fields gets from the whole text at once. Each value then goes
// through the parsers for media type, parameters, transfer encoding and file name; the results of
// the last two are discarded, the others are held to size bounds. The block is static, so it is
// cleared before each input.
struct Field {
    std::string name, value;
    bool operator==(const Field&) const = default;
};

std::string trimmed(std::string s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

// Lines up to an empty one or one that is no field; "Name:" starts a field, a line that
// starts with a blank continues it, its line end removed.
std::vector<Field> plain_fields(const std::string& text) {
    std::vector<Field> fields;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        const bool has_lf = end != std::string::npos;
        if (!has_lf) end = text.size();
        std::string line = text.substr(start, end - start);
        // Only a CR right before a line feed belongs to the line end. At the end of the text
        // without one it stays, so a lone "\r" there is a line that is no field, not an empty one.
        if (has_lf && !line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') {
            if (fields.empty()) break;
            // The leading blank is kept, so "A: b" followed by " c" gives "b c".
            fields.back().value += line;
            continue;
        }
        std::size_t n = 0;
        while (n < line.size() && line[n] > 0x20 && line[n] < 0x7F && line[n] != ':') ++n;
        // Blanks before the colon are allowed but stay out of the name: "Subject : x" has n = 7
        // and colon = 8.
        std::size_t colon = n;
        while (colon < line.size() && (line[colon] == ' ' || line[colon] == '\t')) ++colon;
        // The name and its colon stand in the line's first piece.
        if (n == 0 || colon == line.size() || line[colon] != ':' || colon >= text::max_piece) break;
        fields.push_back({line.substr(0, n), line.substr(colon + 1)});
    }
    // Trimming waits until the continuations are joined; done line by line it would lose the
    // blanks between them.
    for (Field& f : fields) f.value = trimmed(f.value);
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mime::HeaderBlock block;
    const std::string text(reinterpret_cast<const char*>(data), size);
    block.clear();
    bool at_line_start = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t window = std::min(text::max_piece, text.size() - at);
        const std::size_t lf = std::string_view(text).substr(at, window).find('\n');
        const std::size_t n = lf == std::string_view::npos ? window : lf + 1;
        const text::Piece piece = text::piece_of({text.data() + at, n}, 1, at_line_start);
        const mime::HeaderBlock::Line line = block.add(piece);
        at_line_start = piece.has_line_feed();
        at += n;
        // Stops only once the line feed has gone in, so a line longer than one piece is fed to its
        // end and its last piece decides.
        if (at_line_start && (line == mime::HeaderBlock::Line::end || line == mime::HeaderBlock::Line::not_a_field)) break;
    }
    std::vector<Field> fields;
    block.for_each([&](std::string_view name, std::string_view value) { fields.push_back({std::string(name), std::string(value)}); });
    // An overflowed block fails too, so inputs must be small enough to fit it.
    fuzzing::require(!block.overflowed() && fields == plain_fields(text), "the fields are those of the plain unfolding");

    for (const Field& f : fields) {
        const mime::MediaType type = mime::media_type(f.value);
        // Must hold for empty and malformed values as well.
        fuzzing::require(!type.type.empty() && !type.subtype.empty() && type.type.size() <= 127 && type.subtype.size() <= 127,
                         "a media type is two short tokens");
        for (const char* attribute : {"boundary", "id", "number", "charset"}) {
            auto value = mime::parameter(f.value, attribute);
            fuzzing::require(!value || value->size() <= f.value.size(), "a parameter is no longer than its field");
        }
        for (const char* attribute : {"filename", "name"}) {
            auto value = mime::name_parameter(f.value, attribute);
            // The sizes are added: name and charset together must fit the field's length.
            fuzzing::require(!value || value->bytes.size() + value->charset.size() <= f.value.size(),
                             "a name parameter is no longer than its field");
        }
        (void)mime::transfer_encoding(f.value);
        (void)mime::part_file_name(f.value, f.value, mime::utf8_form);
    }
    return 0;
}
