// What dezarnx's reports on standard error share. Names and lines from the input, and
// names found on disk, reach a user's terminal there: on a terminal their control bytes
// show as '?', so that none can move the cursor, clear the screen or change colours.
// Redirected, every byte stays as it is. The names of the files made never change.
#pragma once

#include <cstddef>
#include <string>

namespace dezarnx {

// A name or a line as the reports show it, as far as its first NUL byte; for printf's
// "%.*s", with width() and data(). It may refer to the text: keep it no longer.
class Shown {
public:
    explicit Shown(const char* text);
    Shown(const char* text, std::size_t length);
    explicit Shown(const std::string& text) : Shown(text.data(), text.size()) {}
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

    int width() const { return static_cast<int>(length_); }
    const char* data() const { return text_; }

private:
    const char* text_;
    std::size_t length_;
    std::string safe_;  // the text with '?' for its control bytes, when it has any
};

}  // namespace dezarnx
