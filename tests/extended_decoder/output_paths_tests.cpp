// The output rooms as the run's settings set them: the report line of a header, printed
// from what open_output hands back, the -O argument refused, and the message of a copy
// removed at the end line. Each case works in a scratch directory.
#include "output_paths.hpp"
#include "output_scratch.hpp"
#include "programs.hpp"
#include "reports.hpp"
#include "run_control.hpp"
#include "settings.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using namespace dezarnx;
using output_testing::InScratchDir;
using output_testing::Names;
using testing_support::cant;
using testing_support::list_dir;
using testing_support::read_file;
using testing_support::write_file;

// What a failure comes to: the message run control writes, and the status.
struct Reported {
    std::string err;
    int status;
};

Reported reported(const Failure& failure) {
    testing::internal::CaptureStderr();
    int status = report_failure(failure);
    return {testing::internal::GetCapturedStderr(), status};
}

TEST(SetOutputDir, ADirectoryThatDoesNotFitIsRefused) {
    settings = Settings{};
    std::string too_long(255, 'd');
    Reported r = reported(set_output_dir(too_long.c_str()));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, cant("dezarnx", "make", too_long, ENAMETOOLONG));
    EXPECT_FALSE(set_output_dir("out"));
    EXPECT_STREQ(settings.output_dir, "out/");
}

// begin_output at line 7 with the options given: the report line as far as it goes, what
// run control then reports of a failure, and the file made. A path that cannot be made
// leaves the line open for that report; one that cannot be opened has ended it.
TEST(BeginOutput, PrintsTheReportLineFromWhatOpenOutputGives) {
    struct Case {
        std::vector<std::string> options;  // -O dir, -p1, -n, -U, and "utf8", "terminal" for the locale and stderr
        Names files;                       // there beforehand
        std::string header;
        std::string line;                  // what begin_output prints
        std::string failure = "";          // what run control then reports
        std::string made = "";             // the file made, if any
    };
    const Case cases[] = {
        {{}, {}, "file.txt", "[7] file.txt\n", "", "file.txt"},
        {{"-Oout"}, {}, "dir/a.txt", "[7] dir/a.txt -> a.txt -> out/a.txt\n", "", "out/a.txt"},
        {{}, {"a.txt"}, "a.txt", "[7] a.txt -> a.000\n", "", "a.000"},
        {{"-U", "-p1"}, {}, "d/e/a.txt", "[7] d/e/a.txt -> e/a.txt -> E/A.TXT\n", "", "E/A.TXT"},
        {{"-n", "-Oout"}, {}, "dir/a.txt", "[7] dir/a.txt\n"},
        // A name without a file name: no call was made that could fail, so no reason.
        {{}, {}, "dir/", "[7] dir/ -> \n", "dezarnx: can't open `'.\n"},
        {{"-Oplain/sub"}, {}, "f", "[7] f", "\n" + cant("dezarnx", "make", "plain", EEXIST)},
        {{"utf8"}, {}, "\x93\xfa\x96{.txt", "[7] 日本.txt\n", "", "日本.txt"},
        {{"utf8", "-O出力"}, {}, "dir/日本.txt", "[7] dir/日本.txt -> 日本.txt -> 出力/日本.txt\n", "", "出力/日本.txt"},
        // On a terminal a control byte shows as '?' in each part of the line; the file's
        // name has none.
        {{"terminal", "-p1"}, {}, "a/b\x01" "c/x", "[7] a/b?c/x -> b?c/x -> b_c/x\n", "", "b_c/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        InScratchDir here;
        settings = Settings{};
        write_file("plain", "");
        for (const std::string& f : c.files) write_file(f, "earlier");
        for (const std::string& o : c.options) {
            if (o == "-n") settings.check_only = 1;
            else if (o == "-U") settings.upper_names = 1;
            else if (o == "-p1") settings.strip_level = 1;
            else if (o == "utf8") settings.names = host::LocaleNames(true);
            else if (o == "terminal") settings.reports_to_terminal = 1;
            else EXPECT_FALSE(set_output_dir(o.substr(2).c_str()));
        }
        testing::internal::CaptureStderr();
        const Failure failure = begin_output(here.output, 7, c.header.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(failure ? reported(failure).err : "", c.failure);
        if (!c.made.empty()) {
            EXPECT_STREQ(here.output.name, c.made.c_str());
            EXPECT_TRUE(here.output.close());
            EXPECT_EQ(read_file(c.made), "");
        }
        if (c.made.empty()) {
            EXPECT_EQ(list_dir("."), Names{"plain"});
        }
    }
    settings = Settings{};
}

TEST(DropDuplicate, TellsWhichCopyIsDeleted) {
    InScratchDir here;
    settings = Settings{};
    settings.program_name = "./dezarnx";
    ASSERT_FALSE(set_output_dir("out"));
    for (int copy = 0; copy < 2; ++copy) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(begin_output(here.output, 1, "a.txt"));
        EXPECT_TRUE(here.output.write("same", 4) && here.output.flush() && here.output.close());
        testing::internal::GetCapturedStderr();
    }
    testing::internal::CaptureStderr();
    drop_duplicate(here.output);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "./dezarnx: `out/a.000' and `out/a.txt' are the same, `out/a.000' is deleted.\n");
    EXPECT_EQ(list_dir("out"), Names{"a.txt"});
    settings = Settings{};
}

}  // namespace
