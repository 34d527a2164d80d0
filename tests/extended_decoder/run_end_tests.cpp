// The end of the run: what the parts hand up is reported with its status, then the end of
// the run gives up a file whose end line never came and gives the status the process
// ends with.
#include "programs.hpp"
#include "run_control.hpp"
#include "settings.hpp"
#include "temporary_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

using namespace dezarnx;
using testing_support::file_exists;
using testing_support::ScratchDir;

TEST(ReportFailure, EveryFailureHasItsMessageAndStatus) {
    struct Case {
        Failure failure;
        const char* text;  // the line less its line end and the reason
        int status;
    };
    const Case cases[] = {
        {{Failed::nothing, ""}, "", 0},
        {{Failed::opening_input, "in.txt", ENOENT}, "dezarnx: can't open `in.txt'.", 2},
        {{Failed::reading_input, "(stdin)", EISDIR}, "dezarnx: can't read `(stdin)'.", 2},
        {{Failed::making_output, "out/a", ENAMETOOLONG}, "dezarnx: can't make `out/a'.", 3},
        {{Failed::making_output, "out/b"}, "dezarnx: can't make `out/b'.", 3},
        {{Failed::opening_output, "a.txt", EACCES}, "dezarnx: can't open `a.txt'.", 3},
        {{Failed::writing_output, "a.txt", ENOSPC}, "dezarnx: can't write `a.txt'.", 3},
        {{Failed::closing_output, "a.txt", EIO}, "dezarnx: can't close `a.txt'.", 3},
        {{Failed::writing_stdout, "stdout", EPIPE}, "dezarnx: can't write `stdout'.", 3},
        {{Failed::unknown_decode_type, "4"}, "xdecode: type = 4\ndezarnx: can't happen `type'.", 1},
    };
    for (const Case& c : cases) {
        // The system's text for the errno the failure carries follows; none without one.
        std::string expected = c.text;
        if (c.failure.error != 0) expected += std::string(" (") + std::strerror(c.failure.error) + ")";
        if (c.failure) expected += "\n";
        testing::internal::CaptureStderr();
        EXPECT_EQ(report_failure(c.failure), c.status) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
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

// The end of the run, which reading stopped with status (a failure reported first), and
// what it says on standard error.
struct End {
    int status;
    std::string err;
};
template <typename Stop>
End end_with(FileUnderWay& file, Stop stop) {
    testing::internal::CaptureStderr();
    const int status = end_of_run(file, stop());
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(EndOfRun, AFailureIsReportedAndTheUnfinishedOutputDeleted) {
    ScratchDir dir;
    settings = Settings{};
    FileUnderWay file;
    start_output(file, dir / "part.bin");
    const End end = end_with(file, [] { return report_failure({Failed::opening_input, "in.txt"}); });
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.err, "dezarnx: can't open `in.txt'.\nno `end' line, output file is deleted.\n");
    EXPECT_FALSE(file_exists(dir / "part.bin"));
}

TEST(EndOfRun, KeepPartialKeepsIt) {
    ScratchDir dir;
    settings = Settings{};
    settings.keep_partial = 1;
    FileUnderWay file;
    start_output(file, dir / "part.bin");
    const End end = end_with(file, [] { return status_ok; });
    settings = Settings{};
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.err, "no `end' line, output file is kept, because -k was specified.\n");
    EXPECT_EQ(testing_support::read_file(dir / "part.bin"), "partial");
}

TEST(EndOfRun, CheckOnlyAndAClosedFileLeaveNothingToDo) {
    ScratchDir dir;
    settings = Settings{};
    settings.check_only = 1;
    FileUnderWay checked;
    start_output(checked, dir / "a");
    const End check_only = end_with(checked, [] { return status_ok; });
    EXPECT_EQ(check_only.status, 0);
    EXPECT_EQ(check_only.err, "");
    settings = Settings{};
    FileUnderWay closed;
    start_output(closed, dir / "b");
    // The end line came: the file is closed and stays.
    ASSERT_TRUE(closed.output.flush() && closed.output.close());
    closed.in_file = false;
    const End failed_close = end_with(closed, [] { return report_failure({Failed::closing_output, "b"}); });
    EXPECT_EQ(failed_close.status, 3);
    EXPECT_EQ(failed_close.err, "dezarnx: can't close `b'.\n");
    EXPECT_TRUE(file_exists(dir / "a"));
    EXPECT_TRUE(file_exists(dir / "b"));
}

// A damaged file turns a run that ended well into status 4, and no other status.
TEST(EndOfRun, ADamagedFileGivesFourInPlaceOfZeroOnly) {
    settings = Settings{};
    FileUnderWay file;
    file.damaged_files = 1;
    EXPECT_EQ(end_with(file, [] { return status_ok; }).status, 4);
    EXPECT_EQ(end_with(file, [] { return status_interrupted; }).status, 1);
    EXPECT_EQ(end_with(file, [] { return status_output_failed; }).status, 3);
}

// Standard output is made unwritable here, so this one runs in a process of its own.
TEST(EndOfRunDeathTest, AFullStandardOutputIsReportedAtTheEnd) {
    EXPECT_EXIT({
        if (!std::freopen("/dev/full", "w", stdout)) std::exit(9);
        settings.echo_to_stdout = 1;
        std::fputs("passed through", stdout);
        FileUnderWay file;
        std::exit(end_of_run(file, status_ok));
    }, testing::ExitedWithCode(3), "^dezarnx: can't write `stdout'. \\(No space left on device\\)\n$");
}

}  // namespace
