#include "output_paths.hpp"

#include "descriptor.hpp"
#include "reports.hpp"
#include "settings.hpp"
#include "shift_jis.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dezarnx {

using host::Descriptor;
using host::Spelling;

namespace {

// The blocks in which the duplicate check compares two files.
constexpr std::size_t compared_block_size = 16384;

// New files and directories, less the umask.
constexpr mode_t created_file_mode = 0666;
constexpr mode_t created_directory_mode = 0777;

// A DOS name: eight bytes, a dot and an extension of three; the extension of a
// compressed name.Z keeps two of them and the Z.
constexpr std::size_t dos_name_length = 8;
constexpr std::size_t dos_extension_length = 3;
constexpr std::size_t compressed_extension_kept = 2;

// The longest name of a component on disk, the most a file system takes; with -l also
// the longest form of one.
constexpr std::size_t longest_name = 255;

// Bytes of the character at p in a name of that spelling: in Shift-JIS a lead byte takes
// only a trail byte as its partner; in UTF-8 a byte that starts no character stands alone.
std::size_t char_length(const char* p, Spelling spelling) {
    if (spelling == Spelling::in_shift_jis) return zarn::char_length(p, zarn::Partner::trail_byte);
    return host::character_length(std::string_view(p, ::strnlen(p, 4)), spelling);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool starts_with_drive(const char* p) { return is_ascii_letter(p[0]) && p[1] == ':'; }

// How the user's own text (-O) is walked: in a UTF-8 locale, UTF-8 text as UTF-8; any
// other as Shift-JIS, as names are.
Spelling typed_spelling(std::string_view text) {
    return settings.names.follow_locale() && host::is_utf8(text) ? Spelling::in_utf8 : Spelling::in_shift_jis;
}

// A directory is opened only to be searched and to make names in: without read
// permission, as a walk by names needs none.
#ifdef O_PATH
constexpr int directory_access = O_PATH;
#else
constexpr int directory_access = O_RDONLY;
#endif

// Anything at all by that name in directory, a dangling link included.
bool exists(int directory, const char* name) {
    struct stat status;
    return ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The directory of that name in directory, itself and not a link to one; -1 when it is none.
int open_directory_below(int directory, const char* name) {
    return ::openat(directory, name, directory_access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The directory of that name in directory: taken when it is one (not a link), else made;
// -1 when neither.
int enter_directory(int directory, const char* name) {
    int below = open_directory_below(directory, name);
    if (below < 0 && ::mkdirat(directory, name, created_directory_mode) == 0) below = open_directory_below(directory, name);
    return below;
}

// The last component of a path: what follows its last separator.
const char* last_component(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}
char* last_component(char* path) { return path + (last_component(static_cast<const char*>(path)) - path); }

// The length of a "." or ".." component at s that stays a directory reference, or 0.
std::size_t dot_reference(const char* s, bool final_dot) {
    std::size_t n = s[0] != '.' ? 0 : s[1] == '.' ? 2 : 1;
    return n > 0 && (is_separator(s[n]) || (final_dot && s[n] == '\0')) ? n : 0;
}

// A byte that stands for itself in a name. Half-width katakana are single bytes in
// Shift-JIS only; -l keeps blanks too.
bool is_name_byte(unsigned char c, Spelling spelling) {
    return (c >= '0' && c <= '9') || is_ascii_letter(static_cast<char>(c)) ||
           (spelling == Spelling::in_shift_jis && c >= 0xA1 && c <= 0xDF) || (c == ' ' && settings.long_names) ||
           (c != '\0' && std::strchr("!#$&'()-@^_{}~", c) != nullptr);
}

// The end of [start, end) once cut to limit bytes, no character split.
char* cut_to(char* start, char* end, std::size_t limit, Spelling spelling) {
    const char* cut = cut_point(start, end, limit, spelling);
    return cut == nullptr ? end : start + (cut - start);
}

// Cuts the name [start, end) to at most limit bytes of whole characters. The part before
// its first dot gives way, so that the extension stays while a character of that part is
// left; else the name loses its end. Returns the new end.
char* fit_name(char* start, char* end, std::size_t limit, Spelling spelling) {
    const auto length = static_cast<std::size_t>(end - start);
    if (length <= limit) return end;
    char* dot = static_cast<char*>(std::memchr(start, '.', length));
    const std::size_t tail = dot == nullptr ? 0 : static_cast<std::size_t>(end - dot);
    if (dot != nullptr && tail < limit) {
        char* base_end = cut_to(start, dot, limit - tail, spelling);
        if (base_end > start) {
            std::memmove(base_end, dot, tail);
            return base_end + tail;
        }
    }
    return cut_to(start, end, limit, spelling);
}

// Writes at d the cleaned form of the name component at s, 8.3 (with -l at most 255
// bytes), and moves s past it. Never writes more bytes than it reads. Returns the new end
// of the destination.
char* clean_name(char* d, const char*& s, Spelling spelling) {
    char* const start = d;
    char* dot = nullptr;
    if (*s == '.') {
        *d++ = '_';
        ++s;
    }
    while (*s != '\0' && !is_separator(*s)) {
        if (std::size_t n = char_length(s, spelling); n > 1) {
            std::memcpy(d, s, n);
            d += n;
            s += n;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*s);
        if (c != '.') {
            *d++ = is_name_byte(c, spelling) ? static_cast<char>(c) : '_';
        } else if (dot != nullptr && (s[1] == 'Z' || s[1] == 'z') && s[2] == '\0') {
            // name.tar.Z: the compressed mark takes the extension's last place.
            d = cut_to(dot + 1, d, compressed_extension_kept, spelling);
            *d++ = s[1];
            ++s;
        } else {
            if (dot != nullptr) *dot = '_';  // only the last dot survives
            dot = d;
            *d++ = '.';
        }
        ++s;
    }
    if (settings.long_names) return fit_name(start, d, longest_name, spelling);
    if (dot == nullptr) return cut_to(start, d, dos_name_length, spelling);
    char* name_end = cut_to(start, dot, dos_name_length, spelling);
    if (name_end != dot) {
        std::memmove(name_end, dot, static_cast<std::size_t>(d - dot));
        d -= dot - name_end;
        dot = name_end;
    }
    return cut_to(dot + 1, d, dos_extension_length, spelling);
}

// strip_level times, or while a separator is left, drops everything up to and including
// the first separator.
const char* strip_directories(const char* name, int level, Spelling spelling) {
    const char* rest = name;
    for (int i = 0; i < level; ++i) {
        const char* p = rest;
        while (*p != '\0' && !is_separator(*p)) p += char_length(p, spelling);
        if (*p == '\0') break;
        rest = p + 1;
    }
    return rest;
}

// The stripped name made relative, so that the output stays below output_dir: no
// separator at its start, no component "..", colons as underscores. Never longer than
// name. A final ".." is left to clean_path.
void make_relative(char* out, const char* name, Spelling spelling) {
    const char* s = name;
    char* d = out;
    while (is_separator(*s)) ++s;
    while (*s != '\0') {
        if (s[0] == '.' && s[1] == '.' && is_separator(s[2])) {
            s += 3;
            // "..//x" must not leave "/x": separators at the start go as well.
            if (d == out)
                while (is_separator(*s)) ++s;
            continue;
        }
        while (*s != '\0' && !is_separator(*s)) {
            std::size_t n = char_length(s, spelling);
            for (std::size_t i = 0; i < n; ++i, ++s) *d++ = *s == ':' ? '_' : *s;
        }
        if (*s != '\0') *d++ = *s++;
    }
    *d = '\0';
}

// Copies output_dir, the first length bytes of requested, to destination with its
// separators as '/', making its directories when missing. The user named this
// directory, so links in it are followed and its names are kept as they are.
bool copy_output_dir(char* destination, const char* requested, std::size_t length) {
    char* d = destination;
    char* component = destination;
    const char* const end = requested + length;
    const Spelling spelling = typed_spelling({requested, length});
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

// The spelling of a component's form on disk: in a UTF-8 locale a Shift-JIS form spelled
// in UTF-8 (one that has none stays as its bytes), cut where it would be longer than a
// file system takes.
std::string disk_spelling(std::string_view form, Spelling spelling) {
    host::SpelledName name = settings.names.local_spelling({std::string(form), spelling});
    char* const start = name.bytes.data();
    name.bytes.resize(static_cast<std::size_t>(
        fit_name(start, start + name.bytes.size(), longest_name, name.spelling) - start));
    return std::move(name.bytes);
}

// A path as it is shown: each component of the form spelled as on disk, the separators
// as they are.
std::string shown_path(std::string_view form, Spelling spelling) {
    if (!settings.names.follow_locale()) return std::string(form);
    std::string shown;
    std::size_t start = 0;
    for (std::size_t i = 0;;) {
        const bool at_end = i == form.size();
        if (at_end || is_separator(form[i])) {
            shown += settings.names.local_spelling({std::string(form.substr(start, i - start)), spelling}).bytes;
            if (at_end) return shown;
            shown += form[i++];
            start = i;
        } else {
            i += host::character_length(form.substr(i), spelling);
        }
    }
}

// A path as the walk makes it: the form the name rules work on, which is what a path may
// be at most path_size - 1 bytes of, and beside it the path as it is spelled on disk and
// in messages. Both start with output_dir as given; below it each component on disk is
// the spelling of its form.
struct SpelledPath {
    char* form;  // path_size bytes
    char* disk;  // shown_path_size bytes
    Spelling spelling;
    std::size_t form_length = 0;
    std::size_t disk_length = 0;

    // Both ended where they were at an earlier point.
    void cut_back(std::size_t form_at, std::size_t disk_at) {
        form[form_length = form_at] = '\0';
        disk[disk_length = disk_at] = '\0';
    }
    // A component added with its spelling on disk, or a separator or "." as it is; false
    // when the form does not fit.
    bool append(std::string_view component, bool as_is = false) {
        if (form_length + component.size() > path_size - 1) return false;
        std::memcpy(form + form_length, component.data(), component.size());
        const std::string spelled = as_is ? std::string(component) : disk_spelling(component, spelling);
        std::memcpy(disk + disk_length, spelled.data(), spelled.size());
        cut_back(form_length + component.size(), disk_length + spelled.size());
        return true;
    }
};
static_assert(shown_path_size >= 3 * (path_size - 1) + 1, "a form's spelling fits the disk path");

// An underscore in front of the name: the name that stands in for one that cannot be had.
std::string underscored(std::string_view name) {
    std::string variant(1, '_');
    variant.append(name);
    return variant;
}

// The directory component in held, added to path: entered when it is a directory and not
// a link, else made; failing both, its underscore form is tried the same way, and held is
// then the directory entered. The name looked for is all after the path's last separator
// (a drive "C:" that output_dir ends in comes with it). False when neither can be had.
bool make_directory(Descriptor& held, SpelledPath& path, std::string_view component) {
    const std::size_t form_at = path.form_length;
    const std::size_t disk_at = path.disk_length;
    for (int variant = 0; variant < 2; ++variant) {
        char cleaned[path_size + 1];
        if (variant > 0) {
            path.cut_back(form_at, disk_at);
            clean_path(cleaned, underscored(component).c_str(), true, path.spelling);
            component = cleaned;
        }
        if (!path.append(component)) return false;
        if (int below = enter_directory(held.get(), last_component(path.disk)); below >= 0) {
            held.reset(below);
            return true;
        }
    }
    return false;
}

// A test of each candidate file name in turn, in the directory the walk reached (the
// candidate's last component names it there): true ends the walk with the candidate;
// false when the name is taken, and the walk goes on to the next.
using CandidateTest = std::function<bool(const char* candidate)>;

// The candidates for a file name, in the directory held and at the end of the path:
// each written there and given to the test.
class FileNameCandidates {
public:
    FileNameCandidates(int directory, SpelledPath& path, const CandidateTest& test)
        : directory_(directory), path_(path), form_at_(path.form_length), disk_at_(path.disk_length), test_(test) {}

    // The name as the path's file name; false when it does not fit.
    bool place(std::string_view name) {
        path_.cut_back(form_at_, disk_at_);
        return path_.append(name);
    }

    // .000 to .999 in place of the name's extension (with -l before it, and the extension
    // stays). False when the test takes none, or when a character device stands in the
    // way.
    bool numbered(std::string_view name) {
        const std::size_t dot = std::min(name.rfind('.'), name.size());
        for (int n = 0; n <= 999; ++n) {
            char number[8];
            std::snprintf(number, sizeof number, ".%03d", n);
            std::string candidate = std::string(name.substr(0, dot)) + number;
            if (settings.long_names) candidate += name.substr(dot);
            if (!place(candidate)) return false;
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
    const CandidateTest& test_;
};

// The candidates for the file name asked for, in directory: as it is, numbered, then
// with an underscore in front, numbered again, until the test takes one; false when it
// takes none, or when one does not fit.
bool choose_file_name(int directory, SpelledPath& path, const char* asked, const CandidateTest& test) {
    FileNameCandidates candidates(directory, path, test);
    // No file name (the header named a directory): nothing can be made by it, and the
    // open says so.
    if (*asked == '\0') return true;
    if (!candidates.place(asked)) return false;
    if (test(path.disk) || candidates.numbered(asked)) return true;
    char fallback[path_size + 1];
    clean_path(fallback, underscored(asked).c_str(), false, path.spelling);
    if (!candidates.place(fallback)) return false;
    return test(path.disk) || candidates.numbered(fallback);
}

// The output directory at the start of path, open: the user named it, so links in it are
// followed. What follows its last separator (a drive "C:") is left to the names below it.
int open_output_directory(char* path, std::size_t length) {
    char* end = path + length;
    while (end > path && end[-1] != '/') --end;
    if (end == path) return ::open(".", directory_access | O_DIRECTORY | O_CLOEXEC);
    const char kept = *end;
    *end = '\0';
    int fd = ::open(path, directory_access | O_DIRECTORY | O_CLOEXEC);
    *end = kept;
    return fd;
}

// Makes the directories of the requested path, leaves held on the directory its file
// name goes in and the path on the file name's place, and writes the file name asked for
// at asked. The output_dir it starts with is used as given (made when missing, links
// followed); the rest is cleaned, and each of its directories is entered only where no
// link stands, else made. False when the path cannot be made; path then holds the last
// one tried.
bool make_directories(SpelledPath& path, const char* requested, Descriptor& held, char* asked) {
    path.cut_back(0, 0);
    if (std::strlen(requested) >= path_size) return false;
    std::size_t prefix = std::strlen(settings.output_dir);
    if (std::strncmp(requested, settings.output_dir, prefix) != 0) prefix = 0;
    if (!copy_output_dir(path.disk, requested, prefix)) return false;
    std::memcpy(path.form, path.disk, prefix);
    path.cut_back(prefix, prefix);
    held.reset(open_output_directory(path.disk, prefix));
    if (held.get() < 0) return false;

    char work[path_size];
    clean_path(work, requested + prefix, false, path.spelling);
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
        if (component == ".." || !(reference ? path.append(component, true) : make_directory(held, path, component)) ||
            !path.append("/", true))
            return false;
        w = end + 1;
    }
}

// Makes the output's directories and creates its file by the first free name: never
// through a link, never over an existing file. Creation itself tells whether a name is
// free, so a name that another process takes, or makes and removes, meanwhile is passed
// over like any other taken name. fd is the new file's descriptor, or -1 when it could
// not be created; false when no name was left to make.
bool create_output_file(OutputFile& output, int& fd) {
    fd = -1;
    SpelledPath path{output.name_form, output.name, output.spelling};
    Descriptor held;
    char asked[path_size];
    if (!make_directories(path, output.requested_path, held, asked)) return false;
    const int directory = held.get();
    int tries = 0;
    auto created = [directory, &fd, &tries](const char* candidate) {
        ++tries;
        fd = ::openat(directory, last_component(candidate), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      created_file_mode);
        return fd >= 0 || errno != EEXIST;
    };
    if (!choose_file_name(directory, path, asked, created)) return false;
    output.took_name_asked = fd >= 0 && tries == 1;
    output.place_in(held.release(), static_cast<std::size_t>(last_component(output.name) - output.name));
    return true;
}

// The file name that the part of a requested path below output_dir asks for, as
// clean_path makes it, written at destination.
void asked_file_name(char* destination, const char* below, Spelling spelling) {
    const char* name = below;
    for (const char* p = below; *p != '\0'; p += char_length(p, spelling))
        if (is_separator(*p)) name = p + 1;
    clean_path(destination, name, false, spelling);
}

// drop_duplicate's acceptance test for the new output, closed and held open as own: a
// candidate path whose last component names a file in the output's directory. The
// output's own name stops the walk; an earlier file with the same bytes stops it too,
// and the output is removed. A candidate that another run is still writing is locked,
// and so never the same.
bool same_file_check(const char* candidate, const OutputFile& output, int own) {
    if (std::strcmp(candidate, output.name) == 0) return true;
    Descriptor other(open_to_compare(last_component(candidate), LOCK_SH, output.directory()));
    if (files_differ(other.get(), own)) return false;
    output.remove();
    const Shown new_name(output.name);
    const Shown old_name(candidate);
    std::fprintf(stderr, "%s: `%.*s' and `%.*s' are the same, `%.*s' is deleted.\n", settings.program_name,
                 new_name.width(), new_name.data(), old_name.width(), old_name.data(), new_name.width(), new_name.data());
    return true;
}

}  // namespace

Failure set_output_dir(const char* argument) {
    const Spelling spelling = typed_spelling(argument);
    const char* last = nullptr;
    for (const char* p = argument; *p != '\0'; p += char_length(p, spelling)) last = p;
    bool ends_in_one = last != nullptr && char_length(last, spelling) == 1 && (is_separator(*last) || *last == ':');
    std::size_t length = std::strlen(argument);
    // A directory that does not fit leaves no room for a file below it.
    if (length + (ends_in_one ? 0 : 1) >= path_size) return {Failed::making_output, argument};
    std::memcpy(settings.output_dir, argument, length);
    if (!ends_in_one) settings.output_dir[length++] = '/';
    settings.output_dir[length] = '\0';
    return {};
}

std::string shown_name(const char* name) {
    const host::SpelledName form = settings.names.shift_jis_form(name);
    return shown_path(form.bytes, form.spelling);
}

Failure open_output(OutputFile& output, const char* header_name) {
    // Every rule works on the name's form; reports show each part in its spelling.
    const host::SpelledName form = settings.names.shift_jis_form(header_name);
    const Spelling spelling = form.spelling;
    const char* stripped = strip_directories(form.bytes.c_str(), settings.strip_level, spelling);
    if (stripped != form.bytes.c_str()) {
        const std::string stripped_spelled = shown_path(stripped, spelling);
        const Shown shown(stripped_spelled);
        std::fprintf(stderr, " -> %.*s", shown.width(), shown.data());
    }
    if (std::strlen(stripped) >= path_size) return {Failed::making_output, shown_path(stripped, spelling)};
    char relative[path_size];
    make_relative(relative, stripped, spelling);
    const std::string shown_relative = shown_path(relative, spelling);

    // A path longer than the buffers is refused, never cut to another name.
    char joined[2 * path_size];
    std::snprintf(joined, sizeof joined, "%s%s", settings.output_dir, relative);
    std::size_t length = std::strlen(joined);
    if (length >= path_size) return {Failed::making_output, settings.output_dir + shown_relative};
    std::memcpy(output.requested_path, joined, length + 1);
    output.spelling = spelling;
    // Only the part from the header: an upper-cased output_dir would be another directory.
    if (settings.upper_names) upper_case_name(output.requested_path + std::strlen(settings.output_dir), spelling);

    int fd = -1;
    if (!create_output_file(output, fd)) return {Failed::making_output, output.name};
    if (output.name != shown_relative) {
        const Shown shown(output.name);
        std::fprintf(stderr, " -> %.*s", shown.width(), shown.data());
    }
    end_report_line();
    if (fd < 0) return {Failed::opening_output, output.name};
    output.start(fd);
    return {};
}

bool make_output_dir(char (&path)[path_size]) {
    return copy_output_dir(path, settings.output_dir, std::strlen(settings.output_dir));
}

void drop_duplicate(const OutputFile& output) {
    // A file under the name asked for has no earlier candidate to be a copy of.
    if (output.took_name_asked) return;
    // Held with an exclusive lock while it is compared and maybe removed: another run
    // that compares its own new file with this one meanwhile finds it locked, so the two
    // can never remove each other. Kept when another run is comparing it already.
    Descriptor own(open_to_compare(output.file_name(), LOCK_EX, output.directory()));
    if (own.get() < 0) return;
    // The candidates are tried again in the directory the file was made in, from the
    // file name that was asked for; the directories are not walked again.
    char form[path_size];
    char disk[shown_path_size];
    SpelledPath path{form, disk, output.spelling};
    const std::size_t prefix = std::strlen(settings.output_dir);
    const auto form_at = static_cast<std::size_t>(last_component(output.name_form) - output.name_form);
    const auto disk_at = static_cast<std::size_t>(output.file_name() - output.name);
    std::memcpy(form, output.name_form, std::max(form_at, prefix));
    std::memcpy(disk, output.name, std::max(disk_at, prefix));
    path.cut_back(std::max(form_at, prefix), std::max(disk_at, prefix));
    char asked[path_size];
    asked_file_name(asked, output.requested_path + prefix, output.spelling);
    const int directory = output.directory();
    choose_file_name(directory, path, asked, [&](const char* candidate) {
        return !exists(directory, last_component(candidate)) || same_file_check(candidate, output, own.get());
    });
}

void clean_path(char* destination, const char* source, bool final_dot, Spelling spelling) {
    char* d = destination;
    const char* s = source;
    if (starts_with_drive(s)) {
        *d++ = *s++;
        *d++ = *s++;
    }
    while (*s != '\0') {
        if (is_separator(*s)) {
            *d++ = '/';
            while (is_separator(*s)) ++s;
        } else if (std::size_t n = dot_reference(s, final_dot)) {
            std::memcpy(d, s, n);
            d += n;
            s += n;
        } else {
            d = clean_name(d, s, spelling);
        }
    }
    *d = '\0';
}

const char* cut_point(const char* start, const char* end, std::size_t limit, Spelling spelling) {
    if (static_cast<std::size_t>(end - start) <= limit) return nullptr;
    // In Shift-JIS a lead byte takes the byte after it, whatever that is (a run holds no
    // NUL); that byte is looked at only where it lies inside the run.
    for (const char* p = start;;) {
        const std::size_t used = static_cast<std::size_t>(p - start);
        if (used >= limit) return p;
        const std::size_t width = spelling == Spelling::in_shift_jis
                                      ? zarn::char_length(p, zarn::Partner::any_byte)
                                      : host::character_length({p, static_cast<std::size_t>(end - p)}, spelling);
        if (used + width > limit) return p;
        p += width;
    }
}

bool is_directory(const char* path) {
    struct stat status;
    if (::stat(path, &status) == 0) return S_ISDIR(status.st_mode);
    return ::access(path, F_OK) == 0 || (starts_with_drive(path) && path[2] == '\0');
}

bool is_char_device(const char* name, int directory) {
    struct stat status;
    return ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISCHR(status.st_mode);
}

int open_to_compare(const char* name, int lock, int directory) {
    int fd = ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

void upper_case_name(char* path, Spelling spelling) {
    for (char* p = path; *p != '\0'; p += char_length(p, spelling))
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

}  // namespace dezarnx
