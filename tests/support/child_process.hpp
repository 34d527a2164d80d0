// A program run that the test watches and stops from outside, for what run() cannot show:
// a terminal on standard input or output (a pseudo-terminal, which the child has as its
// controlling terminal, so that a typed Ctrl-C reaches it), an input pipe that stays open
// while the test watches standard error, an output pipe the test reads late or closes,
// and signals sent at chosen moments.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ChildOptions {
    std::string cwd;
    bool stdin_terminal = false;    // else a pipe the test writes to
    bool stdout_terminal = false;   // else a pipe (stdout_pipe), a file (stdout_path) or /dev/null
    bool stdout_pipe = false;
    std::string stdout_path;
    std::vector<int> ignored;       // signals the child starts with ignored, as under nohup
};

class Child {
public:
    // Every other signal starts at its default action, and all unblocked, in the child.
    Child(const std::vector<std::string>& argv, const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // False once the child has closed its end (the test itself ignores SIGPIPE).
    bool write_input(const std::string& bytes);
    void close_input();
    // Keys typed at the terminal, Ctrl-C ("\x03") included.
    void type(const std::string& keys);
    // Standard error so far, once it holds text (empty after a few seconds without it).
    std::string wait_for_error(const std::string& text);
    // Waits until the output pipe is full, so that the child waits to write more; false
    // when that did not happen within a few seconds.
    bool wait_for_full_output();
    // The test stops reading standard output: the child's next write to it fails.
    void close_output();
    void send(int signal);

    struct Exit {
        int status = -1;       // -1 when a signal ended it
        int signal = 0;        // the signal that ended it
        std::string err;       // all of standard error
        std::string out;       // all of the output pipe the test did not close
        std::string terminal;  // the bytes written to the terminal, untranslated
    };
    // Reads every stream until the child has ended (killed after 20 seconds).
    Exit wait();

private:
    void drain(int timeout_ms, bool with_output);

    pid_t pid_ = -1;
    int input_ = -1;     // the pipe to standard input
    int error_ = -1;
    int output_ = -1;
    int terminal_ = -1;  // the terminal's master side
    std::string err_;
    std::string out_;
    std::string terminal_text_;
};

}  // namespace testing_support
