// The line routers of dezarnx on any input, plain or (with -m) mail, each run twice: as
// the scanner drives it, the whole lines ahead offered at every line start, and piece by
// piece alone. The runs taken many lines at a time must change nothing: the same pieces
// pass through, the same reports, the same files with the same bytes, the same status.
// Each run works in its own directory and ends the run as dezarnx does.
#include "fuzz_support.hpp"
#include "mail_router.hpp"
#include "piece_reader.hpp"
#include "plain_router.hpp"
#include "output_paths.hpp"
#include "run_control.hpp"
#include "settings.hpp"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using fuzzing::require;

struct Run {
    std::string passed;  // the pieces passed through
    std::string reports;  // standard error
    int status = 0;
    bool operator==(const Run&) const = default;
};

// What goes to standard error while it runs, into a file in memory.
class CapturedErrors {
public:
    CapturedErrors() : file_(::memfd_create("reports", 0)), saved_(::dup(2)) { ::dup2(file_, 2); }
    ~CapturedErrors() {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(file_);
    }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    std::string text() const {
        std::string s;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(file_, buffer, sizeof buffer, at);
            if (n <= 0) return s;
            s.append(buffer, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    int file_;
    int saved_;
};

template <typename Router>
dezarnx::Failure read_pieces(Router& router, int fd, std::size_t capacity, bool many_at_once, std::string& passed) {
    std::vector<char> block(capacity);
    dezarnx::PieceReader reader(fd, block.data(), block.size());
    for (;;) {
        if (many_at_once && reader.at_line_start()) {
            const dezarnx::LinesTaken taken = router.take_lines({reader.ahead(), reader.next_line_number()});
            require(taken.lines >= 0 && taken.bytes <= reader.ahead().size(), "lines are taken from what is ahead");
            require((taken.lines == 0) == (taken.bytes == 0), "lines taken have bytes, and bytes are lines");
            if (taken.lines > 0) {
                require(reader.ahead()[taken.bytes - 1] == '\n', "whole lines are taken, line ends and all");
                if (taken.pass_through) passed.append(reader.ahead().data(), taken.bytes);
                reader.take(taken.bytes, taken.lines);
                continue;
            }
        }
        text::Piece piece;
        if (reader.next(piece) != dezarnx::PieceReader::Result::piece) return {};
        dezarnx::Verdict verdict = router.take(piece);
        if (verdict.has_failed()) return std::move(verdict.failure);
        if (verdict.passes_through()) passed += piece.bytes;
    }
}

// One run in the directory named, to the end of the run.
Run run_in(const char* directory, int fd, bool mail, std::size_t capacity, bool many_at_once) {
    require(::mkdir(directory, 0777) == 0 && ::chdir(directory) == 0, "the run's directory is made");
    require(::lseek(fd, 0, SEEK_SET) == 0, "the input is read from its start");
    dezarnx::start_outputs_of_run();
    Run run;
    {
        const CapturedErrors errors;
        dezarnx::FileUnderWay file;
        dezarnx::Failure failure;
        int stopped = dezarnx::status_ok;
        if (mail) {
            auto router = std::make_unique<dezarnx::MailRouter>(file);
            router->start_input();
            failure = read_pieces(*router, fd, capacity, many_at_once, run.passed);
            if (!failure) failure = router->end_input();
            if (failure) stopped = dezarnx::report_failure(failure);
            const dezarnx::Failure at_end = router->end_run(!failure);
            if (at_end && stopped == dezarnx::status_ok) stopped = dezarnx::report_failure(at_end);
        } else {
            dezarnx::PlainRouter router(file);
            failure = read_pieces(router, fd, capacity, many_at_once, run.passed);
            if (failure) stopped = dezarnx::report_failure(failure);
        }
        run.status = dezarnx::end_of_run(file, stopped);
        std::fflush(stderr);
        run.reports = errors.text();
    }
    require(::chdir("..") == 0, "back from the run's directory");
    return run;
}

// The files a run left, with their bytes, a directory deep.
std::vector<std::pair<std::string, std::string>> files_in(const std::string& directory) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : fuzzing::names_in(directory)) {
        const std::string path = directory + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const std::string& inner : fuzzing::names_in(path)) files.emplace_back(name + "/" + inner, fuzzing::contents_of(path + "/" + inner));
        } else {
            files.emplace_back(name, fuzzing::contents_of(path));
        }
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    static fuzzing::MemoryFile input;
    if (size < 1) return 0;
    // The first byte: mail or plain, -n, -k, -l, and the size of the reader's block (the
    // lines ahead end where it does); the rest is the input.
    constexpr std::size_t capacities[] = {256, 300, 1024, 4096, 65536, dezarnx::input_block_size};
    const bool mail = data[0] & 1;
    dezarnx::settings = {};
    dezarnx::settings.read_mail = mail;
    dezarnx::settings.check_only = (data[0] >> 1) & 1;
    dezarnx::settings.keep_partial = (data[0] >> 2) & 1;
    dezarnx::settings.long_names = (data[0] >> 3) & 1;
    const std::size_t capacity = capacities[(data[0] >> 4) % std::size(capacities)];
    input.hold(data + 1, size - 1);
    const Run many = run_in("many", input.fd(), mail, capacity, true);
    const Run one_by_one = run_in("pieces", input.fd(), mail, capacity, false);
    require(many.passed == one_by_one.passed, "the same pieces pass through");
    require(many.reports == one_by_one.reports, "the same reports");
    require(many.status == one_by_one.status, "the same status");
    require(files_in("many") == files_in("pieces"), "the same files with the same bytes");
    scratch.clear_and_check();
    return 0;
}
