// The group decoders of every alphabet by every path this processor has, against a plain
// model written from each format's own words for its characters: random groups of every
// count up to 21 (every split between wide registers, narrow ones and the last groups),
// and every byte value at every place of them, which only the model's characters pass.
#include "six_bit_groups.hpp"
#include "transfer_decoders.hpp"
#include "uu_format.hpp"
#include "xx_format.hpp"

#include "processor_paths.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using simd::Path;
using testing_support::path_name;
using testing_support::processor_paths;

struct Alphabet {
    const char* name;
    const simd::SixBitAlphabet& characters;
    std::string_view in_order;  // the characters of the values 0 to 63
    std::string_view more;      // characters that stand for a value again, and the values
    std::vector<int> more_values;
};

const Alphabet alphabets[] = {
    {"uuencode", uuencode::code_characters, " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "`f", {0, 6}},
    {"xxencode", xxencode::characters, "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", "", {}},
    {"base64", mime::base64_characters, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", "", {}},
};

int model_value(const Alphabet& a, unsigned char c) {
    if (const std::size_t v = a.in_order.find(static_cast<char>(c)); v != std::string_view::npos) return static_cast<int>(v);
    if (const std::size_t k = a.more.find(static_cast<char>(c)); k != std::string_view::npos) return a.more_values[k];
    return -1;
}

struct Decoded {
    std::size_t groups;
    std::string bytes;
    bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Decoded& d) { return os << d.groups << " groups"; }

Decoded model(const Alphabet& a, const std::vector<unsigned char>& text) {
    Decoded d{0, ""};
    for (std::size_t at = 0; at + 4 <= text.size(); at += 4, ++d.groups) {
        unsigned bits = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int v = model_value(a, text[at + k]);
            if (v < 0) return d;
            bits = bits << 6 | static_cast<unsigned>(v);
        }
        for (int shift : {16, 8, 0}) d.bytes += static_cast<char>(bits >> shift);
    }
    return d;
}

// The text in a buffer of exactly its groups, out in one of exactly the room asked for, so
// that a read or write past either is caught by the address sanitizer; without it, a
// guard after out shows a write past it.
Decoded decode(const Alphabet& a, Path path, const std::vector<unsigned char>& text) {
    const std::size_t groups = text.size() / 4;
    const std::size_t room = 3 * groups + simd::group_slack;
    constexpr std::size_t guard = 32;
    std::vector<unsigned char> out(room + guard, 0xA5);
    const std::size_t n = simd::decode_groups_by(path, a.characters, text.data(), groups, out.data());
    for (std::size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "written past the room";
    return {n, std::string(reinterpret_cast<const char*>(out.data()), 3 * std::min(n, groups))};
}

std::vector<unsigned char> random_groups(std::mt19937& random, const Alphabet& a, std::size_t groups) {
    std::vector<unsigned char> text(4 * groups);
    for (auto& c : text) c = static_cast<unsigned char>(a.in_order[random() % 64]);
    // The characters that stand for a value again among them now and then.
    if (!a.more.empty() && !text.empty() && random() % 2 == 0) text[random() % text.size()] = static_cast<unsigned char>(a.more[random() % a.more.size()]);
    return text;
}

TEST(SixBitGroups, EveryCountOfGroupsGivesTheModelsBytes) {
    std::mt19937 random(29);
    for (const Alphabet& a : alphabets) {
        for (std::size_t groups = 0; groups <= 21; ++groups) {
            for (int round = 0; round < 200; ++round) {
                const std::vector<unsigned char> text = random_groups(random, a, groups);
                const Decoded want = model(a, text);
                ASSERT_EQ(want.groups, groups);
                for (Path path : processor_paths()) ASSERT_EQ(decode(a, path, text), want) << a.name << " " << path_name(path) << " " << groups;
                ASSERT_EQ(simd::decode_groups(a.characters, text.data(), groups, std::vector<unsigned char>(3 * groups + 4).data()), groups);
            }
        }
    }
}

// A refused byte stops the groups at its own: those before it are decoded, whatever the
// register it falls in and wherever in it.
TEST(SixBitGroups, EveryByteAtEveryPlaceIsItsCharacterOrRefused) {
    std::mt19937 random(30);
    for (const Alphabet& a : alphabets) {
        for (std::size_t groups = 1; groups <= 21; ++groups) {
            for (std::size_t at = 0; at < 4 * groups; ++at) {
                std::vector<unsigned char> text = random_groups(random, a, groups);
                for (unsigned byte = 0; byte < 256; ++byte) {
                    text[at] = static_cast<unsigned char>(byte);
                    const Decoded want = model(a, text);
                    for (Path path : processor_paths()) {
                        ASSERT_EQ(decode(a, path, text), want) << a.name << " " << path_name(path) << " " << groups << " groups, byte " << byte << " at " << at;
                    }
                }
            }
        }
    }
}

}  // namespace
