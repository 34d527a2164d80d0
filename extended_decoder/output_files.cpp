#include "output_files.hpp"

#include "descriptor.hpp"
#include "temporary_files.hpp"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace dezarnx {

using host::Descriptor;
using host::Spelling;

namespace {

// New directories, less the umask.
constexpr mode_t created_directory_mode = 0777;

// A directory is opened only to be searched and to make names in: without read
// permission, as a walk by names needs none.
#ifdef O_PATH
constexpr int directory_access = O_PATH;
#else
constexpr int directory_access = O_RDONLY;
#endif

// The directory of that name in directory, itself and not a link to one; none when it
// is no such directory.
Descriptor open_directory_below(int directory, const char* name) {
    return Descriptor(::openat(directory, name, directory_access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The directory of that name in directory: taken when it is one (not a link), else made;
// none when neither.
Descriptor enter_directory(int directory, const char* name) {
    Descriptor below = open_directory_below(directory, name);
    if (!below.is_open() && ::mkdirat(directory, name, created_directory_mode) == 0)
        below = open_directory_below(directory, name);
    return below;
}

// Copies the output directory, the first length bytes of requested, to destination with
// its separators as '/', making its directories when missing. The user named this
// directory, so links in it are followed and its names are kept as they are.
bool copy_output_dir(char* destination, const char* requested, std::size_t length, const host::LocaleNames& names) {
    char* d = destination;
    char* component = destination;
    const char* const end = requested + length;
    const Spelling spelling = typed_spelling({requested, length}, names);
    for (const char* s = requested; s < end;) {
        std::size_t n = std::min(char_length(s, spelling), static_cast<std::size_t>(end - s));
        if (n == 1 && is_separator(*s)) {
            *d = '\0';
            if (d > component && !is_directory(destination) && ::mkdir(destination, created_directory_mode) != 0) return false;
            *d++ = '/';
            ++s;
            component = d;
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) *d++ = *s++;
    }
    *d = '\0';
    return true;
}

// An underscore in front of the name: the name that stands in for one that cannot be had.
std::string underscored(std::string_view name) {
    std::string variant(1, '_');
    variant.append(name);
    return variant;
}

// The directory component in held, added to path: entered when it is a directory and not
// a link, else made; failing both, its underscore form is tried the same way, and held is
// then the directory entered. The name looked for is all after the path's last separator
// (a drive "C:" that the output directory ends in comes with it). False when neither can
// be had.
bool make_directory(Descriptor& held, int& directory, SpelledPath& path, std::string_view component,
                    const NameRules& rules) {
    const std::size_t form_at = path.form_length;
    const std::size_t disk_at = path.disk_length;
    for (int variant = 0; variant < 2; ++variant) {
        char cleaned[path_size + 1];
        if (variant > 0) {
            path.cut_back(form_at, disk_at);
            clean_path(cleaned, underscored(component).c_str(), true, rules, path.spelling);
            component = cleaned;
        }
        if (!path.append(component)) return false;
        if (Descriptor below = enter_directory(directory, last_component(path.disk)); below.is_open()) {
            held = std::move(below);
            directory = held.get();
            return true;
        }
    }
    return false;
}

// The last number of a numbered candidate: .000 to .999 for 8.3 names; long names go on
// past it (name.1000.ext), so that no family of long names is ever full.
std::int64_t last_number(const NameRules& rules) { return rules.long_names ? INT32_MAX : 999; }

// The name numbered: the number in place of the name's extension (with long names before
// it, and the extension stays).
std::string numbered_name(std::string_view name, std::int64_t number, const NameRules& rules) {
    const std::size_t dot = std::min(name.rfind('.'), name.size());
    char digits[24];
    std::snprintf(digits, sizeof digits, ".%03lld", static_cast<long long>(number));
    std::string candidate = std::string(name.substr(0, dot)) + digits;
    if (rules.long_names) candidate += name.substr(dot);
    return candidate;
}

// The candidates for a file name, in the directory held and at the end of the path:
// each written there and given to the test.
class FileNameCandidates {
public:
    FileNameCandidates(int directory, SpelledPath& path, const NameRules& rules, const CandidateTest& test)
        : directory_(directory), path_(path), form_at_(path.form_length), disk_at_(path.disk_length), rules_(rules),
          test_(test) {}

    // The name as the path's file name; false when it does not fit.
    bool place(std::string_view name) {
        path_.cut_back(form_at_, disk_at_);
        return path_.append(name);
    }

    // The numbered names from first on. False when the test takes none, or when a
    // character device stands in the way.
    bool numbered(std::string_view name, std::int64_t first = 0) {
        for (std::int64_t n = first; n <= last_number(rules_); ++n) {
            if (!place(numbered_name(name, n, rules_))) return false;
            if (test_(path_.disk)) return true;
            if (is_char_device(last_component(path_.disk), directory_)) return false;
        }
        return false;
    }

private:
    int directory_;
    SpelledPath& path_;
    std::size_t form_at_;
    std::size_t disk_at_;
    const NameRules& rules_;
    const CandidateTest& test_;
};

// The output directory at the start of path, open: the user named it, so links in it are
// followed.
Descriptor open_output_directory(char* path, std::size_t length) {
    char* end = path + length;
    while (end > path && end[-1] != '/') --end;
    if (end == path) return Descriptor(::open(".", directory_access | O_DIRECTORY | O_CLOEXEC));
    const char kept = *end;
    *end = '\0';
    Descriptor directory(::open(path, directory_access | O_DIRECTORY | O_CLOEXEC));
    *end = kept;
    return directory;
}

// Makes the directories of the requested path, leaves held on the directory its file
// name goes in and the path on the file name's place, and writes the file name asked for
// at asked. The output directory it starts with is used as given (made when missing,
// links followed); the rest is cleaned, and each of its directories is entered only where
// no link stands, else made. False when the path cannot be made; path then holds the
// last one tried.
bool make_directories(SpelledPath& path, const char* requested, const OutputPlace& place, Descriptor& held,
                      int& directory, char* asked) {
    path.cut_back(0, 0);
    if (std::strlen(requested) >= path_size) return false;
    std::size_t prefix = std::strlen(place.output_dir);
    if (std::strncmp(requested, place.output_dir, prefix) != 0) prefix = 0;
    HeldOutputDirectory* run_held = prefix == std::strlen(place.output_dir) ? place.output_directory : nullptr;
    if (run_held != nullptr && run_held->directory.is_open() && std::strcmp(run_held->output_dir, place.output_dir) == 0) {
        // Made and opened at the run's first file: not walked again.
        std::memcpy(path.disk, run_held->path, prefix);
        directory = run_held->directory.get();
    } else {
        if (!copy_output_dir(path.disk, requested, prefix, place.names)) return false;
        held = open_output_directory(path.disk, prefix);
        if (!held.is_open()) return false;
        directory = held.get();
        if (run_held != nullptr && ::fstat(held.get(), &run_held->status) == 0) {
            std::strcpy(run_held->output_dir, place.output_dir);
            std::memcpy(run_held->path, path.disk, prefix);
            run_held->directory = std::move(held);
        }
    }
    std::memcpy(path.form, path.disk, prefix);
    path.cut_back(prefix, prefix);

    char work[path_size];
    clean_path(work, requested + prefix, false, place.rules, path.spelling);
    // The cleaned path's separators are single '/', a byte no character holds.
    for (const char* w = work;;) {
        const char* end = std::strchr(w, '/');
        if (end == nullptr) {
            std::strcpy(asked, w);
            return true;
        }
        const std::string_view component(w, static_cast<std::size_t>(end - w));
        // make_relative left no "..", so that a reference is "." and stays where it is.
        const bool reference = component == "." || component.empty();
        if (component == ".." ||
            !(reference ? path.append(component, true) : make_directory(held, directory, path, component, place.rules)) ||
            !path.append("/", true))
            return false;
        w = end + 1;
    }
}

// The name that stands in for the one asked for when all of its family is taken.
std::string fallback_name(const char* asked, const NameRules& rules, host::Spelling spelling) {
    char fallback[path_size + 1];
    clean_path(fallback, underscored(asked).c_str(), false, rules, spelling);
    return fallback;
}

// A name reserved in directory, the candidate's last component; what stood there, when
// it was taken, in taken. False when it was taken; true when it was reserved, or when it
// could not be for another reason (the open then reports it).
bool reserve(int directory, const char* candidate, Descriptor& created, struct stat& taken) {
    const char* file_name = last_component(candidate);
    const std::string_view directory_path(candidate, static_cast<std::size_t>(file_name - candidate));
    created.reset(host::reserve_name(directory, file_name, directory_path, &taken));
    return created.is_open() || errno != EEXIST;
}

// The first free candidate after the name asked for (taken, as taken shows), as the run's
// index of the family knows them: each tried in turn, and what stands in the way noted.
// Without the index, or when it has no room, none is chosen (and chosen stays false); the
// walk on disk then decides.
bool choose_in_family(OutputFile& output, int directory, SpelledPath& path, std::size_t form_at, std::size_t disk_at,
                      const char* asked, const OutputPlace& place, Descriptor& created, struct stat& taken,
                      bool& chosen, NameFamily* known) {
    NameFamily* family = known;
    if (family == nullptr) {
        struct stat directory_status;
        family = ::fstat(directory, &directory_status) == 0 ? place.families->family(directory_status, asked) : nullptr;
        if (family == nullptr || !family->taken({}, &taken)) return false;
    }
    const std::string fallback = fallback_name(asked, place.rules, path.spelling);
    const std::int64_t last = last_number(place.rules);
    for (Candidate c = family->first_free({0, 0}, last); c.variant < 2; c = family->first_free(c, last)) {
        const std::string_view base = c.variant == 0 ? std::string_view(asked) : fallback;
        path.cut_back(form_at, disk_at);
        if (!path.append(c.number < 0 ? std::string(base) : numbered_name(base, c.number, place.rules))) {
            chosen = true;
            return false;
        }
        if (reserve(directory, path.disk, created, taken)) {
            chosen = true;
            if (!created.is_open()) return true;
            family->taken(c, nullptr);
            output.family = family;
            output.candidate = c;
            return true;
        }
        if (!family->taken(c, &taken)) return false;
        if (S_ISCHR(taken.st_mode)) family->ends_at(c);
    }
    // None is free: the path names the last one, as the walk leaves it.
    const Candidate c = family->last_tried(last);
    path.cut_back(form_at, disk_at);
    path.append(numbered_name(fallback, c.number, place.rules));
    chosen = true;
    return false;
}

// The run's family of the name asked for in directory, when the run knows its name taken
// there already; nullptr else. The run's output directory is known by the status it was
// held with, any other by its own.
NameFamily* known_family_of(int directory, const char* asked, const OutputPlace& place) {
    const HeldOutputDirectory* run_held = place.output_directory;
    struct stat status;
    if (run_held != nullptr && run_held->directory.is_open() && run_held->directory.get() == directory) {
        status = run_held->status;
    } else if (::fstat(directory, &status) != 0) {
        return nullptr;
    }
    NameFamily* family = place.families->known_family(status, asked);
    const std::int64_t last = last_number(place.rules);
    return family != nullptr && !(family->first_free({}, last) == Candidate{}) ? family : nullptr;
}

// Makes the output's directories and creates its file by the first free name: never
// through a link, never over an existing file. Creation itself tells whether a name is
// free, so a name that another process takes, or makes and removes, meanwhile is passed
// over like any other taken name. created is the new file, or none when it could not be
// created; false when no name was left to make.
bool create_output_file(OutputFile& output, const OutputPlace& place, Descriptor& created) {
    SpelledPath path{output.name_form, output.name, output.spelling, place.names, place.rules.long_names};
    Descriptor held;
    int directory = -1;
    char asked[path_size];
    output.family = nullptr;
    if (!make_directories(path, output.requested_path, place, held, directory, asked)) return false;
    // The file's directory: its own when the walk entered one below the output
    // directory, else the run's.
    const auto place_output = [&] {
        const auto at = static_cast<std::size_t>(last_component(output.name) - output.name);
        if (held.is_open()) output.place_in(held.release(), at);
        else output.place_in_borrowed(directory, at);
    };
    int tries = 0;
    struct stat taken{};
    auto create = [directory, &created, &tries, &taken](const char* candidate) {
        ++tries;
        return reserve(directory, candidate, created, taken);
    };
    bool chosen = false;
    const std::size_t form_at = path.form_length;
    const std::size_t disk_at = path.disk_length;
    // The name asked for first, as the walk takes it; the rest of its family as the run
    // knows it, when it does. A name the run knows taken already is not tried again.
    if (place.families != nullptr && *asked != '\0' && path.append(asked)) {
        NameFamily* known = known_family_of(directory, asked, place);
        const bool asked_free = known == nullptr && create(path.disk);
        const bool made = asked_free || choose_in_family(output, directory, path, form_at, disk_at, asked, place, created,
                                                         taken, chosen, known);
        if (made || chosen) {
            if (!made) return false;
            output.took_name_asked = asked_free && created.is_open();
            place_output();
            return true;
        }
        path.cut_back(form_at, disk_at);
        tries = 0;
        created.reset(-1);
    }
    if (!choose_file_name(directory, path, asked, place.rules, create)) return false;
    output.took_name_asked = created.is_open() && tries == 1;
    place_output();
    return true;
}

// The stripped name made relative and put below the output directory (upper-cased with
// -U) as the output's requested path; the relative name is left in relative. A path
// longer than the buffers is refused, never cut to another name; with -l its file name
// is cut to the room left, as to what a file system takes.
Failure request_path(OutputFile& output, const char* stripped, Spelling spelling, const OutputPlace& place,
                     char (&relative)[path_size]) {
    if (std::strlen(stripped) >= path_size)
        return {Failed::making_output, shown_path(stripped, spelling, place.names), ENAMETOOLONG};
    make_relative(relative, stripped, spelling, place.rules.long_names);
    if (place.rules.long_names) fit_file_name(relative, path_size - 1 - std::strlen(place.output_dir), spelling);

    char joined[2 * path_size];
    std::snprintf(joined, sizeof joined, "%s%s", place.output_dir, relative);
    const std::size_t length = std::strlen(joined);
    if (length >= path_size)
        return {Failed::making_output, place.output_dir + shown_path(relative, spelling, place.names), ENAMETOOLONG};
    std::memcpy(output.requested_path, joined, length + 1);
    output.spelling = spelling;
    // Only the part from the header: an upper-cased output directory would be another one.
    if (place.rules.upper_case) upper_case_name(output.requested_path + std::strlen(place.output_dir), spelling);
    return {};
}

}  // namespace

Failure set_output_dir(char (&output_dir)[path_size], const char* argument, const host::LocaleNames& names) {
    const Spelling spelling = typed_spelling(argument, names);
    const char* last = nullptr;
    for (const char* p = argument; *p != '\0'; p += char_length(p, spelling)) last = p;
    // A colon is part of a name here, as on any POSIX system: "out:" is a directory.
    const bool ends_in_one = last != nullptr && char_length(last, spelling) == 1 && is_separator(*last);
    std::size_t length = std::strlen(argument);
    // No directory named: the root is none the user meant.
    if (length == 0) return {Failed::making_output, argument};
    // A directory that does not fit leaves no room for a file below it.
    if (length + (ends_in_one ? 0 : 1) >= path_size) return {Failed::making_output, argument, ENAMETOOLONG};
    std::memcpy(output_dir, argument, length);
    if (!ends_in_one) output_dir[length++] = '/';
    output_dir[length] = '\0';
    return {};
}

bool make_output_dir(char (&path)[path_size], const OutputPlace& place) {
    return copy_output_dir(path, place.output_dir, std::strlen(place.output_dir), place.names);
}

OutputReport open_output(OutputFile& output, const char* header_name, const OutputPlace& place) {
    return open_output(output, place.names.shift_jis_form(header_name), place);
}

OutputReport open_output(OutputFile& output, const host::SpelledName& form, const OutputPlace& place) {
    // Every rule works on the name's form; reports show each part in its spelling.
    const char* stripped = strip_directories(form.bytes.c_str(), place.rules.strip_level, form.spelling);
    OutputReport report;
    if (stripped != form.bytes.c_str()) report.stripped = shown_path(stripped, form.spelling, place.names);
    char relative[path_size];
    report.failure = request_path(output, stripped, form.spelling, place, relative);
    if (report.failure) return report;
    Descriptor created;
    // Where the walk stops on a path that does not fit, no call failed: that is the reason.
    errno = 0;
    bool made = create_output_file(output, place, created);
    // The run's output directory removed meanwhile: made again, as a walk by its path
    // makes it.
    if ((!made || !created.is_open()) && place.output_directory != nullptr && place.output_directory->is_gone() &&
        place.output_directory->retire()) {
        errno = 0;
        made = create_output_file(output, place, created);
    }
    if (!made) {
        report.failure = {Failed::making_output, output.name, errno != 0 ? errno : ENAMETOOLONG};
        return report;
    }
    report.ends_line = true;
    if (output.name != shown_path(relative, output.spelling, place.names)) report.made = output.name;
    if (!created.is_open()) {
        report.failure = {Failed::opening_output, output.name, errno};
        return report;
    }
    if (!output.start(created.release())) report.failure = {Failed::opening_output, output.name, errno};
    return report;
}

bool choose_file_name(int directory, SpelledPath& path, const char* asked, const NameRules& rules,
                      const CandidateTest& test) {
    FileNameCandidates candidates(directory, path, rules, test);
    // No file name (the header named a directory): nothing can be made by it, and the
    // open says so.
    if (*asked == '\0') return true;
    if (!candidates.place(asked)) return false;
    if (test(path.disk) || candidates.numbered(asked)) return true;
    const std::string fallback = fallback_name(asked, rules, path.spelling);
    if (!candidates.place(fallback)) return false;
    return test(path.disk) || candidates.numbered(fallback);
}

bool place_candidate(SpelledPath& path, std::size_t form_at, std::size_t disk_at, const char* asked,
                     Candidate candidate, const NameRules& rules) {
    const std::string base = candidate.variant == 0 ? std::string(asked) : fallback_name(asked, rules, path.spelling);
    path.cut_back(form_at, disk_at);
    return path.append(candidate.number < 0 ? base : numbered_name(base, candidate.number, rules));
}

bool HeldOutputDirectory::is_gone() const {
    struct stat now;
    return directory.is_open() && (::fstat(directory.get(), &now) != 0 || now.st_nlink == 0);
}

bool HeldOutputDirectory::retire() {
    constexpr std::size_t max_retired = 16;
    if (retired.size() == max_retired) return false;
    retired.push_back(std::move(directory));
    return true;
}

bool is_directory(const char* path) {
    struct stat status;
    if (::stat(path, &status) == 0) return S_ISDIR(status.st_mode);
    return ::access(path, F_OK) == 0;
}

bool is_char_device(const char* name, int directory) {
    struct stat status;
    return ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace dezarnx
