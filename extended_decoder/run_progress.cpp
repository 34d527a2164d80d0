/*
 * Draws a one-line progress display on the terminal and keeps it clear of the reports sent to
 * stderr. start() swaps stderr for a stream whose writes arrive in write_report, which erases the
 * display and then writes to descriptor 2 directly. begin_input, read and waiting keep the name
 * and counters current, and tick decides whether enough time has passed for draw to write a new
 * line. draw and erase share shown_, so a display is cleared once; stop() puts the former stderr
 * back.
 */
#include "run_progress.hpp"

#include "block_output.hpp"
#include "locale_names.hpp"
#include "reports.hpp"

#include <algorithm>
#include <cinttypes>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dezarnx {

namespace {

constexpr auto first_draw = std::chrono::seconds(1);
constexpr auto redraw = std::chrono::milliseconds(250);
// Back to the line's start, and the line cleared from there.
constexpr char erase_line[] = "\r\033[K";
constexpr std::size_t default_columns = 80;
constexpr std::string_view cut_mark = "...";
constexpr std::string_view gap = "  ";

const char* plural(std::int64_t n) { return n == 1 ? "" : "s"; }

// The columns a character takes: wide for anything but ASCII in UTF-8 (a guess that errs
// on the short side of the line); a column a byte otherwise, as Shift-JIS has it.
std::size_t columns_of(std::string_view character, bool utf8) {
    if (static_cast<unsigned char>(character.front()) < 0x80) return 1;
    return utf8 ? 2 : character.size();
}

// As much of the name's end as fits in room columns, after the cut mark when it was cut;
// nothing when not even the mark and a character fit.
std::string fitted_name(std::string_view name, std::size_t room, bool utf8) {
    const host::Spelling spelling = utf8 ? host::Spelling::in_utf8 : host::Spelling::in_shift_jis;
    std::vector<std::size_t> starts;
    std::size_t width = 0;
    for (std::size_t at = 0; at < name.size();) {
        // Characters are found from the front, since a Shift-JIS trail byte cannot be told from a
        // lead byte or ASCII when read backwards.
        const std::size_t n = host::character_length(name.substr(at), spelling);
        starts.push_back(at);
        width += columns_of(name.substr(at, n), utf8);
        at += n;
    }
    if (width <= room) return std::string(name);
    if (room <= cut_mark.size()) return {};
    std::size_t kept = name.size();
    std::size_t used = cut_mark.size();
    for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
        // kept is where the following character starts, so kept - *start is this one's length.
        // With "abcdefgh" and room 6, the mark takes 3 and "fgh" the rest: "...fgh".
        const std::size_t w = columns_of(name.substr(*start, kept - *start), utf8);
        if (used + w > room) break;
        used += w;
        kept = *start;
    }
    if (kept == name.size()) return {};
    return std::string(cut_mark) + std::string(name.substr(kept));
}

}  // namespace

std::string amount_of_bytes(std::int64_t bytes) {
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%" PRId64 " B", bytes);
        return text;
    }
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // 1048576 bytes become 1024 KiB, then 1.0 MiB. The loop stops at the last unit, so larger
    // amounts stay in TiB.
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit) value /= 1024;
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string progress_text(std::string_view name, std::int64_t read, std::int64_t size, std::int64_t bytes_per_second,
                          std::size_t columns, bool utf8) {
    std::string figures;
    if (size >= 0) {
        // An empty file counts as fully read, which also avoids dividing by zero. The cap holds
        // when a file grows after its size was taken.
        const std::int64_t percent = size == 0 ? 100 : std::min<std::int64_t>(100, read * 100 / size);
        figures = std::to_string(percent) + "%" + std::string(gap);
    }
    figures += amount_of_bytes(read) + std::string(gap) + amount_of_bytes(bytes_per_second) + "/s";
    const std::size_t room = columns > 0 ? columns - 1 : 0;
    // The figures are plain ASCII, so cutting bytes cuts columns. They take precedence over the
    // name, which is dropped first.
    if (figures.size() + gap.size() >= room) return figures.substr(0, room);
    const std::string shown = fitted_name(name, room - figures.size() - gap.size(), utf8);
    return shown.empty() ? figures : shown + std::string(gap) + figures;
}

std::string summary_line(const RunTally& tally, std::int64_t damaged_files, bool check_only) {
    // With 5 files completed and 2 of them removed as copies, the line says 3 written.
    const std::int64_t kept = tally.files_completed - tally.copies_removed;
    const std::int64_t copies = tally.copies_removed;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%" PRId64 " file%s %s, %" PRId64 " damaged, %" PRId64 " identical cop%s removed, %" PRId64
                  " input%s read.\n",
                  kept, plural(kept), check_only ? "checked" : "written", damaged_files, copies, copies == 1 ? "y" : "ies",
                  tally.inputs_read, plural(tally.inputs_read));
    return line;
}

void RunProgress::start() {
#if defined(__GLIBC__)
    if (reports_ != nullptr || ::isatty(2) == 0) return;
    cookie_io_functions_t io{};
    io.write = write_report;
    std::FILE* stream = ::fopencookie(this, "w", io);
    if (stream == nullptr) return;
    // Line buffering hands write_report a whole line even when a report is printed in several
    // calls. The buffer is a member, so the stream must be closed before the object goes.
    std::setvbuf(stream, buffer_, _IOLBF, sizeof buffer_);
    // Anything still held by the old stream goes out before the new one's first report.
    std::fflush(stderr);
    own_stderr_ = stderr;
    reports_ = stream;
    // glibc's stderr is a variable that a program may set: every report now comes here.
    stderr = stream;
    started_ = Clock::now();
#endif
}

void RunProgress::stop() {
#if defined(__GLIBC__)
    if (reports_ == nullptr) return;
    // Pending text goes out first, through write_report; erase then matters only if nothing was
    // pending.
    std::fflush(reports_);
    erase();
    // Restored before the close, so stderr does not point at a closed stream.
    stderr = own_stderr_;
    std::fclose(reports_);
    reports_ = nullptr;
#endif
}

void RunProgress::begin_input(const char* label, int fd) {
    if (reports_ == nullptr) return;
    const Shown shown(label);
    name_.assign(shown.data(), static_cast<std::size_t>(shown.width()));
    // Only the input's count restarts; run_bytes_ goes on, as the rate covers the whole run.
    input_bytes_ = 0;
    struct stat status;
    // A pipe or a terminal has no size to measure against, so -1 leaves the percentage out.
    input_size_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : -1;
}

ssize_t RunProgress::write_report(void* cookie, const char* bytes, std::size_t n) {
    RunProgress& progress = *static_cast<RunProgress*>(cookie);
    progress.erase();
    if (!host::write_all(2, bytes, n)) return -1;
    // After an unfinished line tick draws nothing, or the display's carriage return would
    // overwrite it.
    if (n > 0) progress.at_line_start_ = bytes[n - 1] == '\n';
    return static_cast<ssize_t>(n);
}

// The clock is read here only, once a block or a wait.
void RunProgress::tick() {
    if (reports_ == nullptr || !at_line_start_) return;
    const Clock::time_point now = Clock::now();
    // Nothing at 0.9 s; drawn at 1.1 s, then not before 1.35 s, unless a report erased it
    // meanwhile: then the next tick draws at once.
    if (now - started_ < first_draw || (shown_ && now - drawn_ < redraw)) return;
    draw(now);
}

void RunProgress::draw(Clock::time_point now) {
    winsize window{};
    const std::size_t columns = ::ioctl(2, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 ? window.ws_col : default_columns;
    // At least 1, since tick waits for first_draw, so the division below is never by zero.
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const auto rate = static_cast<std::int64_t>(static_cast<double>(run_bytes_) / seconds);
    // From the line's start, and the rest of the line cleared after the text.
    std::string line(1, '\r');
    line += progress_text(name_, input_bytes_, input_size_, rate, columns, settings.names.follow_locale());
    line += "\033[K";
    host::write_all(2, line.data(), line.size());
    shown_ = true;
    drawn_ = now;
}

void RunProgress::erase() {
    if (!shown_) return;
    shown_ = false;
    host::write_all(2, erase_line, sizeof erase_line - 1);
}

}  // namespace dezarnx
