#include "name_rules.hpp"

#include "shift_jis.hpp"

#include <cstring>
#include <string_view>

namespace dezarnx {

using host::Spelling;

namespace {

// A DOS name: eight bytes, a dot and an extension of three; the extension of a
// compressed name.Z keeps two of them and the Z.
constexpr std::size_t dos_name_length = 8;
constexpr std::size_t dos_extension_length = 3;
constexpr std::size_t compressed_extension_kept = 2;

// The length of a "." or ".." component at s that stays a directory reference, or 0.
std::size_t dot_reference(const char* s, bool final_dot) {
    std::size_t n = s[0] != '.' ? 0 : s[1] == '.' ? 2 : 1;
    return n > 0 && (is_separator(s[n]) || (final_dot && s[n] == '\0')) ? n : 0;
}

// A byte that stands for itself in a DOS name. Half-width katakana are single bytes in
// Shift-JIS only.
bool is_name_byte(unsigned char c, Spelling spelling) {
    return (c >= '0' && c <= '9') || is_ascii_letter(static_cast<char>(c)) ||
           (spelling == Spelling::in_shift_jis && c >= 0xA1 && c <= 0xDF) ||
           (c != '\0' && std::strchr("!#$&'()-@^_{}~", c) != nullptr);
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The bytes of a character at s that no name keeps, as a name on disk or on a screen would
// read otherwise than it is: a format character, and walked as UTF-8 a C1 control; 0 for
// any other.
std::size_t unseen_length(const char* s, Spelling spelling) {
    // Four bytes: in Shift-JIS the byte after one may take its last as a lead byte.
    const std::string_view text(s, ::strnlen(s, 4));
    if (std::size_t n = host::format_character_length(text, spelling)) return n;
    return spelling == Spelling::in_utf8 ? host::c1_control_length(text) : 0;
}

// The end of [start, end) once cut to limit bytes, no character split.
char* cut_to(char* start, char* end, std::size_t limit, Spelling spelling) {
    const char* cut = cut_point(start, end, limit, spelling);
    return cut == nullptr ? end : start + (cut - start);
}

// A long name keeps every byte a name may hold on this host (blanks, dots, any mark)
// but controls and the characters no name keeps, which become '_'; a dot at its start
// becomes '_' too, so that no file made is hidden and none is "." or "..". Cut at 255
// bytes, before its extension. Moves s past the component; never writes more bytes than
// it reads. Returns the new end of the destination.
char* clean_long_name(char* d, const char*& s, Spelling spelling) {
    char* const start = d;
    if (*s == '.') {
        *d++ = '_';
        ++s;
    }
    while (*s != '\0' && !is_separator(*s)) {
        if (std::size_t unseen = unseen_length(s, spelling)) {
            *d++ = '_';
            s += unseen;
            continue;
        }
        const std::size_t n = char_length(s, spelling);
        if (n == 1 && is_control(static_cast<unsigned char>(*s))) {
            *d++ = '_';
            ++s;
            continue;
        }
        std::memcpy(d, s, n);
        d += n;
        s += n;
    }
    return fit_name(start, d, longest_name, spelling);
}

// Writes at d the cleaned 8.3 form of the name component at s, and moves s past it.
// Never writes more bytes than it reads. Returns the new end of the destination.
char* clean_name(char* d, const char*& s, Spelling spelling) {
    char* const start = d;
    char* dot = nullptr;
    if (*s == '.') {
        *d++ = '_';
        ++s;
    }
    while (*s != '\0' && !is_separator(*s)) {
        if (std::size_t unseen = unseen_length(s, spelling)) {
            *d++ = '_';
            s += unseen;
            continue;
        }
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
    if (dot == nullptr) return cut_to(start, d, dos_name_length, spelling);
    char* name_end = cut_to(start, dot, dos_name_length, spelling);
    if (name_end != dot) {
        std::memmove(name_end, dot, static_cast<std::size_t>(d - dot));
        d -= dot - name_end;
        dot = name_end;
    }
    return cut_to(dot + 1, d, dos_extension_length, spelling);
}

// Where the end of a name that a cut keeps starts: its extension, from its last dot on,
// with the number a taken name was given in front of it (name.000.pdf); the end when it
// has none. A dot at the very start begins no extension.
char* kept_end(char* start, char* end) {
    char* dot = end;
    for (char* p = end; p > start + 1;) {
        if (*--p == '.') {
            dot = p;
            break;
        }
    }
    if (dot == end) return end;
    char* number = dot;
    while (number > start && number[-1] >= '0' && number[-1] <= '9') --number;
    constexpr std::ptrdiff_t least_digits = 3;
    if (dot - number >= least_digits && number - 1 > start && number[-1] == '.') return number - 1;
    return dot;
}

}  // namespace

std::size_t char_length(const char* p, Spelling spelling) {
    if (spelling == Spelling::in_shift_jis) return zarn::char_length(p, zarn::Partner::trail_byte);
    return host::character_length(std::string_view(p, ::strnlen(p, 4)), spelling);
}

const char* last_component(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}
char* last_component(char* path) { return path + (last_component(static_cast<const char*>(path)) - path); }

const char* strip_directories(const char* name, int strip_level, Spelling spelling) {
    const char* rest = name;
    for (int i = 0; i < strip_level; ++i) {
        const char* p = rest;
        while (*p != '\0' && !is_separator(*p)) p += char_length(p, spelling);
        if (*p == '\0') break;
        rest = p + 1;
    }
    return rest;
}

void make_relative(char* out, const char* name, Spelling spelling, bool long_names) {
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
            for (std::size_t i = 0; i < n; ++i, ++s) *d++ = *s == ':' && !long_names ? '_' : *s;
        }
        if (*s != '\0') *d++ = *s++;
    }
    *d = '\0';
}

void clean_path(char* destination, const char* source, bool final_dot, const NameRules& rules, Spelling spelling) {
    char* d = destination;
    const char* s = source;
    // A colon is part of a long name: no drive here.
    if (!rules.long_names && starts_with_drive(s)) {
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
            d = rules.long_names ? clean_long_name(d, s, spelling) : clean_name(d, s, spelling);
        }
    }
    *d = '\0';
}

void asked_file_name(char* destination, const char* below, const NameRules& rules, Spelling spelling) {
    const char* name = below;
    for (const char* p = below; *p != '\0'; p += char_length(p, spelling))
        if (is_separator(*p)) name = p + 1;
    clean_path(destination, name, false, rules, spelling);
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

char* fit_name(char* start, char* end, std::size_t limit, Spelling spelling) {
    const auto length = static_cast<std::size_t>(end - start);
    if (length <= limit) return end;
    char* dot = kept_end(start, end);
    const auto tail = static_cast<std::size_t>(end - dot);
    if (dot != end && tail < limit) {
        char* base_end = cut_to(start, dot, limit - tail, spelling);
        if (base_end > start) {
            std::memmove(base_end, dot, tail);
            return base_end + tail;
        }
    }
    return cut_to(start, end, limit, spelling);
}

void fit_file_name(char* path, std::size_t room, Spelling spelling) {
    char* name = path;
    char* end = path;
    for (; *end != '\0'; end += char_length(end, spelling))
        if (is_separator(*end)) name = end + 1;
    const auto before = static_cast<std::size_t>(name - path);
    if (static_cast<std::size_t>(end - path) <= room || before >= room) return;
    char* fitted = fit_name(name, end, room - before, spelling);
    if (fitted > name) *fitted = '\0';
}

void upper_case_name(char* path, Spelling spelling) {
    for (char* p = path; *p != '\0'; p += char_length(p, spelling))
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

}  // namespace dezarnx
