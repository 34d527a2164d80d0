#include "file_under_way.hpp"

#include "settings.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/file.h>
#include <unistd.h>

namespace dezarnx {

namespace {

// How long a new file waits for its lock: only a run comparing the new file, still empty,
// with its own can hold one on it first, and only for a moment.
constexpr int lock_attempts = 100;
constexpr timespec lock_pause = {0, 1000000};

// An exclusive lock on a new output for as long as it is written, so that no other run
// takes the unfinished file for a finished copy. When someone keeps holding a lock on it,
// the file is written without one rather than never.
void lock_while_written(int fd) {
    for (int attempt = 0; attempt < lock_attempts && ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        ::nanosleep(&lock_pause, nullptr);
    }
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (directory_ >= 0) ::close(directory_);
}

void OutputFile::place_in(int directory, std::size_t file_name_at) {
    if (directory_ >= 0) ::close(directory_);
    directory_ = directory;
    file_name_at_ = file_name_at;
}

void OutputFile::start(int fd) {
    lock_while_written(fd);
    fd_ = fd;
    blocks_.emplace(fd, std::span<char>(block_));
}

void OutputFile::reposition(std::int64_t offset) { blocks_->reposition(static_cast<off_t>(offset)); }

bool OutputFile::close() {
    blocks_.reset();
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

bool OutputFile::remove() const { return ::unlinkat(directory_, file_name(), 0) == 0; }

void FileUnderWay::abandon_output() {
    // Results of the flush, close and removal are not looked at: the file is given up. It
    // is removed before it is closed, while it is locked: no other run may meanwhile take
    // the unfinished file for a finished copy of its own.
    if (output.is_open()) output.flush();
    if (!settings.keep_partial) output.remove();
    if (output.is_open()) output.close();
    std::fputs(settings.keep_partial ? "no `end' line, output file is kept, because -k was specified.\n"
                                     : "no `end' line, output file is deleted.\n",
               stderr);
}

}  // namespace dezarnx
