// Input read the way a DOS text-mode stream delivered it: CR LF arrives as LF, a CR that
// no LF follows arrives as it is, and a byte 1A ends the input as if the file ended there.
// Lines are handed out with a byte limit, like fgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

class TextModeInput {
public:
    enum class Result { line, end, error };

    explicit TextModeInput(int fd) : fd_(fd) {}
    TextModeInput(const TextModeInput&) = delete;
    TextModeInput& operator=(const TextModeInput&) = delete;

    // Stores at most limit - 1 bytes of the next line into line, stopping after its LF,
    // and a zero byte after them; length gets the number of bytes stored (the zero not
    // counted). Result::line when at least one byte was stored (a last line without LF
    // included), Result::end when the input was already at its end, Result::error when
    // a read failed (errno tells why); after an error the line holds nothing usable.
    Result read_line(char* line, std::size_t limit, std::size_t& length);

    // The bytes read ahead and not yet handed out, as they stand in the file; more are
    // read first when there are none (empty at the end of the input or after an error).
    // Bytes other than CR, LF and 1A pass text mode unchanged: a reader may take a run of
    // such bytes from the front with take_plain(n) as the start of the next line, and
    // read the rest of that line with read_line, its limit less n.
    std::span<const unsigned char> plain_ahead();
    void take_plain(std::size_t n) { start_ += n; }

    // How many bytes of the input have been handed out, as a place in the file (a CR
    // that text mode drops counts too).
    std::uint64_t position() const { return read_ - (end_ - start_); }

private:
    bool fill();  // reads more input; false at the end or on an error
    bool whole_line_at_once(char* line, std::size_t room, std::size_t& length);

    // As large as the reads dezarnx makes: fewer reads for the same input.
    static constexpr std::size_t capacity = 131072;
    int fd_;
    unsigned char buffer_[capacity];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t read_ = 0;  // bytes read from the file
    bool at_end_ = false;  // the file, or a byte 1A, has ended the input
    bool failed_ = false;
};

}  // namespace host
