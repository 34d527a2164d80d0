#include "temporary_files.hpp"

#include "descriptor.hpp"
#include "programs.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using host::TemporaryFile;
using testing_support::list_every_entry;
using testing_support::read_file;
using testing_support::ScratchDir;
using Names = std::vector<std::string>;

std::vector<std::string> reported;
void remember(const char* path) { reported.emplace_back(path); }

struct Directory {
    ScratchDir scratch;
    host::Descriptor fd{::open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    std::string shown = "d/";
    Directory() {
        host::set_leftover_report(remember);
        reported.clear();
    }
    Names names() const { return list_every_entry(scratch.path()); }
};

// Names in the directory but the lock files of runs.
Names files_but_locks(const Names& names) {
    Names files;
    for (const std::string& name : names)
        if (!name.starts_with(host::temporary_prefix) || name.find('.', host::temporary_prefix.size()) != std::string::npos)
            files.push_back(name);
    return files;
}

bool is_lock_file(const std::string& name) {
    return name.starts_with(host::temporary_prefix) && name.find('.', host::temporary_prefix.size()) == std::string::npos;
}

// A child that runs body, then stops itself (its locks held) when stay is set, else is
// killed by SIGKILL where it stands. The child, stopped, is given back to be ended.
pid_t in_child(const std::function<void()>& body, bool stay) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::raise(stay ? SIGSTOP : SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, WUNTRACED);
    if (!stay) return -1;
    return pid;
}

void end_child(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::kill(pid, SIGCONT);
    ::waitpid(pid, nullptr, 0);
}

TEST(TemporaryFiles, MadeHiddenPrivateAndRemoved) {
    Directory dir;
    {
        TemporaryFile file;
        ASSERT_TRUE(file.create(dir.fd.get(), dir.shown, "output"));
        EXPECT_TRUE(std::string(file.name()).starts_with(host::temporary_prefix)) << file.name();
        EXPECT_NE(std::string(file.name()).find(".output."), std::string::npos) << file.name();
        struct stat status;
        ASSERT_EQ(::fstat(file.fd(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        // The run's lock file beside it, locked.
        const Names names = dir.names();
        ASSERT_EQ(names.size(), 2u);
        const std::string lock = is_lock_file(names[0]) ? names[0] : names[1];
        EXPECT_TRUE(is_lock_file(lock));
        const host::Descriptor other(::open((dir.scratch / lock).c_str(), O_RDONLY));
        EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
        // A second file by another number.
        TemporaryFile second;
        ASSERT_TRUE(second.create(dir.fd.get(), dir.shown, "fragment"));
        EXPECT_STRNE(file.name(), second.name());
        ASSERT_TRUE(second.close());
        const int read = second.open_to_read();
        EXPECT_GE(read, 0);
        ::close(read);
    }
    EXPECT_EQ(files_but_locks(dir.names()), Names{});
    EXPECT_EQ(reported, Names{});
}

TEST(TemporaryFiles, PutInPlaceOverItsReservation) {
    Directory dir;
    const int reservation = host::reserve_name(dir.fd.get(), "k.bin", dir.shown);
    ASSERT_GE(reservation, 0);
    struct stat status;
    ASSERT_EQ(::fstat(reservation, &status), 0);
    EXPECT_TRUE(host::looks_reserved(status));
    TemporaryFile file;
    ASSERT_TRUE(file.create(dir.fd.get(), dir.shown, "output"));
    ASSERT_EQ(::write(file.fd(), "bytes", 5), 5);
    ASSERT_TRUE(file.put_in_place("k.bin", 0640));
    EXPECT_FALSE(file.is_made());
    EXPECT_TRUE(file.close());
    ::close(reservation);
    EXPECT_EQ(files_but_locks(dir.names()), Names{"k.bin"});
    EXPECT_EQ(read_file(dir.scratch / "k.bin"), "bytes");
    ASSERT_EQ(::stat((dir.scratch / "k.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_FALSE(host::looks_reserved(status));
}

// What a run that died leaves is removed by the next run's first file there, and said;
// what a live run holds stays.
TEST(TemporaryFiles, LeftoversOfDeadRunsRemovedOnce) {
    Directory dir;
    const int fd = dir.fd.get();
    const pid_t live = in_child([&] {
        static TemporaryFile kept;
        (void)kept.create(fd, "", "output");
    }, true);
    in_child([&] {
        static TemporaryFile a, b;
        (void)a.create(fd, "", "output");
        (void)b.create(fd, "", "fragment");
    }, false);
    ASSERT_EQ(dir.names().size(), 5u);
    {
        TemporaryFile mine;
        ASSERT_TRUE(mine.create(fd, dir.shown, "output"));
        EXPECT_EQ(reported.size(), 2u);
        for (const std::string& path : reported) EXPECT_TRUE(path.starts_with("d/" + std::string(host::temporary_prefix))) << path;
        // The dead run's two files and its lock are gone; the live run's stay, with mine.
        EXPECT_EQ(dir.names().size(), 4u);
    }
    end_child(live);
    // A later look (another directory entry is not needed: the run looks once).
    reported.clear();
    TemporaryFile again;
    ASSERT_TRUE(again.create(fd, dir.shown, "output"));
    EXPECT_EQ(reported, Names{});
}

TEST(TemporaryFiles, ExitRemovesEveryFileLeft) {
    Directory dir;
    const int fd = dir.fd.get();
    const pid_t pid = ::fork();
    if (pid == 0) {
        static TemporaryFile a, b;
        const bool made = a.create(fd, "", "output") && b.create(fd, "", "part");
        std::exit(made ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.names(), Names{});
}

// A leftover reservation is taken over; a live one, a real empty file (whatever its mode)
// and a file with bytes are names taken.
TEST(TemporaryFiles, ReservationsOfDeadRunsTakenOver) {
    Directory dir;
    const int fd = dir.fd.get();
    in_child([&] { (void)host::reserve_name(fd, "dead.bin", ""); }, false);
    const pid_t live = in_child([&] { (void)host::reserve_name(fd, "live.bin", ""); }, true);
    testing_support::write_file(dir.scratch / "empty.bin", "");
    ASSERT_EQ(::chmod((dir.scratch / "empty.bin").c_str(), 0), 0);
    testing_support::write_file(dir.scratch / "full.bin", "x");
    ASSERT_EQ(::chmod((dir.scratch / "full.bin").c_str(), 01400), 0);

    const host::Descriptor taken_over(host::reserve_name(fd, "dead.bin", dir.shown));
    EXPECT_TRUE(taken_over.is_open());
    EXPECT_EQ(reported, Names{"d/dead.bin"});
    for (const char* name : {"live.bin", "empty.bin", "full.bin"}) {
        struct stat there{};
        errno = 0;
        EXPECT_EQ(host::reserve_name(fd, name, dir.shown, &there), -1) << name;
        EXPECT_EQ(errno, EEXIST) << name;
        EXPECT_TRUE(S_ISREG(there.st_mode)) << name;
    }
    EXPECT_EQ(reported.size(), 1u);
    end_child(live);
    EXPECT_EQ(dir.names(), (Names{"dead.bin", "empty.bin", "full.bin", "live.bin"}));
}

}  // namespace
