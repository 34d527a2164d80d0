// Temporary stand-in for the output-path code while it is being written elsewhere: plain
// names only (the header name less its directories, below output_dir), no cleaning, no
// numbered names, no duplicate removal. Removed once the real code is in.
#include "output_paths.hpp"

#include <cstring>

namespace dezarnx {

char requested_path[path_size];

void set_output_dir(const char* argument) {
    std::snprintf(settings.output_dir, path_size, "%s", argument);
    std::size_t n = std::strlen(settings.output_dir);
    if (n == 0 || (settings.output_dir[n - 1] != '/' && settings.output_dir[n - 1] != ':'))
        std::strncat(settings.output_dir, "/", path_size - n - 1);
}

void open_output(const char* header_name) {
    const char* name = header_name;
    for (int level = 0; level < settings.strip_level; ++level) {
        const char* slash = std::strchr(name, '/');
        if (slash == nullptr) break;
        name = slash + 1;
    }
    if (name != header_name) std::fprintf(stderr, " -> %s", name);
    std::snprintf(requested_path, path_size, "%s%s", settings.output_dir, name);
    std::snprintf(open_file.output_name, path_size, "%s", requested_path);
    if (std::strcmp(open_file.output_name, name) != 0) std::fprintf(stderr, " -> %s", open_file.output_name);
    std::fputs("\n", stderr);
    open_file.output_stream = std::fopen(open_file.output_name, "wbx");
    if (open_file.output_stream == nullptr) fail("open", open_file.output_name, status_output_failed);
    static char buffer[stream_buffer];
    std::setvbuf(open_file.output_stream, buffer, _IOFBF, sizeof buffer);
}

void drop_duplicate(const char*) {}

}  // namespace dezarnx
