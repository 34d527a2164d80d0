// The vector unit decoders and encoders against the one-cell-at-a-time reference, on rows
// built from the input: every way the processor has decodes the same units to the same
// bytes and encodes the same bytes to the same cells, reading and writing nothing past
// the buffers, which hold exactly the rows. And the same bytes as uuencode's groups, by
// every path of the group kernels.
#include "fuzz_support.hpp"
#include "group_paths.hpp"
#include "uu_format.hpp"
#include "vector_units.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zarn;

const UnitDecoder* const sets[] = {&kanji_units(), &kana_units(), &combined_units()};

// The cells of the text: most input bytes name a cell of either alphabet (kanji cells 64
// to 69 among them), the others bring two bytes of their own.
std::string cells_from(const std::uint8_t*& p, const std::uint8_t* end, std::size_t cells) {
    std::string s;
    while (s.size() < 2 * cells && p < end) {
        const std::uint8_t b = *p++;
        if (b >= 0xF0 && end - p >= 2) {
            s += static_cast<char>(*p++);
            s += static_cast<char>(*p++);
            continue;
        }
        const Cell& c = b & 0x80 ? kana_alphabet[b & 63] : kanji_alphabet[b % kanji_cell_count];
        s += static_cast<char>(c.lead);
        s += static_cast<char>(c.trail);
    }
    s.resize(2 * cells, '\0');
    return s;
}

std::vector<UnitPath> paths() {
    std::vector<UnitPath> p;
    for (UnitPath path : {UnitPath::ssse3, UnitPath::avx2}) {
        if (processor_has(path)) p.push_back(path);
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Three bytes choose the set, pairs or groups, the units of a row, the rows and the
    // bytes between rows; the rest gives the cells.
    const UnitDecoder& set = *sets[data[0] % 3];
    const bool groups = (data[0] & 4) != 0;
    const std::size_t gap = data[0] >> 3 & 3;
    // Half the time a whole body line of units, which has a way of its own.
    const std::size_t units = data[1] & 0x80 ? (groups ? 9 : 18) : data[1] % 48;
    const std::size_t rows = data[2] % 24 + 1;
    const std::size_t unit_cells = groups ? 4 : 2, unit_out = groups ? 3 : 1;
    const std::uint8_t* p = data + 3;
    const std::uint8_t* end = data + size;

    std::string text;
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0) text += std::string(gap, '\n');
        text += cells_from(p, end, units * unit_cells);
    }
    const std::vector<unsigned char> in(text.begin(), text.end());
    const std::size_t stride = units * unit_cells * 2 + gap;
    auto decode = [&](UnitPath path, std::vector<unsigned char>& out) {
        return groups ? set.group_rows_by(path, in.data(), stride, units, rows, out.data())
                      : set.pair_rows_by(path, in.data(), stride, units, rows, out.data());
    };
    std::vector<unsigned char> want(rows * units * unit_out);
    const std::size_t want_units = decode(UnitPath::scalar, want);
    fuzzing::require(want_units <= rows * units, "no more units than the rows hold");
    for (UnitPath path : paths()) {
        std::vector<unsigned char> got(rows * units * unit_out);
        fuzzing::require(decode(path, got) == want_units, "every way decodes the same units");
        fuzzing::require(want_units == 0 || std::memcmp(got.data(), want.data(), want_units * unit_out) == 0, "to the same bytes");
    }

    // The same input bytes, as bytes to encode, in rows of the same units.
    const std::size_t unit_in = groups ? 3 : 1, cells_out = 2 * unit_cells;
    const std::size_t encode_rows = (size - 3) / (units * unit_in + 1) + 1;
    std::vector<unsigned char> bytes(data + 3, data + 3 + std::min(size - 3, encode_rows * units * unit_in));
    bytes.resize(encode_rows * units * unit_in);
    const UnitEncoder& encoder = data[0] & 1 ? kana_unit_encoder() : kanji_unit_encoder();
    const std::size_t out_stride = units * cells_out + gap;
    auto encode = [&](UnitPath path) {
        std::vector<unsigned char> out(encode_rows * out_stride - gap, 0xA5);
        if (groups) {
            encoder.group_rows_by(path, bytes.data(), units, encode_rows, out.data(), out_stride);
        } else {
            encoder.pair_rows_by(path, bytes.data(), units, encode_rows, out.data(), out_stride);
        }
        return out;
    };
    const std::vector<unsigned char> cells = encode(UnitPath::scalar);
    for (UnitPath path : paths()) fuzzing::require(encode(path) == cells, "every way encodes the same cells");

    fuzzing::check_group_paths(uuencode::code_characters, data + 3, size - 3);
    return 0;
}
