#include "output_paths.hpp"

#include "reports.hpp"
#include "settings.hpp"
#include "shift_jis.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dezarnx {

namespace {

// A name taken by another process between the test and the creation sends the walk
// round again; this many rounds settle any honest race.
constexpr int creation_attempts = 100;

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

// Anything at all by that name, a dangling link included.
bool exists(const char* path) {
    struct stat status;
    return ::lstat(path, &status) == 0;
}

// A directory itself, not a link to one.
bool is_own_directory(const char* path) {
    struct stat status;
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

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

// The directory component [component, end) of path, below output_dir: taken when it is a
// directory and not a link, else made; failing both, the underscore form of the
// component is tried the same way. Returns the component's new end, or nullptr.
char* make_directory(char* path, char* component, char* end, const char* limit) {
    *end = '\0';
    if (is_own_directory(path) || ::mkdir(path, created_directory_mode) == 0) return end;
    char variant[path_size + 1] = "_";
    std::strcpy(variant + 1, component);
    char cleaned[path_size + 1];
    clean_path(cleaned, variant, true);
    std::size_t n = std::strlen(cleaned);
    if (component + n > limit) return nullptr;
    std::memcpy(component, cleaned, n + 1);
    end = component + n;
    if (is_own_directory(path) || ::mkdir(path, created_directory_mode) == 0) return end;
    return nullptr;
}

bool free_or_accepted(const char* path, const AcceptanceTest& accept) {
    return !exists(path) || (accept != nullptr && accept(path));
}

// Tries the file name at name with .000 to .999 in place of its extension. False when
// none is free or accepted, or when a character device stands in the way.
bool try_numbers(char* path, char* name, const char* limit, const AcceptanceTest& accept) {
    char* at = std::strrchr(name, '.');
    if (at == nullptr) at = name + std::strlen(name);
    if (at + 4 > limit) return false;
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(at, 5, ".%03d", n);
        if (!exists(path)) return true;
        if (is_char_device(path)) return false;
        if (accept != nullptr && accept(path)) return true;
    }
    return false;
}

// The candidates for the file name at name: as it is, numbered, then with an
// underscore in front, numbered again.
char* choose_file_name(char* path, char* name, const char* limit, const AcceptanceTest& accept) {
    // No file name (the header named a directory): nothing can be made by it, and the
    // open says so.
    if (*name == '\0' || free_or_accepted(path, accept)) return path;
    char fallback[path_size + 1] = "_";
    std::strcpy(fallback + 1, name);
    if (try_numbers(path, name, limit, accept)) return path;
    char cleaned[path_size + 1];
    clean_path(cleaned, fallback, false);
    std::size_t n = std::strlen(cleaned);
    if (name + n > limit) return nullptr;
    std::memcpy(name, cleaned, n + 1);
    if (free_or_accepted(path, accept)) return path;
    return try_numbers(path, name, limit, accept) ? path : nullptr;
}

// Creates the output file by the name make_output_path found free: never through a
// link, never over an existing file. When another process takes that name first, the
// walk runs again and finds the next free one. fd is the new file's descriptor, or -1
// when it could not be created; false when no name was left to make.
bool create_output_file(OutputFile& output, int& fd) {
    char previous[path_size] = "";
    fd = -1;
    for (int attempt = 0; attempt < creation_attempts; ++attempt) {
        if (make_output_path(output.name, output.requested_path) == nullptr) return false;
        fd = ::open(output.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created_file_mode);
        if (fd >= 0 || errno != EEXIST || std::strcmp(previous, output.name) == 0) return true;
        std::strcpy(previous, output.name);
    }
    return true;
}

// A regular file (not a link) open for reading, with its size; nullptr otherwise.
std::FILE* open_regular(const char* path, off_t& size) {
    struct stat status;
    if (::lstat(path, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* file = nullptr;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    size = status.st_size;
    return file;
}

bool blocks_differ(std::FILE* first, std::FILE* second, off_t size) {
    char a[512];
    char b[512];
    for (off_t compared = 0; compared < size;) {
        std::size_t n = std::fread(a, 1, sizeof a, first);
        if (n == 0 || std::fread(b, 1, sizeof b, second) != n || std::memcmp(a, b, n) != 0) return true;
        compared += static_cast<off_t>(n);
    }
    return false;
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
    if (stripped != header_name) {
        const Shown shown(stripped);
        std::fprintf(stderr, " -> %.*s", shown.width(), shown.data());
    }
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
        const Shown shown(output.name);
        std::fprintf(stderr, " -> %.*s", shown.width(), shown.data());
    }
    end_report_line();
    if (fd < 0) return {Failed::opening_output, output.name};
    output.start(fd);
    return {};
}

void drop_duplicate(const OutputFile& output) {
    char scratch[path_size];
    make_output_path(scratch, output.requested_path,
                     [&output](const char* candidate) { return same_file_check(candidate, output.name); });
}

char* make_output_path(char* destination, const char* requested, const AcceptanceTest& accept) {
    destination[0] = '\0';
    if (std::strlen(requested) >= path_size) return nullptr;
    const char* const limit = destination + path_size - 1;  // where the NUL goes at the latest

    std::size_t prefix = std::strlen(settings.output_dir);
    if (std::strncmp(requested, settings.output_dir, prefix) != 0) prefix = 0;
    if (!copy_output_dir(destination, requested, prefix)) return nullptr;

    char work[path_size];
    clean_path(work, requested + prefix, false);
    const char* w = work;
    char* d = destination + prefix;
    if (starts_with_drive(w)) {
        *d++ = *w++;
        *d++ = *w++;
    }
    char* name = d;
    while (*w != '\0') {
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
        d = make_directory(destination, component, d, limit);
        if (d == nullptr || d + 1 > limit) return nullptr;
        *d++ = *w++;
        name = d;
    }
    *d = '\0';
    return choose_file_name(destination, name, limit, accept);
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

bool is_char_device(const char* path) {
    struct stat status;
    return ::lstat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

bool same_file_check(const char* candidate, const char* new_file) {
    if (std::strcmp(candidate, new_file) == 0) return true;
    if (files_differ(candidate, new_file)) return false;
    std::remove(new_file);
    const Shown new_name(new_file);
    const Shown old_name(candidate);
    std::fprintf(stderr, "%s: `%.*s' and `%.*s' are the same, `%.*s' is deleted.\n", settings.program_name,
                 new_name.width(), new_name.data(), old_name.width(), old_name.data(), new_name.width(), new_name.data());
    return true;
}

bool files_differ(const char* first, const char* second) {
    off_t first_size = 0;
    off_t second_size = 0;
    std::FILE* a = open_regular(first, first_size);
    std::FILE* b = a == nullptr ? nullptr : open_regular(second, second_size);
    bool differ = b == nullptr || first_size != second_size || blocks_differ(a, b, first_size);
    if (a != nullptr) std::fclose(a);
    if (b != nullptr) std::fclose(b);
    return differ;
}

void upper_case_name(char* path) {
    for (char* p = path; *p != '\0'; p += char_length(p))
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

}  // namespace dezarnx
