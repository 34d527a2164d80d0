// The end of the run: what the parts hand up is reported with its status, then finish
// gives up a file whose end line never came and exits. finish ends the process by design,
// so its tests run it in a child process (death tests).
#include "programs.hpp"
#include "run_control.hpp"
#include "settings.hpp"
#include "temporary_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>

namespace {

using namespace dezarnx;
using testing_support::file_exists;
using testing_support::ScratchDir;

TEST(ReportFailure, EveryFailureHasItsMessageAndStatus) {
    struct Case {
        Failure failure;
        const char* err;
        int status;
    };
    const Case cases[] = {
        {{Failed::nothing, ""}, "", 0},
        {{Failed::opening_input, "in.txt"}, "dezarnx: can't open `in.txt'.\n", 2},
        {{Failed::reading_input, "(stdin)"}, "dezarnx: can't read `(stdin)'.\n", 2},
        {{Failed::making_output, "out/a"}, "dezarnx: can't make `out/a'.\n", 3},
        {{Failed::opening_output, "a.txt"}, "dezarnx: can't open `a.txt'.\n", 3},
        {{Failed::writing_output, "a.txt"}, "dezarnx: can't write `a.txt'.\n", 3},
        {{Failed::closing_output, "a.txt"}, "dezarnx: can't close `a.txt'.\n", 3},
        {{Failed::writing_stdout, "stdout"}, "dezarnx: can't write `stdout'.\n", 3},
        {{Failed::unknown_decode_type, "4"}, "xdecode: type = 4\ndezarnx: can't happen `type'.\n", 1},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(report_failure(c.failure), c.status) << c.err;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

// An output file under way, as the scanner leaves it between header and end line.
void start_output(FileUnderWay& file, const std::string& path) {
    std::strcpy(file.output.name, path.c_str());
    const std::size_t file_name_at = path.rfind('/') + 1;
    file.output.place_in(::open(path.substr(0, file_name_at).c_str(), O_PATH | O_DIRECTORY), file_name_at);
    ASSERT_TRUE(file.output.start(host::reserve_name(file.output.directory(), file.output.file_name(), "")));
    file.output.write("partial", 7);
    file.in_file = true;
}

TEST(FinishDeathTest, AFailureIsReportedAndTheUnfinishedOutputDeleted) {
    ScratchDir dir;
    EXPECT_EXIT({
        FileUnderWay file;
        start_output(file, dir / "part.bin");
        settings.program_name = "dezarnx";
        finish(file, report_failure({Failed::opening_input, "in.txt"}));
    }, testing::ExitedWithCode(2),
       "^dezarnx: can't open `in.txt'.\nno `end' line, output file is deleted.\n$");
    EXPECT_FALSE(file_exists(dir / "part.bin"));
}

TEST(FinishDeathTest, KeepPartialKeepsIt) {
    ScratchDir dir;
    EXPECT_EXIT({
        FileUnderWay file;
        start_output(file, dir / "part.bin");
        settings.keep_partial = 1;
        finish(file, status_ok);
    }, testing::ExitedWithCode(0), "^no `end' line, output file is kept, because -k was specified.\n$");
    EXPECT_EQ(testing_support::read_file(dir / "part.bin"), "partial");
}

TEST(FinishDeathTest, CheckOnlyAndAClosedFileLeaveNothingToDo) {
    ScratchDir dir;
    EXPECT_EXIT({
        FileUnderWay file;
        start_output(file, dir / "a");
        settings.check_only = 1;
        finish(file, status_ok);
    }, testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT({
        FileUnderWay file;
        start_output(file, dir / "b");
        // The end line came: the file is closed and stays.
        if (!file.output.flush() || !file.output.close()) std::exit(9);
        file.in_file = false;
        finish(file, report_failure({Failed::closing_output, "b"}));
    }, testing::ExitedWithCode(3), "^dezarnx: can't close `b'.\n$");
    EXPECT_TRUE(file_exists(dir / "a"));
    EXPECT_TRUE(file_exists(dir / "b"));
}

TEST(FinishDeathTest, AFullStandardOutputIsReportedAtTheEnd) {
    EXPECT_EXIT({
        if (!std::freopen("/dev/full", "w", stdout)) std::exit(9);
        settings.echo_to_stdout = 1;
        std::fputs("passed through", stdout);
        FileUnderWay file;
        finish(file, status_ok);
    }, testing::ExitedWithCode(3), "^dezarnx: can't write `stdout'.\n$");
}

}  // namespace
