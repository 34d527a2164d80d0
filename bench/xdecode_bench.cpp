// xdecode per type on lines as the encoders write them; throughput is line input.
#include "line_decoder.hpp"
#include "zarn_format.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace dezarnx;

std::string random_bytes(std::size_t n) {
    std::mt19937 gen(1);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

std::string cell(const zarn::Cell& c) { return {static_cast<char>(c.lead), static_cast<char>(c.trail)}; }

// 1000 body lines of each kind, line ends removed.
std::vector<std::string> lines(int type, bool kana = false) {
    const std::string data = random_bytes(1000 * 45);
    std::vector<std::string> out;
    for (int n = 0; n < 1000; ++n) {
        std::string line;
        if (type == type_uu) {
            const std::string b = data.substr(45 * n, 45);
            auto c = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 0x20); };
            line += c(45);
            for (int i = 0; i < 45; i += 3) {
                unsigned v = static_cast<unsigned char>(b[i]) << 16 | static_cast<unsigned char>(b[i + 1]) << 8 | static_cast<unsigned char>(b[i + 2]);
                for (int s = 18; s >= 0; s -= 6) line += c(v >> s & 63);
            }
        } else if (type == type_pairs) {
            for (int i = 0; i < 18; ++i) {
                zarn::PairCells p = zarn::pack_pair(static_cast<unsigned char>(data[18 * n + i]));
                line += kana ? cell(zarn::kana_alphabet[p.first]) + cell(zarn::kana_alphabet[p.second])
                             : cell(zarn::kanji_alphabet[p.first]) + cell(zarn::kanji_alphabet[p.second]);
            }
        } else {
            for (int i = 0; i < 27; i += 3) {
                const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data()) + 27 * n + i;
                zarn::GroupCells g = zarn::pack_group(b[0], b[1], b[2]);
                for (int v : {g.c0, g.c1, g.c2, g.c3}) line += cell(zarn::kanji_alphabet[v]);
            }
        }
        out.push_back(line);
    }
    return out;
}

void decode(benchmark::State& state, int type, bool kana) {
    build_cell_index();
    const auto input = lines(type, kana);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& line : input) {
            uu_check_mode = 0;
            benchmark::DoNotOptimize(xdecode(type, line.data(), line.size(), decoded_line));
            bytes += line.size() + 2;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void uuencode(benchmark::State& s) { decode(s, type_uu, false); }
void zarn_4649(benchmark::State& s) { decode(s, type_pairs, false); }
void zarn_24(benchmark::State& s) { decode(s, type_pairs, true); }
void zarn_86(benchmark::State& s) { decode(s, type_quads, false); }
BENCHMARK(uuencode);
BENCHMARK(zarn_4649);
BENCHMARK(zarn_86);
BENCHMARK(zarn_24);

}  // namespace

BENCHMARK_MAIN();
