#include "line_decoder.hpp"

#include "shared_state.hpp"

#include <cstdio>
#include <cstring>

namespace dezarnx {

unsigned char decoded_line[decoded_line_size];
std::int16_t uu_check_mode = -1;

namespace {

// One entry for every byte pair, lead byte high: the cell's value or -1. It holds the
// values of cell_table (the format's combined lookup is built from the same alphabets).
const std::int8_t* cell_index = nullptr;

inline int lookup(const std::int8_t* index, const char* p) {
    return index[static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1])];
}

// uuencode code characters: 0x20 to 0x60 and the letter f, each worth (byte - 0x20) & 63.
constexpr std::array<std::int8_t, 256> uu_values = [] {
    std::array<std::int8_t, 256> v{};
    for (int b = 0; b < 256; ++b) v[b] = (b >= 0x20 && b <= 0x60) || b == 'f' ? static_cast<std::int8_t>((b - 0x20) & 63) : -1;
    return v;
}();

inline int uu_value(char c) { return uu_values[static_cast<unsigned char>(c)]; }

inline bool is_sequence_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void build_cell_index() { cell_index = zarn::combined_lookup().table(); }

int cell_value(unsigned char first, unsigned char second) {
    return cell_index[first << 8 | second];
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

int decode_uu_line(const char* line, std::size_t length, unsigned char* out) {
    if (length == 0) return -1;
    const int len = uu_value(line[0]);
    if (len < 0) return -1;
    const std::size_t groups = static_cast<std::size_t>(len + 2) / 3;
    if (length < 1 + 4 * groups) return -1;
    int bad = 0;
    unsigned sum_bytes = 0, sum_chars = 0;
    const char* p = line + 1;
    for (std::size_t g = 0; g < groups; ++g, p += 4, out += 3) {
        int w = uu_value(p[0]), x = uu_value(p[1]), y = uu_value(p[2]), z = uu_value(p[3]);
        bad |= w | x | y | z;
        // All three bytes of the last group are stored and summed, even where len needs fewer.
        out[0] = static_cast<unsigned char>((w << 2) | (x >> 4));
        out[1] = static_cast<unsigned char>((x << 4) | (y >> 2));
        out[2] = static_cast<unsigned char>((y << 6) | z);
        sum_bytes += out[0] + out[1] + out[2];
        sum_chars += static_cast<unsigned>(w + x + y + z);
    }
    if (bad < 0) return -1;
    sum_bytes &= 63;
    sum_chars &= 63;

    // The trailing mark, then the line's end (a NUL, LF or CR).
    const char* end = line + length;
    auto next = [&] { return p < end ? *p : '\0'; };
    auto is_check = [&](char c) {
        int v = uu_value(c);
        return v >= 0 && (static_cast<unsigned>(v) == sum_bytes || static_cast<unsigned>(v) == sum_chars);
    };
    std::int16_t candidate = uu_check_mode;
    switch (uu_check_mode) {
    case -1:
        if (uu_value(next()) >= 0) {
            if (!is_check(next())) return -1;
            ++p;
            candidate = 1;
        } else if (is_sequence_letter(next())) {
            ++p;
            candidate = 2;
        } else {
            candidate = 0;
        }
        break;
    case 1:
        if (!is_check(next())) return -1;
        ++p;
        break;
    case 2:
        if (!is_sequence_letter(next())) return -1;
        ++p;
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
