#include "output_paths.hpp"

#include "settings.hpp"
#include "shift_jis.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dezarnx {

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

// Bytes of the character at p: a lead byte takes only a trail byte as its partner.
std::size_t char_length(const char* p) { return zarn::char_length(p, zarn::Partner::trail_byte); }

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool starts_with_drive(const char* p) { return is_ascii_letter(p[0]) && p[1] == ':'; }

// A directory is opened only to be searched and to make names in: without read
// permission, as a walk by names needs none.
#ifdef O_PATH
constexpr int directory_access = O_PATH;
#else
constexpr int directory_access = O_RDONLY;
#endif

// A descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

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

bool is_name_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || is_ascii_letter(static_cast<char>(c)) || (c >= 0xA1 && c <= 0xDF) ||
           (c != '\0' && std::strchr("!#$&'()-@^_{}~", c) != nullptr);
}

// The end of [start, end) once cut to limit bytes, no character split.
char* cut_to(char* start, char* end, std::size_t limit) {
    const char* cut = cut_point(start, end, limit);
    return cut == nullptr ? end : start + (cut - start);
}

// Writes at d the cleaned 8.3 form of the name component at s and moves s past it.
// Never writes more bytes than it reads. Returns the new end of the destination.
char* clean_name(char* d, const char*& s) {
    char* const start = d;
    char* dot = nullptr;
    if (*s == '.') {
        *d++ = '_';
        ++s;
    }
    while (*s != '\0' && !is_separator(*s)) {
        if (char_length(s) == 2) {
            *d++ = *s++;
            *d++ = *s++;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*s);
        if (c != '.') {
            *d++ = is_name_byte(c) ? static_cast<char>(c) : '_';
        } else if (dot != nullptr && (s[1] == 'Z' || s[1] == 'z') && s[2] == '\0') {
            // name.tar.Z: the compressed mark takes the extension's last place.
            d = cut_to(dot + 1, d, compressed_extension_kept);
            *d++ = s[1];
            ++s;
        } else {
            if (dot != nullptr) *dot = '_';  // only the last dot survives
            dot = d;
            *d++ = '.';
        }
        ++s;
    }
    if (dot == nullptr) return cut_to(start, d, dos_name_length);
    char* name_end = cut_to(start, dot, dos_name_length);
    if (name_end != dot) {
        std::memmove(name_end, dot, static_cast<std::size_t>(d - dot));
        d -= dot - name_end;
        dot = name_end;
    }
    return cut_to(dot + 1, d, dos_extension_length);
}

// strip_level times, or while a separator is left, drops everything up to and including
// the first separator.
const char* strip_directories(const char* name, int level) {
    const char* rest = name;
    for (int i = 0; i < level; ++i) {
        const char* p = rest;
        while (*p != '\0' && !is_separator(*p)) p += char_length(p);
        if (*p == '\0') break;
        rest = p + 1;
    }
    return rest;
}

// The stripped name made relative, so that the output stays below output_dir: no
// separator at its start, no component "..", colons as underscores. Never longer than
// name. A final ".." is left to clean_path.
void make_relative(char* out, const char* name) {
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
            std::size_t n = char_length(s);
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
    for (const char* s = requested; s < end;) {
        std::size_t n = s + 1 < end ? char_length(s) : 1;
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

// The directory component [component, end) of path, in held: entered when it is a
// directory and not a link, else made; failing both, the underscore form of the
// component is tried the same way, and held is then the directory entered. The name
// looked for is all after the path's last separator (a drive "C:" that output_dir ends in
// comes with it). Returns the component's new end, or nullptr.
char* make_directory(Descriptor& held, char* path, char* component, char* end, const char* limit) {
    *end = '\0';
    const char* entry = last_component(path);
    if (int below = enter_directory(held.get(), entry); below >= 0) {
        held.reset(below);
        return end;
    }
    char variant[path_size + 1] = "_";
    std::strcpy(variant + 1, component);
    char cleaned[path_size + 1];
    clean_path(cleaned, variant, true);
    std::size_t n = std::strlen(cleaned);
    if (component + n > limit) return nullptr;
    std::memcpy(component, cleaned, n + 1);
    if (int below = enter_directory(held.get(), entry); below >= 0) {
        held.reset(below);
        return component + n;
    }
    return nullptr;
}

// A test of each candidate file name in turn, in the directory the walk reached (the
// candidate's last component names it there): true ends the walk with the candidate;
// false when the name is taken, and the walk goes on to the next.
using CandidateTest = std::function<bool(const char* candidate)>;

// Tries the file name at name with .000 to .999 in place of its extension. False when
// the test takes none, or when a character device stands in the way.
bool try_numbers(int directory, char* path, char* name, const char* limit, const CandidateTest& test) {
    char* at = std::strrchr(name, '.');
    if (at == nullptr) at = name + std::strlen(name);
    if (at + 4 > limit) return false;
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(at, 5, ".%03d", n);
        if (test(path)) return true;
        if (is_char_device(last_component(path), directory)) return false;
    }
    return false;
}

// The candidates for the file name at name, in directory: as it is, numbered, then with
// an underscore in front, numbered again, until the test takes one; false when it takes
// none.
bool choose_file_name(int directory, char* path, char* name, const char* limit, const CandidateTest& test) {
    // No file name (the header named a directory): nothing can be made by it, and the
    // open says so.
    if (*name == '\0' || test(path)) return true;
    char fallback[path_size + 1] = "_";
    std::strcpy(fallback + 1, name);
    if (try_numbers(directory, path, name, limit, test)) return true;
    char cleaned[path_size + 1];
    clean_path(cleaned, fallback, false);
    std::size_t n = std::strlen(cleaned);
    if (name + n > limit) return false;
    std::memcpy(name, cleaned, n + 1);
    if (test(path)) return true;
    return try_numbers(directory, path, name, limit, test);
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

// Builds into destination (path_size bytes) the directories of the requested path, and
// leaves held on the directory its file name goes in. The output_dir it starts with is
// used as given (made when missing, links followed); the rest is cleaned to 8.3, and its
// directories are taken only where no link stands, else made. Returns where the file
// name starts in destination, or nullptr when the path cannot be made; destination then
// holds the last path tried.
char* make_directories(char* destination, const char* requested, Descriptor& held) {
    destination[0] = '\0';
    if (std::strlen(requested) >= path_size) return nullptr;
    const char* const limit = destination + path_size - 1;  // where the NUL goes at the latest

    std::size_t prefix = std::strlen(settings.output_dir);
    if (std::strncmp(requested, settings.output_dir, prefix) != 0) prefix = 0;
    if (!copy_output_dir(destination, requested, prefix)) return nullptr;
    held.reset(open_output_directory(destination, prefix));
    if (held.get() < 0) return nullptr;

    char work[path_size];
    clean_path(work, requested + prefix, false);
    const char* w = work;
    char* d = destination + prefix;
    char* name = d;
    while (*w != '\0') {
        // make_relative left no "..", so that a reference is "." and stays where it is.
        std::size_t n = dot_reference(w, false);
        if (*w == '/' || n > 0) {
            if (n == 0) n = 1;
            if (d + n > limit) {
                *d = '\0';
                return nullptr;
            }
            for (std::size_t i = 0; i < n; ++i) *d++ = *w++;
            name = d;
            continue;
        }
        char* component = d;
        while (*w != '\0' && *w != '/') {
            n = char_length(w);
            if (d + n > limit) {
                *d = '\0';
                return nullptr;
            }
            for (std::size_t i = 0; i < n; ++i) *d++ = *w++;
        }
        if (*w == '\0') break;
        // A separator follows: the component names a directory.
        d = make_directory(held, destination, component, d, limit);
        if (d == nullptr || d + 1 > limit) return nullptr;
        *d++ = *w++;
        name = d;
    }
    *d = '\0';
    return name;
}

// Makes the output's directories and creates its file by the first free name: never
// through a link, never over an existing file. Creation itself tells whether a name is
// free, so a name that another process takes, or makes and removes, meanwhile is passed
// over like any other taken name. fd is the new file's descriptor, or -1 when it could
// not be created; false when no name was left to make.
bool create_output_file(OutputFile& output, int& fd) {
    fd = -1;
    Descriptor held;
    char* name = make_directories(output.name, output.requested_path, held);
    if (name == nullptr) return false;
    const int directory = held.get();
    auto created = [directory, &fd](const char* candidate) {
        fd = ::openat(directory, last_component(candidate), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      created_file_mode);
        return fd >= 0 || errno != EEXIST;
    };
    if (!choose_file_name(directory, output.name, name, output.name + path_size - 1, created)) return false;
    output.place_in(held.release(), static_cast<std::size_t>(last_component(output.name) - output.name));
    return true;
}

// The file name that the part of a requested path below output_dir asks for, as
// clean_path makes it, written at destination.
void asked_file_name(char* destination, const char* below) {
    const char* name = below;
    for (const char* p = below; *p != '\0'; p += char_length(p))
        if (is_separator(*p)) name = p + 1;
    clean_path(destination, name, false);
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
    std::fprintf(stderr, "%s: `%s' and `%s' are the same, `%s' is deleted.\n", settings.program_name, output.name,
                 candidate, output.name);
    return true;
}

}  // namespace

Failure set_output_dir(const char* argument) {
    const char* last = nullptr;
    for (const char* p = argument; *p != '\0'; p += char_length(p)) last = p;
    bool ends_in_one = last != nullptr && char_length(last) == 1 && (is_separator(*last) || *last == ':');
    std::size_t length = std::strlen(argument);
    // A directory that does not fit leaves no room for a file below it.
    if (length + (ends_in_one ? 0 : 1) >= path_size) return {Failed::making_output, argument};
    std::memcpy(settings.output_dir, argument, length);
    if (!ends_in_one) settings.output_dir[length++] = '/';
    settings.output_dir[length] = '\0';
    return {};
}

Failure open_output(OutputFile& output, const char* header_name) {
    const char* stripped = strip_directories(header_name, settings.strip_level);
    if (stripped != header_name) std::fprintf(stderr, " -> %s", stripped);
    if (std::strlen(stripped) >= path_size) return {Failed::making_output, stripped};
    char relative[path_size];
    make_relative(relative, stripped);

    // A path longer than the buffers is refused, never cut to another name.
    char joined[2 * path_size];
    std::snprintf(joined, sizeof joined, "%s%s", settings.output_dir, relative);
    std::size_t length = std::strlen(joined);
    if (length >= path_size) return {Failed::making_output, joined};
    std::memcpy(output.requested_path, joined, length + 1);
    // Only the part from the header: an upper-cased output_dir would be another directory.
    if (settings.upper_names) upper_case_name(output.requested_path + std::strlen(settings.output_dir));

    int fd = -1;
    if (!create_output_file(output, fd)) return {Failed::making_output, output.name};
    if (std::strcmp(output.name, relative) != 0) {
        std::fprintf(stderr, " -> %s\n", output.name);
    } else {
        std::fputs("\n", stderr);
    }
    if (fd < 0) return {Failed::opening_output, output.name};
    output.start(fd);
    return {};
}

void drop_duplicate(const OutputFile& output) {
    // Held with an exclusive lock while it is compared and maybe removed: another run
    // that compares its own new file with this one meanwhile finds it locked, so the two
    // can never remove each other. Kept when another run is comparing it already.
    Descriptor own(open_to_compare(output.file_name(), LOCK_EX, output.directory()));
    if (own.get() < 0) return;
    // The candidates are tried again in the directory the file was made in, from the
    // file name that was asked for; the directories are not walked again.
    char path[path_size];
    const std::size_t prefix = std::strlen(settings.output_dir);
    const std::size_t at = std::max(static_cast<std::size_t>(output.file_name() - output.name), prefix);
    std::memcpy(path, output.name, at);
    asked_file_name(path + at, output.requested_path + prefix);
    const int directory = output.directory();
    choose_file_name(directory, path, path + at, path + path_size - 1, [&](const char* candidate) {
        return !exists(directory, last_component(candidate)) || same_file_check(candidate, output, own.get());
    });
}

void clean_path(char* destination, const char* source, bool final_dot) {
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
            d = clean_name(d, s);
        }
    }
    *d = '\0';
}

const char* cut_point(const char* start, const char* end, std::size_t limit) {
    if (static_cast<std::size_t>(end - start) <= limit) return nullptr;
    // A lead byte takes the byte after it, whatever that is (a run holds no NUL); that byte
    // is looked at only where it lies inside the run.
    for (const char* p = start;;) {
        const std::size_t used = static_cast<std::size_t>(p - start);
        if (used >= limit) return p;
        const std::size_t width = zarn::char_length(p, zarn::Partner::any_byte);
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

void upper_case_name(char* path) {
    for (char* p = path; *p != '\0'; p += char_length(p))
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

}  // namespace dezarnx
