#include "temporary_files.hpp"

#include "descriptor.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace host {

// A directory the run has made temporary files in: its own descriptor of it, and the
// lock file that tells other runs that this one still lives.
struct TemporaryFile::Directory {
    dev_t device = 0;
    ino_t inode = 0;
    Descriptor directory;
    Descriptor lock;
    std::string tag;        // the run's name in the names of its files here
    std::string path;       // as reports name the directory
    std::size_t files = 0;  // temporary files there now

    bool used() const { return directory.is_open(); }
};

namespace {

// Directories held at once; one whose files are all gone gives way to a new one.
constexpr std::size_t max_directories = 128;
// Runs a look through a directory judges; the files of others are left to the next look.
constexpr std::size_t max_judged_runs = 32;
// How long a new lock waits: another run only looks at a file for a moment.
constexpr int lock_attempts = 100;
constexpr timespec lock_pause = {0, 1000000};
constexpr int make_attempts = 100;
// Only this bit marks a reservation: no file of ours has it set otherwise.
constexpr mode_t reservation_mode = S_ISVTX | S_IRUSR;

LeftoverReport leftover_report = nullptr;

void report_leftover(const std::string& directory_path, const char* name) {
    if (leftover_report != nullptr) leftover_report((directory_path + name).c_str());
}

// Locks a file just made. When someone keeps a lock on it, it goes on without one rather
// than never; false when it was taken away as a leftover before the lock came.
bool lock_new_file(int fd) {
    for (int attempt = 0; attempt < lock_attempts && ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        ::nanosleep(&lock_pause, nullptr);
    }
    struct stat status;
    return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

// A name of ours by its parts: the prefix, then the run's tag, then its own part.
std::string_view tag_of(std::string_view name) {
    if (!name.starts_with(temporary_prefix)) return {};
    name.remove_prefix(temporary_prefix.size());
    return name.substr(0, name.find('.'));
}

std::string lock_name(std::string_view tag) { return std::string(temporary_prefix) + std::string(tag); }

// The run by that tag, as a look through a directory finds it: dead when its lock file
// is gone or its lock is free; the lock is then held until its files are removed.
struct JudgedRun {
    std::string tag;
    Descriptor lock;
    bool dead = false;
};

JudgedRun judge(int directory, std::string_view tag) {
    JudgedRun run{std::string(tag), Descriptor(), false};
    run.lock.reset(::openat(directory, lock_name(tag).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!run.lock.is_open()) {
        run.dead = errno == ENOENT;
        return run;
    }
    struct stat status;
    run.dead = ::fstat(run.lock.get(), &status) == 0 && S_ISREG(status.st_mode) &&
               ::flock(run.lock.get(), LOCK_EX | LOCK_NB) == 0;
    return run;
}

// One look through the directory: the files of every dead run removed and reported,
// their lock files last.
void remove_leftovers(int directory, const std::string& path) {
    const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return;
    }
    std::vector<JudgedRun> runs;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        const std::string_view tag = tag_of(name);
        if (tag.empty()) continue;
        auto run = std::find_if(runs.begin(), runs.end(), [tag](const JudgedRun& r) { return r.tag == tag; });
        if (run == runs.end()) {
            if (runs.size() == max_judged_runs) continue;
            runs.push_back(judge(directory, tag));
            run = runs.end() - 1;
        }
        if (run->dead && name.size() > temporary_prefix.size() + tag.size() &&
            ::unlinkat(directory, entry->d_name, 0) == 0)
            report_leftover(path, entry->d_name);
    }
    ::closedir(entries);
    for (const JudgedRun& run : runs)
        if (run.dead) ::unlinkat(directory, lock_name(run.tag).c_str(), 0);
}

// The run's own tag: its process and the moment it began, so that a later run by the
// same number is another.
std::string run_tag() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto moment = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_nsec) ^
                                                   (static_cast<std::uint64_t>(now.tv_sec) << 20));
    char tag[48];
    std::snprintf(tag, sizeof tag, "%ld-%08" PRIx32, static_cast<long>(::getpid()), moment);
    return tag;
}

// The leftover reservation by that name removed: one whose run holds no lock on it.
bool remove_leftover_reservation(int directory, const char* name, std::string_view directory_path) {
    const Descriptor file(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat before;
    if (!file.is_open() || ::fstat(file.get(), &before) != 0 || !looks_reserved(before) || before.st_nlink == 0 ||
        ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // Still the file looked at: another run may have removed it and made its own meanwhile.
    struct stat now;
    if (::fstatat(directory, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != before.st_dev ||
        now.st_ino != before.st_ino || ::unlinkat(directory, name, 0) != 0)
        return false;
    report_leftover(std::string(directory_path), name);
    return true;
}

}  // namespace

// The run's temporary files and the directories they are in. One for the process: its
// end at exit removes every temporary file still there.
class TemporaryFiles {
public:
    static TemporaryFiles& run() {
        static TemporaryFiles files;
        return files;
    }
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;
    ~TemporaryFiles() {
        for (TemporaryFile* f = first_; f != nullptr; f = f->next_) {
            ::unlinkat(f->slot_->directory.get(), f->name_, 0);
            f->slot_ = nullptr;
        }
        first_ = nullptr;
        for (TemporaryFile::Directory& d : directories_) release(d);
    }

    // The run's place in that directory: found, or taken anew (leftovers removed first);
    // nullptr when none can be had (errno tells why).
    TemporaryFile::Directory* enter(int directory, std::string_view path);

    void add(TemporaryFile& file) {
        file.next_ = first_;
        file.previous_ = nullptr;
        if (first_ != nullptr) first_->previous_ = &file;
        first_ = &file;
        ++file.slot_->files;
    }
    void drop(TemporaryFile& file) {
        if (file.previous_ != nullptr) file.previous_->next_ = file.next_;
        else first_ = file.next_;
        if (file.next_ != nullptr) file.next_->previous_ = file.previous_;
        file.previous_ = file.next_ = nullptr;
        --file.slot_->files;
        file.slot_ = nullptr;
    }
    std::uint64_t next_number() { return ++count_; }
    static void forget(TemporaryFile::Directory& d) { release(d); }
    void release_idle() {
        for (TemporaryFile::Directory& d : directories_)
            if (d.files == 0) release(d);
    }

private:
    TemporaryFiles() = default;
    bool make_lock(TemporaryFile::Directory& d);
    static void release(TemporaryFile::Directory& d) {
        if (!d.used()) return;
        if (d.lock.is_open()) ::unlinkat(d.directory.get(), lock_name(d.tag).c_str(), 0);
        d.lock.reset(-1);
        d.directory.reset(-1);
    }

    std::array<TemporaryFile::Directory, max_directories> directories_;
    TemporaryFile* first_ = nullptr;
    // Taken anew in a child process, which is another run.
    std::string tag_;
    pid_t tag_process_ = 0;
    std::uint64_t count_ = 0;
};

TemporaryFile::Directory* TemporaryFiles::enter(int directory, std::string_view path) {
    struct stat status;
    if (::fstatat(directory, "", &status, AT_EMPTY_PATH) != 0) return nullptr;
    TemporaryFile::Directory* free = nullptr;
    for (TemporaryFile::Directory& d : directories_) {
        if (d.used() && d.device == status.st_dev && d.inode == status.st_ino) return &d;
        if (free == nullptr && !d.used()) free = &d;
    }
    if (free == nullptr) {
        const auto idle = std::find_if(directories_.begin(), directories_.end(),
                                       [](const TemporaryFile::Directory& d) { return d.files == 0; });
        if (idle == directories_.end()) {
            errno = EMFILE;
            return nullptr;
        }
        release(*idle);
        free = &*idle;
    }
    free->directory.reset(directory == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                                : ::fcntl(directory, F_DUPFD_CLOEXEC, 0));
    if (!free->directory.is_open()) return nullptr;
    free->device = status.st_dev;
    free->inode = status.st_ino;
    free->path = path;
    remove_leftovers(free->directory.get(), free->path);
    if (!make_lock(*free)) {
        const int why = errno;
        free->directory.reset(-1);
        errno = why;
        return nullptr;
    }
    return free;
}

// The run's lock file in the directory, by a tag no other file there has.
bool TemporaryFiles::make_lock(TemporaryFile::Directory& d) {
    if (tag_process_ != ::getpid()) {
        tag_ = run_tag();
        tag_process_ = ::getpid();
    }
    for (int attempt = 0; attempt < make_attempts; ++attempt) {
        d.tag = attempt == 0 ? tag_ : tag_ + "-" + std::to_string(attempt);
        d.lock.reset(::openat(d.directory.get(), lock_name(d.tag).c_str(),
                              O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!d.lock.is_open()) {
            if (errno != EEXIST) return false;
            continue;
        }
        if (lock_new_file(d.lock.get())) return true;
        d.lock.reset(-1);
    }
    errno = EEXIST;
    return false;
}

void set_leftover_report(LeftoverReport report) { leftover_report = report; }

void release_idle_directories() { TemporaryFiles::run().release_idle(); }

mode_t new_file_mode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

bool TemporaryFile::create(int directory, std::string_view directory_path, std::string_view kind, mode_t mode) {
    remove();
    TemporaryFiles& files = TemporaryFiles::run();
    Directory* d = files.enter(directory, directory_path);
    if (d == nullptr) return false;
    constexpr int kind_width = 16;
    for (int attempt = 0; attempt < make_attempts; ++attempt) {
        // A directory removed meanwhile, and another made that the system gave the same
        // number: the one held is forgotten, and the new one taken.
        if (attempt == 1 && errno == ENOENT && d->files == 0) {
            files.forget(*d);
            d = files.enter(directory, directory_path);
            if (d == nullptr) return false;
        }
        std::snprintf(name_, sizeof name_, "%s.%.*s.%" PRIu64, lock_name(d->tag).c_str(),
                      static_cast<int>(std::min<std::size_t>(kind.size(), kind_width)), kind.data(),
                      files.next_number());
        fd_ = ::openat(d->directory.get(), name_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            mode_ = mode;
            slot_ = d;
            files.add(*this);
            return true;
        }
        if (errno != EEXIST && !(errno == ENOENT && attempt == 0)) return false;
    }
    errno = EEXIST;
    return false;
}

int TemporaryFile::directory() const { return slot_ != nullptr ? slot_->directory.get() : -1; }

bool TemporaryFile::close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
}

int TemporaryFile::open_to_read() const {
    if (slot_ == nullptr) {
        errno = ENOENT;
        return -1;
    }
    return ::openat(slot_->directory.get(), name_, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool TemporaryFile::put_in_place(const char* final_name, mode_t mode) {
    if (slot_ == nullptr) {
        errno = ENOENT;
        return false;
    }
    const int directory = slot_->directory.get();
    // Made with the mode it is to have (one the umask leaves as it is): nothing to change.
    const bool given_mode = mode == mode_ || (fd_ >= 0 ? ::fchmod(fd_, mode) == 0 : ::fchmodat(directory, name_, mode, 0) == 0);
    if (!given_mode || ::renameat(directory, name_, directory, final_name) != 0) return false;
    TemporaryFiles::run().drop(*this);
    return true;
}

void TemporaryFile::remove() {
    if (slot_ != nullptr) {
        ::unlinkat(slot_->directory.get(), name_, 0);
        TemporaryFiles::run().drop(*this);
    }
    close();
}

int reserve_name(int directory, const char* name, std::string_view directory_path, struct stat* taken) {
    for (int attempt = 0; attempt < make_attempts; ++attempt) {
        const int fd = ::openat(directory, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, reservation_mode);
        if (fd >= 0) {
            if (lock_new_file(fd)) return fd;
            ::close(fd);  // taken away as a leftover before it was locked: made again
            continue;
        }
        if (errno != EEXIST) return -1;
        struct stat there{};
        if (::fstatat(directory, name, &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            there.st_mode = 0;
        }
        if (taken != nullptr) *taken = there;
        if (!looks_reserved(there) || !remove_leftover_reservation(directory, name, directory_path)) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

bool looks_reserved(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & S_ISVTX) != 0 && status.st_size == 0;
}

}  // namespace host
