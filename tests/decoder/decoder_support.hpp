// Zarn text built by hand for the decoder's tests (from texts.hpp), the decoder's texts as
// they appear on standard error, and a run of dezarn.
#pragma once

#include "decoder_messages.hpp"
#include "programs.hpp"
#include "texts.hpp"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace decoder_testing {

using testing_support::body_of;
using testing_support::cell;
using testing_support::cells_of;
using testing_support::header;
using testing_support::kana;
using testing_support::kanji;
using testing_support::token_of;
using testing_support::trailer;
using testing_support::zarn_text;

// Standard error on a terminal while a file of n bytes is decoded, and once its decoder
// has returned; anywhere else it gets neither.
inline std::string progress(std::size_t n) {
    std::string s;
    for (std::size_t k = 1024; k <= n; k += 1024) s += "\033[80D " + std::to_string(k);
    return s;
}
inline const std::string erase = dezarn::progress_erase;

// The terminal's bytes without the share of the input read and the input's size that
// each count of the progress display shows where that size is known: how far the input
// has been read at a count depends on how much of it the reader took ahead.
inline std::string without_input_share(const std::string& terminal) {
    std::string s;
    const std::string count = "\033[80D ";
    for (std::size_t at = 0; at < terminal.size();) {
        const std::size_t next = terminal.find(count, at);
        if (next == std::string::npos) return s + terminal.substr(at);
        std::size_t end = next + count.size();
        while (end < terminal.size() && terminal[end] >= '0' && terminal[end] <= '9') ++end;
        s += terminal.substr(at, end - at);
        if (terminal.compare(end, 2, " (") == 0) {
            const std::size_t close = terminal.find(')', end);
            if (close != std::string::npos && terminal.find(" of ", end) < close) end = close + 1;
        }
        at = end;
    }
    return s;
}
inline std::string bytes_line(std::size_t n) {
    // Built in steps: g++ 12 warns of an overlap that is none in " " + std::to_string(n).
    std::string line(1, ' ');
    line += std::to_string(n);
    return line += " bytes.\n";
}
// A whole file that decoded and agreed with its size line, on a standard error that is
// no terminal.
inline std::string decoded(std::size_t n) { return bytes_line(n); }

// A message in its Shift-JIS spelling, zero bytes from %c included.
template <typename... Args>
std::string message(const host::FixedText& text, Args... args) {
    char buffer[8192];
    int n = std::snprintf(buffer, sizeof buffer, text.shift_jis, args...);
    return std::string(buffer, static_cast<std::size_t>(n));
}
inline std::string message(const host::FixedText& text) { return text.shift_jis; }

// A run in a fresh directory "work" inside dir, the input at dir/in.
inline testing_support::RunResult run_dezarn(const testing_support::ScratchDir& dir, const std::string& input,
                                             testing_support::RunOptions options = {}) {
    testing_support::write_file(dir / "in", input);
    ::mkdir((dir / "work").c_str(), 0777);
    options.cwd = dir / "work";
    return testing_support::run({testing_support::dezarn_path, dir / "in"}, options);
}

}  // namespace decoder_testing
