// dezarnx's header line test on any line, against its rules done the plain way.
#include "fuzz_support.hpp"
#include "encoded_files.hpp"

#include <string>
#include <string_view>

namespace {

struct Header {
    int type = 0;  // the decode type's number: 1 uuencode, 2 pairs, 3 groups
    std::int16_t mode = 0;
    std::string name;
    int reencoded = -1;  // the re-encoding its token shows: 0 ISO-2022-JP, 1 UTF-8
    bool operator==(const Header&) const = default;
};

// "begin ", blanks, a zarn token or an octal mode and one blank, blanks, the name less
// its trailing blanks and control bytes. A name that is empty, holds a NUL byte or does
// not fit the name buffer is none.
Header plain_parse(std::string_view line) {
    Header h;
    if (line.substr(0, 6) != "begin ") return {};
    std::size_t i = 6;
    while (i < line.size() && line[i] == ' ') ++i;
    std::string_view rest = line.substr(i);
    if (rest.substr(0, 5) == "4649 ") {
        h.type = 2, i += 5;
    } else if (rest.substr(0, 4) == "86~ ") {
        h.type = 3, i += 4;
    } else if (rest.substr(0, 4) == "24~ ") {
        h.type = 2, i += 4;
    } else if (rest.substr(0, 6) == "86\xE2\x80\xBE " || rest.substr(0, 6) == "24\xE2\x80\xBE ") {
        h.type = rest[0] == '8' ? 3 : 2, i += 6, h.reencoded = 1;
    } else if (rest.substr(0, 10) == "86\x1B(J~\x1B(B " || rest.substr(0, 10) == "24\x1B(J~\x1B(B ") {
        h.type = rest[0] == '8' ? 3 : 2, i += 10, h.reencoded = 0;
    } else {
        unsigned mode = 0;
        std::size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '7'; ++i, ++digits) mode = (mode * 8 + static_cast<unsigned>(line[i] - '0')) & 0xFFFF;
        if (digits == 0 || i == line.size() || line[i] != ' ') return {};
        ++i;
        h.type = 1;
        h.mode = static_cast<std::int16_t>(mode);
    }
    if (h.type != 1) h.mode = 0644;
    while (i < line.size() && line[i] == ' ') ++i;
    std::string name(line.substr(i));
    while (!name.empty() && name.back() >= 0x01 && name.back() <= 0x20) name.pop_back();
    if (name.empty() || name.find('\0') != std::string::npos || name.size() >= dezarnx::path_size) return {};
    h.name = name;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    Header found;
    if (const std::optional<dezarnx::FileHeader> header = dezarnx::parse_header(line)) {
        found = {static_cast<int>(header->type), header->mode, std::string(header->name),
                 header->reencoded ? static_cast<int>(*header->reencoded) : -1};
    }
    fuzzing::require(found == plain_parse(line), "parse_header agrees with the plain rules");
    return 0;
}
