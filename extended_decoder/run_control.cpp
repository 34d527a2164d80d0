#include "run_control.hpp"

#include "argument_expansion.hpp"
#include "fixed_text.hpp"
#include "input_scanner.hpp"
#include "lines.hpp"
#include "option_parser.hpp"
#include "output_paths.hpp"
#include "reports.hpp"
#include "settings.hpp"
#include "temporary_files.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace dezarnx {

void usage() { print_usage(stderr); }

void print_usage(std::FILE* stream) {
    std::fprintf(stream, "usage: %s [-O output_dir] [-p strip_level] [-/UVknlm] file... [> ofile]\n", "dezarnx");
}

void print_version_line(std::FILE* stream) { std::fprintf(stream, "%s %s\n", "dezarnx", "ver. 0.06"); }

extern "C" void on_interrupt(int) {
    interrupted = 1;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    for (int s : interrupt_signals) ::sigaction(s, &ignore, nullptr);
}

std::int16_t strip_level_argument(const char* text) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(zarn::leading_number(text)));
}

int report_failure(const Failure& failure) {
    struct Report {
        const char* verb;
        int status;
    };
    end_report_line();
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
    const Shown shown(object);
    std::fprintf(stderr, "%s: can't %s `%.*s'.\n", settings.program_name, r.verb, shown.width(), shown.data());
    return r.status;
}

int end_of_run(FileUnderWay& file, int status) {
    file.count_given_up();
    if (!settings.check_only && file.in_file) file.abandon_output();
    // The text passed through must reach its file too: a last buffer that cannot be
    // written is reported, not lost in exit's silent flush.
    if (settings.echo_to_stdout && std::fflush(stdout) != 0) {
        report_failure({Failed::writing_stdout, "stdout"});
        if (status == status_ok) status = status_output_failed;
    }
    if (status == status_ok && outputs_passed_over() > 0) status = status_output_failed;
    if (status == status_ok && file.damaged_files > 0) status = status_damaged;
    // No temporary file is left: the run's lock files go now, as they would at exit.
    host::release_idle_directories();
    return status;
}

int end_of_run(InputScanner& scanner, int status) {
    Failure failure = scanner.end_run(status == status_ok);
    if (failure && status == status_ok) status = report_failure(failure);
    return end_of_run(scanner.file_under_way(), status);
}

namespace {

// Before any input is read, no file is under way: an option that fails, or a usage error,
// ends the run at once.
int usage_status() {
    usage();
    return status_usage;
}

constexpr const char* help_text =
    "Finds every file encoded in mails or postings (zarn text of all three types, and\n"
    "uuencode), decodes each below the output directory under a name that overwrites\n"
    "nothing, and passes every other line through to standard output when it is\n"
    "redirected. With no file, standard input is read.\n"
    "\n"
    "  -O output_dir   write the files below output_dir, made when missing\n"
    "  -p strip_level  drop this many leading directories of each name (default: all)\n"
    "  -U              upper-case the names made\n"
    "  -l              keep long names (cut only at 255 bytes) in place of 8.3 names\n"
    "  -m              read mail as mail too: MIME parts and their names, yEnc, xxencode\n"
    "  -k              keep a file whose end line never came\n"
    "  -n              check only: write no file\n"
    "  -V              print the version line and go on\n"
    "  -/              forget every option given before it\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Options may also stand in dezarnx.cfg beside the program; the command line comes\n"
    "after them.\n"
    "\n"
    "Exit status: 0 when all went well; 1 for a usage error or an interruption;\n"
    "2 when an input cannot be opened or read; 3 when an output cannot be made or\n"
    "written; 4 when a file was damaged (its size line disagreed, or its end line\n"
    "never came).\n"
    "\n"
    "See dezarnx(1).\n";

// --help and --version end the run at once, before any input is read; their text goes
// to standard output, which must take it.
int help_or_version(bool help) {
    if (help) {
        print_usage(stdout);
        std::fputs(help_text, stdout);
    } else {
        print_version_line(stdout);
        std::fputs("dezarnx (zarn tools) " ZARN_PACKAGE_VERSION "\n", stdout);
    }
    if (std::fflush(stdout) != 0) return report_failure({Failed::writing_stdout, "stdout"});
    return status_ok;
}

// The options as read: the index of the first operand, or the status of a run that ends
// before any input is read.
struct Options {
    int first_operand = 0;
    std::optional<int> status;
};

// The options into the settings. --help and --version, the only long options, count
// wherever an option may stand.
Options parse_options(int argc, char** argv, FileUnderWay& file) {
    OptionScan scan;
    for (;;) {
        if (scan.option_position == 1 && scan.option_index < argc) {
            const std::string_view word = argv[scan.option_index];
            if (word == "--help" || word == "--version") return {0, help_or_version(word == "--help")};
        }
        const int c = get_option(scan, argc, argv, "/O:UVklmnp:");
        if (c == -1) break;
        const char* option_argument = scan.option_argument;
        switch (c) {
        case 'O':
            // An empty word (a variable left unset) names no directory.
            if (*option_argument == '\0') return {0, usage_status()};
            if (Failure failure = set_output_dir(option_argument)) return {0, end_of_run(file, report_failure(failure))};
            break;
        case 'p': settings.strip_level = strip_level_argument(option_argument); break;
        case 'U': settings.upper_names = 1; break;
        case 'k': settings.keep_partial = 1; break;
        case 'n': settings.check_only = 1; break;
        case 'l': settings.long_names = 1; break;
        case 'm': settings.read_mail = 1; break;
        case 'V': print_version_line(stderr); break;
        case '/':
            settings.output_dir[0] = '\0';
            settings.strip_level = Settings{}.strip_level;
            settings.keep_partial = 0;
            settings.check_only = 0;
            settings.upper_names = 0;
            settings.long_names = 0;
            settings.read_mail = 0;
            break;
        default: return {0, usage_status()};
        }
    }
    return {scan.option_index, std::nullopt};
}

// The interrupt signals set the flag, which the scanner tests after every piece, and
// which ends a wait for input at once (the piece reader lets them in there). SA_RESTART
// keeps every other call whole. A signal that was ignored when the run began (under
// nohup, in a background job) stays ignored.
void install_interrupt_handler() {
    struct sigaction action{};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : interrupt_signals) sigaddset(&action.sa_mask, s);
    for (int s : interrupt_signals) {
        struct sigaction before{};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) ::sigaction(s, &action, nullptr);
    }
    ::sigprocmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
}

// A standard output whose reader has gone, and a file that grows past the size limit,
// make the write fail, which is reported and ends the run through finish, instead of
// ending the process where it stands.
void ignore_write_signals() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

// An operand opened for reading. Opening a FIFO that no one writes to yet would wait where
// no interrupt can end it; opened without waiting, it is waited for as any pipe is.
int open_input(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// One input through the scanner; label is what the messages call it. The status the run
// stops with when the input failed or the run was interrupted, else status_ok.
int decode_from(InputScanner& scanner, int fd, const char* label) {
    const Shown shown(label);
    std::fprintf(stderr, "Decoding from %.*s ...\n", shown.width(), shown.data());
    Failure failure = scanner.scan_stream(fd);
    if (failure.what == Failed::reading_input && failure.object.empty()) failure.object = label;
    if (failure) return report_failure(failure);
    if (!interrupted) return status_ok;
    std::fputs("\n\aInterrupted!!\n", stderr);
    return status_interrupted;
}

// The operands one after another (standard input when there are none), an encoded file
// still open at the end of one going on in the next: the status the reading stopped with,
// status_ok when every input was read.
int read_inputs(InputScanner& scanner, int argc, char** argv, int first_operand) {
    if (first_operand >= argc) return decode_from(scanner, 0, "(stdin)");
    for (int i = first_operand; i < argc; ++i) {
        const char* operand = argv[i];
        const bool is_stdin = std::strcmp(operand, "-") == 0;
        int fd = 0;
        if (!is_stdin) {
            fd = open_input(operand);
            if (fd < 0) return report_failure({Failed::opening_input, operand});
        }
        const int status = decode_from(scanner, fd, is_stdin ? "(stdin)" : operand);
        if (!is_stdin) ::close(fd);
        if (status != status_ok) return status;
    }
    return status_ok;
}

}  // namespace

int run_control(int argc, char** argv) {
    // The words of the configuration file and of the command line, wildcards expanded.
    xargs::expand_arguments(argc, argv);
    settings.program_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "dezarnx";
    settings.reports_to_terminal = ::isatty(2);
    // Each report line reaches standard error in one write, whole.
    static char stderr_buffer[4096];
    std::setvbuf(stderr, stderr_buffer, _IOLBF, sizeof stderr_buffer);
    host::set_leftover_report(report_leftover);
    host::choose_text_charset();
    settings.names = host::LocaleNames(host::text_charset_is_utf8());
    InputScanner scanner;
    const Options options = parse_options(argc, argv, scanner.file_under_way());
    if (options.status) return *options.status;
    if (options.first_operand >= argc && ::isatty(0)) return usage_status();
    // Text passed through reaches a redirected standard output byte for byte: binary
    // mode is what this host always has.
    if (!::isatty(1)) {
        settings.echo_to_stdout = 1;
        static char stdout_buffer[stdout_buffer_size];
        std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    }
    install_interrupt_handler();
    ignore_write_signals();
    return end_of_run(scanner, read_inputs(scanner, argc, argv, options.first_operand));
}

}  // namespace dezarnx
