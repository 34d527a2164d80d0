// clean_path and cut_point on any name: the cleaned path is no longer than the name, holds
// only the bytes a DOS name may hold, and each of its components is "." or "..", or a
// name of at most eight bytes and an extension of at most three; a cut never splits a
// character and never lets one end past the limit. Walked as UTF-8, UTF-8 stays UTF-8;
// with -l no component is longer than 255 bytes and none holds a control byte or starts
// with a dot (but "." and ".." that stay references). In every way, no format character
// starts a character of the cleaned path (nor, walked as UTF-8, a C1 control). Stripped,
// made relative and cleaned, a name leads nowhere above the directory it is made in. No
// settings are read: the rules are given.
#include "fuzz_support.hpp"
#include "locale_names.hpp"
#include "name_rules.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::require;

bool is_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_name_byte(unsigned char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || (c >= 0xA1 && c <= 0xDF) ||
           (c != '\0' && std::strchr("!#$&'()-@^_{}~", c) != nullptr);
}

// One name component: characters that DOS allows, at most one dot and never first, 8.3.
void check_name(std::string_view name) {
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (is_lead(c)) {
            require(i + 1 < name.size() && is_trail(static_cast<unsigned char>(name[i + 1])),
                    "a lead byte keeps its trail byte");
            ++i;
        } else if (c == '.') {
            require(dot == std::string_view::npos && i > 0, "one dot at most, and not first");
            dot = i;
        } else {
            require(is_name_byte(c), "only bytes a DOS name may hold");
        }
    }
    const std::size_t base = dot == std::string_view::npos ? name.size() : dot;
    require(base <= 8, "at most eight bytes before the dot");
    require(dot == std::string_view::npos || name.size() - dot - 1 <= 3, "an extension of at most three bytes");
}

void check_cleaned(std::string_view source, std::string_view cleaned, bool final_dot) {
    require(cleaned.size() <= source.size(), "the cleaned path is no longer than the name");
    std::string_view rest = cleaned;
    if (source.size() >= 2 && is_letter(static_cast<unsigned char>(source[0])) && source[1] == ':') {
        require(cleaned.substr(0, 2) == source.substr(0, 2), "a drive stays");
        rest.remove_prefix(2);
    }
    if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    while (!rest.empty()) {
        // Separators are one '/' each, never a second byte: a trail byte 5C stays in its name.
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != '/') end += is_lead(static_cast<unsigned char>(rest[end])) ? 2 : 1;
        require(end <= rest.size(), "no character is cut off");
        std::string_view component = rest.substr(0, end);
        require(!component.empty(), "runs of separators become one");
        bool last = end == rest.size();
        if (component == "." || component == "..") {
            require(!last || final_dot, "a last . or .. is a name unless asked to stay");
        } else {
            check_name(component);
        }
        rest.remove_prefix(last ? end : end + 1);
    }
}

void check_cut(std::string_view run, std::size_t limit) {
    const char* cut = dezarnx::cut_point(run.data(), run.data() + run.size(), limit);
    if (run.size() <= limit) {
        require(cut == nullptr, "a run that fits is not cut");
        return;
    }
    require(cut != nullptr, "a run that does not fit is cut");
    std::size_t at = 0;
    while (at < run.size() && run.data() + at < cut) at += is_lead(static_cast<unsigned char>(run[at])) ? 2 : 1;
    require(run.data() + at == cut, "the cut stands between two characters");
    require(at <= limit && at + (is_lead(static_cast<unsigned char>(run[at])) ? 2 : 1) > limit,
            "the cut is before the first character that would end past the limit");
}

// The components of a cleaned path, separated by single '/' bytes (no character holds one).
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0, end; start <= path.size(); start = end + 1) {
        end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
    }
    return parts;
}

// The name walked as UTF-8, and with -l in both spellings.
void check_other_ways(const std::string& source, bool final_dot) {
    using host::Spelling;
    auto destination = std::make_unique<char[]>(source.size() + 1);
    for (bool long_names : {false, true}) {
        for (Spelling spelling : {Spelling::in_utf8, Spelling::in_shift_jis}) {
            if (!long_names && spelling == Spelling::in_shift_jis) continue;  // the 8.3 checks above
            dezarnx::NameRules rules;
            rules.long_names = long_names;
            dezarnx::clean_path(destination.get(), source.c_str(), final_dot, rules, spelling);
            std::string_view cleaned(destination.get());
            require(cleaned.size() <= source.size(), "the cleaned path is no longer than the name");
            // A drive, in 8.3 names; with -l a colon is part of a name.
            if (!long_names && source.size() >= 2 && is_letter(static_cast<unsigned char>(source[0])) && source[1] == ':')
                cleaned.remove_prefix(2);
            if (spelling == Spelling::in_utf8 && host::is_utf8(source))
                require(host::is_utf8(destination.get()), "a UTF-8 name walked as UTF-8 stays UTF-8");
            for (std::size_t at = 0, n; at < cleaned.size(); at += n) {
                const std::string_view rest = cleaned.substr(at);
                n = host::character_length(rest, spelling);
                require(host::format_character_length(rest, spelling) == 0, "no format character is left");
                if (spelling == Spelling::in_utf8) require(host::c1_control_length(rest) == 0, "no C1 control is left");
                if (long_names && n == 1)
                    require(static_cast<unsigned char>(rest[0]) >= 0x20 && rest[0] != 0x7F, "no control byte is left");
            }
            for (std::string_view part : components(cleaned)) {
                if (long_names) require(part.size() <= 255, "with -l a component is at most 255 bytes");
                if (long_names && part != "." && part != "..")
                    require(part.empty() || part[0] != '.', "with -l no name starts with a dot");
                const std::size_t dot = part.find('.');
                if (!long_names && part != "." && part != "..")
                    require(std::min(dot, part.size()) <= 8 && (dot == part.npos || part.size() - dot - 1 <= 3),
                            "walked as UTF-8, still 8.3");
            }
        }
    }
}

void check_utf8_cut(std::string_view run, std::size_t limit) {
    using host::Spelling;
    const char* cut = dezarnx::cut_point(run.data(), run.data() + run.size(), limit, Spelling::in_utf8);
    if (run.size() <= limit) return require(cut == nullptr, "a run that fits is not cut");
    std::size_t at = 0;
    while (run.data() + at < cut) at += host::character_length(run.substr(at), Spelling::in_utf8);
    require(run.data() + at == cut && at <= limit, "a UTF-8 cut stands between two characters, within the limit");
}

// A header name stripped of some of its directories, made relative and cleaned, as the
// path below the output directory is made: no longer than the name, and nothing in it
// leads up or out (no "..", no root, no drive), in either spelling.
void check_below(const std::string& source, int strip_level) {
    using host::Spelling;
    for (int way = 0; way < 4; ++way) {
        const Spelling spelling = way % 2 == 0 ? Spelling::in_shift_jis : Spelling::in_utf8;
        dezarnx::NameRules rules;
        rules.long_names = way >= 2;
        const char* stripped = dezarnx::strip_directories(source.c_str(), strip_level, spelling);
        require(stripped >= source.c_str() && stripped <= source.c_str() + source.size(), "the stripped name is a tail of the name");
        const std::size_t length = std::strlen(stripped);
        auto relative = std::make_unique<char[]>(length + 1);
        dezarnx::make_relative(relative.get(), stripped, spelling, rules.long_names);
        require(std::strlen(relative.get()) <= length, "the relative name is no longer than the stripped one");
        if (!rules.long_names) require(std::strchr(relative.get(), ':') == nullptr, "no colon is left to make a drive");
        auto cleaned = std::make_unique<char[]>(length + 1);
        dezarnx::clean_path(cleaned.get(), relative.get(), false, rules, spelling);
        const std::string_view path(cleaned.get());
        require(path.empty() || path[0] != '/', "the path does not start at the root");
        for (std::string_view part : components(path)) require(part != "..", "no component leads up");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte: the final-dot flag and the cut's limit; the rest is the name, up
    // to a NUL byte, as the paths hold it.
    const bool final_dot = (data[0] & 0x80) != 0;
    std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
    source.resize(std::strlen(source.c_str()));
    // Exactly as long as the name, so that a byte written past it is seen.
    auto destination = std::make_unique<char[]>(source.size() + 1);
    dezarnx::clean_path(destination.get(), source.c_str(), final_dot, dezarnx::NameRules{});
    check_cleaned(source, std::string_view(destination.get()), final_dot);
    check_cut(source, data[0] & 0x7F);
    check_other_ways(source, final_dot);
    check_utf8_cut(source, data[0] & 0x7F);
    check_below(source, (data[0] & 0x70) == 0x70 ? 1024 : (data[0] >> 4) & 7);
    return 0;
}
