// The rules that make a header name safe, on its bytes alone: directories stripped, the
// rest made relative, each component cleaned to a DOS 8.3 name (or, with -l, kept as a
// name of this host may be, cut to what a file system takes), upper-cased with -U. They read no settings and touch no file:
// what they follow is the NameRules value they are given.
//
// Names are Shift-JIS: a lead byte (81-9F, E0-FC) followed by a trail byte (40-7E, 80-FC)
// is one character everywhere here, so a trail byte 5C is never taken for a separator.
// A name that has no Shift-JIS form (host/locale_names.hpp) is walked as UTF-8, each
// character whole. Separators read are '/' and '\'; the separator written is '/'.
#pragma once

#include "locale_names.hpp"

#include <cstddef>
#include <cstdint>

namespace dezarnx {

// What the options ask of the names made.
struct NameRules {
    std::int16_t strip_level = 1024;  // -p: leading directories dropped; by default all
    bool long_names = false;          // -l: names as this host takes them, cut only at 255 bytes
    bool upper_case = false;          // -U
};

// The longest name of a component on disk, the most a file system takes; with -l also
// the longest form of one.
inline constexpr std::size_t longest_name = 255;

// Bytes of the character at p in a name of that spelling: in Shift-JIS a lead byte takes
// only a trail byte as its partner; in UTF-8 a byte that starts no character stands alone.
std::size_t char_length(const char* p, host::Spelling spelling);

inline bool is_separator(char c) { return c == '/' || c == '\\'; }
inline bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool starts_with_drive(const char* p) { return is_ascii_letter(p[0]) && p[1] == ':'; }

// The last component of a path whose separators are '/': what follows the last of them.
const char* last_component(const char* path);
char* last_component(char* path);

// strip_level times, or while a separator is left, drops everything up to and including
// the first separator.
const char* strip_directories(const char* name, int strip_level, host::Spelling spelling);

// The stripped name made relative, so that the output stays below the output directory:
// no separator at its start, no component "..", colons as underscores (no drive; with
// long names a colon is part of a name). Never longer than name. A final ".." is left to
// clean_path.
void make_relative(char* out, const char* name, host::Spelling spelling, bool long_names = false);

// Writes the cleaned 8.3 form of source, walked in spelling, into destination (no longer
// than source). With final_dot a last component "." or ".." stays a directory reference.
// With long names a component keeps every byte a name may hold here but controls, dots
// and marks included, and is cut only at 255 bytes. In either, a format character (and,
// walked as UTF-8, a C1 control) becomes '_', and so does a dot at a name's start.
void clean_path(char* destination, const char* source, bool final_dot, const NameRules& rules,
                host::Spelling spelling = host::Spelling::in_shift_jis);

// The file name that the part of a requested path below the output directory asks for,
// as clean_path makes it, written at destination.
void asked_file_name(char* destination, const char* below, const NameRules& rules, host::Spelling spelling);

// nullptr when the run [start, end) fits in limit bytes, else where to cut it so that
// no character of that spelling is split.
const char* cut_point(const char* start, const char* end, std::size_t limit,
                      host::Spelling spelling = host::Spelling::in_shift_jis);

// Cuts the name [start, end) to at most limit bytes of whole characters. The part before
// its extension (from its last dot on, with the number a taken name was given in front of
// it: name.000.pdf) gives way, so that the extension stays while a character of that part
// is left; else the name loses its end. Returns the new end.
char* fit_name(char* start, char* end, std::size_t limit, host::Spelling spelling);

// The last component of path cut, as fit_name cuts, so that the whole path is at most
// room bytes, when a character of that component can stay; else the path stays as it is.
void fit_file_name(char* path, std::size_t room, host::Spelling spelling);

// ASCII a-z to A-Z in place; characters of two bytes or more and other bytes stay.
void upper_case_name(char* path, host::Spelling spelling = host::Spelling::in_shift_jis);

}  // namespace dezarnx
