// dezarnx's own argument list: the words of the configuration file next to the program,
// then the words of the command line, split by the program's quoting rules, with every
// wildcard word replaced by the paths it matches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xargs {

// Replaces argc and argv, first thing in main: argv[0] becomes the program path in lower
// case, argv[1] onward the configuration file's words followed by the command line's
// words, argv[argc] is null. The vector is kept for the whole run.
void expand_arguments(int& argc, char**& argv);

// The steps of expand_arguments. Every result comes from xargs_alloc.

// The configuration file's name: the program path with the extension of its last
// component replaced by ".cfg", or ".cfg" appended when that component has none.
char* config_file_name(const char* program_path);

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
