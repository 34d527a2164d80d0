// The writers on their own: inputs that fail part-way, and the 32-bit size limit.
#include "encoder.hpp"
#include "programs.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::read_file;
using testing_support::ScratchDir;

struct Written {
    enzarn::Outcome outcome;
    std::uint32_t count;
    std::string text;
};

// An input that delivers its bytes and then fails: a socket whose reads time out.
int failing_input(const std::string& bytes) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(::write(pair[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    timeval timeout{0, 20000};
    ::setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The writing end stays open, so the reader never sees an end of file.
    static std::vector<int> kept;
    kept.push_back(pair[1]);
    return pair[0];
}

Written encode(int fd, std::int16_t type, std::uint64_t max_bytes = enzarn::max_file_bytes) {
    ScratchDir dir;
    int out_fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Written w{};
    {
        host::BlockOutput out(out_fd, 4096);
        std::vector<unsigned char> in(enzarn::input_room);
        w.outcome = type == zarn::type_86 ? enzarn::write_groups(fd, "x", out, in, w.count, max_bytes)
                                          : enzarn::write_pairs(fd, "x", type, out, in, w.count, max_bytes);
        EXPECT_TRUE(out.flush());
    }
    ::close(out_fd);
    ::close(fd);
    w.text = read_file(dir / "out");
    return w;
}

int file_input(const ScratchDir& dir, const std::string& bytes) {
    testing_support::write_file(dir / "in", bytes);
    return ::open((dir / "in").c_str(), O_RDONLY);
}

// 鮎鯏 鮎鯑: the bytes 61 62 as 4649 cells.
const std::string ab_4649 = "\x88\xBC\xE9\xC3\x88\xBC\xE9\xC4";

TEST(Writers, AReadErrorClosesTheOpenBodyLineAndWritesNoTrailer) {
    Written w = encode(failing_input("ab"), zarn::type_4649);
    EXPECT_EQ(w.outcome, enzarn::Outcome::read_error);
    EXPECT_EQ(w.text, "begin 4649 x\r\n" + ab_4649 + "\r\n");
}

TEST(Writers, AReadErrorDropsTheUnfinishedGroupOf86) {
    // abcd: one whole group is written, the d that waits for its group is not.
    Written w = encode(failing_input("abcd"), zarn::type_86);
    EXPECT_EQ(w.outcome, enzarn::Outcome::read_error);
    EXPECT_EQ(w.text, "begin 86~ x\r\n\xE9\xBA\xE9\xB8\x8D\xF8\xE9\xC5\r\n");
}

TEST(Writers, AReadErrorBeforeAnyByteLeavesTheHeaderAlone) {
    Written w = encode(failing_input(""), zarn::type_24);
    EXPECT_EQ(w.outcome, enzarn::Outcome::read_error);
    EXPECT_EQ(w.text, "begin 24~ x\r\n");
}

TEST(Writers, AnInputLongerThanTheLimitStopsThereWithoutTrailer) {
    ScratchDir dir;
    // A limit of 3 bytes stands for 2^32 - 1: the fourth byte is one too many.
    Written pairs = encode(file_input(dir, "abcd"), zarn::type_4649, 3);
    EXPECT_EQ(pairs.outcome, enzarn::Outcome::too_large);
    EXPECT_EQ(pairs.text, "begin 4649 x\r\n" + ab_4649 + "\x88\xBC\xE9\xC5\r\n");
    Written groups = encode(file_input(dir, "abcd"), zarn::type_86, 3);
    EXPECT_EQ(groups.outcome, enzarn::Outcome::too_large);
    EXPECT_EQ(groups.text, "begin 86~ x\r\n\xE9\xBA\xE9\xB8\x8D\xF8\xE9\xC5\r\n");
    // Exactly at the limit is fine.
    Written full = encode(file_input(dir, "abc"), zarn::type_86, 3);
    EXPECT_EQ(full.outcome, enzarn::Outcome::complete);
    EXPECT_EQ(full.count, 3u);
}

TEST(Writers, LongInputsCrossReadBlocksWithoutLosingBytes) {
    // Inputs that end just before, at and after the read block, and a few blocks on, in
    // every type: the text is the one made by hand from the packing rules.
    constexpr std::size_t block = enzarn::input_block_size;
    for (std::size_t n : {block - 1, block, block + 1, 3 * block + 1}) {
        ScratchDir dir;
        std::string bytes = testing_support::random_bytes(n, static_cast<unsigned>(n));
        for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
            Written w = encode(file_input(dir, bytes), type);
            ASSERT_EQ(w.outcome, enzarn::Outcome::complete);
            ASSERT_EQ(w.count, n);
            ASSERT_TRUE(w.text == testing_support::zarn_text(type, "x", bytes)) << type << " " << n;
        }
    }
}

// A text is cut into parts for the size its input had; an input that turns out shorter
// or longer (a file that changed while it was read) gets no trailer.
TEST(Writers, PartsCutForOneSizeStopWhereTheInputIsAnother) {
    // 3001 bytes: 86~ ends in a short group of one byte; a byte or two more must show too.
    constexpr std::size_t cut_for = 3001;
    for (std::int16_t type : {zarn::type_4649, zarn::type_86}) {
        for (const std::size_t actual : {2990u, 3000u, 3001u, 3002u, 3003u, 3010u}) {
            ScratchDir dir;
            const std::string input = testing_support::random_bytes(actual, 11);
            enzarn::TextLayout layout = enzarn::text_layout(type, enzarn::text_form(enzarn::TextCharset::shift_jis), cut_for);
            layout.around = [](std::uint32_t, std::uint32_t, bool) { return std::uint64_t{100}; };
            const std::uint32_t parts = enzarn::count_parts(layout, 1000);
            ASSERT_GT(parts, 1u);
            enzarn::PartCutter cutter(layout, 1000, parts);
            enzarn::TextPlan plan{type, &enzarn::text_form(enzarn::TextCharset::shift_jis), "x", false, parts, cut_for, &cutter};
            int out_fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            host::BlockOutput out(out_fd, 4096);
            enzarn::OneOutput outputs(out);
            std::vector<unsigned char> in(enzarn::input_room);
            std::uint32_t count = 0;
            const int fd = file_input(dir, input);
            const enzarn::Outcome outcome = enzarn::write_text(fd, plan, outputs, in, count);
            ASSERT_TRUE(out.flush());
            ::close(out_fd);
            ::close(fd);
            const std::string text = read_file(dir / "out");
            EXPECT_EQ(outcome, actual == cut_for ? enzarn::Outcome::complete : enzarn::Outcome::changed) << type << " " << actual;
            EXPECT_EQ(text.find("``\r\n") != std::string::npos, actual == cut_for) << type << " " << actual;
            EXPECT_EQ(text.rfind("\r\n"), text.size() - 2) << actual;
        }
    }
}

}  // namespace
