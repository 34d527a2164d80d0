/*
 * Tracks whether a line on standard error is still unfinished, and cuts and masks text before it
 * is printed there.
 */
#include "reports.hpp"

#include "settings.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dezarnx {

namespace {

bool report_line_open = false;

// Without the cast, bytes from 0x80 up would count as control where char is signed, and Shift-JIS
// names would turn into '?'.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

void leave_report_line_open() { report_line_open = true; }

void end_report_line() {
    if (report_line_open) std::fputs("\n", stderr);
    report_line_open = false;
}

Shown::Shown(const char* text) : Shown(text, std::strlen(text)) {}

Shown::Shown(const char* text, std::size_t length) : text_(text), length_(length) {
    if (const void* nul = std::memchr(text, '\0', length)) length_ = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    if (!settings.reports_to_terminal || std::none_of(text, text + length_, is_control)) return;
    safe_.assign(text, length_);
    std::replace_if(safe_.begin(), safe_.end(), is_control, '?');
    // Each '?' replaces one byte, so length_ still fits the copy.
    text_ = safe_.data();
}

}  // namespace dezarnx
