// xdecode per type on lines as the encoders write them, xxencode's line decoder, and the
// six-bit group kernels by every path on the lines of each alphabet; throughput is line
// input.
#include "line_decoder.hpp"
#include "sizes.hpp"
#include "six_bit_groups.hpp"
#include "transfer_decoders.hpp"
#include "uu_format.hpp"
#include "xx_line_decoder.hpp"
#include "zarn_format.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace dezarnx;

// The generator starts from the constant seed 1, so a given n yields the same bytes on every call
// and the benchmarks decode the same input from run to run.
std::string random_bytes(std::size_t n) {
    std::mt19937 gen(1);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

std::string cell(const zarn::Cell& c) { return {static_cast<char>(c.lead), static_cast<char>(c.trail)}; }

// 1000 body lines of each kind, line ends removed.
std::vector<std::string> lines(DecodeType type, bool kana = false) {
    // Sized for the widest lines, uuencode's 45 bytes each; the other two kinds use only the first
    // 18000 and 27000 bytes.
    const std::string data = random_bytes(1000 * 45);
    std::vector<std::string> out;
    for (int n = 0; n < 1000; ++n) {
        std::string line;
        if (type == DecodeType::uuencode) {
            const std::string b = data.substr(45 * static_cast<std::size_t>(n), 45);
            // Zero becomes a backquote, so these lines hold no spaces. The length character c(45)
            // is 45 + 32 = 77, 'M'.
            auto c = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 0x20); };
            line += c(45);
            for (std::size_t i = 0; i < 45; i += 3) {
                // The first byte goes on top of the 24 bits. Each passes through unsigned char
                // because a negative char would sign-extend and set the bits above its own.
                unsigned v = static_cast<unsigned>(static_cast<unsigned char>(b[i])) << 16 |
                             static_cast<unsigned>(static_cast<unsigned char>(b[i + 1])) << 8 | static_cast<unsigned char>(b[i + 2]);
                // The shift binds before the mask, so s picks the six-bit values from the top
                // down. Bytes 43 61 74 (hex) give 16, 54, 5, 52, written "0V%T". Fifteen groups
                // and the length character make 61 characters.
                for (int s = 18; s >= 0; s -= 6) line += c(v >> s & 63);
            }
        } else if (type == DecodeType::pairs) {
            // 18 bytes at two cells each, and two characters a cell, make a line of 72 characters.
            // Only this kind looks at kana.
            for (std::size_t i = 0; i < 18; ++i) {
                zarn::PairCells p = zarn::pack_pair(static_cast<unsigned char>(data[18 * static_cast<std::size_t>(n) + i]));
                const zarn::Cell* alphabet = kana ? zarn::kana_alphabet.data() : zarn::kanji_alphabet.data();
                line += cell(alphabet[p.first]) + cell(alphabet[p.second]);
            }
        } else {
            // 27 bytes are nine groups of four cells, again 72 characters, always from the kanji
            // alphabet.
            for (std::size_t i = 0; i < 27; i += 3) {
                const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data()) + 27 * static_cast<std::size_t>(n) + i;
                zarn::GroupCells g = zarn::pack_group(b[0], b[1], b[2]);
                for (int v : {g.c0, g.c1, g.c2, g.c3}) line += cell(zarn::kanji_alphabet[static_cast<std::size_t>(v)]);
            }
        }
        out.push_back(line);
    }
    return out;
}

void decode(benchmark::State& state, DecodeType type, bool kana) {
    // The lines are built before the timed loop, so making them doesn't count.
    const auto input = lines(type, kana);
    unsigned char decoded_line[decoded_line_size];
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& line : input) {
            // Set anew for each line, so that no line depends on what an earlier one left in the
            // mode.
            UuCheckMode uu_check_mode = UuCheckMode::none;
            benchmark::DoNotOptimize(xdecode(type, line.data(), line.size(), decoded_line, uu_check_mode));
            // The 2 stands for the line end that lines() leaves off: a uuencode line counts as 61
            // + 2 = 63 bytes.
            bytes += line.size() + 2;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void uuencode(benchmark::State& s) { decode(s, DecodeType::uuencode, false); }
void zarn_4649(benchmark::State& s) { decode(s, DecodeType::pairs, false); }
// Differs from zarn_4649 in the alphabet alone.
void zarn_24(benchmark::State& s) { decode(s, DecodeType::pairs, true); }
void zarn_86(benchmark::State& s) { decode(s, DecodeType::groups, false); }
BENCHMARK(uuencode);
BENCHMARK(zarn_4649);
BENCHMARK(zarn_86);
BENCHMARK(zarn_24);

// 1000 lines of an alphabet's characters, `groups` groups each, one after the other.
std::string group_lines(std::string_view characters, std::size_t groups) {
    const std::string data = random_bytes(1000 * 4 * groups);
    std::string text;
    // 256 is a multiple of 64, so every character is equally likely. The cast keeps the index from
    // going negative, and characters must hold at least 64.
    for (char c : data) text += characters[static_cast<unsigned char>(c) % 64];
    return text;
}

constexpr std::string_view xx_characters = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

void xxencode(benchmark::State& state) {
    const std::string groups = group_lines(xx_characters, 15);
    std::vector<std::string> input;
    for (std::size_t k = 0; k < 1000; ++k) {
        // 'h' stands at index 45 of xx_characters: 2 signs, 10 digits and 26 capitals put 'a' at
        // 38.
        std::string line(1, 'h');  // 45 bytes
        // Line k takes its own 60 characters, 15 groups of four, from the text.
        line.append(groups, 60 * k, 60);
        input.push_back(line);
    }
    unsigned char decoded_line[xxencode::out_room];
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& line : input) {
            benchmark::DoNotOptimize(xxencode::decode_xx_line(line.data(), line.size(), decoded_line));
            bytes += line.size() + 2;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(xxencode);

// The group kernels alone on lines of 15 groups (uuencode's and xxencode's full lines) and
// of 19 (base64's lines of 76 characters), by a path; skipped where the processor lacks it.
void groups(benchmark::State& state, const simd::SixBitAlphabet& alphabet, std::string_view characters, std::size_t per_line,
            simd::Path path) {
    // Asked before any kernel runs, since instructions the processor lacks would end the whole
    // program.
    if (!simd::processor_has(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const std::string text = group_lines(characters, per_line);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Room for 19 groups, the largest per_line registered below; a longer line needs a larger
    // array.
    unsigned char out[3 * 19 + simd::group_slack];
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The text has no length characters or line ends, so line k begins at 4 * per_line * k,
        // and the throughput counts group characters only.
        for (std::size_t k = 0; k < 1000; ++k) benchmark::DoNotOptimize(simd::decode_groups_by(path, alphabet, p + 4 * per_line * k, per_line, out));
        bytes += text.size();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Zero is a space here, where lines() writes a backquote.
constexpr std::string_view uu_characters = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
constexpr std::string_view base64_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Each registration must pair an alphabet with its own characters, or the kernels would meet input
// foreign to them. Only uuencode is also run by the scalar path.
BENCHMARK_CAPTURE(groups, uuencode_scalar, uuencode::code_characters, uu_characters, 15, simd::Path::scalar);
BENCHMARK_CAPTURE(groups, uuencode_ssse3, uuencode::code_characters, uu_characters, 15, simd::Path::ssse3);
BENCHMARK_CAPTURE(groups, uuencode_avx2, uuencode::code_characters, uu_characters, 15, simd::Path::avx2);
BENCHMARK_CAPTURE(groups, xxencode_ssse3, xxencode::characters, xx_characters, 15, simd::Path::ssse3);
BENCHMARK_CAPTURE(groups, xxencode_avx2, xxencode::characters, xx_characters, 15, simd::Path::avx2);
BENCHMARK_CAPTURE(groups, base64_ssse3, mime::base64_characters, base64_characters, 19, simd::Path::ssse3);
BENCHMARK_CAPTURE(groups, base64_avx2, mime::base64_characters, base64_characters, 19, simd::Path::avx2);

}  // namespace

BENCHMARK_MAIN();
