#include "run_control.hpp"

#include "argument_expansion.hpp"
#include "fixed_text.hpp"
#include "input_scanner.hpp"
#include "lines.hpp"
#include "option_parser.hpp"
#include "output_paths.hpp"
#include "settings.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dezarnx {

void usage() {
    std::fprintf(stderr, "usage: %s [-O output_dir] [-p strip_level] [-/UVknl] file... [> ofile]\n", "dezarnx");
}

extern "C" void on_interrupt(int) {
    interrupted = 1;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, nullptr);
}

std::int16_t strip_level_argument(const char* text) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(zarn::leading_number(text)));
}

int report_failure(const Failure& failure) {
    struct Report {
        const char* verb;
        int status;
    };
    Report r{};
    const char* object = failure.object.c_str();
    switch (failure.what) {
    case Failed::nothing: return status_ok;
    case Failed::opening_input: r = {"open", status_cannot_open_input}; break;
    case Failed::reading_input: r = {"read", status_cannot_open_input}; break;
    case Failed::making_output: r = {"make", status_output_failed}; break;
    case Failed::opening_output: r = {"open", status_output_failed}; break;
    case Failed::writing_output: r = {"write", status_output_failed}; break;
    case Failed::closing_output: r = {"close", status_output_failed}; break;
    case Failed::writing_stdout: r = {"write", status_output_failed}; break;
    case Failed::unknown_decode_type:
        std::fprintf(stderr, "xdecode: type = %s\n", object);
        r = {"happen", status_internal_error};
        object = "type";
        break;
    }
    std::fprintf(stderr, "%s: can't %s `%s'.\n", settings.program_name, r.verb, object);
    return r.status;
}

void finish(FileUnderWay& file, int status) {
    file.count_given_up();
    if (!settings.check_only && file.in_file) file.abandon_output();
    // The text passed through must reach its file too: a last buffer that cannot be
    // written is reported, not lost in exit's silent flush.
    if (settings.echo_to_stdout && std::fflush(stdout) != 0) {
        report_failure({Failed::writing_stdout, "stdout"});
        if (status == status_ok) status = status_output_failed;
    }
    if (status == status_ok && file.damaged_files > 0) status = status_damaged;
    std::exit(status);
}

namespace {

// Before any input is read, no file is under way: an option that fails, or a usage error,
// ends the run at once.
[[noreturn]] void usage_exit() {
    usage();
    std::exit(status_usage);
}

// The options into the settings; the index of the first operand.
int parse_options(int argc, char** argv, FileUnderWay& file) {
    OptionScan scan;
    for (int c; (c = get_option(scan, argc, argv, "/O:UVklnp:")) != -1;) {
        const char* option_argument = scan.option_argument;
        switch (c) {
        case 'O':
            if (Failure failure = set_output_dir(option_argument)) finish(file, report_failure(failure));
            break;
        case 'p': settings.strip_level = strip_level_argument(option_argument); break;
        case 'U': settings.upper_names = 1; break;
        case 'k': settings.keep_partial = 1; break;
        case 'n': settings.check_only = 1; break;
        case 'l': settings.long_names = 1; break;
        case 'V': std::fprintf(stderr, "%s %s\n", "dezarnx", "ver. 0.06"); break;
        case '/':
            settings.output_dir[0] = '\0';
            settings.strip_level = Settings{}.strip_level;
            settings.keep_partial = 0;
            settings.check_only = 0;
            settings.upper_names = 0;
            settings.long_names = 0;
            break;
        default: usage_exit();
        }
    }
    return scan.option_index;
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

void stop_if_interrupted(FileUnderWay& file) {
    if (!interrupted) return;
    std::fputs("\n\aInterrupted!!\n", stderr);
    finish(file, status_interrupted);
}

// One input through the scanner; label is what the messages call it.
void decode_from(InputScanner& scanner, int fd, const char* label) {
    std::fprintf(stderr, "Decoding from %s ...\n", label);
    Failure failure = scanner.scan_stream(fd);
    if (failure.what == Failed::reading_input) failure.object = label;
    if (failure) finish(scanner.file_under_way(), report_failure(failure));
}

}  // namespace

void run_control(int argc, char** argv) {
    // The words of the configuration file and of the command line, wildcards expanded.
    xargs::expand_arguments(argc, argv);
    settings.program_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "dezarnx";
    host::choose_text_charset();
    settings.names = host::LocaleNames(host::text_charset_is_utf8());
    InputScanner scanner;
    FileUnderWay& file = scanner.file_under_way();
    const int first_operand = parse_options(argc, argv, file);
    const bool no_operand = first_operand >= argc;
    if (no_operand && ::isatty(0)) usage_exit();
    // Text passed through reaches a redirected standard output byte for byte: binary
    // mode is what this host always has.
    if (!::isatty(1)) {
        settings.echo_to_stdout = 1;
        static char stdout_buffer[stdout_buffer_size];
        std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    }
    install_interrupt_handler();
    if (no_operand) {
        decode_from(scanner, 0, "(stdin)");
        stop_if_interrupted(file);
    }
    // An encoded file still open at the end of one input goes on in the next.
    for (int i = first_operand; i < argc; ++i) {
        const char* operand = argv[i];
        const bool is_stdin = std::strcmp(operand, "-") == 0;
        int fd = 0;
        if (!is_stdin) {
            fd = ::open(operand, O_RDONLY | O_CLOEXEC);
            if (fd < 0) finish(file, report_failure({Failed::opening_input, operand}));
        }
        decode_from(scanner, fd, is_stdin ? "(stdin)" : operand);
        if (!is_stdin) ::close(fd);
        stop_if_interrupted(file);
    }
    finish(file, status_ok);
}

}  // namespace dezarnx
