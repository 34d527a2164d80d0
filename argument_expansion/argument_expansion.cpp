#include "argument_expansion.hpp"

#include "shift_jis.hpp"
#include "text_mode_input.hpp"
#include "wildcard.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xargs {

namespace {

// The vector expand_arguments made lives as long as the process. It is held here too, so
// that it stays reachable after the caller's argv has gone (a leak checker would report
// it at exit otherwise).
char** kept_arguments = nullptr;
// The same for the paths of the configuration files whose words it holds.
char* kept_files[2] = {nullptr, nullptr};

constexpr std::size_t config_step = 256;  // the configuration text's first room and growth
constexpr std::size_t word_start = 256;   // a word's first room
constexpr std::size_t word_step = 128;    // and its growth

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_word(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

// Anything by that name, a link that leads nowhere included.
bool exists(const char* path) {
    struct stat status;
    return ::lstat(path, &status) == 0;
}

// The path of the running executable, or null when the host does not tell.
char* running_executable() {
    for (std::size_t size = 256;; size *= 2) {
        char* path = static_cast<char*>(xargs_alloc(size));
        ssize_t n = ::readlink("/proc/self/exe", path, size);
        if (n < 0) {
            std::free(path);
            return nullptr;
        }
        if (static_cast<std::size_t>(n) < size) {
            path[n] = '\0';
            return path;
        }
        std::free(path);
    }
}

// A word while it is read, in its two forms of equal length: the literal form (quoting
// removed) and the pattern form (each unquoted '{' stored as the list marker).
struct Word {
    char* literal;
    char* pattern;
    std::size_t length;
    std::size_t capacity;
};

void put(Word& word, char literal, char pattern) {
    if (word.length + 1 >= word.capacity) {
        word.capacity += word_step;
        word.literal = static_cast<char*>(xargs_realloc(word.literal, word.capacity));
        word.pattern = static_cast<char*>(xargs_realloc(word.pattern, word.capacity));
    }
    word.literal[word.length] = literal;
    word.pattern[word.length] = pattern;
    ++word.length;
}

// Reads one word from at, leaving at after it; true when it is a wildcard word.
bool read_word(const char*& at, Word& word) {
    word.length = 0;
    bool wildcard = false;
    char open_quote = '\0';
    const char* s = at;
    while (*s != '\0' && (open_quote != '\0' || !ends_word(*s))) {
        char c = *s;
        if (zarn::char_length(s, zarn::Partner::any_byte) == 2) {
            put(word, c, c);
            put(word, s[1], s[1]);
            s += 2;
            continue;
        }
        if (open_quote == '\0' && (c == '*' || c == '?' || c == '[' || c == '{')) wildcard = true;
        if (c == open_quote) {
            open_quote = '\0';
            ++s;
        } else if (open_quote == '\0' && is_quote(c)) {
            open_quote = c;
            ++s;
        } else if (c == '\\' && (is_quote(s[1]) || s[1] == '{')) {
            put(word, s[1], s[1]);
            s += 2;
        } else if (c == '{' && open_quote == '\0') {
            put(word, '{', static_cast<char>(list_marker));
            ++s;
        } else {
            put(word, c, c);
            ++s;
        }
    }
    word.literal[word.length] = '\0';
    word.pattern[word.length] = '\0';
    at = s;
    return wildcard;
}

}  // namespace

char* config_file_name(const char* program_path) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(program_path);
    std::size_t length = std::strlen(program_path);
    std::size_t cut = length;
    for (std::size_t i = 0; i < length; ++i) {
        if (zarn::char_length(p + i, zarn::Partner::trail_byte) == 2) {
            ++i;
        } else if (p[i] == '\\' || p[i] == '/') {
            cut = length;
        } else if (p[i] == '.') {
            cut = i;
        }
    }
    static constexpr char extension[] = ".cfg";
    char* name = static_cast<char*>(xargs_alloc(cut + sizeof extension));
    std::memcpy(name, program_path, cut);
    std::memcpy(name + cut, extension, sizeof extension);
    return name;
}

char* user_config_file_name() {
    static constexpr char in_config_home[] = "/zarn/dezarnx.cfg";
    static constexpr char in_home[] = "/.config/zarn/dezarnx.cfg";
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const char* directory = config_home;
    const char* below = in_config_home;
    // The base directory must be absolute; a relative one is no setting.
    if (directory == nullptr || directory[0] != '/') {
        directory = std::getenv("HOME");
        below = in_home;
    }
    if (directory == nullptr || directory[0] == '\0') return nullptr;
    const std::size_t size = std::strlen(directory) + std::strlen(below) + 1;
    char* name = static_cast<char*>(xargs_alloc(size));
    std::snprintf(name, size, "%s%s", directory, below);
    return name;
}

char* read_config_text(const char* file_name) {
    std::size_t capacity = config_step;
    char* text = static_cast<char*>(xargs_alloc(capacity));
    text[0] = '\0';
    int fd = ::open(file_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    {
        host::TextModeInput input(fd);
        std::size_t length = 0;
        std::size_t got = 0;
        // Each read appends at most what fits before the terminating NUL, like fgets.
        while (input.read_line(text + length, capacity - length, got) == host::TextModeInput::Result::line) {
            // A NUL among the bytes read ends the text there; the next read appends at it.
            const void* nul = std::memchr(text + length, '\0', got);
            length = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : length + got;
            if (length > 0 && text[length - 1] == '\n') text[length - 1] = ' ';
            if (length == capacity - 1) {
                capacity += config_step;
                text = static_cast<char*>(xargs_realloc(text, capacity));
            }
        }
    }
    ::close(fd);
    return text;
}

namespace {

// Builds the new vector word by word, from one or more texts.
class WordSplitter {
public:
    explicit WordSplitter(char* program) {
        const char* setting = std::getenv("XARGS");
        sorting_ = setting == nullptr || std::strstr(setting, "NO_SORT") == nullptr;
        vector_ = {static_cast<char**>(xargs_alloc(vector_step * sizeof(char*))), 0, vector_step};
        append_argument(vector_, lower_ascii(program != nullptr ? program : copy_text("")));
        word_ = {static_cast<char*>(xargs_alloc(word_start)), static_cast<char*>(xargs_alloc(word_start)), 0,
                 word_start};
    }

    // The words of one text, each replaced by its matches when it is a wildcard word.
    // The shell has already expanded the command line's wildcards: there a word that is
    // the name of something that exists is that name, not a pattern to expand again.
    enum class Source { configuration, command_line };
    void add_words(const char* at, Source source) {
        for (;;) {
            while (ends_word(*at)) ++at;
            if (*at == '\0') return;
            bool wildcard = read_word(at, word_);
            if (wildcard && source == Source::command_line && exists(word_.literal)) wildcard = false;
            int before = vector_.count;
            if (wildcard) expand_wildcard(word_.pattern, vector_);
            if (vector_.count == before) {
                append_argument(vector_, copy_text(word_.literal, word_.length));
            } else if (sorting_) {
                // Only this word's matches are sorted; those of different words never mix.
                std::sort(vector_.entries + before, vector_.entries + vector_.count,
                          [](const char* a, const char* b) { return compare_paths(a, b) < 0; });
            }
        }
    }

    // The number of entries so far.
    int count() const { return vector_.count; }

    // The vector with its null entry, trimmed to fit.
    void finish(int& argc, char**& argv) {
        std::free(word_.literal);
        std::free(word_.pattern);
        vector_.entries = static_cast<char**>(
            xargs_realloc(vector_.entries, (static_cast<std::size_t>(vector_.count) + 1) * sizeof(char*)));
        vector_.entries[vector_.count] = nullptr;
        argc = vector_.count;
        argv = vector_.entries;
    }

private:
    bool sorting_;
    ArgumentVector vector_;
    Word word_;
};

// Cuts the text at its first CR (true when there was one) and trims its ends; returns
// where its first word may start.
const char* trim_text(char* text, bool& cut_at_cr) {
    std::size_t length = std::strlen(text);
    cut_at_cr = false;
    if (const char* cr = std::strchr(text, '\r')) {
        length = static_cast<std::size_t>(cr - text);
        cut_at_cr = true;
    }
    while (length > 0 && (is_blank(text[length - 1]) || text[length - 1] == '\r')) --length;
    text[length] = '\0';
    while (is_blank(*text)) ++text;
    return text;
}

char* old_program(int argc, char** argv) { return argc > 0 && argv != nullptr ? argv[0] : nullptr; }

// The file that is read next to the program: found by the program path, or, for a program
// found through PATH, by the running executable; null when the host does not tell.
char* site_config_file_name(const char* program) {
    // A program found through PATH names itself without a '/': ask the host where it is.
    const bool named_by_path = program != nullptr && std::strchr(program, '/') != nullptr;
    char* executable = named_by_path ? nullptr : running_executable();
    const char* program_path = named_by_path ? program : executable;
    char* name = program_path != nullptr ? config_file_name(program_path) : nullptr;
    std::free(executable);
    return name;
}

// The words of one configuration file, when there is one; file is kept as the one they
// came from when it gave any, else freed. True when a lone CR of the file cut it there:
// nothing after it counts, the other words of the argument list too.
bool add_config_words(WordSplitter& splitter, char*& file) {
    if (file == nullptr) return false;
    char* text = read_config_text(file);
    const int before = splitter.count();
    bool cut_at_cr;
    splitter.add_words(trim_text(text, cut_at_cr), WordSplitter::Source::configuration);
    std::free(text);
    if (splitter.count() == before) {
        std::free(file);
        file = nullptr;
    }
    return cut_at_cr;
}

}  // namespace

void split_words(char* text, int& argc, char**& argv) {
    WordSplitter splitter(old_program(argc, argv));
    bool cut_at_cr;
    splitter.add_words(trim_text(text, cut_at_cr), WordSplitter::Source::configuration);
    splitter.finish(argc, argv);
}

int compare_paths(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p != '\0' && *p == *q) {
        ++p;
        ++q;
    }
    return (*p > *q) - (*p < *q);
}

WordSources expand_arguments(int& argc, char**& argv) {
    WordSources sources;
    char* user_file = user_config_file_name();
    char* site_file = site_config_file_name(argc > 0 && argv != nullptr ? argv[0] : nullptr);

    // The user's words, then the site's, so that a site can override the user's defaults,
    // then each argument's: an argument is read from its own text, so that none of its
    // bytes can reach into the next one.
    WordSplitter splitter(old_program(argc, argv));
    bool cut_at_cr = add_config_words(splitter, user_file);
    sources.user_end = splitter.count();
    if (cut_at_cr) {
        std::free(site_file);
        site_file = nullptr;
    } else {
        cut_at_cr = add_config_words(splitter, site_file);
    }
    sources.site_end = splitter.count();
    sources.user_file = kept_files[0] = user_file;
    sources.site_file = kept_files[1] = site_file;
    // A lone CR of a configuration file drops everything after it, the command line too.
    for (int i = 1; i < argc && !cut_at_cr; ++i) {
        char* text = argument_text(argv[i]);
        splitter.add_words(text, WordSplitter::Source::command_line);
        std::free(text);
    }
    splitter.finish(argc, argv);
    kept_arguments = argv;
    return sources;
}

}  // namespace xargs
