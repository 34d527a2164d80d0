/*
 * Turns the text of one yEnc line into numbers and a name, each number with a state that tells a
 * field not given from one that cannot be read. The first word alone decides the kind of line; the
 * rest is then split into key=value words, and those named by a list of rules are stored.
 * read_part and read_trailer count on keyword_of having matched the line, while read_header tests
 * that itself. Nothing is kept between calls, and the header's name points into the caller's line,
 * so it must be copied before that line goes.
 */
#include "keyword_lines.hpp"

#include "yenc_format.hpp"

#include <initializer_list>
#include <limits>

namespace yenc {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The word at the start of the line, followed by a blank or the end of the line.
bool starts_with_word(std::string_view line, std::string_view word) {
    return line.starts_with(word) && (line.size() == word.size() || is_blank(line[word.size()]));
}

// Digits only: an empty value, a sign or any other character makes the field unreadable.
Field decimal(std::string_view digits) {
    constexpr std::uint64_t most = std::numeric_limits<std::int64_t>::max();
    Field f{Field::State::unreadable, 0};
    if (digits.empty()) return f;
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return f;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, so v never passes 2^63 - 1: after 922337203685477580 a
        // digit 7 still fits and gives exactly that limit, while an 8 is refused.
        if (v > (most - digit) / 10) return f;
        v = v * 10 + digit;
    }
    return {Field::State::present, v};
}

// Takes both letter cases and needs no leading zeros: "1aF" gives 431. Eight digits at most keep
// the value within 32 bits.
Field hexadecimal(std::string_view digits) {
    Field f{Field::State::unreadable, 0};
    if (digits.empty() || digits.size() > 8) return f;
    std::uint64_t v = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return f;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    return {Field::State::present, v};
}

// Calls take(key, value) for each blank-separated "key=value" of the text; other words
// (a keyword among them) are passed over.
template <typename Take>
void for_each_field(std::string_view text, Take take) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_blank(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !is_blank(text[end])) ++end;
        const std::string_view word = text.substr(at, end - at);
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". "size=" passes on an
        // empty value, which both number readers call unreadable, and "=5" has no key and is
        // skipped.
        if (const std::size_t eq = word.find('='); eq != std::string_view::npos && eq > 0) take(word.substr(0, eq), word.substr(eq + 1));
        at = end;
    }
}

// Where a key's value goes, read how.
struct FieldRule {
    std::string_view key;
    Field* field;
    Field (*read)(std::string_view);
};

// The fields of the text that the rules name; the first occurrence of each counts.
void read_fields(std::string_view text, std::initializer_list<FieldRule> rules) {
    for_each_field(text, [&](std::string_view key, std::string_view value) {
        for (const FieldRule& r : rules) {
            // An unreadable first occurrence counts too: a later good one does not replace it.
            if (key == r.key && r.field->state == Field::State::absent) *r.field = r.read(value);
        }
    });
}

// Where the name field starts: the first word that begins with "name=", or npos.
std::size_t name_field_at(std::string_view line) {
    for (std::size_t at = line.find(name_field); at != std::string_view::npos; at = line.find(name_field, at + 1)) {
        // The blank before it keeps a word such as "filename=" from being taken for the name
        // field.
        if (at > 0 && is_blank(line[at - 1])) return at;
    }
    return std::string_view::npos;
}

// Where a part line appended to the name starts: its word followed by a blank, or npos.
std::size_t appended_part_at(std::string_view name) {
    for (std::size_t at = name.find(part_word); at != std::string_view::npos; at = name.find(part_word, at + 1)) {
        // No blank is needed before the word, but one must follow: "a.bin=ypart begin=1 end=9" is
        // cut after "a.bin", while a name that ends in "=ypart" stays whole.
        if (at + part_word.size() < name.size() && is_blank(name[at + part_word.size()])) return at;
    }
    return std::string_view::npos;
}

bool fits_32_bits(const Field& f) { return f.value <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace

Keyword keyword_of(std::string_view line) {
    if (line.size() < 2 || line[0] != '=' || line[1] != 'y') return Keyword::none;
    if (starts_with_word(line, header_word) && line.size() > header_word.size()) return Keyword::header;
    if (starts_with_word(line, part_word) && line.size() > part_word.size()) return Keyword::part;
    if (starts_with_word(line, trailer_word)) return Keyword::trailer;
    return Keyword::none;
}

bool read_header(std::string_view line, HeaderLine& header) {
    const std::size_t name_at = name_field_at(line);
    if (keyword_of(line) != Keyword::header || name_at == std::string_view::npos) return false;
    std::string_view name = line.substr(name_at + name_field.size());
    std::string_view after_name;
    // Cut before the trimming below, so that blanks between the name and the appended part line go
    // as well.
    if (const std::size_t cut = appended_part_at(name); cut != std::string_view::npos) {
        after_name = name.substr(cut + part_word.size());
        name = name.substr(0, cut);
    }
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) >= 0x01 && static_cast<unsigned char>(name.back()) <= 0x20) name.remove_suffix(1);
    if (name.empty() || name.size() > max_name || name.find('\0') != std::string_view::npos) return false;

    Field size, part, total;
    HeaderLine h;
    const std::initializer_list<FieldRule> rules = {
        {size_key, &size, decimal}, {part_key, &part, decimal}, {total_key, &total, decimal}, {begin_key, &h.begin, decimal}, {end_key, &h.end, decimal}};
    // Only the text before the name is searched, so "size=5" inside a file name is no field. The
    // text of an appended part line is read second and cannot replace what was found here.
    read_fields(line.substr(header_word.size(), name_at - header_word.size()), rules);
    read_fields(after_name, rules);

    if (!size.present()) return false;
    // A given 0 is refused because 0 stands for "not given" in HeaderLine. Unreadable begin and
    // end do not fail the header; they are handed on as they are.
    for (const Field* f : {&part, &total}) {
        if (f->unreadable() || (f->present() && (f->value == 0 || !fits_32_bits(*f)))) return false;
    }
    if (part.present() && total.present() && part.value > total.value) return false;
    h.size = size.value;
    h.part = static_cast<std::uint32_t>(part.value);
    h.total = static_cast<std::uint32_t>(total.value);
    h.name = name;
    // Assigned only once all tests have passed, so the caller's header is unchanged on false.
    header = h;
    return true;
}

PartLine read_part(std::string_view line) {
    PartLine p;
    read_fields(line.substr(part_word.size()), {{begin_key, &p.begin, decimal}, {end_key, &p.end, decimal}});
    return p;
}

TrailerLine read_trailer(std::string_view line) {
    TrailerLine t;
    // A bare "=yend" leaves an empty text here, and all four fields stay absent.
    read_fields(line.substr(trailer_word.size()), {{size_key, &t.size, decimal},
                                                   {part_key, &t.part, decimal},
                                                   {part_crc_key, &t.part_crc, hexadecimal},
                                                   {file_crc_key, &t.file_crc, hexadecimal}});
    return t;
}

}  // namespace yenc
