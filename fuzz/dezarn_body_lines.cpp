// dezarn's body line decoders on any line, against the unit rules done the plain way: a
// linear search of the alphabet for each cell, one lookup after the other, each group's
// bytes written once all its cells are found.
#include "decoder.hpp"
#include "fuzz_support.hpp"

#include <string>

namespace {

struct Result {
    std::string bytes;
    std::size_t failed_at;  // offset of the pair that is no cell, or npos
    bool operator==(const Result&) const = default;
};

int linear_find(const std::string& b, std::size_t at, std::int16_t type) {
    const auto lead = static_cast<unsigned char>(b.at(at)), trail = static_cast<unsigned char>(b.at(at + 1));
    for (std::size_t i = 0; i < zarn::cell_values; ++i) {
        const zarn::Cell& c = type == zarn::type_24 ? zarn::kana_alphabet[i] : zarn::kanji_alphabet[i];
        if (c.lead == lead && c.trail == trail) return static_cast<int>(i);
    }
    return -1;
}

// The line stands as the reader leaves it: its bytes, then a zero and one more zero. A
// group's cells are gathered first; its bytes are then the top bits of their six-bit
// values in a row (86~: a cell fewer, a byte fewer), or in 4649 and 24~ the two low bits
// of the first cell and the six of the second.
Result plain_decode(std::int16_t type, const std::string& b) {
    Result r{"", std::string::npos};
    const bool groups = type == zarn::type_86;
    for (std::size_t p = 0; b.at(p) != '\n';) {
        std::uint32_t bits = 0;
        int found = 0;
        // In 86~ the third and fourth cells are absent where the line ends.
        while (found < (groups ? 4 : 2) && !(found >= 2 && b.at(p) == '\n')) {
            const int cell = linear_find(b, p, type);
            if (cell < 0) {
                r.failed_at = p;
                return r;
            }
            bits = bits << 6 | static_cast<std::uint32_t>(cell);
            ++found;
            p += 2;
        }
        if (!groups) {
            r.bytes += static_cast<char>((bits >> 6 & 3) << 6 | (bits & 63));
            continue;
        }
        bits <<= 6 * (4 - found);
        for (int k = 0; k < found - 1; ++k) r.bytes += static_cast<char>(bits >> (16 - 8 * k) & 0xFF);
        if (found < 4) break;
    }
    return r;
}

Result decode(std::int16_t type, const std::string& stored, std::size_t length) {
    unsigned char out[dezarn::line_limit];
    const zarn::CellLookup& alphabet = type == zarn::type_24 ? zarn::kana_lookup() : zarn::kanji_lookup();
    dezarn::LineDecoded d = type == zarn::type_86 ? dezarn::decode_group_line(stored.data(), length, out)
                                                  : dezarn::decode_pair_line(stored.data(), length, alphabet, out);
    fuzzing::require(d.bytes < dezarn::line_limit, "a line gives fewer bytes than it holds");
    return {std::string(reinterpret_cast<const char*>(out), d.bytes),
            d.failed_at == nullptr ? std::string::npos : static_cast<std::size_t>(d.failed_at - stored.data())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the type and whether the line has its line end; the rest is
    // the line, as much of it as one read takes (up to its first LF, at most 4095 bytes).
    const std::int16_t types[] = {zarn::type_4649, zarn::type_86, zarn::type_24};
    const std::int16_t type = types[(data[0] & 0x7F) % 3];
    std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (std::size_t lf = line.find('\n'); lf != std::string::npos) line.resize(lf);
    const bool line_end = (data[0] & 0x80) == 0;
    if (line.size() > dezarn::line_limit - 1 - (line_end ? 1 : 0)) line.resize(dezarn::line_limit - 1 - (line_end ? 1 : 0));
    if (line_end) line += '\n';
    const std::size_t length = line.size();
    const std::string stored = line + std::string(2, '\0');
    fuzzing::require(decode(type, stored, length) == plain_decode(type, stored), "the decoder agrees with the plain rules");
    return 0;
}
