// The duplicate check at the end line: a later copy of an earlier candidate's bytes is
// removed, and only such a copy; files are compared only when finished and regular.
#include "duplicate_check.hpp"
#include "output_scratch.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace dezarnx;
using output_testing::InScratchDir;
using output_testing::Names;
using testing_support::list_dir;
using testing_support::ScratchDir;
using testing_support::write_file;

TEST(DropDuplicate, RemovesALaterCopyWithTheSameBytes) {
    InScratchDir here;
    EXPECT_EQ(here.decode("file.txt", "first"), "\n");
    EXPECT_EQ(here.drop(), std::nullopt);  // the walk stops at the file's own name
    EXPECT_EQ(here.decode("file.txt", "second"), " -> file.000\n");
    EXPECT_EQ(here.drop(), std::nullopt);
    EXPECT_EQ(here.decode("file.txt", "second"), " -> file.001\n");
    EXPECT_EQ(here.drop(), "file.000");
    EXPECT_EQ(here.decode("file.txt", "first"), " -> file.001\n");
    EXPECT_EQ(here.drop(), "file.txt");
    EXPECT_EQ(list_dir("."), (Names{"file.000", "file.txt"}));

    here.set_output_dir("out");
    here.rules.upper_case = true;
    here.decode("a.txt", "same");
    here.decode("a.txt", "same");
    EXPECT_EQ(here.drop(), "out/A.TXT");
    EXPECT_EQ(list_dir("out"), Names{"A.TXT"});
}

// The candidates are walked again in the names' spelling on disk, numbered as they were.
TEST(DropDuplicate, InAUtf8LocaleAndWithLongNames) {
    InScratchDir here;
    here.names = host::LocaleNames(true);
    here.decode("\x8e\xca\x90^.jpg", "same");
    EXPECT_EQ(here.decode("写真.jpg", "same"), " -> 写真.000\n");
    EXPECT_EQ(here.drop(), "写真.jpg");
    here.rules.long_names = true;
    EXPECT_EQ(here.decode("写真.jpg", "other"), " -> 写真.000.jpg\n");
    EXPECT_EQ(here.drop(), std::nullopt);
    EXPECT_EQ(here.decode("写真.jpg", "other"), " -> 写真.001.jpg\n");
    EXPECT_EQ(here.drop(), "写真.000.jpg");
    EXPECT_EQ(list_dir("."), (Names{"写真.000.jpg", "写真.jpg"}));
}

// Both files opened as the duplicate check opens them, with shared locks.
bool differ(const std::string& first, const std::string& second) {
    const host::Descriptor a = open_to_compare(first.c_str(), LOCK_SH);
    const host::Descriptor b = open_to_compare(second.c_str(), LOCK_SH);
    return files_differ(a.get(), b.get());
}

TEST(FilesDiffer, SameOnlyForRegularFilesWithEqualBytes) {
    ScratchDir dir;
    std::string bytes = testing_support::random_bytes(40000, 7);  // whole blocks and a part
    write_file(dir / "a", bytes);
    write_file(dir / "copy", bytes);
    std::string changed = bytes;
    changed[39000] ^= 1;
    write_file(dir / "changed", changed);
    write_file(dir / "shorter", bytes.substr(0, 39999));
    write_file(dir / "empty", "");
    write_file(dir / "empty too", "");
    write_file(dir / "being written", bytes);
    ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0777), 0);
    // Another run writing it holds an exclusive lock.
    int writer = ::open((dir / "being written").c_str(), O_WRONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    EXPECT_FALSE(differ(dir / "a", dir / "copy"));
    EXPECT_FALSE(differ(dir / "empty", dir / "empty too"));
    const std::pair<const char*, const char*> differing[] = {
        {"a", "changed"}, {"a", "shorter"}, {"a", "missing"}, {"missing", "a"},
        {"a", "link"}, {"link", "a"}, {"sub", "sub"}, {"a", "being written"}, {"being written", "a"},
    };
    for (const auto& [first, second] : differing)
        EXPECT_TRUE(differ(dir / first, dir / second)) << first << " " << second;
    ::close(writer);
    EXPECT_FALSE(differ(dir / "a", dir / "being written"));
}

}  // namespace
