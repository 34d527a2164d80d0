// A program run with a live standard input, for what run() cannot show: a terminal on
// standard input or output (a pseudo-terminal), and an input pipe that stays open while
// the test watches standard error and sends signals.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ChildOptions {
    std::string cwd;
    bool stdin_terminal = false;    // else a pipe the test writes to
    bool stdout_terminal = false;   // else a file (stdout_path) or /dev/null
    std::string stdout_path;
};

class Child {
public:
    Child(const std::vector<std::string>& argv, const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void write_input(const std::string& bytes);
    void close_input();
    // Standard error so far, once it holds text (empty after a few seconds without it).
    std::string wait_for_error(const std::string& text);
    void send(int signal);

    struct Exit {
        int status = -1;      // -1 when a signal ended it
        std::string err;      // all of standard error
        std::string terminal; // what reached the terminal, as the terminal shows it
    };
    Exit wait();

private:
    void drain(int timeout_ms);

    pid_t pid_ = -1;
    int input_ = -1;      // the pipe to standard input, or the terminal's master side
    int error_ = -1;
    int terminal_ = -1;
    std::string err_;
    std::string terminal_text_;
};

}  // namespace testing_support
