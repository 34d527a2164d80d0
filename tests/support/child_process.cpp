#include "child_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
    int in_pipe[2] = {-1, -1}, err_pipe[2];
    if (::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
    std::string slave;
    if (options.stdin_terminal || options.stdout_terminal) {
        terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) throw std::runtime_error("no pty");
        slave = ::ptsname(terminal_);
    }
    if (!options.stdin_terminal && ::pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int tty = slave.empty() ? -1 : ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(options.stdin_terminal ? tty : in_pipe[0], 0);
        int out = options.stdout_terminal ? tty
                  : ::open(options.stdout_path.empty() ? "/dev/null" : options.stdout_path.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(out, 1);
        ::dup2(err_pipe[1], 2);
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        ::signal(SIGINT, SIG_DFL);
        ::execve(cargv[0], cargv.data(), environ);
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    error_ = err_pipe[0];
    if (!options.stdin_terminal) {
        ::close(in_pipe[0]);
        input_ = in_pipe[1];
    }
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_, error_, terminal_})
        if (fd >= 0) ::close(fd);
}

void Child::write_input(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = ::write(input_, bytes.data() + at, bytes.size() - at);
        if (n <= 0) throw std::runtime_error("write to the child failed");
        at += static_cast<std::size_t>(n);
    }
}

void Child::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

// Reads what standard error and the terminal have, for at most timeout_ms (-1: until both end).
void Child::drain(int timeout_ms) {
    pollfd fds[2] = {{error_, POLLIN, 0}, {terminal_, POLLIN, 0}};
    std::string* sinks[2] = {&err_, &terminal_text_};
    if (::poll(fds, 2, timeout_ms) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            // The end, or EIO once the terminal's last user has gone.
            ::close(fds[i].fd);
            (i == 0 ? error_ : terminal_) = -1;
        }
    }
}

std::string Child::wait_for_error(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (err_.find(text) == std::string::npos && error_ >= 0 && std::chrono::steady_clock::now() < deadline) drain(100);
    return err_.find(text) == std::string::npos ? "" : err_;
}

void Child::send(int signal) { ::kill(pid_, signal); }

Child::Exit Child::wait() {
    Exit e;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    while (error_ >= 0 || terminal_ >= 0) drain(1000);
    if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
    e.err = err_;
    e.terminal = terminal_text_;
    return e;
}

}  // namespace testing_support
