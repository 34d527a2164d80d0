#include "encoder.hpp"

#include "alphabets.hpp"
#include "packing.hpp"

#include "descriptor.hpp"
#include "encoder_messages.hpp"
#include "fixed_text.hpp"
#include "vector_units.hpp"
#include "locale_names.hpp"

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace enzarn {

namespace {

constexpr std::size_t output_block = 1 << 18;
// The writers need room for a whole body line and its line end in one request.
static_assert(output_block >= zarn::max_body_line + 2);
// Output room for the code of k input bytes, with the line ends between its lines: at
// most four bytes a byte, and a line end every 18 bytes and once more at the start.
constexpr std::size_t code_room(std::size_t k) { return k * 4 + (k / zarn::pair_bytes_per_line + 1) * 2; }

// Input bytes encoded between two requests for output room: whole groups whose code
// fits in the output's block (code_room(k) stays within 5k + 2). The block holds a whole
// body line and its line end at least, so a chunk is never empty.
std::size_t chunk_for(const host::BlockOutput& out) {
    assert(out.capacity() >= zarn::max_body_line + 2);
    std::size_t k = (out.capacity() - 2) / 5;
    return k - k % zarn::group_bytes;
}

using Unit = std::array<char, 4>;

// The four bytes of two cells.
Unit cells(const zarn::Cell& first, const zarn::Cell& second) {
    return {static_cast<char>(first.lead), static_cast<char>(first.trail),
            static_cast<char>(second.lead), static_cast<char>(second.trail)};
}

// 4649 and 24~: the unit of every byte.
template <std::size_t N>
std::array<Unit, 256> make_pair_units(const std::array<zarn::Cell, N>& alphabet) {
    std::array<Unit, 256> units{};
    for (int b = 0; b < 256; ++b) {
        zarn::PairCells p = zarn::pack_pair(static_cast<unsigned char>(b));
        units[static_cast<std::size_t>(b)] =
            cells(alphabet[static_cast<std::size_t>(p.first)], alphabet[static_cast<std::size_t>(p.second)]);
    }
    return units;
}

const std::array<Unit, 256>& pair_units(std::int16_t type) {
    static const auto kanji = make_pair_units(zarn::kanji_alphabet);
    static const auto kana = make_pair_units(zarn::kana_alphabet);
    return type == zarn::type_24 ? kana : kanji;
}

// 86~: twelve bits to the two kanji cells that carry them, so a group is two lookups.
const std::array<Unit, 4096>& half_groups() {
    static const auto halves = [] {
        std::array<Unit, 4096> h{};
        for (std::size_t v = 0; v < h.size(); ++v) h[v] = cells(zarn::kanji_alphabet[v >> 6], zarn::kanji_alphabet[v & 63]);
        return h;
    }();
    return halves;
}

const zarn::Cell& kanji(int value) { return zarn::kanji_alphabet[static_cast<std::size_t>(value)]; }

// One read of up to n bytes: > 0 bytes, 0 at the end, -1 on an error.
ssize_t read_block(int fd, unsigned char* into, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, into, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool write_header(host::BlockOutput& out, std::int16_t type, std::string_view name) {
    std::string_view token = zarn::header_token(type);
    return out.append(zarn::header_begin.data(), zarn::header_begin.size()) &&
           out.append(token.data(), token.size()) && out.append(&zarn::token_end, 1) &&
           out.append(name.data(), name.size()) &&
           out.append(zarn::line_end.data(), zarn::line_end.size());
}

bool write_trailer(host::BlockOutput& out, std::uint32_t count) {
    char text[96];
    int n = std::snprintf(text, sizeof text, "\r\n%s\r\n%s\r\n%s%lu\r\n%s\r\n",
                          zarn::end_of_body_line.data(), zarn::end_line.data(),
                          zarn::size_prefix.data(), static_cast<unsigned long>(count),
                          zarn::cut_line.data());
    return out.append(text, static_cast<std::size_t>(n));
}

// A body line cut short by a failed input is closed, so the next header starts a line.
Outcome close_open_line(host::BlockOutput& out, unsigned line, Outcome why) {
    if (line > 0 && !out.append(zarn::line_end.data(), zarn::line_end.size())) return Outcome::write_error;
    return why;
}

// The eight bytes of the four cells of one whole group.
inline void write_group(char* q, const unsigned char* b, const std::array<Unit, 4096>& halves) {
    unsigned v = static_cast<unsigned>(b[0]) << 16 | static_cast<unsigned>(b[1]) << 8 | b[2];
    std::memcpy(q, halves[v >> 12].data(), 4);
    std::memcpy(q + 4, halves[v & 0xFFF].data(), 4);
}

inline char* line_end_if_full(char* q, unsigned& line) {
    if (line > zarn::max_body_line - 1) {
        *q++ = '\r';
        *q++ = '\n';
        line = 0;
    }
    return q;
}

// Whole body lines of cells, the k-th of them max_body_line + 2 bytes after the first,
// with their line ends in between.
constexpr std::size_t line_stride = zarn::max_body_line + zarn::line_end.size();

// The code of n input bytes, whole units of unit_bytes each, into out: write_unit puts
// the cells of one unit, write_lines those of whole body lines, line_stride apart. A line
// end goes before a unit once the line is full; line counts the bytes on the current
// body line.
template <std::size_t unit_bytes, typename WriteUnit, typename WriteLines>
bool encode_units(const unsigned char* in, std::size_t n, host::BlockOutput& out, unsigned& line,
                  WriteUnit write_unit, WriteLines write_lines) {
    constexpr unsigned unit_code = unit_bytes == 1 ? zarn::pair_unit_bytes : zarn::group_unit_bytes;
    constexpr std::size_t line_bytes = unit_bytes == 1 ? zarn::pair_bytes_per_line : zarn::group_bytes_per_line;
    const std::size_t chunk = chunk_for(out);
    for (std::size_t i = 0; i < n;) {
        std::size_t k = n - i < chunk ? n - i : chunk;
        char* p = out.room(code_room(k));
        if (p == nullptr) return false;
        char* q = p;
        const unsigned char* j = in + i;
        const unsigned char* stop = j + k;
        while (j < stop) {
            q = line_end_if_full(q, line);
            if (line == 0 && static_cast<std::size_t>(stop - j) >= line_bytes) {
                // As many whole lines as the chunk holds, each but the last with its line end.
                const std::size_t lines = static_cast<std::size_t>(stop - j) / line_bytes;
                write_lines(reinterpret_cast<unsigned char*>(q), j, lines);
                for (std::size_t l = 1; l < lines; ++l) {
                    std::memcpy(q + l * line_stride - zarn::line_end.size(), zarn::line_end.data(), zarn::line_end.size());
                }
                q += lines * line_stride - zarn::line_end.size();
                j += lines * line_bytes;
                line = zarn::max_body_line;
                continue;
            }
            write_unit(q, j);
            q += unit_code;
            j += unit_bytes;
            line += unit_code;
        }
        out.commit(static_cast<std::size_t>(q - p));
        i += k;
    }
    return true;
}

}  // namespace

Outcome write_pairs(int fd, std::string_view name, std::int16_t type, host::BlockOutput& out,
                    std::span<unsigned char> input, std::uint32_t& byte_count, std::uint64_t max_bytes) {
    const auto& units = pair_units(type);
    auto write_unit = [&](char* q, const unsigned char* b) { std::memcpy(q, units[*b].data(), 4); };
    const zarn::UnitEncoder& lines = type == zarn::type_24 ? zarn::kana_unit_encoder() : zarn::kanji_unit_encoder();
    auto write_lines = [&](unsigned char* q, const unsigned char* b, std::size_t n) {
        lines.pair_rows(b, zarn::pair_units_per_line, n, q, line_stride);
    };
    byte_count = 0;
    if (!write_header(out, type, name)) return Outcome::write_error;
    unsigned line = 0;  // bytes on the current body line
    std::uint64_t total = 0;
    assert(input.size() >= input_block_size);
    unsigned char* in = input.data();
    for (;;) {
        ssize_t got = read_block(fd, in, input_block_size);
        if (got < 0) return close_open_line(out, line, Outcome::read_error);
        if (got == 0) break;
        std::size_t n = static_cast<std::size_t>(got);
        bool over = total + n > max_bytes;
        if (over) n = static_cast<std::size_t>(max_bytes - total);
        if (!encode_units<1>(in, n, out, line, write_unit, write_lines)) return Outcome::write_error;
        total += n;
        byte_count = static_cast<std::uint32_t>(total);
        if (over) return close_open_line(out, line, Outcome::too_large);
    }
    return write_trailer(out, byte_count) ? Outcome::complete : Outcome::write_error;
}

Outcome write_groups(int fd, std::string_view name, host::BlockOutput& out, std::span<unsigned char> input,
                     std::uint32_t& byte_count, std::uint64_t max_bytes) {
    const auto& halves = half_groups();
    auto write_unit = [&](char* q, const unsigned char* b) { write_group(q, b, halves); };
    auto write_lines = [&](unsigned char* q, const unsigned char* b, std::size_t n) {
        zarn::kanji_unit_encoder().group_rows(b, zarn::group_units_per_line, n, q, line_stride);
    };
    byte_count = 0;
    if (!write_header(out, zarn::type_86, name)) return Outcome::write_error;
    unsigned line = 0;
    std::uint64_t total = 0;
    // The bytes of a group that a read left unfinished wait at the front for the next read.
    assert(input.size() >= input_room);
    unsigned char* in = input.data();
    std::size_t waiting = 0;
    for (;;) {
        ssize_t got = read_block(fd, in + waiting, input_block_size);
        if (got < 0) return close_open_line(out, line, Outcome::read_error);
        if (got == 0) break;
        std::size_t n = static_cast<std::size_t>(got);
        bool over = total + n > max_bytes;
        if (over) n = static_cast<std::size_t>(max_bytes - total);
        total += n;
        byte_count = static_cast<std::uint32_t>(total);
        std::size_t have = waiting + n;
        std::size_t whole = have - have % zarn::group_bytes;
        if (!encode_units<zarn::group_bytes>(in, whole, out, line, write_unit, write_lines)) return Outcome::write_error;
        // An unfinished group is never written when the input stops early.
        if (over) return close_open_line(out, line, Outcome::too_large);
        waiting = have - whole;
        std::memmove(in, in + whole, waiting);
    }
    if (waiting > 0) {
        // The short last group: two cells for one byte, three for two.
        char* q = out.room(8);
        if (q == nullptr) return Outcome::write_error;
        char* p = q;
        q = line_end_if_full(q, line);
        zarn::GroupCells c = zarn::pack_group(in[0], waiting == 2 ? in[1] : 0, 0);
        int last = waiting == 2 ? c.c2 : c.c1;
        *q++ = static_cast<char>(kanji(c.c0).lead);
        *q++ = static_cast<char>(kanji(c.c0).trail);
        if (waiting == 2) {
            *q++ = static_cast<char>(kanji(c.c1).lead);
            *q++ = static_cast<char>(kanji(c.c1).trail);
        }
        *q++ = static_cast<char>(kanji(last).lead);
        *q++ = static_cast<char>(kanji(last).trail);
        out.commit(static_cast<std::size_t>(q - p));
    }
    return write_trailer(out, byte_count) ? Outcome::complete : Outcome::write_error;
}

namespace {

// What the encoder keeps for the run: the type the switches chose last, standard output,
// gathered into large blocks in a block run took, the block the inputs are read into,
// and how names follow the locale.
struct EncoderState {
    EncoderState(std::span<char> output_room, std::span<unsigned char> input_block)
        : standard_output(STDOUT_FILENO, output_room), input(input_block) {}
    std::int16_t current_type = zarn::type_86;
    host::BlockOutput standard_output;
    std::span<unsigned char> input;  // input_room bytes
    host::LocaleNames names{host::text_charset_is_utf8()};
    bool file_failed = false;  // a named file was not encoded whole
};

// A write to standard output that failed, and why (an errno value): it ends the run.
struct OutputFailure {
    int error;
};
// What a step of the run comes to: nothing while standard output takes every write.
using Failure = std::optional<OutputFailure>;

// Messages follow the zarn text written before them, also on a shared terminal.
Failure report(EncoderState& state, const host::FixedText& text, const char* name) {
    if (!state.standard_output.flush()) return OutputFailure{errno};
    std::fprintf(stderr, host::spelled(text), name);
    return std::nullopt;
}

// A named file that was not encoded whole: the message says why, and the run goes on.
Failure file_failed(EncoderState& state, const host::FixedText& text, const char* name) {
    state.file_failed = true;
    return report(state, text, name);
}

void standard_output_failed(int error) {
    std::fprintf(stderr, host::spelled(cannot_write_stdout), std::strerror(error));
}

// The standard output of the run under way, for the memory handler, which operator new
// calls without arguments.
host::BlockOutput* output_under_way = nullptr;

// Where operator new goes when it finds no memory: the one place where the process ends
// itself. operator new cannot return null, and the exception that would say so may find
// no memory either. The blocks are taken with malloc before anything is written, and a
// shortage there is returned like any other failure; what still comes here is a file's
// name put into zarn text's form. The files encoded whole so far go out first, as
// before any message.
[[noreturn]] void memory_exhausted() {
    if (output_under_way != nullptr && !output_under_way->flush()) standard_output_failed(errno);
    else std::fputs(host::spelled(out_of_memory), stderr);
    std::exit(1);
}

constexpr const char* version_text = "enzarn (zarn tools) " ZARN_PACKAGE_VERSION "\n";

// Help or the version on standard output; 1 when it cannot be written.
int print_text(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        standard_output_failed(errno);
        return 1;
    }
    return 0;
}

bool too_large_to_describe(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<std::uint64_t>(st.st_size) > max_file_bytes;
}

Failure encode_file(EncoderState& state, const char* name) {
    host::Descriptor input(::open(name, O_RDONLY | O_CLOEXEC));
    if (!input.is_open()) return file_failed(state, cannot_open, name);
    if (too_large_to_describe(input.get())) return file_failed(state, too_large, name);
    // The header carries the name as zarn text spells it; messages show it as typed.
    std::string header_name = state.names.shift_jis_form(name).bytes;
    std::uint32_t count = 0;
    Outcome outcome = state.current_type == zarn::type_24 || state.current_type == zarn::type_4649
                          ? write_pairs(input.get(), header_name, state.current_type, state.standard_output,
                                        state.input, count)
                          : write_groups(input.get(), header_name, state.standard_output, state.input, count);
    const int error = errno;
    input.reset(-1);
    switch (outcome) {
    case Outcome::complete: break;
    case Outcome::read_error: return file_failed(state, read_failed, name);
    case Outcome::too_large: return file_failed(state, too_large, name);
    case Outcome::write_error: return OutputFailure{error};
    }
    return std::nullopt;
}

// The arguments left to right: a switch sets the type of the files after it, any other
// argument names a file.
Failure encode_arguments(EncoderState& state, std::span<char*> arguments) {
    for (char* argument : arguments) {
        std::string_view a = argument;
        if (a == "-4649") state.current_type = zarn::type_4649;
        else if (a == "-86~") state.current_type = zarn::type_86;
        else if (a == "-24~") state.current_type = zarn::type_24;
        else if (Failure failure = encode_file(state, argument)) return failure;
    }
    if (!state.standard_output.flush()) return OutputFailure{errno};
    return std::nullopt;
}

// The one place where the run's end becomes its status, and a failed write its message.
int finish(const EncoderState& state, Failure failure) {
    if (failure) {
        standard_output_failed(failure->error);
        return 1;
    }
    // The files after one that failed were still encoded; a script is told at the end.
    return state.file_failed ? 1 : 0;
}

// A block taken with malloc, given back when it goes. malloc says when there is no
// memory; operator new would need memory for the exception that says so.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Block = std::unique_ptr<T[], FreeBlock>;

template <typename T>
Block<T> take_block(std::size_t n) {
    return Block<T>(static_cast<T*>(std::malloc(n)));
}

}  // namespace

int run(std::span<char*> arguments) {
    if (arguments.empty()) {
        std::fputs(usage_text, stderr);
        return 1;
    }
    host::choose_text_charset();
    // Alone they ask for help or the version; beside other arguments they are file names.
    if (arguments.size() == 1 && std::string_view(arguments[0]) == "--help") return print_text(help_text);
    if (arguments.size() == 1 && std::string_view(arguments[0]) == "--version") return print_text(version_text);
    std::set_new_handler(memory_exhausted);
    // The blocks are taken before anything is written.
    Block<char> output = take_block<char>(output_block);
    Block<unsigned char> input = take_block<unsigned char>(input_room);
    if (!output || !input) {
        std::fputs(host::spelled(out_of_memory), stderr);
        return 1;
    }
    EncoderState state({output.get(), output_block}, {input.get(), input_room});
    output_under_way = &state.standard_output;
    const int status = finish(state, encode_arguments(state, arguments));
    output_under_way = nullptr;
    return status;
}

}  // namespace enzarn
