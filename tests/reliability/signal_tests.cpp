// The signals that end a run while dezarn writes a file, its input coming through a pipe:
// the unfinished file goes, the file finished before it stays, and the process ends by
// that very signal. A signal ignored from the start (nohup) stays ignored.
#include "decoder_messages.hpp"
#include "reliability_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testing_support;

// The writing end of the FIFO, once the program has opened its reading end.
int open_for_writing(const std::string& fifo) {
    for (int tries = 0; tries < 1000; ++tries, ::usleep(10000)) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO) break;
    }
    return -1;
}

void write_all(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

// dezarn writes a file beside its name, under a hidden one, until it is whole.
bool hidden_file_grows_to(const std::string& dir, off_t size) {
    for (int tries = 0; tries < 1000; ++tries, ::usleep(10000)) {
        for (const std::string& name : list_dir(dir)) {
            struct stat st;
            if (name.starts_with(".dezarn-") && ::stat((dir + "/" + name).c_str(), &st) == 0 && st.st_size >= size)
                return true;
        }
    }
    return false;
}

TEST(Signals, AnEndingSignalTakesTheFileUnderWayAndEndsDezarn) {
    ::signal(SIGPIPE, SIG_IGN);  // a write to a program that is gone fails instead
    const std::string done = random_bytes(5000, 1), big = random_bytes(1 << 20, 2);
    const std::string under_way = reliability::encode({{"-24~", "big.bin", big}});
    // Two files: the first whole, the second without its end-of-body line.
    const std::string input = reliability::encode({{"-86~", "done.bin", done}}) +
                              under_way.substr(0, under_way.rfind("``\r\n"));
    const std::string erase = dezarn::progress_erase;
    struct Case { int signal; bool ignored, on_terminal; };
    for (const Case& c : {Case{SIGINT, false, true}, Case{SIGTERM, false, false}, Case{SIGHUP, false, true},
                          Case{SIGHUP, true, false}}) {
        const std::string where = std::string(strsignal(c.signal)) + (c.ignored ? ", ignored" : "");
        ScratchDir dir;
        ::mkdir((dir / "work").c_str(), 0777);
        ASSERT_EQ(::mkfifo((dir / "in").c_str(), 0600), 0);
        RunOptions options;
        options.cwd = dir / "work";
        if (c.on_terminal) options.on_terminal = {2};
        bool sent = false;
        options.while_running = [&](pid_t pid) {
            int fd = open_for_writing(dir / "in");
            if (fd < 0) return;
            write_all(fd, input);
            // At least a block of the second file is on disk.
            if (hidden_file_grows_to(dir / "work", 131072)) sent = ::kill(pid, c.signal) == 0;
            ::close(fd);
        };
        if (c.ignored) ::signal(c.signal, SIG_IGN);
        RunResult r = run({dezarn_path, dir / "in"}, options);
        if (c.ignored) ::signal(c.signal, SIG_DFL);
        ASSERT_TRUE(sent) << where;
        EXPECT_EQ(r.out, "done.bin\nbig.bin\n") << where;
        EXPECT_TRUE(read_file(dir / "work/done.bin") == done) << where;
        if (c.ignored) {
            // The run went on to the end of its input, which cut the file off: it goes.
            EXPECT_EQ(r.status, 1) << where;
            EXPECT_EQ(list_dir(dir / "work"), std::vector<std::string>{"done.bin"}) << where;
            continue;
        }
        EXPECT_EQ(r.signal, c.signal) << where;
        EXPECT_EQ(list_dir(dir / "work"), std::vector<std::string>{"done.bin"}) << where;
        const std::string first = " 5000 bytes.\n";
        if (c.on_terminal) {
            EXPECT_EQ(r.terminal.find(erase + first), r.terminal.find(erase)) << where;
            EXPECT_TRUE(r.terminal.ends_with(erase)) << where;
            EXPECT_EQ(r.err, "") << where;
        } else {
            EXPECT_EQ(r.err, first) << where;
        }
    }
}

}  // namespace
