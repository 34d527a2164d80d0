// From any header name to a new output file, the way dezarnx makes one (open_output, which
// builds its path and creates the file, then the duplicate check at the end line), in a
// scratch directory that holds files, a directory, a file where a directory may be asked
// for, and links out of it: the file made is new, lies below the output directory and is
// no link, nothing that was there changes, and nothing is written outside. In a UTF-8
// locale a header name that is UTF-8 or Shift-JIS text makes a name that is UTF-8; no
// component is longer than a file system takes. The report tells what was made, and a
// copy is removed only for an earlier file that stays. The place and the rules are the
// target's own: no settings are read.
#include "duplicate_check.hpp"
#include "fuzz_support.hpp"
#include "locale_names.hpp"
#include "output_files.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fuzzing::require;

struct Entry {
    const char* name;
    const char* contents;   // a file's bytes, or a link's target
    enum Kind { file, directory, link } kind;
};

const Entry fixture[] = {
    {"a.txt", "old\n", Entry::file},
    {"a.000", "", Entry::file},
    {"d", "", Entry::directory},
    {"d/x.txt", "x\n", Entry::file},
    {"f", "a file where a directory may be asked for\n", Entry::file},
    {"link", "../outside", Entry::link},
    {"dangling", "../outside/nothing", Entry::link},
    {"l.txt", "../outside/kept", Entry::link},
    {"LINK.TXT", "../outside/kept", Entry::link},
};

void lay_out() {
    for (const Entry& e : fixture) {
        if (e.kind == Entry::file) fuzzing::put_file(e.name, e.contents);
        if (e.kind == Entry::directory) ::mkdir(e.name, 0777);
        if (e.kind == Entry::link) require(::symlink(e.contents, e.name) == 0, "the fixture's links are made");
    }
}

bool in_fixture(const std::string& path) {
    for (const Entry& e : fixture) {
        if (path == e.name) return true;
    }
    return false;
}

void check_fixture_unchanged() {
    for (const Entry& e : fixture) {
        struct stat st;
        require(::lstat(e.name, &st) == 0, "what was there stays");
        if (e.kind == Entry::file) require(S_ISREG(st.st_mode) && fuzzing::contents_of(e.name) == e.contents, "an existing file is never overwritten");
        if (e.kind == Entry::directory) require(S_ISDIR(st.st_mode), "a directory stays a directory");
        if (e.kind == Entry::link) {
            char target[PATH_MAX];
            ssize_t n = ::readlink(e.name, target, sizeof target);
            require(S_ISLNK(st.st_mode) && n >= 0 && std::string(target, static_cast<std::size_t>(n)) == e.contents, "a link stays as it was");
        }
    }
}

// The file made: new, a regular file and no link, below the output directory.
void check_made(const std::string& work, const char* output_dir, const dezarnx::OutputFile& output) {
    const std::string name = output.name;
    require(name.compare(0, std::strlen(output_dir), output_dir) == 0, "the path starts with the output directory");
    // The current directory is work.
    const std::string below_work = name.compare(0, work.size() + 1, work + "/") == 0 ? name.substr(work.size() + 1) : name;
    require(!in_fixture(below_work), "the name made is not one that existed");
    struct stat st;
    require(::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode), "the output is a regular file, not a link");
    for (std::size_t start = 0, end; start <= name.size(); start = end + 1) {
        end = std::min(name.find('/', start), name.size());
        require(end - start <= 255, "no component is longer than 255 bytes");
    }
    char* resolved = ::realpath(name.c_str(), nullptr);
    require(resolved != nullptr, "the output's path resolves");
    std::string where = resolved;
    std::free(resolved);
    require(where.compare(0, work.size() + 1, work + "/") == 0, "the output lies below the output directory");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    static const std::string absolute_dir = scratch.work() + "/abs/";
    if (size < 1) return 0;
    // The first byte picks the output directory, the strip level, -U, a UTF-8 locale and
    // -l; the rest is the header name as parse_header leaves it: at most 255 bytes, no NUL.
    const char* const output_dirs[] = {"", "out/", absolute_dir.c_str(), "d/"};
    const std::int16_t strip_levels[] = {1024, 0, 1, 2, 3, -1, 5, 1024};
    const char* output_dir = output_dirs[data[0] & 3];
    std::string header_name(reinterpret_cast<const char*>(data) + 1, size - 1);
    header_name.resize(std::min<std::size_t>(std::strlen(header_name.c_str()), dezarnx::path_size - 1));
    if (header_name.empty()) return 0;

    // Each name is made twice, by the walk on disk and by the run's index of name
    // families, which must make the same name and drop the same copy.
    std::string outcomes[2];
    for (int indexed = 0; indexed < 2; ++indexed) {
        lay_out();
        const bool utf8_locale = ((data[0] >> 6) & 1) != 0;
        const host::LocaleNames names(utf8_locale);
        dezarnx::NameRules rules;
        rules.strip_level = strip_levels[(data[0] >> 2) & 7];
        rules.upper_case = ((data[0] >> 5) & 1) != 0;
        rules.long_names = ((data[0] >> 7) & 1) != 0;
        dezarnx::NameFamilies families;
        dezarnx::OutputPlace place{output_dir, rules, names};
        if (indexed != 0) place.families = &families;

        static dezarnx::OutputFile output;
        const dezarnx::OutputReport report = dezarnx::open_output(output, header_name.c_str(), place);
        const dezarnx::Failure& failure = report.failure;
        require(report.ends_line == (!failure || failure.what == dezarnx::Failed::opening_output),
                "the report line ends once the path is made, and only then");
        require(!report.made || *report.made == output.name, "the report shows the path made");
        outcomes[indexed] = std::to_string(static_cast<int>(failure.what)) + " " + output.name;
        if (failure) {
            require(failure.what == dezarnx::Failed::making_output || failure.what == dezarnx::Failed::opening_output,
                    "a name that cannot be made or opened is told as such");
        } else {
            check_made(scratch.work(), output_dir, output);
            if (utf8_locale && (host::is_utf8(header_name) || host::utf8_spelling(header_name)))
                require(host::is_utf8(output.name), "a name of either spelling makes a UTF-8 name");
            // The end line: the file is closed, then dropped when an earlier name holds its bytes.
            require(output.flush() && output.close(), "the new file is closed");
            const std::string made = output.name;
            if (const std::optional<std::string> earlier = dezarnx::drop_if_duplicate(output, place)) {
                struct stat st;
                require(*earlier != made && ::lstat(earlier->c_str(), &st) == 0 && S_ISREG(st.st_mode),
                        "a copy is dropped for an earlier file that stays");
                require(::lstat(made.c_str(), &st) != 0, "the copy dropped is gone");
                outcomes[indexed] += " copy of " + *earlier;
            }
        }
        output.family = nullptr;  // the index goes with this round
        check_fixture_unchanged();
        scratch.clear_and_check();
    }
    require(outcomes[0] == outcomes[1], "the index makes the names and drops the copies the walk does");
    return 0;
}
