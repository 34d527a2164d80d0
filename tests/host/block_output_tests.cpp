// The block writer: bytes leave in whole blocks, repositioning writes what is gathered
// first, and a failed write is remembered until the output is repositioned.
#include "block_output.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testing_support::read_file;
using testing_support::ScratchDir;

TEST(BlockOutput, WholeBlocksAndRepositioning) {
    ScratchDir dir;
    int fd = ::open((dir / "f").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char block[4];
    host::BlockOutput out(fd, block);
    ASSERT_TRUE(out.append("abc", 3));
    EXPECT_EQ(out.spare_room(2), nullptr);  // no room without a write, and none is made
    EXPECT_NE(out.spare_room(1), nullptr);
    EXPECT_EQ(read_file(dir / "f"), "");
    ASSERT_TRUE(out.append("def", 3));       // the full block goes out, the rest waits
    EXPECT_EQ(read_file(dir / "f"), "abcd");
    // Back to offset 1: "ef" is written first, then "XY" replaces "bc".
    ASSERT_TRUE(out.reposition(1));
    EXPECT_EQ(read_file(dir / "f"), "abcdef");
    ASSERT_TRUE(out.append("XY", 2));
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(read_file(dir / "f"), "aXYdef");
    ::close(fd);
}

TEST(BlockOutput, AFailedWriteIsRememberedUntilRepositioned) {
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    host::BlockOutput out(fd, 4);
    EXPECT_TRUE(out.append("abc", 3));
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.append("d", 1));
    EXPECT_EQ(out.room(1), nullptr);
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.reposition(0));  // what was gathered cannot be written: dropped
    EXPECT_FALSE(out.failed());
    EXPECT_TRUE(out.append("e", 1));
    ::close(fd);
}

}  // namespace
