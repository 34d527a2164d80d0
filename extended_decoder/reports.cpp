#include "reports.hpp"

#include "settings.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dezarnx {

namespace {

bool report_line_open = false;
// Reports held back while the report line is open.
constexpr std::size_t max_held_reports = 8;
std::vector<std::string> held_reports;

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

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
    if (!settings.reports_to_terminal || std::none_of(text, text + length_, is_control)) return;
    safe_.assign(text, length_);
    std::replace_if(safe_.begin(), safe_.end(), is_control, '?');
    text_ = safe_.data();
}

}  // namespace dezarnx
