/*
 * Starts a program in a child process with a small fixed environment, gathers what it writes and
 * how it ended, and gives tests scratch directories and file helpers. run prepares input, pipes
 * and any pseudo-terminal before it forks. The child then rearranges its descriptors and limits
 * and calls execve, while the parent closes its copies of the write ends, drains the read ends and
 * afterwards collects the status. Failures to set up in the parent are thrown as runtime_error;
 * those the child notices show as exit status 126, or 127 when execve fails.
 */
#include "programs.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

const char* const enzarn_path = ZARN_ENZARN_PATH;
const char* const dezarn_path = ZARN_DEZARN_PATH;
const char* const dezarnx_path = ZARN_DEZARNX_PATH;

ScratchDir::ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarn-test-XXXXXX";
    // mkdtemp writes the name it chose over the six X, so it needs a writable copy that ends in
    // NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

// Two walks, in this order: entries cannot be removed from a directory its owner may not write to.
// FTW_PHYS keeps both from following symbolic links, so nothing a link points to outside is
// changed or removed.
ScratchDir::~ScratchDir() {
    // Tests may leave directories without write permission behind; open them up first.
    ::nftw(path_.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
        if (type == FTW_D) ::chmod(p, st->st_mode | S_IRWXU);
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
        // FTW_DEPTH reports a directory after its contents, so it is empty by the time it is
        // removed. A failed remove returns nonzero, which ends the walk and leaves the rest in
        // place.
        return ::remove(p);
    }, 16, FTW_DEPTH | FTW_PHYS);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // For an empty file this sets failbit on s, but str() still gives the empty string.
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_every_entry(const std::string& path) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives the same empty list as one without entries.
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names = list_every_entry(path);
    // The lock file that a test's own process holds while it has made temporary files
    // there, as a run holds one until it ends: ".zarn-tmp.<pid>-<moment>".
    const std::string own_lock = ".zarn-tmp." + std::to_string(::getpid()) + "-";
    // For process 123, ".zarn-tmp.123-456" is left out, while ".zarn-tmp.123-456.x" stays because
    // of the further dot, and so does a lock of another process.
    std::erase_if(names, [&own_lock](const std::string& n) {
        return n.starts_with(own_lock) && n.find('.', own_lock.size()) == std::string::npos;
    });
    return names;
}

std::string random_bytes(std::size_t n, unsigned seed) {
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes everywhere, and a
    // shorter string is a prefix of a longer one with the same seed.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

namespace {

// Reads the pipes and the terminal (-1 when there is none) until each has ended; a
// terminal ends with EIO once the program and all it started have closed it.
void drain(int out_fd, int err_fd, int terminal_fd, RunResult& result) {
    // poll skips negative descriptors, which serves both for a missing terminal and for streams
    // that have ended below.
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {terminal_fd, POLLIN, 0}};
    std::string* sinks[3] = {&result.out, &result.err, &result.terminal};
    int open = 0;
    for (auto& f : fds) open += f.fd >= 0;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 3; ++i) {
            // Any event leads to a read, not POLLIN alone: a closed pipe may report just POLLHUP,
            // and the read then returns 0 and retires it.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// A pseudo-terminal that passes bytes as they are: its master side, and its slave side
// for the program, open before it starts so that none of its output can come too early.
struct Terminal {
    int master = -1, slave = -1;
};

Terminal open_terminal() {
    Terminal t;
    t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0) throw std::runtime_error("no pty");
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. Raw
    // mode, set below, turns off output processing, so that "\n" is not turned into "\r\n".
    t.slave = ::open(::ptsname(t.master), O_RDWR | O_NOCTTY);
    termios raw;
    if (t.slave < 0 || ::tcgetattr(t.slave, &raw) != 0) throw std::runtime_error("no pty");
    ::cfmakeraw(&raw);
    ::tcsetattr(t.slave, TCSANOW, &raw);
    return t;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    std::string stdin_file;
    ScratchDir* holder = nullptr;
    // Input comes from a file, so the parent has no pipe to feed while it drains the output.
    if (options.stdin_bytes) {
        holder = new ScratchDir;
        stdin_file = *holder / "stdin";
        write_file(stdin_file, *options.stdin_bytes);
    }
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (const auto& e : options.env) {
        std::string name = e.substr(0, e.find('='));
        // An entry replaces a default of the same name. "LC_ALL=x" gives the name LC_ALL, and
        // comparing it with the "=" added spares a variable such as LC_ALLX.
        std::erase_if(env, [&](const std::string& x) { return x.compare(0, name.size() + 1, name + "=") == 0; });
        env.push_back(e);
    }
    // These pointers refer into argv and env, so neither may change from here until execve.
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    std::string in_path = options.stdin_path ? *options.stdin_path
                          : options.stdin_bytes ? stdin_file : "/dev/null";
    Terminal terminal;
    if (!options.on_terminal.empty()) terminal = open_terminal();

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child leaves by _exit alone, so that exit handlers and stdio buffers copied from the
    // test process do not run or flush twice.
    if (pid == 0) {
        int in = ::open(in_path.c_str(), O_RDONLY);
        if (in < 0) ::_exit(126);
        ::dup2(in, 0);
        // Standard output and error go to their files, or to the pipes read here.
        auto put = [](const std::optional<std::string>& path, int pipe_end, int fd) {
            int target = pipe_end;
            if (path && (target = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0) ::_exit(126);
            ::dup2(target, fd);
        };
        put(options.stdout_path, out_pipe[1], 1);
        put(options.stderr_path, err_pipe[1], 2);
        // This comes after put, so the terminal wins over a pipe or path for the same descriptor.
        for (int fd : options.on_terminal) ::dup2(terminal.slave, fd);
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        // Relative stdin, stdout and stderr paths were opened before this and so resolve against
        // the test's directory; a relative argv[0] resolves against cwd.
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        if (options.file_size_limit >= 0) {
            ::signal(SIGXFSZ, options.file_size_signal_ignored ? SIG_IGN : SIG_DFL);
            rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.address_space_limit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.address_space_limit), static_cast<rlim_t>(options.address_space_limit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::signal(SIGPIPE, SIG_DFL);
        // Last of all, since a descriptor closed earlier could be handed out again by open.
        for (int fd : options.closed) ::close(fd);
        ::execve(cargv[0], cargv.data(), cenv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // While the parent held the slave, the master would not report its end and drain would wait
    // for ever; the same goes for the write ends closed above.
    if (terminal.slave >= 0) ::close(terminal.slave);
    RunResult result;
    std::thread watcher;
    if (options.while_running) watcher = std::thread(options.while_running, pid);
    // Draining precedes waitpid because a child blocked on a full pipe would not exit. A process
    // it leaves behind with the output open also delays the return.
    drain(out_pipe[0], err_pipe[0], terminal.master, result);
    // Joined before waitpid: until the child is reaped its pid cannot be reused, so a signal sent
    // by the callback cannot reach another process.
    if (watcher.joinable()) watcher.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    delete holder;
    return result;
}

}  // namespace testing_support

namespace testing_support {

std::optional<std::string> iconv_convert(const std::string& bytes, const std::string& from,
                                         const std::string& to) {
    ScratchDir dir;
    write_file(dir / "in", bytes);
    RunResult r = run({"/usr/bin/iconv", "-f", from, "-t", to, dir / "in"});
    // A missing iconv gives 127 here and so also ends as nullopt.
    if (r.status != 0) return std::nullopt;
    return r.out;
}

}  // namespace testing_support
