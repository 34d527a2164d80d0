/*
 * Gives fuzz targets a directory tree they may write in, an input held in memory, and a way to
 * fail the run. The Scratch constructor builds the tree and moves the whole process into work, so
 * relative names used afterwards land there. clear_and_check empties work, then compares its
 * surroundings with what the constructor laid down. Failed system calls during setup end in
 * give_up and broken properties in require; both abort, so no destructor removes the tree.
 */
#include "fuzz_support.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzing {

namespace {

constexpr const char* sentinel = "outside/kept";
constexpr const char* sentinel_bytes = "never to be touched\n";

// The reason comes from errno, so call this directly after the call that failed.
[[noreturn]] void give_up(const char* what) {
    std::string summary = std::string("cannot set up: ") + what + ": " + std::strerror(errno);
    __sanitizer_report_error_summary(summary.c_str());
    std::abort();
}

}  // namespace

// The message goes where the sanitizers report: with -close_fd_mask the program's own
// standard error leads nowhere.
void require(bool condition, const char* what) {
    if (condition) return;
    std::string summary = std::string("property broken: ") + what;
    __sanitizer_report_error_summary(summary.c_str());
    std::abort();
}

Scratch::Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zarn-fuzz-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
    // NUL; root_ is read from it afterwards.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) give_up("mkdtemp");
    root_ = buffer.data();
    if (::mkdir(work().c_str(), 0777) != 0 || ::mkdir(outside().c_str(), 0777) != 0) give_up("mkdir");
    put_file(root_ + "/" + sentinel, sentinel_bytes);
    if (::chdir(work().c_str()) != 0) give_up("chdir");
}

namespace {

// Removes what is below directory, and the directory too when itself is set. Directories
// left without permissions are opened up first; links are removed, never followed.
void remove_below(const std::string& directory, bool itself) {
    ::nftw(directory.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
        if (type == FTW_D) ::chmod(p, st->st_mode | S_IRWXU);
        return 0;
    }, 16, FTW_PHYS);
    // nftw takes a plain function pointer, so the callback can capture nothing; a static variable
    // carries the flag to it.
    static bool remove_top;
    remove_top = itself;
    ::nftw(directory.c_str(), [](const char* p, const struct stat*, int, struct FTW* at) {
        // Level 0 is the starting directory. FTW_DEPTH reports contents before their directory,
        // which is therefore empty when its turn comes.
        if (at->level > 0 || remove_top) ::remove(p);
        return 0;
    }, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

Scratch::~Scratch() {
    // Leaves work before removing it; if that fails, the tree stays.
    if (::chdir("/") == 0) remove_below(root_, true);
}

void Scratch::clear_and_check() const {
    remove_below(work(), false);
    require(names_in(work()).empty(), "the work directory can be emptied");
    // names_in sorts, so the expected names must be listed in sorted order.
    require(names_in(root_) == std::vector<std::string>({"outside", "work"}), "nothing was made beside work");
    require(names_in(outside()) == std::vector<std::string>({"kept"}), "nothing was made outside");
    require(contents_of(root_ + "/" + sentinel) == sentinel_bytes, "the file outside is unchanged");
}

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A link as the last component is refused by O_NOFOLLOW and gives an empty string, as does a
// missing file.
std::string contents_of(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return bytes;
    char block[65536];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

void put_file(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A short write counts as a failure too.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) give_up("write");
    ::close(fd);
}

MemoryFile::MemoryFile() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
    if (fd_ < 0) give_up("memfd_create");
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void MemoryFile::hold(const std::uint8_t* bytes, std::size_t size) {
    // Truncating first leaves no tail of a longer earlier input: after "hello", holding "hi" gives
    // two bytes.
    if (::ftruncate(fd_, 0) != 0) give_up("ftruncate");
    if (size > 0 && ::pwrite(fd_, bytes, size, 0) != static_cast<ssize_t>(size)) give_up("pwrite");
    // pwrite does not move the offset, but an earlier reader of the descriptor may have.
    if (::lseek(fd_, 0, SEEK_SET) != 0) give_up("lseek");
}

std::string MemoryFile::contents() const {
    std::string bytes;
    char block[65536];
    off_t at = 0;
    // pread leaves the descriptor's offset where its user put it.
    for (ssize_t got; (got = ::pread(fd_, block, sizeof block, at)) > 0; at += got)
        bytes.append(block, static_cast<std::size_t>(got));
    return bytes;
}

std::string MemoryFile::path() const { return "/proc/self/fd/" + std::to_string(fd_); }

}  // namespace fuzzing
