#include "reports.hpp"

#include "locale_names.hpp"
#include "settings.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dezarnx {

namespace {

bool report_line_open = false;
// Reports held back while the report line is open.
constexpr std::size_t max_held_reports = 8;
std::vector<std::string> held_reports;

// Without the cast, bytes from 0x80 up would count as control where char is signed, and Shift-JIS
// names would turn into '?'.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A byte that may begin what a terminal must not get: a control byte, or the first byte
// of a C1 control or a format character in UTF-8.
bool may_be_unsafe(char c) {
    const auto b = static_cast<unsigned char>(c);
    return is_control(c) || b == 0xC2 || b == 0xE2 || b == 0xEF;
}

// The bytes of what is shown as one '?' at the front of text, or 0 for a byte shown as
// it is. A C1 control counts where text is read as UTF-8: in a UTF-8 locale, or when it
// is UTF-8; in Shift-JIS its two bytes are a katakana and the first of a character.
std::size_t unsafe_length(std::string_view text, bool c1_controls) {
    if (is_control(text[0])) return 1;
    if (std::size_t n = host::format_character_length(text)) return n;
    return c1_controls ? host::c1_control_length(text) : 0;
}

}  // namespace

void leave_report_line_open() { report_line_open = true; }

void end_report_line() {
    if (report_line_open) std::fputs("\n", stderr);
    report_line_open = false;
    for (const std::string& line : held_reports) std::fputs(line.c_str(), stderr);
    held_reports.clear();
}

void print_report(std::string line) {
    if (report_line_open && held_reports.size() < max_held_reports) {
        held_reports.push_back(std::move(line));
        return;
    }
    std::fputs(line.c_str(), stderr);
}

Shown::Shown(const char* text) : Shown(text, std::strlen(text)) {}

Shown::Shown(const char* text, std::size_t length) : text_(text), length_(length) {
    if (const void* nul = std::memchr(text, '\0', length)) length_ = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    make_safe();
}

Shown::Shown(InputLine, const char* text, std::size_t length) : text_(text), length_(length) {
    if (const void* nul = std::memchr(text, '\0', length)) length_ = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    const std::string_view line(text_, length_);
    const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (settings.reports_to_terminal && settings.names.follow_locale() && !std::all_of(line.begin(), line.end(), is_ascii) &&
        !host::is_utf8(line)) {
        if (std::optional<std::string> spelled = host::utf8_spelling(line)) {
            safe_ = std::move(*spelled);
            text_ = safe_.data();
            length_ = safe_.size();
        }
    }
    make_safe();
}

void Shown::make_safe() {
    if (!settings.reports_to_terminal || std::none_of(text_, text_ + length_, may_be_unsafe)) return;
    const std::string_view whole(text_, length_);
    const bool c1_controls = settings.names.follow_locale() || host::is_utf8(whole);
    std::string safe;
    for (std::size_t i = 0; i < whole.size();) {
        if (const std::size_t n = unsafe_length(whole.substr(i), c1_controls)) {
            safe += '?';
            i += n;
        } else {
            safe += whole[i++];
        }
    }
    if (safe == whole) return;
    safe_ = std::move(safe);
    text_ = safe_.data();
    length_ = safe_.size();
}

}  // namespace dezarnx
