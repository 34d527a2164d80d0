#include "line_decoder.hpp"

#include "shared_state.hpp"

#include <cstdio>
#include <cstring>

namespace dezarnx {

unsigned char decoded_line[decoded_line_size];
std::int16_t uu_check_mode = -1;

namespace {

// One entry for every byte pair: the value of the cell with those two bytes, or -1. The
// entry of a pair is found by the pair's two bytes read as one 16-bit word in the host's
// order, so a cell is one load of the line and one of the table.
std::int8_t cell_index[65536];

inline unsigned pair_key(const void* two_bytes) {
    std::uint16_t key;
    std::memcpy(&key, two_bytes, 2);
    return key;
}

inline int lookup(const std::int8_t* index, const char* p) { return index[pair_key(p)]; }

// uuencode code characters: 0x20 to 0x60 and the letter f, each worth (byte - 0x20) & 63.
constexpr std::array<std::int8_t, 256> uu_values = [] {
    std::array<std::int8_t, 256> v{};
    for (int b = 0; b < 256; ++b) v[b] = (b >= 0x20 && b <= 0x60) || b == 'f' ? static_cast<std::int8_t>((b - 0x20) & 63) : -1;
    return v;
}();

inline int uu_value(char c) { return uu_values[static_cast<unsigned char>(c)]; }

inline bool is_sequence_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void build_cell_index() {
    std::memset(cell_index, -1, sizeof cell_index);
    for (int i = 0; i < cell_records; ++i) cell_index[pair_key(cell_table[i].cell)] = static_cast<std::int8_t>(cell_table[i].value);
}

int cell_value(unsigned char first, unsigned char second) {
    const unsigned char pair[2] = {first, second};
    return cell_index[pair_key(pair)];
}

int decode_pairs(const char* line, std::size_t length, unsigned char* out) {
    // Every failed lookup is -1, so its sign bit survives the OR of all of them.
    if (length % 4 != 0) return -1;
    const std::int8_t* index = cell_index;
    const std::size_t count = length / 4;
    int bad = 0;
    for (std::size_t i = 0; i < count; ++i, line += 4) {
        int hi = lookup(index, line);
        int lo = lookup(index, line + 2);
        bad |= hi | lo;
        out[i] = static_cast<unsigned char>(hi * 64 + lo);
    }
    return bad < 0 ? -1 : static_cast<int>(count);
}

int decode_quads(const char* line, std::size_t length, unsigned char* out) {
    const std::int8_t* index = cell_index;
    const std::size_t rest = length % 8;
    if (rest != 0 && rest != 4 && rest != 6) return -1;
    int bad = 0;
    unsigned char* q = out;
    for (std::size_t groups = length / 8; groups > 0; --groups, line += 8, q += 3) {
        int a = lookup(index, line), b = lookup(index, line + 2);
        int c = lookup(index, line + 4), d = lookup(index, line + 6);
        bad |= a | b | c | d;
        q[0] = static_cast<unsigned char>((a << 2) + ((b >> 4) & 3));
        q[1] = static_cast<unsigned char>((b << 4) + ((c >> 2) & 15));
        q[2] = static_cast<unsigned char>((c << 6) + d);
    }
    // The short last group is not masked: values 64 to 69 carry into the higher bits.
    if (rest >= 4) {
        int a = lookup(index, line), b = lookup(index, line + 2);
        bad |= a | b;
        *q++ = static_cast<unsigned char>((a << 2) + (b >> 4));
        if (rest == 6) {
            int c = lookup(index, line + 4);
            bad |= c;
            *q++ = static_cast<unsigned char>((b << 4) + (c >> 2));
        }
    }
    return bad < 0 ? -1 : static_cast<int>(q - out);
}

namespace {

// The two sums a check character may match: of the decoded bytes (all three of every
// group) and of the code characters' values, both modulo 64.
struct UuSums {
    unsigned bytes, chars;
};

UuSums uu_sums(const char* groups_start, std::size_t groups, const unsigned char* decoded) {
    unsigned bytes = 0, chars = 0;
    for (std::size_t i = 0; i < 3 * groups; ++i) bytes += decoded[i];
    for (std::size_t i = 0; i < 4 * groups; ++i) chars += static_cast<unsigned>(uu_value(groups_start[i]));
    return {bytes & 63, chars & 63};
}

}  // namespace

int decode_uu_line(const char* line, std::size_t length, unsigned char* out) {
    if (length == 0) return -1;
    const int len = uu_value(line[0]);
    if (len < 0) return -1;
    const std::size_t groups = static_cast<std::size_t>(len + 2) / 3;
    if (length < 1 + 4 * groups) return -1;
    // First the check of every code character, in a loop over plain bytes that the
    // compiler runs in vector registers; then each group of four as one 32-bit word:
    // every code character is at least 0x20, so the subtraction borrows nothing. All
    // three bytes of the last group are stored, even where len needs fewer.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line) + 1;
    unsigned bad = 0;
    for (std::size_t i = 0; i < 4 * groups; ++i)
        bad |= (static_cast<unsigned char>(p[i] - 0x20) > 0x40) & (p[i] != 'f');
    if (bad) return -1;
    for (std::size_t g = 0; g < groups; ++g, p += 4) {
        std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        u = (u - 0x20202020u) & 0x3F3F3F3Fu;
        const std::uint32_t v = (u & 0x3Fu) << 18 | (u & 0x3F00u) << 4 | (u & 0x3F0000u) >> 10 | u >> 24;
        out[3 * g] = static_cast<unsigned char>(v >> 16);
        out[3 * g + 1] = static_cast<unsigned char>(v >> 8);
        out[3 * g + 2] = static_cast<unsigned char>(v);
    }

    // The trailing mark, then the line's end (a NUL, LF or CR).
    const char* mark = line + 1 + 4 * groups;
    const char* end = line + length;
    auto next = [&] { return mark < end ? *mark : '\0'; };
    auto is_check = [&](char c) {
        if (uu_value(c) < 0) return false;
        const unsigned v = static_cast<unsigned>(uu_value(c));
        const UuSums sums = uu_sums(line + 1, groups, out);
        return v == sums.bytes || v == sums.chars;
    };
    std::int16_t candidate = uu_check_mode;
    switch (uu_check_mode) {
    case -1:
        if (uu_value(next()) >= 0) {
            if (!is_check(next())) return -1;
            ++mark;
            candidate = 1;
        } else if (is_sequence_letter(next())) {
            ++mark;
            candidate = 2;
        } else {
            candidate = 0;
        }
        break;
    case 1:
        if (!is_check(next())) return -1;
        ++mark;
        break;
    case 2:
        if (!is_sequence_letter(next())) return -1;
        ++mark;
        break;
    default:
        break;
    }
    const char last = next();
    if (last != '\0' && last != '\n' && last != '\r') return -1;
    uu_check_mode = candidate;
    return len;
}

int xdecode(int type, const char* line, std::size_t length, unsigned char* out) {
    switch (type) {
    case type_uu: return decode_uu_line(line, length, out);
    case type_pairs: return decode_pairs(line, length, out);
    case type_quads: return decode_quads(line, length, out);
    default:
        std::fprintf(stderr, "xdecode: type = %d\n", type);
        fail("happen", "type", status_usage);
    }
}

int xdecode(int type, const char* line, unsigned char* out) {
    return xdecode(type, line, std::strlen(line), out);
}

}  // namespace dezarnx
