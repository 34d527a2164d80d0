// Outputs made in a scratch directory that the test works in, as the program works in its
// current directory, by the rules of an empty command line unless a test sets others.
// Nothing here reads the run's settings: the place is the fixture's own.
#pragma once

#include "duplicate_check.hpp"
#include "output_files.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace output_testing {

using Names = std::vector<std::string>;

// What the report line shows of a report after "[N] name", as begin_output prints it.
inline std::string shown(const dezarnx::OutputReport& report) {
    std::string line;
    for (const std::optional<std::string>& path : {report.stripped, report.made})
        if (path) line += " -> " + *path;
    return report.ends_line ? line + "\n" : line;
}

// A fresh directory, work, inside a scratch directory that holds nothing else, so that
// anything written beside it shows.
class InScratchDir {
public:
    InScratchDir() {
        char cwd[PATH_MAX];
        EXPECT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        home_ = cwd;
        EXPECT_EQ(::mkdir((outer / "work").c_str(), 0777), 0);
        EXPECT_EQ(::chdir((outer / "work").c_str()), 0);
    }
    ~InScratchDir() {
        EXPECT_EQ(testing_support::list_dir(outer.path()), Names{"work"});
        EXPECT_EQ(::chdir(home_.c_str()), 0);
    }
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

    testing_support::ScratchDir outer;
    dezarnx::OutputFile output;
    char output_dir[dezarnx::path_size] = "";
    dezarnx::NameRules rules;
    host::LocaleNames names{false};

    dezarnx::OutputPlace place() const { return {output_dir, rules, names}; }
    void set_output_dir(const char* argument) {
        EXPECT_FALSE(dezarnx::set_output_dir(output_dir, argument, names)) << argument;
    }

    // A header line met: what its report line shows, then the file's bytes written and
    // the file closed as at its end line.
    std::string decode(const char* header, const std::string& bytes = "x") {
        const dezarnx::OutputReport report = dezarnx::open_output(output, header, place());
        EXPECT_FALSE(report.failure) << header << ": " << report.failure.object;
        EXPECT_TRUE(output.write(bytes.data(), bytes.size()) && output.flush());
        EXPECT_TRUE(output.close());
        return shown(report);
    }

    // The end line's duplicate check: the earlier copy the output was removed for.
    std::optional<std::string> drop() { return dezarnx::drop_if_duplicate(output, place()); }

private:
    std::string home_;
};

}  // namespace output_testing
