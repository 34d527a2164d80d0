// enzarn's command line: the switches, each of which applies to the files named after it,
// and the operands, which are files (or "-", standard input). A switch given again
// replaces its value.
#pragma once

#include "lines.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace enzarn {

// The character set the mail of --mail declares and its text is written in.
enum class MailCharset {
    iso_2022_jp,  // 7bit, the Japanese mail convention: the default of --mail
    shift_jis,    // 8bit, --mail=shift_jis
};

// What the switches before an operand chose for it.
struct FileSettings {
    std::int16_t type = zarn::type_86;
    std::uint64_t part_size = 0;   // --parts: the most bytes a part may hold; 0: one text
    std::string output_dir;        // --output: the directory the texts go to; empty: standard output
    bool mail = false;             // --mail: each part a message
    MailCharset mail_charset = MailCharset::iso_2022_jp;
    std::string from, to;          // --from, --to: the addresses, as given; empty: none
    std::string stdin_name = "stdin";  // --name: the name standard input goes under
    bool base_names = false;       // --base-names: only the last component of each path
    bool checksum = false;         // --checksum: a CRC-32 on the size line
    bool utf8 = false;             // --utf8: the text in UTF-8
};

// What an argument is.
enum class ArgumentKind {
    operand,   // a file to encode ("-" for standard input)
    switched,  // a switch, now applied to the settings
    invalid,   // one of the long switches, with a value it cannot take
};

// Reads one argument: a switch changes settings, anything else is an operand. A type
// switch is also taken with a full-width tilde, as an input method gives it (U+FF5E in
// UTF-8 or its Shift-JIS bytes 81 60, and U+301C, which shares them).
ArgumentKind read_argument(std::string_view argument, FileSettings& settings);

// The size of --parts: digits, then k (1024) or m (1048576) in either case; nothing for
// no digits, another suffix, 0, or a size past any file's text.
std::optional<std::uint64_t> part_size_of(std::string_view text);

}  // namespace enzarn
