/*
 * Starts a program with its standard streams on pipes, a pseudo-terminal or a file, and lets a
 * test feed, watch, signal and reap it step by step. The constructor forks and keeps the parent's
 * ends of the streams; drain() moves what arrives into text buffers that the waiting methods
 * search and wait() finally hands out. A descriptor of -1 means closed or never opened, and the
 * methods rely on that to skip it. wait() comes last, because it gives up the process id.
 */
#include "child_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

namespace {

// In the child, between fork and exec: the terminal becomes the controlling terminal of a
// session of its own, and shows the bytes written as they are, without echoing keys.
int open_terminal(const std::string& slave) {
    ::setsid();
    // There is no O_NOCTTY here on purpose: on Linux a session leader without a terminal gets the
    // first one it opens as its controlling terminal, and a typed Ctrl-C then raises SIGINT in the
    // child.
    int tty = ::open(slave.c_str(), O_RDWR);
    termios modes{};
    if (tty >= 0 && ::tcgetattr(tty, &modes) == 0) {
        // With OPOST on, each "\n" written would reach the test as "\r\n". The input modes stay as
        // they are, so Ctrl-C still makes a signal.
        modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
        ::tcsetattr(tty, TCSANOW, &modes);
    }
    return tty;
}

// Ignored signals and the blocked mask survive exec, so without this the child would inherit the
// test's own, among them the SIGPIPE that the constructor ignores. The defaults come first, then
// the exceptions.
void reset_signals(const std::vector<int>& ignored) {
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    for (int s : ignored) ::signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
    // A child that has gone must not take the test with it.
    ::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    std::string slave;
    if (options.stdin_terminal || options.stdout_terminal) {
        // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) throw std::runtime_error("no pty");
        slave = ::ptsname(terminal_);
    }
    if ((!options.stdin_terminal && ::pipe(in_pipe) != 0) || (options.stdout_pipe && ::pipe(out_pipe) != 0) ||
        ::pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int tty = slave.empty() ? -1 : open_terminal(slave);
        ::dup2(options.stdin_terminal ? tty : in_pipe[0], 0);
        // The terminal wins over the pipe, and the pipe over a path; an empty path means
        // /dev/null.
        int out = options.stdout_terminal ? tty
                  : options.stdout_pipe   ? out_pipe[1]
                                          : ::open(options.stdout_path.empty() ? "/dev/null" : options.stdout_path.c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(out, 1);
        ::dup2(err_pipe[1], 2);
        // The copies of the pipe ends must go: a child that still held the writing end of its own
        // input pipe would never see the end of its input.
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        reset_signals(options.ignored);
        ::execve(cargv[0], cargv.data(), environ);
        ::_exit(127);
    }
    // The parent drops the child's ends. While it held a writing end, reading would never reach
    // the end, and while it held the reading end of the input, writing to a child that has gone
    // would not fail with EPIPE.
    for (int fd : {in_pipe[0], out_pipe[1], err_pipe[1]})
        if (fd >= 0) ::close(fd);
    input_ = in_pipe[1];
    output_ = out_pipe[0];
    error_ = err_pipe[0];
}

// After wait() pid_ is -1 and just the descriptors are left to close. A child not waited for is
// killed first, so that waitpid() cannot hang.
Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_, error_, output_, terminal_})
        if (fd >= 0) ::close(fd);
}

// A pipe may take less than was offered, so the loop goes on from where the last write stopped. It
// blocks while the pipe is full and reads none of the child's output meanwhile.
bool Child::write_input(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = ::write(input_, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) return false;
        if (n <= 0) throw std::runtime_error("write to the child failed");
        at += static_cast<std::size_t>(n);
    }
    return true;
}

void Child::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void Child::type(const std::string& keys) {
    if (::write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("typing failed");
}

void Child::close_output() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
}

// Reads what standard error, the terminal and (with with_output) the output pipe have,
// waiting at most timeout_ms for the first of them.
void Child::drain(int timeout_ms, bool with_output) {
    // poll() passes over negative descriptors and leaves their revents at 0, so closed streams and
    // an output pipe not asked for need no case of their own.
    pollfd fds[3] = {{error_, POLLIN, 0}, {terminal_, POLLIN, 0}, {with_output ? output_ : -1, POLLIN, 0}};
    std::string* sinks[3] = {&err_, &terminal_text_, &out_};
    int* owners[3] = {&error_, &terminal_, &output_};
    if (::poll(fds, 3, timeout_ms) <= 0) return;
    char buffer[65536];
    for (int i = 0; i < 3; ++i) {
        // Any event leads to a read, a bare hang-up too, because the read is what tells data from
        // the end.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // The end, or EIO once the terminal's last user has gone.
            ::close(fds[i].fd);
            *owners[i] = -1;
        }
    }
}

// Text that came during an earlier call counts as well, since err_ keeps everything. The wait ends
// early once standard error has closed.
std::string Child::wait_for_error(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (err_.find(text) == std::string::npos && error_ >= 0 && std::chrono::steady_clock::now() < deadline)
        drain(100, false);
    return err_.find(text) == std::string::npos ? "" : err_;
}

bool Child::wait_for_full_output() {
    // The pipe counts as full when its unread bytes reach its capacity: with a capacity of 65536,
    // at 65536 bytes waiting.
    const int capacity = ::fcntl(output_, F_GETPIPE_SZ);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int waiting = 0; std::chrono::steady_clock::now() < deadline;) {
        if (::ioctl(output_, FIONREAD, &waiting) == 0 && waiting >= capacity) return true;
        // The output pipe is left unread, or it would never fill. Standard error is still emptied,
        // so that the child does not get stuck there instead.
        drain(1, false);
    }
    return false;
}

// Call it before wait(): afterwards pid_ is -1, which kill() takes for all processes it may
// signal.
void Child::send(int signal) { ::kill(pid_, signal); }

Child::Exit Child::wait() {
    Exit e;
    int status = 0;
    // The streams are read meanwhile: a child that fills a pipe waits until it is read.
    // One that does not end by itself is killed after a while, and shows as killed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
        drain(20, true);
    }
    // The process is reaped and its number may be used again, so the destructor must not signal
    // it.
    pid_ = -1;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Bytes written just before the end may still lie in the pipes. The time limit matters when a
    // process the child started still holds a stream open.
    while ((error_ >= 0 || terminal_ >= 0 || output_ >= 0) && std::chrono::steady_clock::now() < deadline)
        drain(100, true);
    if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.err = err_;
    e.out = out_;
    e.terminal = terminal_text_;
    return e;
}

}  // namespace testing_support
