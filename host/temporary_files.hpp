// Temporary files of a run (outputs under way, fragments of messages sent in parts, parts
// that wait for their turn), and the empty files that reserve an output's final name
// while its bytes are written elsewhere. Both are made relative to a directory descriptor
// the caller holds, never by path, and both can be told apart from everything else by a
// later run when the run that made them died.
//
// Temporary files are hidden: ".zarn-tmp.<run>.<kind>.<n>", beside ".zarn-tmp.<run>",
// the run's lock file in that directory, which the run holds locked (flock, LOCK_EX) for
// as long as it has temporary files there. They are made O_EXCL with mode 0600, and
// removed at every end of the run: when their owner removes them, and at exit for any
// still there. What is left after a SIGKILL or a crash is removed by the next run that
// makes a temporary file in that directory: at its first, it looks through the directory
// once for files of runs whose lock is free, removes them and reports each.
//
// A reservation is an empty file of mode S_ISVTX alone (no permission bits: no umask
// and no file of ours gives a file that mode), locked while its run lives. A run that
// meets one whose lock is free, where it wanted to make a name, removes it, reports it
// and takes the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace host {

// The prefix of every temporary file, and of the run's lock file beside them.
inline constexpr std::string_view temporary_prefix = ".zarn-tmp.";

// How a run reports a leftover it removed: path is the directory as the caller named it
// when it made its first file there, followed by the file's name. Unset, nothing is said.
using LeftoverReport = void (*)(const char* path);
void set_leftover_report(LeftoverReport report);

// 0666 less the process's umask: the mode a new output is given when it is put in place.
mode_t new_file_mode();

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() { remove(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // A new temporary file in directory, open for reading and writing. directory_path is
    // how reports name that directory (empty, or ending in '/'). The directory needs to
    // stay open only for this call: the run keeps its own descriptor of it. kind is a
    // word that tells a reader of the directory what the file is ("output", "fragment").
    // It is made with mode, 0600 unless the caller gives one: a file that will be put in
    // place is best made with its final mode (new_file_mode()), which then needs no
    // change. False when it cannot be made (errno tells why); any file made before is
    // removed.
    bool create(int directory, std::string_view directory_path, std::string_view kind,
                mode_t mode = S_IRUSR | S_IWUSR);

    // A temporary file is there (made, not yet removed or put in place).
    bool is_made() const { return slot_ != nullptr; }
    int fd() const { return fd_; }
    // Its name in its directory.
    const char* name() const { return name_; }
    // The descriptor of its directory, as the run holds it; -1 when it is none.
    int directory() const;

    // The descriptor closed, the file kept; false when the close failed.
    bool close();
    // A new descriptor for reading the file from its start, which the caller closes; -1
    // when none can be had (errno tells why).
    int open_to_read() const;
    // Given the mode, then renamed to final_name in its directory, replacing what is
    // there (the reservation of that name). It is then no temporary file: the descriptor
    // stays open for the caller to close. False when that failed (errno tells why); the
    // file is then still temporary.
    bool put_in_place(const char* final_name, mode_t mode);
    // Removed, and its descriptor closed; nothing when it is none.
    void remove();

private:
    friend class TemporaryFiles;
    struct Directory;
    Directory* slot_ = nullptr;
    int fd_ = -1;
    mode_t mode_ = 0;  // as it was made
    char name_[64] = "";
    // The run's temporary files, for their removal at exit.
    TemporaryFile* previous_ = nullptr;
    TemporaryFile* next_ = nullptr;
};

// Reserves name in directory: a new empty file by that name, made O_EXCL (so that making
// it is the test that the name is free) and locked for as long as the descriptor given
// back stays open. A leftover reservation by that name is removed first (see above), and
// directory_path names the directory for its report. -1 when the name cannot be had
// (errno tells why: EEXIST when it is taken, and taken, when given, then holds the status
// of what is there, not following a link, or a zero mode when it could not be read).
int reserve_name(int directory, const char* name, std::string_view directory_path, struct stat* taken = nullptr);

// The run's lock files taken away from every directory where it has no temporary file
// left, as its exit does: for the end of a run in a process that runs again (the tests).
void release_idle_directories();

// A file of that status is a reservation, its run alive or not: mode and size alone tell.
bool looks_reserved(const struct stat& status);

}  // namespace host
