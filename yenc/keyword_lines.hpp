// The keyword lines of yEnc read into their fields: the header (=ybegin), the part line
// (=ypart) and the trailer (=yend). Lines are given with their line end removed.
#pragma once

#include <cstdint>
#include <string_view>

namespace yenc {

enum class Keyword : std::uint8_t { none, header, part, trailer };

// Which keyword line this is, by its first word alone.
Keyword keyword_of(std::string_view line);

// A number field as found on its line. Decimal fields take 0 to 2^63 - 1, CRC fields one
// to eight hexadecimal digits; anything else there is unreadable.
struct Field {
    enum class State : std::uint8_t { absent, unreadable, present };
    State state = State::absent;
    std::uint64_t value = 0;
    bool present() const { return state == State::present; }
    bool unreadable() const { return state == State::unreadable; }
};

struct HeaderLine {
    std::uint64_t size = 0;
    std::uint32_t part = 0;    // 0: not given, a file of one part
    std::uint32_t total = 0;   // 0: not given
    std::string_view name;     // within the line
    Field begin, end;          // of a part line on the same line
};

// A usable header line: a readable size and a name of 1 to max_name bytes without NUL
// (blanks before it and blanks and control bytes after it removed); part and total, where
// given, from 1 to 2^32 - 1 and part not above total. False for any other line, which
// is then no header.
bool read_header(std::string_view line, HeaderLine& header);

struct PartLine {
    Field begin, end;
};
PartLine read_part(std::string_view line);

struct TrailerLine {
    Field size, part, part_crc, file_crc;
};
TrailerLine read_trailer(std::string_view line);

}  // namespace yenc
