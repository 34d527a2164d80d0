/*
 * Builds a file under a hidden name and swaps it in by rename. create() checks the target and
 * opens a fresh hidden file; once the bytes are written through its descriptor, put_in_place()
 * finishes the job or remove() gives it up. fd_ and hidden_ record what is still to be undone, and
 * remove() goes by them alone.
 */
#include "replacement_file.hpp"

#include "temporary_files.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dezarn {

namespace {

// Six letters and digits that differ from call to call and from run to run.
void make_hidden_name(char* out, std::size_t size) {
    static std::uint64_t state = [] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 20 ^
               static_cast<std::uint64_t>(::getpid()) << 40;
    }();
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    state = state * 6364136223846793005u + 1442695040888963407u;
    char six[7];
    // The low bits of such a generator repeat after short periods, so the lowest 16 are dropped.
    std::uint64_t bits = state >> 16;
    for (char& c : six) {
        c = letters[bits % 62];
        bits /= 62;
    }
    six[6] = '\0';
    std::snprintf(out, size, ".dezarn-%s", six);
}

// Whether the file of that name may be replaced: there is none, or it is a regular
// file we may write; the mode the new one is to have.
bool replaceable(int directory, const char* name, mode_t& mode) {
    struct stat st;
    if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        mode = host::new_file_mode();
        return errno == ENOENT;
    }
    if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : 0;
        return false;
    }
    mode = st.st_mode & 07777;
    // A rename needs write permission on the directory only, so without this test a read-only file
    // would be replaced.
    return ::faccessat(directory, name, W_OK, AT_EACCESS) == 0;
}

}  // namespace

bool ReplacementFile::create(int directory, const char* name) {
    remove();
    if (!replaceable(directory, name, mode_)) return false;
    for (int tries = 0; tries < 100; ++tries) {
        make_hidden_name(hidden_, sizeof hidden_);
        fd_ = ::openat(directory, hidden_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            directory_ = directory;
            // Only the pointer is kept: the caller's string, like the directory descriptor, must
            // last until the rename.
            name_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    // The last name tried may belong to another's file; cleared, it cannot be unlinked by
    // remove().
    hidden_[0] = '\0';
    return false;
}

bool ReplacementFile::put_in_place() {
    const bool given_mode = ::fchmod(fd_, mode_) == 0;
    int error = errno;
    const bool closed = ::close(fd_) == 0;
    // close can report a write error that came late, so it counts as a failure before the rename.
    if (!closed) error = errno;
    fd_ = -1;
    if (!given_mode || !closed) {
        errno = error;
        return false;
    }
    if (::renameat(directory_, hidden_, directory_, name_) != 0) return false;
    // The hidden name is gone now, so the destructor finds nothing to unlink.
    hidden_[0] = '\0';
    return true;
}

void ReplacementFile::remove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (hidden_[0] != '\0') ::unlinkat(directory_, hidden_, 0);
    hidden_[0] = '\0';
}

}  // namespace dezarn
