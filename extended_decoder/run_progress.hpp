// What a run shows of itself on a terminal, and only there: a one-line progress display
// once the run has taken a second (the input's name, how much of it is read when its size
// is known, the bytes and the rate), redrawn a few times a second as the input is read or
// waited for, and erased before any other line reaches standard error and at the end; and
// the summary line that ends the run. Redirected, none of it is written.
//
// The reports go through stdio's stderr, everywhere, and know nothing of the display:
// while it is on, stderr is a stream of its own whose every write first erases it. So a
// report never lands on the display's line, and the display is drawn only where a report
// line has ended. (The stream is glibc's fopencookie; elsewhere there is no display.)
#pragma once

#include "settings.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace dezarnx {

// The display's text for an input: its name, cut from the front to fit, then the part read
// when its size is known (size -1 when not), the bytes read and the rate, in at most
// columns - 1 columns (the last one left free, so that the terminal never wraps the line).
// utf8: names are spelled in UTF-8 (each character other than ASCII counted two columns
// wide), else in Shift-JIS or bytes (a byte a column).
std::string progress_text(std::string_view name, std::int64_t read, std::int64_t size, std::int64_t bytes_per_second,
                          std::size_t columns, bool utf8);

// "12.3 MiB": an amount of bytes in the largest binary unit that keeps it at 1 or more.
std::string amount_of_bytes(std::int64_t bytes);

// The line that ends a run on a terminal: files written (completed and kept), damaged,
// identical copies removed, inputs read; "checked" in place of "written" with -n.
std::string summary_line(const RunTally& tally, std::int64_t damaged_files, bool check_only);

class RunProgress {
public:
    RunProgress() = default;
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;
    ~RunProgress() { stop(); }

    // Takes over stderr when standard error is a terminal, and the run's clock starts;
    // nothing happens otherwise.
    void start();
    bool is_on() const { return reports_ != nullptr; }

    // An input begins: label is what the reports call it; fd tells its size when it is a
    // regular file.
    void begin_input(const char* label, int fd);
    // n bytes of the input were read: once a block, never a line.
    void read(std::size_t n) {
        input_bytes_ += static_cast<std::int64_t>(n);
        run_bytes_ += static_cast<std::int64_t>(n);
        tick();
    }
    // The input is being waited for: the display goes on.
    void waiting() { tick(); }
    // How long a wait for input may last before waiting() is called.
    static constexpr int wait_ms = 250;

    // The display erased for good and stderr given back as it was.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    static ssize_t write_report(void* cookie, const char* bytes, std::size_t n);
    void tick();
    void draw(Clock::time_point now);
    void erase();

    std::FILE* reports_ = nullptr;      // stderr while the display is on
    std::FILE* own_stderr_ = nullptr;   // stderr as it was
    char buffer_[4096] = {};            // the stream's: a report line goes out whole
    Clock::time_point started_{};
    Clock::time_point drawn_{};
    bool shown_ = false;                // the display stands on the terminal's last line
    bool at_line_start_ = true;         // every report written so far has ended its line
    std::string name_;
    std::int64_t input_bytes_ = 0;
    std::int64_t input_size_ = -1;
    std::int64_t run_bytes_ = 0;
};

}  // namespace dezarnx
