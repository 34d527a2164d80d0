#include "part_identity.hpp"

#include <cstddef>

namespace dezarnx {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
bool is_word_byte(char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z'); }

bool starts_with_word(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i]) return false;
    return true;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

// Decimal digits at `at` (leading zeros allowed) as a number no larger than the bound; at
// moves past them. Nothing when no digit stands there or the number is larger.
std::optional<unsigned> digits_at(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    unsigned n = 0;
    bool over = false;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        n = n * 10 + static_cast<unsigned>(text[at] - '0');
        over = over || n > max_part_number;
        if (over) n = max_part_number + 1;
    }
    if (at == start || over) return std::nullopt;
    return n;
}

std::optional<PartNumber> valid(unsigned number, unsigned total) {
    if (number == 0 || total == 0 || number > total) return std::nullopt;
    return PartNumber{number, total};
}

// "i/N" (blanks allowed around the slash) or "i of N" from at, which stands on a digit;
// at moves past it.
std::optional<PartNumber> number_at(std::string_view text, std::size_t& at, bool slash, bool of) {
    std::size_t i = at;
    const std::optional<unsigned> number = digits_at(text, i);
    if (!number) return std::nullopt;
    std::size_t j = skip_blanks(text, i);
    if (slash && j < text.size() && text[j] == '/') {
        j = skip_blanks(text, j + 1);
    } else if (of && j > i && starts_with_word(text, j, "of") && j + 2 < text.size() && is_blank(text[j + 2])) {
        j = skip_blanks(text, j + 2);
    } else {
        return std::nullopt;
    }
    const std::optional<unsigned> total = digits_at(text, j);
    if (!total || (j < text.size() && (is_digit(text[j]) || text[j] == '/'))) return std::nullopt;
    at = j;
    return valid(*number, *total);
}

// A name as a line gives it: its blanks around taken out.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (is_blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// "N of M of file name": the part and where the name starts.
std::optional<PartNumber> of_file(std::string_view line, std::size_t& at) {
    std::optional<PartNumber> part = number_at(line, at, false, true);
    if (!part) return std::nullopt;
    at = skip_blanks(line, at);
    if (!starts_with_word(line, at, "of")) return std::nullopt;
    at = skip_blanks(line, at + 2);
    if (!starts_with_word(line, at, "file") || at + 4 >= line.size() || !is_blank(line[at + 4])) return std::nullopt;
    at = skip_blanks(line, at + 4);
    return part;
}

// A span of the Subject: where a part number or a list tag stands.
struct Span {
    std::size_t at = 0, length = 0;
};

// The last "(i/N)" or "[i/N]".
std::optional<std::pair<PartNumber, Span>> last_enclosed(std::string_view s, char open, char close) {
    std::optional<std::pair<PartNumber, Span>> found;
    for (std::size_t at = 0; at < s.size(); ++at) {
        if (s[at] != open) continue;
        std::size_t i = skip_blanks(s, at + 1);
        if (i >= s.size() || !is_digit(s[i])) continue;
        const std::optional<PartNumber> part = number_at(s, i, true, false);
        i = skip_blanks(s, i);
        if (part && i < s.size() && s[i] == close) found = {{*part, {at, i + 1 - at}}};
    }
    return found;
}

// The last "part i of N", the word part standing alone.
std::optional<std::pair<PartNumber, Span>> last_part_of(std::string_view s) {
    std::optional<std::pair<PartNumber, Span>> found;
    for (std::size_t at = 0; at + 4 < s.size(); ++at) {
        if (!starts_with_word(s, at, "part") || (at > 0 && is_word_byte(s[at - 1])) || !is_blank(s[at + 4])) continue;
        std::size_t i = skip_blanks(s, at + 4);
        if (i >= s.size() || !is_digit(s[i])) continue;
        if (const std::optional<PartNumber> part = number_at(s, i, false, true)) found = {{*part, {at, i - at}}};
    }
    return found;
}

// The last "i/N" standing alone: no digit, slash or letter right before or after it, so
// that neither a date (2024/05/06) nor a version (v1/2) is taken.
std::optional<std::pair<PartNumber, Span>> last_bare(std::string_view s) {
    std::optional<std::pair<PartNumber, Span>> found;
    for (std::size_t at = 0; at < s.size(); ++at) {
        if (!is_digit(s[at]) || (at > 0 && (is_word_byte(s[at - 1]) || s[at - 1] == '/'))) continue;
        std::size_t i = at;
        const std::optional<PartNumber> part = number_at(s, i, true, false);
        if (part && (i == s.size() || !is_word_byte(s[i]))) found = {{*part, {at, i - at}}};
        while (at + 1 < s.size() && is_digit(s[at + 1])) ++at;
    }
    return found;
}

// A list tag at at: "[" a name of letters, digits, '-', '_' or '.', then ':' or a blank,
// then digits, then "]".
std::size_t list_tag_at(std::string_view s, std::size_t at) {
    if (s[at] != '[') return 0;
    std::size_t i = at + 1;
    while (i < s.size() && (is_word_byte(s[i]) || s[i] == '-' || s[i] == '_' || s[i] == '.')) ++i;
    if (i == at + 1 || i >= s.size() || (s[i] != ':' && s[i] != ' ')) return 0;
    const std::size_t digits = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == digits || i >= s.size() || s[i] != ']') return 0;
    return i + 1 - at;
}

// The Subject less the span, its list tags and "Re:" in front, blanks run together.
std::string rest_of_subject(std::string_view s, Span number) {
    std::string rest;
    bool blank = true;  // no blank at the start
    for (std::size_t at = 0; at < s.size();) {
        if (at == number.at && number.length > 0) {
            at += number.length;
            continue;
        }
        if (const std::size_t tag = list_tag_at(s, at)) {
            at += tag;
            continue;
        }
        const char c = s[at++];
        if (is_blank(c) || c == '\r' || c == '\n') {
            if (!blank) rest += ' ';
            blank = true;
            continue;
        }
        rest += c;
        blank = false;
        // "Re:" in front, any number of times.
        if (rest.size() == 3 && lower(rest[0]) == 'r' && lower(rest[1]) == 'e' && rest[2] == ':') {
            rest.clear();
            blank = true;
        }
    }
    // What stood before the number only to part it from the rest: "name - part 2 of 4".
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '-' || rest.back() == ':')) rest.pop_back();
    return rest;
}

}  // namespace

std::optional<PartLine> marker_part(std::string_view line) {
    const std::size_t word = line.starts_with("BEGIN") ? 5 : line.starts_with("END") ? 3 : 0;
    if (word == 0) return std::nullopt;
    for (std::size_t at = word; at < line.size(); ++at) {
        if (!is_digit(line[at]) || is_digit(line[at - 1]) || line[at - 1] == '/') continue;
        const std::size_t number_starts = at;
        std::size_t i = at;
        const std::optional<PartNumber> part = number_at(line, i, true, true);
        if (!part) continue;
        PartLine found{*part, {}};
        // "--- name part i/N ---": the name between the dashes and the word part.
        const std::size_t dashes = line.find("--- ", word);
        const std::size_t part_word = line.rfind(" part ", number_starts);
        if (dashes != std::string_view::npos && part_word != std::string_view::npos && part_word >= dashes + 4 &&
            skip_blanks(line, part_word + 6) == number_starts)
            found.name = trimmed(line.substr(dashes + 4, part_word - dashes - 4));
        return found;
    }
    return std::nullopt;
}

std::optional<PartLine> uuenview_part(std::string_view line) {
    if (!line.starts_with("_=_")) return std::nullopt;
    std::size_t at = skip_blanks(line, 3);
    if (!starts_with_word(line, at, "part ")) return std::nullopt;
    at = skip_blanks(line, at + 5);
    const std::optional<PartNumber> part = of_file(line, at);
    if (!part) return std::nullopt;
    const std::string_view name = trimmed(line.substr(at));
    if (name.empty()) return std::nullopt;
    return PartLine{*part, name};
}

std::optional<PartLine> section_part(std::string_view line) {
    if (!starts_with_word(line, 0, "section ")) return std::nullopt;
    std::size_t at = skip_blanks(line, 8);
    const std::optional<PartNumber> part = of_file(line, at);
    if (!part) return std::nullopt;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end]) && line[end] != '\r') ++end;
    if (end == at) return std::nullopt;
    return PartLine{*part, line.substr(at, end - at)};
}

std::optional<PartNumber> dashed_part_line(std::string_view line) {
    line = trimmed(line);
    auto dashes = [&](std::size_t at) {
        std::size_t end = at;
        while (end < line.size() && line[end] == '-') ++end;
        return end - at;
    };
    const std::size_t lead = dashes(0);
    if (lead < 3) return std::nullopt;
    std::size_t at = skip_blanks(line, lead);
    if (!starts_with_word(line, at, "part") || at + 4 >= line.size() || !is_blank(line[at + 4])) return std::nullopt;
    at = skip_blanks(line, at + 4);
    const std::optional<PartNumber> part = number_at(line, at, true, true);
    if (!part) return std::nullopt;
    at = skip_blanks(line, at);
    if (dashes(at) < 3 || at + dashes(at) != line.size()) return std::nullopt;
    return part;
}

std::string subject_rest(std::string_view subject) {
    if (std::optional<SubjectPart> part = subject_part(subject)) return std::move(part->rest);
    return rest_of_subject(subject, {});
}

std::optional<SubjectPart> subject_part(std::string_view subject) {
    std::optional<std::pair<PartNumber, Span>> found = last_enclosed(subject, '(', ')');
    if (!found) found = last_enclosed(subject, '[', ']');
    if (!found) found = last_part_of(subject);
    if (!found) found = last_bare(subject);
    if (!found) return std::nullopt;
    return SubjectPart{found->first, rest_of_subject(subject, found->second)};
}

}  // namespace dezarnx
