// dezarnx -m on archives of files posted in parts, arranged by the input: a few files in
// any of the forms posters use, their parts shuffled, repeated, dropped, interleaved,
// with replies between them and the archive cut into two inputs, read to the end of the
// run in a scratch directory. Whatever the arrangement: a file whose parts all came is
// made, exact, under its name; a file that lacks a part is not there (with -k it may be,
// with what came); no other file is made, nothing outside the output directory, and no
// temporary file is left; the run ends with status 4 exactly when a part of a file that
// came never did.
#include "fuzz_support.hpp"
#include "input_scanner.hpp"
#include "output_paths.hpp"
#include "parts_support.hpp"
#include "run_control.hpp"
#include "settings.hpp"
#include "temporary_files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

// The test support's converter runs iconv as a program; the forms used here need none.
std::optional<std::string> testing_support::iconv_convert(const std::string&, const std::string&, const std::string&) {
    return std::nullopt;
}

namespace {

using fuzzing::require;
using parts_testing::Form;

// The input's bytes, read one at a time; zero once they are used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned next() { return at_ < size_ ? data_[at_++] : 0u; }
    bool left() const { return at_ < size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string bytes_of(unsigned seed, std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

const Form forms[] = {Form::uu_subject,   Form::uu_uuenview,    Form::uu_section,    Form::xx_subject,
                      Form::zarn_sjis,    Form::zarn_base64,    Form::zarn_qp,       Form::zarn_markers,
                      Form::binhex_subject, Form::binhex_dashes, Form::binhex_base64};

// A reply between the parts: the part's Subject, prose, and a line that begins as a
// header line does.
std::string reply(const parts_testing::Posted& p, std::size_t part) {
    return "From: reader@example.org\nSubject: Re: " + p.name + " (" + std::to_string(part + 1) + "/" +
           std::to_string(p.parts.size()) + ")\n\nThanks!\nbegin 10 minutes early.\n> " + p.name + "\n";
}

// A temporary file, or what a run made that is none of its outputs; the lock file the run
// holds while it lives (".zarn-tmp.<run>") may stay, no file of it.
bool is_temporary(const std::string& name) {
    const bool run_lock = name.starts_with(host::temporary_prefix) && name.find('.', host::temporary_prefix.size()) == std::string::npos;
    return !name.empty() && name[0] == '.' && !run_lock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    static fuzzing::MemoryFile input, passed;
    static const bool redirected = ::dup2(passed.fd(), 1) == 1;
    require(redirected, "standard output is redirected");
    if (size < 3) return 0;
    Bytes in(data, size);
    const unsigned options = in.next();
    dezarnx::settings = {};
    dezarnx::start_outputs_of_run();
    dezarnx::settings.read_mail = 1;
    dezarnx::settings.echo_to_stdout = 1;
    dezarnx::settings.check_only = options & 1;
    dezarnx::settings.keep_partial = (options >> 1) & 1;
    const bool into_o = (options >> 2) & 1;
    if (into_o) require(!dezarnx::set_output_dir("o"), "the output directory is set");

    // One to three files, each in a form and a number of parts of its own.
    const unsigned shape = in.next();
    std::vector<parts_testing::Posted> files;
    for (unsigned k = 0; k <= shape % 3; ++k) {
        const unsigned f = in.next();
        const std::string name = "f" + std::to_string(k) + ".bin";
        files.push_back(parts_testing::posted(forms[f % std::size(forms)], name, bytes_of(f + k, 200 + 40 * (f % 16)), 2 + f / 64));
    }
    // The articles, in order; then each byte of the input takes one of them out of turn,
    // sends one again, drops one, or puts a reply between.
    std::vector<std::pair<std::size_t, std::size_t>> left;  // file, part
    for (std::size_t k = 0; k < files.size(); ++k)
        for (std::size_t i = 0; i < files[k].parts.size(); ++i) left.emplace_back(k, i);
    std::vector<std::string> articles;
    std::vector<std::set<std::size_t>> came(files.size());
    std::vector<std::pair<std::size_t, std::size_t>> sent;
    auto send = [&](std::pair<std::size_t, std::size_t> a) {
        articles.push_back(parts_testing::article(files[a.first], a.second));
        came[a.first].insert(a.second);
        sent.push_back(a);
    };
    while (in.left() && !left.empty()) {
        const unsigned b = in.next();
        const std::size_t at = (b & 63) % left.size();
        switch (b >> 6) {
        case 0: send(left[at]), left.erase(left.begin() + static_cast<std::ptrdiff_t>(at)); break;
        case 1: if (!sent.empty()) send(sent[(b & 63) % sent.size()]); break;
        case 2: left.erase(left.begin() + static_cast<std::ptrdiff_t>(at)); break;
        case 3: articles.push_back(reply(files[left[at].first], left[at].second)); break;
        }
    }
    for (const auto& a : left) send(a);
    // In one mailbox, or two, cut between articles.
    const std::size_t cut = (options >> 3) % (articles.size() + 1);
    std::vector<std::string> inputs = {parts_testing::mailbox({articles.begin(), articles.begin() + static_cast<std::ptrdiff_t>(cut)}),
                                       parts_testing::mailbox({articles.begin() + static_cast<std::ptrdiff_t>(cut), articles.end()})};

    passed.hold(nullptr, 0);
    int status = 0;
    dezarnx::Failure failure;
    {
        auto scanner = std::make_unique<dezarnx::InputScanner>();
        for (const std::string& text : inputs) {
            input.hold(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            failure = scanner->scan_stream(input.fd());
            using dezarnx::Failed;
            const Failed what = failure.what;
            if (failure) std::fprintf(stderr, "failed: %d %s\n", static_cast<int>(what), failure.object.c_str());
            // The run's output directory, held from one run to the next in this process,
            // is removed between them: only an output that fails ends the scan.
            require(what == Failed::nothing || what == Failed::making_output || what == Failed::opening_output,
                    "an archive in memory is read to its end");
            if (failure) break;
        }
        status = dezarnx::end_of_run(*scanner, failure ? dezarnx::report_failure(failure) : dezarnx::status_ok);
    }
    if (failure || status == dezarnx::status_output_failed) {
        scratch.clear_and_check();
        return 0;
    }
    // A file none of whose parts came is none the run knows of.
    bool lacking = false;
    for (std::size_t k = 0; k < files.size(); ++k) lacking = lacking || (!came[k].empty() && came[k].size() < files[k].parts.size());
    require(status == (lacking ? 4 : 0), "status 4 exactly when a part never came");

    const std::string directory = into_o ? "o" : ".";
    std::map<std::string, std::string> made;
    if (::access(directory.c_str(), F_OK) == 0) {
        for (const std::string& name : fuzzing::names_in(directory)) {
            if (into_o || name != "o") made[name] = fuzzing::contents_of(directory + "/" + name);
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    for (const std::string& name : fuzzing::names_in(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp")) {
        // Other runs of the fuzzer may share the directory: only this one's files count.
        const bool ours = name.find("." + std::to_string(::getpid()) + ".") != std::string::npos;
        if (ours && is_temporary(name)) std::fprintf(stderr, "left: %s\n", name.c_str());
        require(!ours || !is_temporary(name), "no temporary file is left");
    }
    for (const auto& entry : made) {
        const std::string& name = entry.first;
        const std::string& bytes = entry.second;
        if (is_temporary(name)) std::fprintf(stderr, "left: %s\n", name.c_str());
        require(!is_temporary(name), "no temporary file is left");
        if (name.starts_with(host::temporary_prefix)) continue;
        const auto file = std::find_if(files.begin(), files.end(), [&](const auto& p) { return p.name == name; });
        // Prose that begins as a header does makes a file where no file of parts waits,
        // as ever; given up, it stays only with -k.
        if (name.starts_with("minutes_") && dezarnx::settings.keep_partial) continue;
        if (file == files.end()) std::fprintf(stderr, "made: %s\n", name.c_str());
        require(file != files.end(), "no file is made but the files posted");
        const std::size_t k = static_cast<std::size_t>(file - files.begin());
        const bool whole = came[k].size() == file->parts.size();
        require(!dezarnx::settings.check_only, "-n makes no file");
        require(whole || dezarnx::settings.keep_partial, "a file that lacks a part is not there");
        require(!whole || bytes == file->bytes, "a file whose parts all came is exact");
    }
    if (!dezarnx::settings.check_only) {
        for (std::size_t k = 0; k < files.size(); ++k)
            require(came[k].size() < files[k].parts.size() || made.count(files[k].name), "a file whose parts all came is made");
    }
    scratch.clear_and_check();
    return 0;
}
