// dezarnx's process-wide state and its ways out. Run control sets the settings from the
// options; the scanner and the output paths read them. Every exit with status 0, 2 or 3,
// and the interrupted exit, passes through finish, so an unfinished output file is never
// left behind silently.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace dezarnx {

inline constexpr std::size_t path_size = 256;      // 255 bytes and a NUL
inline constexpr std::size_t stream_buffer = 16384;
inline constexpr std::size_t input_block_size = 131072;  // one read of an input
inline constexpr std::size_t output_block_size = 65536;  // one write of an output file

// Exit statuses.
inline constexpr int status_ok = 0;
inline constexpr int status_usage = 1;             // also interruption, memory, internal error
inline constexpr int status_cannot_open_input = 2;
inline constexpr int status_output_failed = 3;

// The settings the options make (and -/ restores to these values).
struct Settings {
    const char* program_name = "dezarnx";
    char output_dir[path_size] = "";   // when set, ends in '/' or ':'
    std::int16_t strip_level = 1024;   // directories stripped from header names
    int check_only = 0;                // -n
    int keep_partial = 0;              // -k
    int upper_names = 0;               // -U
    int echo_to_stdout = 0;            // standard output is not a terminal
};
extern Settings settings;

// Set by the SIGINT handler, polled after every line and every input.
extern volatile std::sig_atomic_t interrupted;

// The encoded file under way, from its header line to its end line; it survives the
// end of one input so that a file can go on in the next.
struct OpenFile {
    int in_file = 0;
    std::FILE* output_stream = nullptr;   // none with check_only
    char output_name[path_size] = "";     // the name used (the header name with check_only)
};
extern OpenFile open_file;

// Buffers for the streams; only one input is open at a time.
extern char input_buffer[input_block_size];
extern char stdout_buffer[stream_buffer];

// The bytes of the output file gather in one block of output_block_size bytes, which
// goes to output_stream (opened without a buffer of its own) whole when full. Everything
// that writes, flushes, repositions or closes the output file goes through these, so
// none of them misses a byte still in the block. After a failed write the block is
// empty, as a stdio buffer is: nothing is written twice.
bool write_output(const void* bytes, std::size_t n);  // false when a write failed
bool flush_output();                                  // the block, then the stream
void seek_output(std::int64_t offset);                // flushed first; results not looked at
bool close_output();                                  // closes output_stream, forgets it
// Room for n bytes at the end of the block, or nullptr when less is left (write_output
// then writes the full block first); bytes put there are added by add_output.
unsigned char* output_room(std::size_t n);
void add_output(std::size_t n);

// Closes the output file of an encoded file whose end line never came and deletes it,
// or keeps it with -k, with the message that says which. Leaves in_file as it is.
void abandon_output_file();

// Ends the run: abandons an unfinished output file (not with -n), then exits.
[[noreturn]] void finish(int status);

// "%s: can't %s `%s'.\n", then finish with the status.
[[noreturn]] void fail(const char* verb, const char* object, int status);

// Memory, or "%s: memory exhausted.\n" and status 1 at once.
void* must_alloc(std::size_t size);

}  // namespace dezarnx
