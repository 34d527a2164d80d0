// The wildcard search of the argument expansion: the pattern form of one word turned into
// the existing paths it matches, one path component at a time, and the name matching with
// '*', '?', sets and brace lists under DOS file-name rules.
#pragma once

#include "xargs_memory.hpp"

#include <cstddef>
#include <dirent.h>

namespace xargs {

// The byte that stands for an unquoted '{' in a word's pattern form.
inline constexpr unsigned char list_marker = 0x7F;

// The argument vector under construction: separately allocated strings, how many are
// in use, and the room for them.
struct ArgumentVector {
    char** entries;
    int count;
    int capacity;
};

// The vector grows by this many entries whenever its count reaches its room.
inline constexpr int vector_step = 128;

// Appends an argument allocated with xargs_alloc; the vector owns it from then on.
void append_argument(ArgumentVector& vector, char* argument);

// The path one word's search builds: the levels of the search share it, and it grows
// with the path it holds.
struct PathBuffer {
    char* bytes;
    std::size_t capacity;
};

// Appends to vector every existing path that the pattern form of a word matches, in the
// order the directories list them. Wildcards may stand in any component; components that
// more components follow match directories, the last one regular files. The paths keep
// the directory part as typed and each name as found, with '/' for every separator.
// Returns 0 when the search ended, -1 at a malformed set or list (what was appended
// before stays). path and position: where this level of the search writes in the shared
// path buffer; the top-level call passes none and makes the buffer itself. The pattern
// is changed during the call and is as before when it returns.
int expand_wildcard(char* pattern, ArgumentVector& vector, PathBuffer* path = nullptr,
                    std::size_t position = 0);

// Attribute masks of the directory search, and the attribute bit of a directory.
inline constexpr unsigned char search_files = 0x01;        // regular files only
inline constexpr unsigned char search_directories = 0x10;  // regular files and directories
inline constexpr unsigned char attribute_directory = 0x10;

// One level's directory search; a nested search never disturbs the one around it.
struct SearchRecord {
    DIR* directory = nullptr;
    unsigned char mask = 0;
    unsigned char attribute = 0;  // of the entry last returned

    SearchRecord() = default;
    SearchRecord(const SearchRecord&) = delete;
    SearchRecord& operator=(const SearchRecord&) = delete;
    ~SearchRecord();
};

// Starts a search of the directory (symbolic links followed; other kinds of entries are
// never returned) and returns its first entry's name, or null when there is none or the
// directory cannot be read.
const char* find_entry(const char* directory, unsigned char mask, SearchRecord& record);
// The next entry's name, or null. A name stays valid until the next call.
const char* find_entry(SearchRecord& record);

// Matches a name against one pattern component (both NUL-terminated): 1 when it matches,
// 0 when not, -1 when the walk reaches a malformed set or list.
int match_name(const char* name, const char* pattern);

// Turns 'A'-'Z' into 'a'-'z' in place, stepping over each Shift-JIS lead byte together
// with the byte after it; returns text.
char* lower_ascii(char* text);

}  // namespace xargs
