#include "wildcard.hpp"

#include "shift_jis.hpp"

#include <utility>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// The places in the name that a walk over the pattern may stand at, one flag for each
// byte offset, the name's end included; only the starts of characters are ever set.
// Every element of the pattern takes the walk from all its places at once, so the time
// is the pattern's length times the name's and no element nests inside another, however
// many stars there are.
class Places {
public:
    explicit Places(std::size_t span) : span_(span) {
        // A directory entry's name fits the room here; a longer name takes the heap.
        if (2 * span > sizeof here_) heap_ = static_cast<unsigned char*>(xargs_alloc(2 * span));
        now_ = heap_ != nullptr ? heap_ : here_;
        next_ = now_ + span;
        std::memset(now_, 0, span);
        now_[0] = 1;
    }
    ~Places() { std::free(heap_); }
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    bool at(std::size_t place) const { return now_[place] != 0; }
    bool at_end() const { return now_[span_ - 1] != 0; }
    std::size_t span() const { return span_; }

    // The places of the next element: start empty, reach some, then take them.
    void begin_step() { std::memset(next_, 0, span_); }
    void reach(std::size_t place) { next_[place] = 1; }
    // False when no place is left: the walk has failed.
    bool end_step() {
        std::swap(now_, next_);
        return std::memchr(now_, 1, span_) != nullptr;
    }

private:
    std::size_t span_;
    unsigned char* now_;
    unsigned char* next_;
    unsigned char* heap_ = nullptr;
    unsigned char here_[512];
};

std::size_t after_char(const unsigned char* name, std::size_t place) {
    const unsigned char* at = name + place;
    read_char(at);
    return static_cast<std::size_t>(at - name);
}

// '*': any run of characters without a '.', the empty run included, from each place.
void step_star(const unsigned char* name, Places& places) {
    bool running = false;
    for (std::size_t place = 0;; place = after_char(name, place)) {
        running = running || places.at(place);
        if (running) places.reach(place);
        if (at_stop(name + place)) running = false;
        if (name[place] == '\0') return;
    }
}

// A set or a list from each place it can take a character at; pattern moves past it. The
// element is read the same way from every place, so a malformed one is -1 from the first
// place that reaches it; when no place can take a character, nothing reads it and the
// walk fails.
int step_set_or_list(const unsigned char* name, const unsigned char*& pattern, Places& places) {
    const unsigned char* after = nullptr;
    for (std::size_t place = 0; place < places.span(); ++place) {
        if (!places.at(place) || at_stop(name + place)) continue;
        const unsigned char* n = name + place;
        after = pattern;
        int r = *pattern == '[' ? match_set(n, after) : match_list(n, after);
        if (r < 0) return -1;
        if (r == 1) places.reach(static_cast<std::size_t>(n - name));
    }
    if (after == nullptr) return 0;
    pattern = after;
    return 1;
}

// One element at pattern, from every place at once; pattern moves past it. 0 when the
// element cannot be taken from any place, -1 at a malformed set or list.
int step(const unsigned char* name, const unsigned char*& pattern, Places& places) {
    places.begin_step();
    switch (*pattern) {
    case '*':
        // A run of stars matches what one star matches.
        while (*pattern == '*') ++pattern;
        step_star(name, places);
        break;
    case '?':
        ++pattern;
        for (std::size_t place = 0; place < places.span(); ++place)
            if (places.at(place) && !at_stop(name + place)) places.reach(after_char(name, place));
        break;
    case '.':
        // A '.' of the name is taken; the name's end stays where it is.
        ++pattern;
        for (std::size_t place = 0; place < places.span(); ++place) {
            if (!places.at(place)) continue;
            if (name[place] == '.') places.reach(place + 1);
            if (name[place] == '\0') places.reach(place);
        }
        break;
    case '[':
    case list_marker:
        if (int r = step_set_or_list(name, pattern, places); r != 1) return r;
        break;
    default: {
        const unsigned c = fold(read_char(pattern));
        for (std::size_t place = 0; place < places.span(); ++place) {
            if (!places.at(place) || name[place] == '\0') continue;
            const unsigned char* n = name + place;
            if (fold(read_char(n)) == c) places.reach(static_cast<std::size_t>(n - name));
        }
    }
    }
    return places.end_step() ? 1 : 0;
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
    const auto* n = reinterpret_cast<const unsigned char*>(name);
    const auto* p = reinterpret_cast<const unsigned char*>(pattern);
    Places places(std::strlen(name) + 1);
    while (*p != '\0') {
        if (int r = step(n, p, places); r != 1) return r;
    }
    return places.at_end() ? 1 : 0;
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
