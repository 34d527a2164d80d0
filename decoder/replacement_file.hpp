// A file that takes the place of the one of its name only once it is whole. Its bytes go
// into a hidden file beside that name (".dezarn-" and six letters, mode 0600 while it is
// written), which then gets the mode the file is to have and is renamed over the name in
// one step. Until then a file of that name stays as it was, and no unfinished file ever
// stands under it: a run that stops, fails or is killed leaves the old file, or none.
#pragma once

#include <sys/types.h>

namespace dezarn {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile() { remove(); }
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The hidden file for `name` in `directory` (a descriptor, or AT_FDCWD), open for
    // writing. false when the name cannot be written: errno tells why, or is 0 for a name
    // that stands for what is no regular file (a FIFO, a device), which is never replaced.
    // A symbolic link is never replaced either (ELOOP), nor a file we may not write.
    bool create(int directory, const char* name);

    bool is_made() const { return fd_ >= 0 || hidden_[0] != '\0'; }
    int fd() const { return fd_; }
    int directory() const { return directory_; }
    const char* hidden_name() const { return hidden_; }

    // Closed, given the mode of the file it replaces (0666 less the umask for a new one)
    // and renamed over the name; false when any of that failed (errno tells why), and the
    // hidden file is then still there to be removed.
    bool put_in_place();
    // The hidden file closed and removed; nothing when there is none.
    void remove();

private:
    int directory_ = -1;
    const char* name_ = nullptr;
    int fd_ = -1;
    mode_t mode_ = 0;
    char hidden_[16] = "";
};

}  // namespace dezarn
