#include "wildcard.hpp"

#include "shift_jis.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>

namespace xargs {

namespace {

// Room the top-level path buffer has beyond the pattern's length; it grows past that.
constexpr std::size_t path_slack = 129;

bool is_separator(unsigned char c) { return c == '\\' || c == '/'; }
bool is_wildcard(unsigned char c) { return c == '*' || c == '?' || c == '[' || c == list_marker; }

void reserve(PathBuffer& path, std::size_t size) {
    if (size <= path.capacity) return;
    std::size_t grown = path.capacity * 2 > size ? path.capacity * 2 : size;
    path.bytes = static_cast<char*>(xargs_realloc(path.bytes, grown));
    path.capacity = grown;
}

// The directory part of a pattern as the user typed it, every separator written as '/'.
void copy_directory_part(const char* pattern, std::size_t length, char* into) {
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (zarn::char_length(pattern + i, zarn::Partner::any_byte) == 2) {
            into[i] = pattern[i];
            into[i + 1] = pattern[i + 1];
            ++i;
        } else {
            into[i] = is_separator(c) ? '/' : pattern[i];
        }
    }
}

// One character of a name or pattern: a lead byte with a trail byte after it is one
// value, lead * 256 + trail; any other byte is a value by itself.
unsigned read_char(const unsigned char*& at) {
    const std::size_t n = zarn::char_length(at, zarn::Partner::trail_byte);
    const unsigned c = n == 2 ? static_cast<unsigned>(at[0]) << 8 | at[1] : at[0];
    at += n;
    return c;
}

unsigned fold(unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Where neither '?', a set nor a list can take a character.
bool at_stop(const unsigned char* name) { return *name == '\0' || *name == '.'; }

bool ends_member(unsigned char c) { return c == '\0' || c == '.'; }

// A set "[...]" against the name's next character; the pattern stands on the '['. The
// first member is read before any ']' is looked for, so "[]...]" holds ']'.
int match_set(const unsigned char*& name, const unsigned char*& pattern) {
    unsigned n = fold(read_char(name));
    ++pattern;
    bool negated = *pattern == '^';
    if (negated) ++pattern;
    bool found = false;
    do {
        if (ends_member(*pattern)) return -1;
        unsigned lo = fold(read_char(pattern));
        unsigned hi = lo;
        if (pattern[0] == '-' && pattern[1] != ']') {
            ++pattern;
            if (ends_member(*pattern)) return -1;
            hi = fold(read_char(pattern));
        }
        if (lo <= n && n <= hi) found = true;
    } while (*pattern != ']');
    ++pattern;
    return found != negated ? 1 : 0;
}

// A brace list "\x7F...,...}" at the name's position; the pattern stands on the marker.
// The longest alternative that matches wins (the first of equal ones) and is final.
int match_list(const unsigned char*& name, const unsigned char*& pattern) {
    ++pattern;
    bool matched = false;
    std::size_t longest = 0;
    for (;;) {
        const unsigned char* n = name;
        bool matching = true;
        // An alternative's first character comes before any ',' or '}' is looked for.
        do {
            if (ends_member(*pattern)) return -1;
            unsigned a = fold(read_char(pattern));
            if (matching) matching = *n != '\0' && fold(read_char(n)) == a;
        } while (*pattern != ',' && *pattern != '}');
        std::size_t length = static_cast<std::size_t>(n - name);
        if (matching && (!matched || length > longest)) {
            matched = true;
            longest = length;
        }
        if (*pattern++ == '}') break;
    }
    if (!matched) return 0;
    name += longest;
    return 1;
}

// One walk of match_name. A pattern with several stars remembers what the rest after
// each star gave from each name position: the walk is a pure function of the two
// positions, and without this a few stars on a long name take exponential time.
struct Walk {
    const unsigned char* name;
    const unsigned char* pattern;
    const std::size_t* stars = nullptr;  // offsets of the pattern's '*' bytes, ascending
    std::size_t star_count = 0;
    std::size_t name_span = 0;       // the name's length + 1
    signed char* results = nullptr;  // star_count rows of name_span; unknown until tried
};

constexpr signed char unknown = 2;

int match_from(Walk& walk, const unsigned char* name, const unsigned char* pattern);

// The rest of the pattern after the '*' just before it, against the name from a position.
int match_after_star(Walk& walk, const unsigned char* name, const unsigned char* rest) {
    if (walk.results == nullptr) return match_from(walk, name, rest);
    std::size_t offset = static_cast<std::size_t>(rest - 1 - walk.pattern);
    std::size_t star = static_cast<std::size_t>(
        std::lower_bound(walk.stars, walk.stars + walk.star_count, offset) - walk.stars);
    signed char& known = walk.results[star * walk.name_span + static_cast<std::size_t>(name - walk.name)];
    if (known == unknown) known = static_cast<signed char>(match_from(walk, name, rest));
    return known;
}

int match_from(Walk& walk, const unsigned char* name, const unsigned char* pattern) {
    for (;;) {
        switch (*pattern) {
        case '\0':
            return *name == '\0' ? 1 : 0;
        case '*':
            // Any run of characters without a '.', the empty run included.
            ++pattern;
            for (;;) {
                int r = match_after_star(walk, name, pattern);
                if (r != 0) return r;
                if (at_stop(name)) return 0;
                read_char(name);
            }
        case '?':
            if (at_stop(name)) return 0;
            read_char(name);
            ++pattern;
            break;
        case '.':
            if (*name == '.') {
                ++name;
            } else if (*name != '\0') {
                return 0;
            }
            ++pattern;
            break;
        case '[':
        case list_marker: {
            if (at_stop(name)) return 0;
            int r = *pattern == '[' ? match_set(name, pattern) : match_list(name, pattern);
            if (r != 1) return r;
            break;
        }
        default:
            if (*name == '\0' || fold(read_char(pattern)) != fold(read_char(name))) return 0;
        }
    }
}

// An entry's kind: a directory, a regular file, or anything else (a device, a pipe, a
// socket, a link that leads nowhere), which the search never returns.
enum class Kind { directory, file, other };

Kind entry_kind(DIR* directory, const dirent& entry) {
    switch (entry.d_type) {
    case DT_DIR: return Kind::directory;
    case DT_REG: return Kind::file;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return Kind::other;
    }
    struct stat st;
    if (::fstatat(::dirfd(directory), entry.d_name, &st, 0) != 0) return Kind::other;
    if (S_ISDIR(st.st_mode)) return Kind::directory;
    return S_ISREG(st.st_mode) ? Kind::file : Kind::other;
}

}  // namespace

void append_argument(ArgumentVector& vector, char* argument) {
    if (vector.count == vector.capacity) {
        vector.capacity += vector_step;
        vector.entries = static_cast<char**>(
            xargs_realloc(vector.entries, static_cast<std::size_t>(vector.capacity) * sizeof(char*)));
    }
    vector.entries[vector.count++] = argument;
}

SearchRecord::~SearchRecord() {
    if (directory != nullptr) ::closedir(directory);
}

const char* find_entry(const char* directory, unsigned char mask, SearchRecord& record) {
    if (record.directory != nullptr) ::closedir(record.directory);
    record.directory = ::opendir(directory);
    record.mask = mask;
    return find_entry(record);
}

const char* find_entry(SearchRecord& record) {
    if (record.directory == nullptr) return nullptr;
    while (const dirent* entry = ::readdir(record.directory)) {
        Kind kind = entry_kind(record.directory, *entry);
        if (kind == Kind::other) continue;
        if (kind == Kind::directory && record.mask == search_files) continue;
        record.attribute = kind == Kind::directory ? attribute_directory : 0;
        return entry->d_name;
    }
    return nullptr;
}

int match_name(const char* name, const char* pattern) {
    Walk walk{reinterpret_cast<const unsigned char*>(name), reinterpret_cast<const unsigned char*>(pattern)};
    std::size_t star_count = static_cast<std::size_t>(std::count(pattern, pattern + std::strlen(pattern), '*'));
    if (star_count < 2) return match_from(walk, walk.name, walk.pattern);

    std::size_t name_span = std::strlen(name) + 1;
    std::size_t stars_here[16];
    signed char results_here[4096];
    const bool fits = star_count <= std::size(stars_here) && star_count * name_span <= sizeof results_here;
    std::size_t* stars = fits ? stars_here : static_cast<std::size_t*>(xargs_alloc(star_count * sizeof(std::size_t)));
    signed char* results = fits ? results_here : static_cast<signed char*>(xargs_alloc(star_count * name_span));
    for (std::size_t i = 0, k = 0; pattern[i] != '\0'; ++i) {
        if (pattern[i] == '*') stars[k++] = i;
    }
    std::memset(results, unknown, star_count * name_span);
    walk.stars = stars;
    walk.star_count = star_count;
    walk.name_span = name_span;
    walk.results = results;
    int result = match_from(walk, walk.name, walk.pattern);
    if (!fits) {
        std::free(stars);
        std::free(results);
    }
    return result;
}

char* lower_ascii(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != '\0'; ++p) {
        if (zarn::char_length(p, zarn::Partner::any_byte) == 2) {
            ++p;
        } else if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<unsigned char>(*p + ('a' - 'A'));
        }
    }
    return text;
}

int expand_wildcard(char* pattern, ArgumentVector& vector, PathBuffer* path, std::size_t position) {
    if (path == nullptr) {
        std::size_t size = std::strlen(pattern) + path_slack;
        PathBuffer buffer{static_cast<char*>(xargs_alloc(size)), size};
        int result = expand_wildcard(pattern, vector, &buffer, 0);
        std::free(buffer.bytes);
        return result;
    }

    // Find this level's component: it starts after the last separator before the first
    // wildcard byte and ends at the next separator after it, or at the end of the pattern.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    std::size_t component = 0;
    std::size_t stop = 0;
    bool wildcard = false;
    for (; p[stop] != '\0'; ++stop) {
        if (zarn::char_length(p + stop, zarn::Partner::any_byte) == 2) {
            ++stop;
        } else if (is_separator(p[stop])) {
            if (wildcard) break;
            component = stop + 1;
        } else if (is_wildcard(p[stop])) {
            wildcard = true;
        }
    }
    const char separator = pattern[stop];  // '\\' or '/' when more components follow

    std::size_t directory_end = position + component;
    reserve(*path, directory_end + 1);
    copy_directory_part(pattern, component, path->bytes + position);
    path->bytes[directory_end] = '\0';

    SearchRecord record;
    const char* name = find_entry(directory_end > 0 ? path->bytes : ".",
                                  separator != '\0' ? search_directories : search_files, record);
    if (name == nullptr) return 0;

    pattern[stop] = '\0';
    int result = 0;
    for (; name != nullptr; name = find_entry(record)) {
        if (name[0] == '.') continue;
        int r = match_name(name, pattern + component);
        if (r < 0) {
            result = -1;
            break;
        }
        if (r == 0) continue;
        std::size_t length = std::strlen(name);
        if (separator == '\0') {
            char* found = static_cast<char*>(xargs_alloc(directory_end + length + 1));
            std::memcpy(found, path->bytes, directory_end);
            std::memcpy(found + directory_end, name, length + 1);
            append_argument(vector, found);
        } else if (record.attribute & attribute_directory) {
            reserve(*path, directory_end + length + 2);
            std::memcpy(path->bytes + directory_end, name, length);
            path->bytes[directory_end + length] = '/';
            path->bytes[directory_end + length + 1] = '\0';
            if (expand_wildcard(pattern + stop + 1, vector, path, directory_end + length + 1) < 0) {
                result = -1;
                break;
            }
        }
    }
    pattern[stop] = separator;
    return result;
}

}  // namespace xargs
