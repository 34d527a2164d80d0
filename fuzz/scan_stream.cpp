// The scanner of dezarnx on any input held in memory, in a scratch directory that already
// holds files, a directory and links out of it, with the options the first byte picks:
// only a failing output ends the scan, what was there stays unchanged, and nothing is
// written outside.
#include "fuzz_support.hpp"
#include "input_scanner.hpp"
#include "output_paths.hpp"
#include "run_control.hpp"
#include "settings.hpp"

#include <memory>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fuzzing::require;

void lay_out() {
    fuzzing::put_file("a.txt", "old\n");
    fuzzing::put_file("b", "");
    ::mkdir("d", 0777);
    require(::symlink("../outside", "link") == 0 && ::symlink("../outside/kept", "l.txt") == 0, "the links are made");
}

void check_unchanged() {
    struct stat st;
    require(fuzzing::contents_of("a.txt") == "old\n" && fuzzing::contents_of("b").empty(), "no file that was there is overwritten");
    require(::lstat("d", &st) == 0 && S_ISDIR(st.st_mode), "the directory stays");
    require(::lstat("link", &st) == 0 && S_ISLNK(st.st_mode) && ::lstat("l.txt", &st) == 0 && S_ISLNK(st.st_mode),
            "the links stay");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    static fuzzing::MemoryFile input;
    if (size < 2) return 0;
    // The first byte: -n, -k, the pass-through, the strip level, whether text comes first
    // that ends a little before the end of the scanner's first block (by as much as the
    // second byte says), and reports shown as on a terminal; the rest is the input.
    const std::int16_t strip_levels[] = {1024, 0, 1, -1};
    dezarnx::settings = {};
    dezarnx::start_outputs_of_run();
    dezarnx::settings.check_only = data[0] & 1;
    dezarnx::settings.keep_partial = (data[0] >> 1) & 1;
    dezarnx::settings.echo_to_stdout = (data[0] >> 2) & 1;
    dezarnx::settings.strip_level = strip_levels[(data[0] >> 3) & 3];
    dezarnx::settings.reports_to_terminal = (data[0] >> 6) & 1;
    lay_out();
    std::string text;
    if (data[0] & 0x20) {
        text.assign(dezarnx::input_block_size - 1 - data[1], 'x');
        for (std::size_t i = 63; i < text.size(); i += 64) text[i] = '\n';
        text += '\n';
    }
    text.append(reinterpret_cast<const char*>(data) + 2, size - 2);
    input.hold(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

    {
        auto scanner = std::make_unique<dezarnx::InputScanner>();
        const dezarnx::Failure failure = scanner->scan_stream(input.fd());
        using dezarnx::Failed;
        const Failed what = failure.what;
        require(what == Failed::nothing || what == Failed::making_output || what == Failed::opening_output ||
                    what == Failed::writing_output || what == Failed::closing_output || what == Failed::writing_stdout,
                "only an output that fails ends the scan; an input in memory is read to its end");
        // The end of the run: a file whose end line never came is given up.
        const int status = dezarnx::end_of_run(*scanner, failure ? dezarnx::report_failure(failure) : dezarnx::status_ok);
        require(status == 0 || status == 3 || status == 4, "the run ends well, damaged, or with an output that failed");
    }
    check_unchanged();
    scratch.clear_and_check();
    return 0;
}
