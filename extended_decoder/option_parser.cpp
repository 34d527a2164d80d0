#include "option_parser.hpp"

#include <cstring>
#include <unistd.h>

namespace dezarnx {

namespace {

// Straight to file descriptor 2, unbuffered: the program name as the vector holds it,
// the text, then the letter and a line end.
void diagnose(const char* program, const char* text, char letter) {
    const char tail[2] = {letter, '\n'};
    ssize_t ignored = 0;
    if (program[0] != '\0') ignored = ::write(2, program, std::strlen(program));
    ignored = ::write(2, text, std::strlen(text));
    ignored = ::write(2, tail, sizeof tail);
    (void)ignored;
}

// The letter c in the option string; ':' is never a letter, the string's end never a match.
const char* find_letter(const char* options, char c) {
    if (c == ':' || c == '\0') return nullptr;
    return std::strchr(options, c);
}

}  // namespace

int get_option(OptionScan& scan, int argc, char* const argv[], const char* options) {
    int& option_index = scan.option_index;
    int& option_position = scan.option_position;
    if (option_position == 1) {
        if (option_index >= argc) return -1;
        const char* word = argv[option_index];
        if (word[0] != '-' || word[1] == '\0') return -1;
        if (std::strcmp(word, "--") == 0) {
            ++option_index;
            return -1;
        }
    }
    char* word = argv[option_index];
    const signed char c = static_cast<signed char>(word[option_position]);
    const char* letter = find_letter(options, static_cast<char>(c));
    if (letter == nullptr) {
        if (!scan.quiet) diagnose(argv[0], ": illegal option -- ", static_cast<char>(c));
        if (word[++option_position] == '\0') {
            ++option_index;
            option_position = 1;
        }
        return '?';
    }
    if (letter[1] == ':') {
        if (word[option_position + 1] != '\0') {
            scan.option_argument = word + option_position + 1;
            ++option_index;
        } else if (++option_index < argc) {
            scan.option_argument = argv[option_index++];
        } else {
            if (!scan.quiet) diagnose(argv[0], ": option requires an argument -- ", static_cast<char>(c));
            option_position = 1;
            return '?';
        }
        option_position = 1;
        return c;
    }
    if (word[++option_position] == '\0') {
        option_position = 1;
        ++option_index;
    }
    scan.option_argument = nullptr;
    return c;
}

}  // namespace dezarnx
