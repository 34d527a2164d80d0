// The ways out run in a child process (death tests): they end the process by design.
#include "programs.hpp"
#include "shared_state.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace dezarnx;
using testing_support::file_exists;
using testing_support::ScratchDir;

// An output file under way, as the scanner leaves it between header and end line.
void start_output(const std::string& path) {
    std::strcpy(open_file.output_name, path.c_str());
    open_file.output_stream = std::fopen(path.c_str(), "wb");
    std::fputs("partial", open_file.output_stream);
    open_file.in_file = 1;
}

TEST(SharedStateDeathTest, FailReportsAndDeletesTheUnfinishedOutput) {
    ScratchDir dir;
    EXPECT_EXIT({
        start_output(dir / "part.bin");
        settings.program_name = "dezarnx";
        fail("open", "in.txt", status_cannot_open_input);
    }, testing::ExitedWithCode(2),
       "^dezarnx: can't open `in.txt'.\nno `end' line, output file is deleted.\n$");
    EXPECT_FALSE(file_exists(dir / "part.bin"));
}

TEST(SharedStateDeathTest, KeepPartialKeepsIt) {
    ScratchDir dir;
    EXPECT_EXIT({
        start_output(dir / "part.bin");
        settings.keep_partial = 1;
        finish(status_ok);
    }, testing::ExitedWithCode(0), "^no `end' line, output file is kept, because -k was specified.\n$");
    EXPECT_EQ(testing_support::read_file(dir / "part.bin"), "partial");
}

TEST(SharedStateDeathTest, CheckOnlyAndAClosedFileLeaveNothingToDo) {
    ScratchDir dir;
    EXPECT_EXIT({
        start_output(dir / "a");
        settings.check_only = 1;
        finish(status_ok);
    }, testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT({
        start_output(dir / "b");
        open_file.in_file = 0;  // the end line came: the file is closed and stays
        fail("close", "b", status_output_failed);
    }, testing::ExitedWithCode(3), "^dezarnx: can't close `b'.\n$");
    EXPECT_TRUE(file_exists(dir / "a"));
    EXPECT_TRUE(file_exists(dir / "b"));
}

TEST(SharedStateDeathTest, AFullStandardOutputIsReportedAtTheEnd) {
    EXPECT_EXIT({
        if (!std::freopen("/dev/full", "w", stdout)) std::exit(9);
        settings.echo_to_stdout = 1;
        std::fputs("passed through", stdout);
        finish(status_ok);
    }, testing::ExitedWithCode(3), "^dezarnx: can't write `stdout'.\n$");
}

}  // namespace
