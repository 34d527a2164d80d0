// Running the built programs in end-to-end tests: a scratch directory, files in and out,
// and a child process whose standard output, standard error and status are captured.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// Paths of the programs under test, fixed at build time.
extern const char* const enzarn_path;
extern const char* const dezarn_path;
extern const char* const dezarnx_path;

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);  // anything at all, a dangling link included
// The names in a directory, sorted, without . and .. (list_dir also without the lock
// file that this process holds there while it makes temporary files in it).
std::vector<std::string> list_every_entry(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);
// Reproducible random bytes.
std::string random_bytes(std::size_t n, unsigned seed);

struct RunOptions {
    std::string cwd;                          // empty: the current directory
    std::optional<std::string> stdin_bytes;   // default: /dev/null
    std::optional<std::string> stdin_path;    // a file to read instead
    std::optional<std::string> stdout_path;   // a file (or /dev/full) instead of capturing
    std::optional<std::string> stderr_path;   // the same for standard error
    std::vector<std::string> env;             // NAME=value, on top of PATH and LC_ALL=C
    long file_size_limit = -1;                // RLIMIT_FSIZE in bytes
    bool file_size_signal_ignored = true;     // with the limit: SIGXFSZ ignored, or at its default
    long address_space_limit = -1;            // RLIMIT_AS in bytes
    std::vector<int> closed;                  // standard descriptors the program starts without
    std::vector<int> on_terminal;             // standard descriptors (1, 2) on one pseudo-terminal
    std::function<void(pid_t)> while_running; // called on a thread of its own once the program runs
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when a signal ended the process
    int signal = 0;
    std::string terminal;  // what reached the pseudo-terminal, byte for byte (no line discipline)
};

// Runs argv[0] with the arguments argv[1..] and waits for it.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace testing_support

namespace testing_support {

// The bytes converted by the host's iconv program, e.g. from "CP932" to "UTF-8";
// nullopt when iconv refuses them.
std::optional<std::string> iconv_convert(const std::string& bytes, const std::string& from,
                                         const std::string& to);

}  // namespace testing_support
