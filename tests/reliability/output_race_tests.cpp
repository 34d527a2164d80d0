// dezarnx's outputs while someone else changes the directory it writes in: a directory of
// the path swapped for a link out of it, a name made and removed at the file's own name,
// and a second run writing the same names. Each race runs for a bounded number of rounds;
// the directory outside is compared whole after every round.
#include "child_process.hpp"
#include "link_swapper.hpp"
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <thread>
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

// A name that comes and goes: a link made and removed again and again at dir/name, as
// another process that uses the same names might.
class FlickeringName {
public:
    FlickeringName(const std::string& target, std::string path) : path_(std::move(path)) {
        thread_ = std::thread([this, target] {
            while (!stop_) {
                // Only its own link goes again: a file made there meanwhile stays.
                if (::symlink(target.c_str(), path_.c_str()) == 0) {
                    ++made_;
                    ::unlink(path_.c_str());
                }
            }
        });
    }
    ~FlickeringName() {
        stop_ = true;
        thread_.join();
    }
    FlickeringName(const FlickeringName&) = delete;
    FlickeringName& operator=(const FlickeringName&) = delete;
    long made() const { return made_; }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<long> made_{0};
    std::thread thread_;
};

// The file's own name comes and goes while dezarnx makes it: each run goes on to a name
// that is free, and nothing is made through the link.
TEST(OutputRaces, ANameThatComesAndGoesIsPassedOver) {
    ScratchDir root;
    for (const char* d : {"work", "outside"}) ASSERT_EQ(::mkdir((root / d).c_str(), 0777), 0);
    write_file(root / "in", encoded("f.txt", "f\n"));
    FlickeringName flicker("../outside/f.txt", root / "work/f.txt");
    for (int round = 0; round < 400; ++round) {
        RunResult r = reliability::run_in(root / "work", dezarnx_path, {"../in"});
        ASSERT_EQ(r.status, 0) << "round " << round << "\n" << r.err;
        ASSERT_EQ(list_dir(root / "outside"), std::vector<std::string>{}) << "round " << round;
        for (const std::string& name : list_dir(root / "work")) {
            struct stat st;
            if (::lstat((root / ("work/" + name)).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                ASSERT_EQ(read_file(root / ("work/" + name)), "f\n") << name;
                ::unlink((root / ("work/" + name)).c_str());
            }
        }
    }
    EXPECT_GT(flicker.made(), 0);
}

// Waits until the file holds at least that many bytes; false after ten seconds.
// A file under way in the directory (its bytes gather in a temporary file beside the
// name it reserved) that has reached that size.
bool grows_to(const std::string& directory, off_t size) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (struct stat st; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
        for (const std::string& name : list_dir(directory))
            if (name.find(".output.") != std::string::npos && ::stat((directory + "/" + name).c_str(), &st) == 0 &&
                st.st_size >= size)
                return true;
    }
    return false;
}

// Run A is still writing y.bin, and has its first 64 KiB on disk, when run B finishes a
// y.bin of exactly those bytes. B must keep its copy: A's file is unfinished (the name
// holds only its reservation), and goes when A's input ends without an end line.
TEST(OutputRaces, AFileAnotherRunIsWritingIsNeverTheSame) {
    ScratchDir dir;
    const std::string bytes = random_bytes(200000, 3);
    const std::string text = encoded("y.bin", bytes);
    ChildOptions options;
    options.cwd = dir.path();
    Child a({dezarnx_path}, options);
    a.write_input(text.substr(0, text.size() / 2));
    ASSERT_TRUE(grows_to(dir.path(), 65536));
    EXPECT_EQ(read_file(dir / "y.bin"), "");

    write_file(dir / "mail", encoded("y.bin", bytes.substr(0, 65536)));
    RunResult b = reliability::run_in(dir.path(), dezarnx_path, {"mail"});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.err, "Decoding from mail ...\n[1] y.bin -> y.000\n[2430] ``\nsize 65536 bytes\n");

    a.close_input();
    Child::Exit e = a.wait();
    EXPECT_EQ(e.status, 4) << e.err;
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"mail", "y.000"}));
    EXPECT_TRUE(read_file(dir / "y.000") == bytes.substr(0, 65536));
}

}  // namespace
