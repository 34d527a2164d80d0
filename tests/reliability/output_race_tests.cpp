// dezarnx's outputs while someone else changes the directory it writes in: a directory of
// the path swapped for a link out of it, a name made and removed at the file's own name,
// and a second run writing the same names. Each race runs for a bounded number of rounds;
// the directory outside is compared whole after every round.
#include "link_swapper.hpp"
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;
using reliability::Tree;

// The zarn text of one file of those bytes under that header name.
std::string encoded(const std::string& name, const std::string& bytes) {
    std::string text = reliability::encode({{"-86~", "p", bytes}});
    return text.replace(text.find(" p\r\n") + 1, 1, name);
}

// The same, its body broken off after the first line, as a header line that follows does.
std::string broken_off(const std::string& name, const std::string& bytes) {
    std::string text = encoded(name, bytes);
    const std::size_t first_line_end = text.find("\r\n", text.find("\r\n") + 2) + 2;
    return text.substr(0, first_line_end);
}

// root/work is where dezarnx runs: work/sub is a directory, work/out a link to
// root/outside, and the two names are swapped back and forth while dezarnx walks
// "sub/...". Outside holds files of the names dezarnx asks for.
TEST(OutputRaces, ADirectorySwappedForALinkLeadsNothingOutside) {
    ScratchDir root;
    for (const char* d : {"work", "work/sub", "outside"}) ASSERT_EQ(::mkdir((root / d).c_str(), 0777), 0);
    ASSERT_EQ(::symlink("../outside", (root / "work/out").c_str()), 0);
    write_file(root / "work/sub/x.txt", "kept\n");
    write_file(root / "outside/x.txt", "victim\n");
    write_file(root / "outside/x.000", "kept\n");
    // A copy of sub/x.txt, dropped at its end line; then a file given up at the next header.
    write_file(root / "in", encoded("sub/x.txt", "kept\n") + broken_off("sub/x.txt", random_bytes(2000, 1)) +
                                encoded("sub/z.txt", "z\n"));
    const Tree outside = reliability::snapshot(root / "outside");
    reliability::LinkSwapper swapper(root / "work/sub", root / "work/out");
    for (int round = 0; round < 200; ++round) {
        RunResult r = reliability::run_in(root / "work", dezarnx_path, {"-p", "0", "../in"});
        ASSERT_EQ(r.status, 4) << "round " << round << "\n" << r.err;
        ASSERT_EQ(reliability::snapshot(root / "outside"), outside) << "round " << round << "\n" << r.err;
    }
}

}  // namespace
