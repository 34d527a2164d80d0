// The scanner of dezarnx with -m on any input, read as one input or two, in a scratch
// directory that already holds files, a directory and links out of it, with the options
// the first byte picks, to the end of the run: only a failing output ends a scan, what was
// there stays unchanged, nothing is written outside, no temporary file is left, and the
// pass-through is the input less whole pieces of it, in order (all of it when the input
// holds nothing that starts a file or a part).
#include "fuzz_support.hpp"
#include "input_scanner.hpp"
#include "output_paths.hpp"
#include "run_control.hpp"
#include "settings.hpp"
#include "temporary_files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fuzzing::require;

void lay_out() {
    fuzzing::put_file("a.txt", "old\n");
    ::mkdir("d", 0777);
    require(::symlink("../outside", "link") == 0 && ::symlink("../outside/kept", "l.bin") == 0, "the links are made");
}

void check_unchanged() {
    struct stat st;
    require(fuzzing::contents_of("a.txt") == "old\n", "no file that was there is overwritten");
    require(::lstat("d", &st) == 0 && S_ISDIR(st.st_mode), "the directory stays");
    require(::lstat("link", &st) == 0 && S_ISLNK(st.st_mode) && ::lstat("l.bin", &st) == 0 && S_ISLNK(st.st_mode), "the links stay");
}

bool no_temporary_file_in(const std::string& directory) {
    const std::vector<std::string> names = fuzzing::names_in(directory);
    // The lock file the run holds while it lives (".zarn-tmp.<run>") may stay; no file of it.
    return std::none_of(names.begin(), names.end(), [](const std::string& n) {
        return n.starts_with(host::temporary_prefix) && n.find('.', host::temporary_prefix.size()) != std::string::npos;
    });
}

// The pieces of an input as the scanner cuts them.
std::vector<std::string_view> pieces_of(std::string_view input) {
    std::vector<std::string_view> pieces;
    while (!input.empty()) {
        const std::size_t lf = input.substr(0, dezarnx::max_piece).find('\n');
        const std::size_t n = lf == std::string_view::npos ? std::min(input.size(), dezarnx::max_piece) : lf + 1;
        pieces.push_back(input.substr(0, n));
        input.remove_prefix(n);
    }
    return pieces;
}

bool starts_nothing(std::string_view input) {
    std::string lower(input);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return input.find("begin ") == std::string_view::npos && input.find("=ybegin") == std::string_view::npos &&
           input.find("(This file must be converted with BinHex 4.0)") == std::string_view::npos &&
           lower.find("content-") == std::string::npos;
}

// Whether passed is what the inputs pass through, each piece passed whole or not at all,
// in order. A piece that stands at the front of what is left may have passed, or been
// taken while a later piece of the same bytes passed: both ways are followed, as the set
// of the places in passed that the pieces so far can have reached.
bool passes(const std::vector<std::string>& inputs, std::string_view passed) {
    std::vector<std::size_t> reached = {0}, next;
    for (const std::string& input : inputs) {
        for (const std::string_view piece : pieces_of(input)) {
            next = reached;
            for (const std::size_t at : reached) {
                if (passed.substr(at).starts_with(piece)) next.push_back(at + piece.size());
            }
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            reached.swap(next);
        }
    }
    return std::binary_search(reached.begin(), reached.end(), passed.size());
}

void check_pass_through(const std::vector<std::string>& inputs, const std::string& passed) {
    require(passes(inputs, passed), "the pass-through is the input less whole pieces, in order");
    std::string whole;
    bool all = true;
    for (const std::string& input : inputs) {
        whole += input;
        all = all && starts_nothing(input);
    }
    require(!all || passed == whole, "an input that starts no file nor part passes through whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    static fuzzing::MemoryFile input, passed;
    // The pass-through goes where it can be read back.
    static const bool redirected = ::dup2(passed.fd(), 1) == 1;
    require(redirected, "standard output is redirected");
    if (size < 2) return 0;
    // The first byte: -n, -k, the strip level, an output directory and whether the input
    // is read as two (cut where the second byte says); the rest is the input.
    const std::int16_t strip_levels[] = {1024, 0, 1, -1};
    dezarnx::settings = {};
    dezarnx::start_outputs_of_run();
    dezarnx::settings.read_mail = 1;
    dezarnx::settings.echo_to_stdout = 1;
    dezarnx::settings.check_only = data[0] & 1;
    dezarnx::settings.keep_partial = (data[0] >> 1) & 1;
    dezarnx::settings.strip_level = strip_levels[(data[0] >> 2) & 3];
    if (data[0] & 0x10) require(!dezarnx::set_output_dir("o"), "the output directory is set");
    lay_out();
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t cut = data[0] & 0x20 ? text.size() * data[1] / 256 : text.size();
    std::vector<std::string> inputs = {text.substr(0, cut)};
    if (cut < text.size()) inputs.push_back(text.substr(cut));
    passed.hold(nullptr, 0);
    {
        auto scanner = std::make_unique<dezarnx::InputScanner>();
        dezarnx::Failure failure;
        for (const std::string& in : inputs) {
            input.hold(reinterpret_cast<const std::uint8_t*>(in.data()), in.size());
            failure = scanner->scan_stream(input.fd());
            using dezarnx::Failed;
            const Failed what = failure.what;
            require(what == Failed::nothing || what == Failed::making_output || what == Failed::opening_output ||
                        what == Failed::writing_output || what == Failed::closing_output || what == Failed::writing_stdout,
                    "only an output that fails ends the scan; an input in memory is read to its end");
            if (failure) break;
        }
        // The end of the run: what the readers hold is settled, then the file under way.
        const int status = dezarnx::end_of_run(*scanner, failure ? dezarnx::report_failure(failure) : dezarnx::status_ok);
        require(status == 0 || status == 3 || status == 4, "the run ends well, damaged, or with an output that failed");
        if (!failure) check_pass_through(inputs, passed.contents());
    }
    const char* tmp = std::getenv("TMPDIR");
    require(no_temporary_file_in(".") && (::access("o", F_OK) != 0 || no_temporary_file_in("o")) &&
                no_temporary_file_in(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp"),
            "no temporary file is left");
    check_unchanged();
    scratch.clear_and_check();
    return 0;
}
