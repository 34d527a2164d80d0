/*
 * Gathers an output file's bytes in one memory block and settles that file before the run ends.
 * Bytes enter through write_output, or straight into the space output_room gives, counted by
 * add_output; flush_output and then close_output bring them to disk. fail prints its message and
 * goes on to finish, which abandons a file still under way before exiting. The block and open_file
 * are shared, so one output file is served at a time.
 */
#include "shared_state.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace dezarnx {

Settings settings;
volatile std::sig_atomic_t interrupted = 0;
OpenFile open_file;
char input_buffer[input_block_size];
char stdout_buffer[stream_buffer];

namespace {

unsigned char output_block[output_block_size];
std::size_t output_pending = 0;  // bytes of output_block not written yet

bool write_output_block() {
    const std::size_t n = output_pending;
    output_pending = 0;
    // An empty block counts as written and leaves the stream untouched.
    return n == 0 || std::fwrite(output_block, 1, n, open_file.output_stream) == n;
}

}  // namespace

bool write_output(const void* bytes, std::size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (n > 0) {
        // A full block waits until more bytes come: with 65530 pending, 10 new ones put 6 in,
        // write the block, then put in 4.
        if (output_pending == output_block_size && !write_output_block()) return false;
        const std::size_t part = std::min(n, output_block_size - output_pending);
        std::memcpy(output_block + output_pending, p, part);
        output_pending += part;
        p += part;
        n -= part;
    }
    return true;
}

unsigned char* output_room(std::size_t n) {
    return output_block_size - output_pending >= n ? output_block + output_pending : nullptr;
}

// n must not exceed the room output_room granted, or the subtractions from output_block_size wrap
// around.
void add_output(std::size_t n) { output_pending += n; }

bool flush_output() {
    const bool written = write_output_block();
    return std::fflush(open_file.output_stream) == 0 && written;
}

void seek_output(std::int64_t offset) {
    // Pending bytes belong at the old position, so they go out before the move.
    flush_output();
    ::fseeko(open_file.output_stream, static_cast<off_t>(offset), SEEK_SET);
}

// Leaves the block alone: without flush_output first, pending bytes would go to the next stream.
bool close_output() {
    std::FILE* stream = open_file.output_stream;
    open_file.output_stream = nullptr;
    return std::fclose(stream) == 0;
}

void abandon_output_file() {
    // Results of the flush, close and removal are not looked at: the file is given up.
    flush_output();
    close_output();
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
        // An earlier failure keeps its own status.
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
