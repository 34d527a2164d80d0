// What dezarnx's reports on standard error share: the report line that stays open while
// a header's output is made, and names and lines shown safely. Names and lines from the
// input, and names found on disk, reach a user's terminal there: on a terminal their
// control bytes (and C1 controls in UTF-8 text) show as '?', so that none can move the
// cursor, clear the screen or change colours, and so does each format character, so that
// none turns or hides the text around it; in a UTF-8 locale a line of Shift-JIS text
// shows in UTF-8, so that the user can read it. Redirected, every byte stays as it is.
// The names of the files made never change.
#pragma once

#include <cstddef>
#include <string>

namespace dezarnx {

// The report of a header line ("[%ld] %s") is printed without its line end, so that the
// path made can follow on the same line. Whatever ends that line, the report of the
// output or a failure, ends it with end_report_line.
void leave_report_line_open();
// Ends the open report line, if there is one, with its line end, and prints the lines
// held back meanwhile.
void end_report_line();
// A report of a line of its own (with its line end): printed at once, or after the open
// report line ends, when one is open (up to a few; any more are printed at once).
void print_report(std::string line);

// A name or a line as the reports show it, as far as its first NUL byte; for printf's
// "%.*s", with width() and data(). It may refer to the text: keep it no longer.
// A line of the input, for Shown: names are spelled by the name rules before they are
// shown, lines are spelled here.
struct InputLine {};
inline constexpr InputLine input_line{};

class Shown {
public:
    explicit Shown(const char* text);
    Shown(const char* text, std::size_t length);
    // A line of the input: on a terminal in a UTF-8 locale, one that is no UTF-8 but
    // Shift-JIS text is shown in its UTF-8 spelling.
    Shown(InputLine, const char* text, std::size_t length);
    explicit Shown(const std::string& text) : Shown(text.data(), text.size()) {}
    explicit Shown(std::string&&) = delete;  // it would refer to a string gone at once
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

    int width() const { return static_cast<int>(length_); }
    const char* data() const { return text_; }

private:
    const char* text_;
    std::size_t length_;
    void make_safe();

    std::string safe_;  // the text with '?' for its control bytes, when it has any
};

}  // namespace dezarnx
