#include "run_control.hpp"

#include "argument_expansion.hpp"
#include "fixed_text.hpp"
#include "input_scanner.hpp"
#include "lines.hpp"
#include "option_parser.hpp"
#include "output_paths.hpp"
#include "reports.hpp"
#include "run_progress.hpp"
#include "settings.hpp"
#include "temporary_files.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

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
    std::fprintf(stderr, "%s: can't %s `%.*s'.", settings.program_name, r.verb, shown.width(), shown.data());
    if (failure.error != 0) std::fprintf(stderr, " (%s)", std::strerror(failure.error));
    std::fputs("\n", stderr);
    return r.status;
}

namespace {

// The run went through all its inputs, some of which may have failed: what it leaves is
// still settled, and a failure of an output then wins over theirs.
bool read_every_input(int status) { return status == status_ok || status == status_cannot_open_input; }

}  // namespace

int end_of_run(FileUnderWay& file, int status) {
    file.count_given_up();
    if (!settings.check_only && file.in_file) file.abandon_output();
    // The text passed through must reach its file too: a last buffer that cannot be
    // written is reported, not lost in exit's silent flush.
    if (settings.echo_to_stdout && std::fflush(stdout) != 0) {
        const int failed = report_failure({Failed::writing_stdout, "stdout", errno});
        if (read_every_input(status)) status = failed;
    }
    if (read_every_input(status) && outputs_passed_over() > 0) status = status_output_failed;
    if (status == status_ok && file.damaged_files > 0) status = status_damaged;
    // No temporary file is left: the run's lock files go now, as they would at exit.
    host::release_idle_directories();
    return status;
}

int end_of_run(InputScanner& scanner, int status) {
    Failure failure = scanner.end_run(read_every_input(status));
    if (failure && read_every_input(status)) status = report_failure(failure);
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
    "  -m              read mail as mail too: MIME parts and their names, yEnc,\n"
    "                  xxencode, BinHex, files posted in parts in any order or\n"
    "                  quoted in a reply\n"
    "  -k              keep a file whose end line never came\n"
    "  -n              check only: write no file\n"
    "  -V              print the version line and go on\n"
    "  -/              forget every option given before it\n"
    "  -h, --help      print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Options may also stand in ~/.config/zarn/dezarnx.cfg (or in $XDG_CONFIG_HOME)\n"
    "and in dezarnx.cfg beside the program, read in that order, before the command\n"
    "line. For mail of today, put \"-m -l\" in your own file.\n"
    "\n"
    "A run that finds nothing says \"no encoded file found.\" on standard error.\n"
    "Exit status: 0 when all went well; 1 for a usage error or an interruption;\n"
    "2 when an input cannot be opened or read (the others are still read); 3 when an\n"
    "output cannot be made or written; 4 when a file was damaged (its size line\n"
    "disagreed, or its end line never came).\n"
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
    if (std::fflush(stdout) != 0) return report_failure({Failed::writing_stdout, "stdout", errno});
    return status_ok;
}

// The option letters; -h is --help.
constexpr const char* option_letters = "/O:UVhklmnp:";

// The long words that count wherever an option may stand: true for --help or --version,
// with help telling which.
bool is_help_or_version(const char* word, bool& help) {
    help = std::strcmp(word, "--help") == 0;
    return help || std::strcmp(word, "--version") == 0;
}

// The options as read: the index of the first operand, or the status of a run that ends
// before any input is read.
struct Options {
    int first_operand = 0;
    std::optional<int> status;
};

// An option that a word of a configuration file gave and that could not be taken: the
// file is named after the option's own message, so that the user knows where to look.
void name_its_file(const char* word, const char* file) {
    if (file == nullptr) return;
    const Shown shown_word(word);
    const Shown shown_file(file);
    std::fprintf(stderr, "%s: `%.*s' comes from `%.*s'.\n", settings.program_name, shown_word.width(), shown_word.data(),
                 shown_file.width(), shown_file.data());
}

void forget_options() {
    settings.output_dir[0] = '\0';
    settings.strip_level = Settings{}.strip_level;
    settings.keep_partial = 0;
    settings.check_only = 0;
    settings.upper_names = 0;
    settings.long_names = 0;
    settings.read_mail = 0;
}

// One option into the settings; the status of a run that ends there, or nullopt. word is
// the word it stands in, file the configuration file that word came from (or null).
std::optional<int> take_option(int c, const char* argument, const char* word, const char* file, FileUnderWay& output) {
    switch (c) {
    case 'O':
        // An empty word (a variable left unset) names no directory.
        if (*argument == '\0') {
            name_its_file(word, file);
            return usage_status();
        }
        if (Failure failure = set_output_dir(argument)) {
            const int status = report_failure(failure);
            name_its_file(word, file);
            return end_of_run(output, status);
        }
        break;
    case 'p': settings.strip_level = strip_level_argument(argument); break;
    case 'U': settings.upper_names = 1; break;
    case 'k': settings.keep_partial = 1; break;
    case 'n': settings.check_only = 1; break;
    case 'l': settings.long_names = 1; break;
    case 'm': settings.read_mail = 1; break;
    case 'V': print_version_line(stderr); break;
    case 'h': return help_or_version(true);
    case '/': forget_options(); break;
    default: name_its_file(word, file); return usage_status();
    }
    return std::nullopt;
}

// The options into the settings. --help and --version, the only long options, count
// wherever an option may stand; sources tells which words came from which file.
Options parse_options(int argc, char** argv, const xargs::WordSources& sources, FileUnderWay& file) {
    OptionScan scan;
    for (;;) {
        bool help = false;
        if (scan.option_position == 1 && scan.option_index < argc && is_help_or_version(argv[scan.option_index], help))
            return {0, help_or_version(help)};
        const int at = scan.option_index;
        const int c = get_option(scan, argc, argv, option_letters);
        if (c == -1) break;
        if (std::optional<int> status = take_option(c, scan.option_argument, argv[at], sources.file_of(at), file))
            return {0, status};
    }
    return {scan.option_index, std::nullopt};
}

// Whether the words ask for help or the version where an option may stand among them,
// before any word that they refuse; the scan only looks, and says nothing.
bool asks_for_help_or_version(int argc, char** argv) {
    OptionScan scan;
    scan.quiet = true;
    for (;;) {
        bool help = false;
        if (scan.option_position == 1 && scan.option_index < argc && is_help_or_version(argv[scan.option_index], help))
            return true;
        const int c = get_option(scan, argc, argv, option_letters);
        if (c == 'h') return true;
        if (c == -1 || c == '?') return false;
    }
}

// The options of the whole argument list. When the command line's own words ask for help
// or the version, they are answered as the command line alone gives them, whatever the
// configuration files hold (a word they refuse, an operand, an option that would take the
// next word as its value).
Options read_options(int argc, char** argv, const xargs::WordSources& sources, FileUnderWay& file) {
    if (sources.site_end > 1) {
        std::vector<char*> own{argv[0]};
        own.insert(own.end(), argv + std::min(sources.site_end, argc), argv + argc);
        own.push_back(nullptr);
        const int own_count = static_cast<int>(own.size()) - 1;
        if (asks_for_help_or_version(own_count, own.data())) return parse_options(own_count, own.data(), {}, file);
    }
    return parse_options(argc, argv, sources, file);
}

// A run that went through its inputs and found no encoded file (nor, with -m, an
// attachment) says so, and, when an input was MIME mail read without -m, that -m reads
// it: a script can tell this from a run that found its files. The status stays.
void say_if_nothing_was_found(const FileUnderWay& file, int status) {
    if (!read_every_input(status) || run_tally.inputs_read == 0) return;
    if (run_tally.files_completed + run_tally.attachments + file.damaged_files > 0) return;
    std::fputs("no encoded file found.\n", stderr);
    if (run_tally.mime_unread && !settings.read_mail) std::fputs("some input holds MIME mail; -m reads it.\n", stderr);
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
// no interrupt can end it; opened without waiting, it is waited for as any pipe is. A
// regular file's reads never wait, so it keeps the flag: two calls less a file.
int open_input(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// One input through the scanner; label is what the messages call it. The status the run
// stops with when it was interrupted or an output failed; status_cannot_open_input when
// the input could not be read to its end, which ends that input only; else status_ok.
int decode_from(InputScanner& scanner, RunProgress& progress, int fd, const char* label) {
    const Shown shown(label);
    std::fprintf(stderr, "Decoding from %.*s ...\n", shown.width(), shown.data());
    progress.begin_input(label, fd);
    Failure failure = scanner.scan_stream(fd);
    bool unread = false;
    // A read that fails ends what was being read, the input or a message it joined, and
    // the rest is read on.
    while (failure.what == Failed::reading_input) {
        if (failure.object.empty()) failure.object = label;
        report_failure(failure);
        unread = true;
        failure = interrupted ? Failure{} : scanner.end_input();
    }
    if (failure) return report_failure(failure);
    if (interrupted) {
        std::fputs("\n\aInterrupted!!\n", stderr);
        return status_interrupted;
    }
    if (unread) return status_cannot_open_input;
    ++run_tally.inputs_read;
    return status_ok;
}

// The operands one after another (standard input when there are none), an encoded file
// still open at the end of one going on in the next. One that cannot be opened or read is
// reported and the run goes on with the next: the status is then status_cannot_open_input
// at the end, unless an interrupt or an output failure stops the reading first, with its
// own status. status_ok when every input was read.
int read_inputs(InputScanner& scanner, RunProgress& progress, int argc, char** argv, int first_operand) {
    if (first_operand >= argc) return decode_from(scanner, progress, 0, "(stdin)");
    int status = status_ok;
    for (int i = first_operand; i < argc; ++i) {
        const char* operand = argv[i];
        const bool is_stdin = std::strcmp(operand, "-") == 0;
        int fd = 0;
        if (!is_stdin) {
            fd = open_input(operand);
            if (fd < 0) {
                status = report_failure({Failed::opening_input, operand, errno});
                continue;
            }
        }
        const int input_status = decode_from(scanner, progress, fd, is_stdin ? "(stdin)" : operand);
        if (!is_stdin) ::close(fd);
        if (input_status == status_cannot_open_input) {
            status = input_status;
        } else if (input_status != status_ok) {
            return input_status;
        }
    }
    return status;
}

}  // namespace

int run_control(int argc, char** argv) {
    // The words of the configuration files and of the command line, wildcards expanded.
    const xargs::WordSources sources = xargs::expand_arguments(argc, argv);
    settings.program_name = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "dezarnx";
    settings.reports_to_terminal = ::isatty(2);
    // Each report line reaches standard error in one write, whole.
    static char stderr_buffer[4096];
    std::setvbuf(stderr, stderr_buffer, _IOLBF, sizeof stderr_buffer);
    host::set_leftover_report(report_leftover);
    host::choose_text_charset();
    settings.names = host::LocaleNames(host::text_charset_is_utf8());
    InputScanner scanner;
    const Options options = read_options(argc, argv, sources, scanner.file_under_way());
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
    // On a terminal the run shows where it is, and what it did at the end.
    RunProgress progress;
    if (settings.reports_to_terminal) progress.start();
    scanner.show_progress_on(progress);
    const int status = end_of_run(scanner, read_inputs(scanner, progress, argc, argv, options.first_operand));
    say_if_nothing_was_found(scanner.file_under_way(), status);
    if (settings.reports_to_terminal)
        std::fputs(summary_line(run_tally, scanner.file_under_way().damaged_files, settings.check_only != 0).c_str(), stderr);
    progress.stop();
    return status;
}

}  // namespace dezarnx
