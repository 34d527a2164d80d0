// How bytes become cell numbers and back. 4649 and 24~ put one byte into two cells, 86~
// three bytes into four cells with Base64's bit grouping. The unpacking takes the values
// 0 to 69 that the extended decoder reads (the kanji alphabet's six cells past 63); for
// 0 to 63, as the encoder writes them, every rule below gives the bytes packed.
#pragma once

namespace zarn {

// 4649 and 24~: one byte to two cell numbers, and back as (first * 64 + second) modulo
// 256: a first cell counts modulo 4, a second cell of 64 to 69 is added in full.
struct PairCells { int first, second; };
constexpr PairCells pack_pair(unsigned char b) { return {b >> 6, b & 63}; }
constexpr unsigned char unpack_pair(int first, int second) {
    return static_cast<unsigned char>(first * 64 + second);
}

// 86~: three bytes to four cell numbers. A last group of one byte uses c0 and c1, of two
// bytes c0, c1 and c2; the filling bits are zero.
struct GroupCells { int c0, c1, c2, c3; };
constexpr GroupCells pack_group(unsigned char b0, unsigned char b1, unsigned char b2) {
    return {b0 >> 2, ((b0 & 3) << 4) | (b1 >> 4), ((b1 & 15) << 2) | (b2 >> 6), b2 & 63};
}

// A group's bytes from its cells, modulo 256. Within a whole group of four cells each
// cell gives only the bits that belong to the byte (the masks): a value of 64 to 69 in
// c1 or c2 loses its high bit here, while c3 is added in full.
constexpr unsigned char unpack_b0(int c0, int c1) {
    return static_cast<unsigned char>((c0 << 2) + ((c1 >> 4) & 3));
}
constexpr unsigned char unpack_b1(int c1, int c2) {
    return static_cast<unsigned char>((c1 << 4) + ((c2 >> 2) & 15));
}
constexpr unsigned char unpack_b2(int c2, int c3) {
    return static_cast<unsigned char>((c2 << 6) + c3);
}

// The short last group of a line (two or three cells) is not masked: a value of 64 to 69
// carries into the higher bits ((c1 >> 4) is 4, (c2 >> 2) 16 or 17). The extended decoder
// has always read such groups so; kept, so that a text holding those cells gives the same
// bytes as it always has. For 0 to 63 these are unpack_b0 and unpack_b1.
constexpr unsigned char unpack_last_b0(int c0, int c1) {
    return static_cast<unsigned char>((c0 << 2) + (c1 >> 4));
}
constexpr unsigned char unpack_last_b1(int c1, int c2) {
    return static_cast<unsigned char>((c1 << 4) + (c2 >> 2));
}

}  // namespace zarn
