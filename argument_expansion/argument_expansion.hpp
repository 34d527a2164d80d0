// dezarnx's own argument list: the words of the user's configuration file, then those of
// the configuration file next to the program, then the words of the command line, split
// by the program's quoting rules, with every wildcard word replaced by the paths it
// matches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xargs {

// Where the words of the new vector came from: entries 1 to user_end - 1 from the user's
// configuration file, user_end to site_end - 1 from the one next to the program, the
// rest from the command line. The paths are those of the files read, null for one that
// gave no word; they are kept for the whole run.
struct WordSources {
    int user_end = 1;
    int site_end = 1;
    const char* user_file = nullptr;
    const char* site_file = nullptr;

    // The configuration file the entry came from; null for the command line.
    const char* file_of(int index) const {
        if (index >= 1 && index < user_end) return user_file;
        if (index >= user_end && index < site_end) return site_file;
        return nullptr;
    }
};

// Replaces argc and argv, first thing in main: argv[0] becomes the program path in lower
// case, argv[1] onward the configuration files' words followed by the command line's
// words, argv[argc] is null. The vector is kept for the whole run. Returns where its
// words came from.
WordSources expand_arguments(int& argc, char**& argv);

// The steps of expand_arguments. Every result comes from xargs_alloc.

// The configuration file's name: the program path with the extension of its last
// component replaced by ".cfg", or ".cfg" appended when that component has none.
char* config_file_name(const char* program_path);

// The user's configuration file: zarn/dezarnx.cfg in $XDG_CONFIG_HOME, or in ~/.config
// (by $HOME) when that is unset, empty or not an absolute path; null when neither names
// a directory (no home is looked up otherwise).
char* user_config_file_name();

// The whole configuration file as one line, each line's final "\n" turned into a space,
// read the way a DOS text-mode stream delivers it. Empty when the file cannot be opened.
char* read_config_text(const char* file_name);

// One argument of the command line as argument text: its blanks, quotes and
// backslashes protected so that the words of the text are that argument alone, byte
// for byte, its wildcard characters left active. On this host the command line
// arrives in words, and each is read back from its own text.
char* argument_text(const char* argument);

// Splits the argument text into words and builds the new vector from them (the old
// argv[0], lower-cased in place, stays its entry 0). A CR cuts the text there.
void split_words(char* text, int& argc, char**& argv);

// The order of sorted matches: unsigned bytes, a prefix before the longer string.
int compare_paths(const char* a, const char* b);

}  // namespace xargs
