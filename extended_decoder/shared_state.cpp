#include "shared_state.hpp"

#include <cstdlib>

namespace dezarnx {

Settings settings;
volatile std::sig_atomic_t interrupted = 0;
OpenFile open_file;
char input_buffer[stream_buffer];
char stdout_buffer[stream_buffer];

void abandon_output_file() {
    // Results of the flush, close and removal are not looked at: the file is given up.
    std::fflush(open_file.output_stream);
    std::fclose(open_file.output_stream);
    open_file.output_stream = nullptr;
    if (settings.keep_partial) {
        std::fputs("no `end' line, output file is kept, because -k was specified.\n", stderr);
    } else {
        std::remove(open_file.output_name);
        std::fputs("no `end' line, output file is deleted.\n", stderr);
    }
}

void finish(int status) {
    if (!settings.check_only && open_file.in_file) abandon_output_file();
    // The text passed through must reach its file too: a last buffer that cannot be
    // written is reported, not lost in exit's silent flush.
    if (settings.echo_to_stdout && std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: can't %s `%s'.\n", settings.program_name, "write", "stdout");
        if (status == status_ok) status = status_output_failed;
    }
    std::exit(status);
}

void fail(const char* verb, const char* object, int status) {
    std::fprintf(stderr, "%s: can't %s `%s'.\n", settings.program_name, verb, object);
    finish(status);
}

void* must_alloc(std::size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        std::fprintf(stderr, "%s: memory exhausted.\n", settings.program_name);
        std::exit(status_usage);
    }
    return memory;
}

}  // namespace dezarnx
