#include "duplicate_check.hpp"

#include "name_rules.hpp"
#include "name_spellings.hpp"
#include "temporary_files.hpp"

#include <algorithm>
#include <vector>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dezarnx {

using host::Descriptor;

namespace {

// The blocks in which the duplicate check compares two files.
constexpr std::size_t compared_block_size = 16384;

// Anything at all by that name in directory, a dangling link included.
bool exists(int directory, const char* name) {
    struct stat status;
    return ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The acceptance test for the new output, closed and held open as own: a candidate path
// whose last component names a file in the output's directory. The output's own name
// stops the walk; an earlier file with the same bytes stops it too, and the output is
// removed, that file's path left in earlier. A candidate that another run is still
// writing is locked, and so never the same.
bool same_file_check(const char* candidate, const OutputFile& output, int own, std::optional<std::string>& earlier) {
    if (std::strcmp(candidate, output.name) == 0) return true;
    const Descriptor other = open_to_compare(last_component(candidate), LOCK_SH, output.directory());
    if (files_differ(other.get(), own)) return false;
    output.remove();
    earlier = candidate;
    return true;
}

// The members of the output's family that the run's index names as maybe the same,
// compared in the order of the walk; false when the index cannot tell (the walk decides).
bool drop_if_indexed_copy(OutputFile& output, int own, SpelledPath& path, std::size_t form_at, std::size_t disk_at,
                          const char* asked, const NameRules& rules, std::optional<std::string>& earlier) {
    struct stat status;
    std::vector<Candidate> copies;
    if (output.family == nullptr || ::fstat(own, &status) != 0 ||
        !output.family->copies_before(output.candidate, status.st_size, output.hash, copies))
        return false;
    for (const Candidate& c : copies) {
        if (!place_candidate(path, form_at, disk_at, asked, c, rules)) continue;
        if (same_file_check(path.disk, output, own, earlier)) break;
    }
    return true;
}

}  // namespace

std::optional<std::string> drop_if_duplicate(OutputFile& output, const OutputPlace& place) {
    // A file under the name asked for has no earlier candidate to be a copy of.
    if (output.took_name_asked) return std::nullopt;
    // The family that knows no earlier member of this size and these first bytes: there
    // is nothing to compare, and the file is not even opened again.
    std::vector<Candidate> copies;
    if (output.family != nullptr && output.hash.known() &&
        output.family->copies_before(output.candidate, output.hash.size(), output.hash, copies) && copies.empty())
        return std::nullopt;
    // Held with an exclusive lock while it is compared and maybe removed: another run
    // that compares its own new file with this one meanwhile finds it locked, so the two
    // can never remove each other. Kept when another run is comparing it already.
    const Descriptor own = open_to_compare(output.file_name(), LOCK_EX, output.directory());
    if (!own.is_open()) return std::nullopt;
    // The candidates are tried again in the directory the file was made in, from the
    // file name that was asked for; the directories are not walked again.
    char form[path_size];
    char disk[shown_path_size];
    SpelledPath path{form, disk, output.spelling, place.names, place.rules.long_names};
    const std::size_t prefix = std::strlen(place.output_dir);
    const auto form_at = static_cast<std::size_t>(last_component(output.name_form) - output.name_form);
    const auto disk_at = static_cast<std::size_t>(output.file_name() - output.name);
    std::memcpy(form, output.name_form, std::max(form_at, prefix));
    std::memcpy(disk, output.name, std::max(disk_at, prefix));
    path.cut_back(std::max(form_at, prefix), std::max(disk_at, prefix));
    char asked[path_size];
    asked_file_name(asked, output.requested_path + prefix, place.rules, output.spelling);
    const int directory = output.directory();
    std::optional<std::string> earlier;
    if (!drop_if_indexed_copy(output, own.get(), path, std::max(form_at, prefix), std::max(disk_at, prefix), asked,
                              place.rules, earlier))
        choose_file_name(directory, path, asked, place.rules, [&](const char* candidate) {
            return !exists(directory, last_component(candidate)) || same_file_check(candidate, output, own.get(), earlier);
        });
    if (earlier && output.family != nullptr) output.family->freed(output.candidate);
    return earlier;
}

Descriptor open_to_compare(const char* name, int lock, int directory) {
    Descriptor file(::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open()) return file;
    // A reservation is a file under way, whatever became of its run.
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || host::looks_reserved(status) ||
        ::flock(file.get(), lock | LOCK_NB) != 0)
        return Descriptor();
    return file;
}

bool files_differ(int first, int second) {
    struct stat a;
    struct stat b;
    if (first < 0 || second < 0 || ::fstat(first, &a) != 0 || ::fstat(second, &b) != 0) return true;
    if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size) return true;
    char block_a[compared_block_size];
    char block_b[compared_block_size];
    for (off_t at = 0; at < a.st_size;) {
        const ssize_t n = ::pread(first, block_a, sizeof block_a, at);
        if (n <= 0 || ::pread(second, block_b, static_cast<std::size_t>(n), at) != n ||
            std::memcmp(block_a, block_b, static_cast<std::size_t>(n)) != 0)
            return true;
        at += n;
    }
    return false;
}

}  // namespace dezarnx
