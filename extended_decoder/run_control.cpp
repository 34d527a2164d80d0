#include "run_control.hpp"

#include "argument_expansion.hpp"
#include "input_scanner.hpp"
#include "line_decoder.hpp"
#include "option_parser.hpp"
#include "output_paths.hpp"
#include "shared_state.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dezarnx {

void usage() {
    std::fprintf(stderr, "usage: %s [-O output_dir] [-p strip_level] [-/UVkn] file... [> ofile]\n", "dezarnx");
}

extern "C" void on_interrupt(int) {
    interrupted = 1;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, nullptr);
}

std::int16_t strip_level_argument(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<std::uint32_t>(*text - '0');
    if (negative) value = 0 - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

namespace {

[[noreturn]] void usage_exit() {
    usage();
    std::exit(status_usage);
}

void parse_options(int argc, char** argv) {
    for (int c; (c = get_option(argc, argv, "/O:UVknp:")) != -1;) {
        switch (c) {
        case 'O': set_output_dir(option_argument); break;
        case 'p': settings.strip_level = strip_level_argument(option_argument); break;
        case 'U': settings.upper_names = 1; break;
        case 'k': settings.keep_partial = 1; break;
        case 'n': settings.check_only = 1; break;
        case 'V': std::fprintf(stderr, "%s %s\n", "dezarnx", "ver. 0.06"); break;
        case '/':
            settings.output_dir[0] = '\0';
            settings.strip_level = 1024;
            settings.keep_partial = 0;
            settings.check_only = 0;
            settings.upper_names = 0;
            break;
        default: usage_exit();
        }
    }
}

// The handler is installed with SA_RESTART and SIGINT is held back but while the scanner
// waits for input: no write or other call of the run is cut short by an interrupt, and
// the wait on an idle pipe or terminal ends at once.
void install_interrupt_handler() {
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

void stop_if_interrupted() {
    if (!interrupted) return;
    std::fputs("\n\aInterrupted!!\n", stderr);
    finish(status_usage);
}

// One input through the scanner; label is what the messages call it.
void decode_from(int fd, const char* label) {
    std::fprintf(stderr, "Decoding from %s ...\n", label);
    if (scan_stream(fd) < 0) fail("read", label, status_cannot_open_input);
}

}  // namespace

void run_control(int argc, char** argv) {
    // The words of the configuration file and of the command line, wildcards expanded.
    xargs::expand_arguments(argc, argv);
    settings.program_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "dezarnx";
    parse_options(argc, argv);
    const bool no_operand = option_index >= argc;
    if (no_operand && ::isatty(0)) usage_exit();
    // Text passed through reaches a redirected standard output byte for byte: binary
    // mode is what this host always has.
    if (!::isatty(1)) {
        settings.echo_to_stdout = 1;
        std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    }
    install_interrupt_handler();
    build_cell_index();
    if (no_operand) {
        decode_from(0, "(stdin)");
        stop_if_interrupted();
    }
    // The scanner reads each input's descriptor into input_buffer itself; an encoded
    // file still open at the end of one input goes on in the next.
    for (int i = option_index; i < argc; ++i) {
        const char* operand = argv[i];
        const bool is_stdin = std::strcmp(operand, "-") == 0;
        int fd = 0;
        if (!is_stdin) {
            fd = ::open(operand, O_RDONLY | O_CLOEXEC);
            if (fd < 0) fail("open", operand, status_cannot_open_input);
        }
        decode_from(fd, is_stdin ? "(stdin)" : operand);
        if (!is_stdin) ::close(fd);
        stop_if_interrupted();
    }
    finish(status_ok);
}

}  // namespace dezarnx
