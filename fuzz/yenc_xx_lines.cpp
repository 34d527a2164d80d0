// The xx line decoder and the yEnc data decoder against the rules done the plain way: an
// xx line as the scanner hands it over, and its bytes as xx groups by every path of the
// group kernels; or a yEnc data line cut into pieces where the input says, by every path
// of the data decoder.
#include "data_lines.hpp"
#include "fuzz_support.hpp"
#include "group_paths.hpp"
#include "xx_line_decoder.hpp"
#include "xx_plain_rules.hpp"
#include "yenc_plain_rules.hpp"

#include <memory>
#include <string>

namespace {

using Bytes = std::string;

void check_xx(const Bytes& line) {
    Bytes expected;
    const int plain = xx_plain::decode(line, expected);
    auto held = std::make_unique<char[]>(line.size());  // exactly the line: a read past it is seen
    std::copy(line.begin(), line.end(), held.get());
    auto out = std::make_unique<unsigned char[]>(xxencode::out_room);
    const int n = xxencode::decode_xx_line(held.get(), line.size(), out.get());
    fuzzing::require(n == plain, "the xx decoder accepts and refuses the lines the plain rules do");
    if (n >= 0) fuzzing::require(Bytes(reinterpret_cast<char*>(out.get()), static_cast<std::size_t>(n)) == expected, "the xx decoder gives the plain bytes");
}

// The first byte of the line cuts it: the first piece takes 2 + (cut % 64) bytes, each
// later one 1 + (cut % 64).
void check_yenc(simd::Path path, unsigned char cut, const Bytes& line) {
    yenc::DataDecoder decoder(path);
    Bytes got;
    for (std::size_t at = 0; at < line.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(line.size() - at, (at == 0 ? 2u : 1u) + cut % 64);
        auto held = std::make_unique<char[]>(n);
        std::copy(line.begin() + static_cast<std::ptrdiff_t>(at), line.begin() + static_cast<std::ptrdiff_t>(at + n), held.get());
        auto out = std::make_unique<unsigned char[]>(n);
        const std::size_t got_n = decoder.decode(held.get(), n, at == 0, out.get());
        fuzzing::require(got_n <= n, "a piece gives no more bytes than it holds");
        got.append(reinterpret_cast<char*>(out.get()), got_n);
        if (n == 0) break;
        at += n;
    }
    fuzzing::require(got == yenc_plain::decode(line), "the yEnc decoder gives the plain bytes whatever the pieces and the path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const Bytes line(reinterpret_cast<const char*>(data) + 2, std::min<std::size_t>(size - 2, 255));
    if (data[0] % 2 == 0) {
        check_xx(line);
        fuzzing::check_group_paths(xxencode::characters, data + 2, size - 2);
    } else {
        for (simd::Path path : {simd::Path::scalar, simd::Path::ssse3, simd::Path::avx2}) {
            if (simd::processor_has(path)) check_yenc(path, data[1], Bytes(reinterpret_cast<const char*>(data) + 2, size - 2));
        }
    }
    return 0;
}
