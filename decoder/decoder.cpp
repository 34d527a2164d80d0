#include "decoder.hpp"

#include "packing.hpp"

#include "block_output.hpp"
#include "decoder_messages.hpp"
#include "descriptor.hpp"
#include "fixed_text.hpp"
#include "locale_names.hpp"
#include "reencoded_lines.hpp"
#include "replacement_file.hpp"
#include "text_mode_input.hpp"
#include "vector_units.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>
#include <zlib.h>

namespace dezarn {

std::int16_t header_type(std::string_view line) {
    if (!line.starts_with(zarn::header_begin)) return 0;
    std::string_view rest = line.substr(zarn::header_begin.size());
    for (std::int16_t type : {zarn::type_4649, zarn::type_86, zarn::type_24}) {
        std::string_view token = zarn::header_token(type);
        if (rest.starts_with(token) && rest.size() > token.size() && rest[token.size()] == zarn::token_end) return type;
    }
    return 0;
}

bool leaves_current_directory(std::string_view name) {
    if (name.starts_with('/')) return true;
    for (std::size_t start = 0;;) {
        std::size_t end = name.find('/', start);
        std::string_view component = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (component == "..") return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

namespace {

inline LineDecoded stopped(const unsigned char* out_start, const unsigned char* out, const unsigned char* at) {
    return {static_cast<std::size_t>(out - out_start), reinterpret_cast<const char*>(at)};
}

// A cell's two bytes as a table index, lead byte first; the cells' lead bytes are few, so
// the tables' entries for them lie close together.
inline unsigned pair_index(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

inline int cell_at(const std::int8_t* cells, const unsigned char* p) { return cells[pair_index(p)]; }

// The whole units at the given place, up to end, as long as all their cells match:
// decoded into out (room for their bytes), the place moved past them. Returns the bytes
// decoded.
std::size_t decode_whole_pairs(const unsigned char*& at, const unsigned char* end, const zarn::UnitDecoder& units,
                               unsigned char* out) {
    std::size_t n = units.pairs(at, static_cast<std::size_t>(end - at) / zarn::pair_unit_bytes, out);
    at += n * zarn::pair_unit_bytes;
    return n;
}

std::size_t decode_whole_groups(const unsigned char*& at, const unsigned char* end, unsigned char* out) {
    std::size_t n = zarn::kanji_units().groups(at, static_cast<std::size_t>(end - at) / zarn::group_unit_bytes, out);
    at += n * zarn::group_unit_bytes;
    return n * zarn::group_bytes;
}

}  // namespace

// Both line decoders first take the whole units whose cells all match: those hold
// neither the line's LF nor its zero, and the unit rule gives them the same bytes. The
// rest of the line goes through the unit rule itself, one lookup after the other, which
// tells where it failed. A lookup only follows cells that matched, and cell bytes are
// never LF or zero, so the last one starts at most at the zero and reads the byte after.
LineDecoded decode_pair_line(const char* line, std::size_t length, const zarn::CellLookup& alphabet,
                             unsigned char* out) {
    const std::int8_t* cells = alphabet.table();
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    unsigned char* q = out + decode_whole_pairs(p, p + length, zarn::units_for(alphabet), out);
    while (*p != '\n') {
        int hi = cell_at(cells, p);
        if (hi < 0) return stopped(out, q, p);
        // The second cell is looked up without a test for the line end: a pair cut short
        // by it meets LF and zero, which is no cell.
        int lo = cell_at(cells, p + 2);
        if (lo < 0) return stopped(out, q, p + 2);
        *q++ = zarn::unpack_pair(hi, lo);
        p += zarn::pair_unit_bytes;
    }
    return {static_cast<std::size_t>(q - out), nullptr};
}

LineDecoded decode_group_line(const char* line, std::size_t length, unsigned char* out) {
    const std::int8_t* cells = zarn::kanji_lookup().table();
    const auto* p = reinterpret_cast<const unsigned char*>(line);
    unsigned char* q = out + decode_whole_groups(p, p + length, out);
    while (*p != '\n') {
        int c0 = cell_at(cells, p);
        if (c0 < 0) return stopped(out, q, p);
        int c1 = cell_at(cells, p + 2);
        if (c1 < 0) return stopped(out, q, p + 2);
        bool has_c2 = p[4] != '\n';
        int c2 = has_c2 ? cell_at(cells, p + 4) : 0;
        if (c2 < 0) return stopped(out, q, p + 4);
        bool has_c3 = has_c2 && p[6] != '\n';
        int c3 = has_c3 ? cell_at(cells, p + 6) : 0;
        if (c3 < 0) return stopped(out, q, p + 6);
        // All lookups of a group come before its first byte.
        *q++ = zarn::unpack_b0(c0, c1);
        if (!has_c2) break;
        *q++ = zarn::unpack_b1(c1, c2);
        if (!has_c3) break;
        *q++ = zarn::unpack_b2(c2, c3);
        p += zarn::group_unit_bytes;
    }
    return {static_cast<std::size_t>(q - out), nullptr};
}

namespace {

constexpr std::size_t output_block = 1 << 18;
// Room for a name from a header line in the locale's spelling: UTF-8 takes at most three
// bytes for each byte of its Shift-JIS form (a half-width kana).
constexpr std::size_t name_room = 3 * line_limit;

// A buffer taken with malloc, given back when it goes.
struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char[], FreeBuffer>;

// A buffer of n zero bytes; none when there is no memory. malloc says so; operator new
// would need memory for the exception that says so.
Buffer take_buffer(std::size_t n) { return Buffer(static_cast<char*>(std::calloc(n, 1))); }

// Everything the decoder keeps for the run, owned by run. The buffers are taken once at
// the start, before anything is written.
struct DecoderState {
    explicit DecoderState(bool utf8_locale) : names(utf8_locale) {}
    host::LocaleNames names;       // how names follow the locale
    Buffer line_buf;               // the current line, its zero byte and one more zero
    std::size_t line_length = 0;   // bytes of the line, its LF included
    Buffer out_name;               // the current header's name: the output's path, name_room bytes
    Buffer name_shown;             // a header's name as it is shown, name_room bytes
    Buffer out_block;              // the block the outputs are gathered in, output_block bytes
    Buffer in_name;                // the input's name, with room after it for its shown form
    const char* in_name_shown = nullptr;  // the same in messages
    host::Descriptor in_fd;
    std::uint64_t in_size = 0;     // the input's size where it is known (a regular file); 0: unknown
    std::unique_ptr<host::TextModeInput> input;
    ReplacementFile out_file;      // the output, written beside its name until it is whole
    host::Descriptor out_dir;      // the directory the creating walk made the output in; none: the current one
    const char* out_leaf = nullptr;  // the output's last component, in out_name
    std::optional<host::BlockOutput> output;  // the current output, gathered into blocks
    std::int16_t enc_type = 0;
    std::uint32_t out_count = 0;   // bytes written to the current output
    int error = 0;                 // why the read or write that ended the run failed (errno)
    bool header_seen = false;      // the input held a header line
    bool file_lost = false;        // an encoded file was passed over, deleted, or its size differed
    bool output_is_terminal = false;  // standard output
    bool error_is_terminal = false;   // standard error
    bool messages_in_utf8 = false;    // the locale's character set is UTF-8
};

// Where a body stops, and for the last four where the run does.
enum class Ending {
    end_of_body,      // the end-of-body line has been read
    unreadable_cell,  // a pair that is no cell has been reported; the output is to go
    new_header,       // the line read is the next header line; the output is to go
    input_read,       // the input ended outside a body
    cut_off,          // the input ended inside a body
    read_failed,      // the input could not be read
    write_failed,     // the output could not be written
};

constexpr bool ends_the_run(Ending ending) { return ending >= Ending::input_read; }

using Read = host::TextModeInput::Result;

// The run's ending where a read gave no line.
constexpr Ending ending_of(Read read) { return read == Read::error ? Ending::read_failed : Ending::input_read; }

// A write to the output that failed ends the run; why is kept for its message.
Ending write_failed(DecoderState& s) {
    s.error = errno;
    return Ending::write_failed;
}

std::string_view current_line(const DecoderState& s) { return {s.line_buf.get(), s.line_length}; }

// The line is this line of the format and its LF.
bool is_line(std::string_view line, std::string_view text) {
    return line.size() == text.size() + 1 && line.starts_with(text) && line.back() == '\n';
}

// A name as a terminal shows it: a control byte would act on the terminal (an escape
// sequence colours or moves it), so each shows as '?', and so does a C1 control in a name
// that is UTF-8 and a format character, which turns or hides the text around it.
// Anywhere else a name goes out as its bytes. room holds as many bytes as the name and
// its zero.
const char* shown_name(const char* name, bool terminal, char* room) {
    if (!terminal) return name;
    const std::string_view text(name);
    const bool utf8 = host::is_utf8(text);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        const auto c = static_cast<unsigned char>(rest[0]);
        std::size_t unsafe = c < 0x20 || c == 0x7F ? 1 : host::format_character_length(rest);
        if (unsafe == 0 && utf8) unsafe = host::c1_control_length(rest);
        room[shown++] = unsafe > 0 ? '?' : rest[0];
        i += unsafe > 0 ? unsafe : 1;
    }
    room[shown] = '\0';
    return room;
}

// The current header's name in a message.
const char* out_name_in_message(DecoderState& s) {
    return shown_name(s.out_name.get(), s.error_is_terminal, s.name_shown.get());
}

// Messages leave at once, each a whole.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// Reads the next line into line_buf.
Read read_text_line(DecoderState& s, std::size_t limit = line_limit) {
    const Read read = s.input->read_line(s.line_buf.get(), limit, s.line_length);
    // The byte after the line's zero is read by a lookup that starts at that zero; it is
    // kept zero, so such a pair always shows as two zero bytes.
    if (read != Read::error) s.line_buf[s.line_length + 1] = '\0';
    else s.error = errno;
    return read;
}

// The progress display shows the count at every multiple of this many bytes.
constexpr std::uint32_t progress_step = 1024;

// Counts the added bytes. On a terminal the count is shown at every multiple of
// progress_step that they pass, in order; a log or a pipe gets no progress display.
void count_bytes(DecoderState& s, std::size_t added) {
    if (!s.error_is_terminal) {
        s.out_count += static_cast<std::uint32_t>(added);
        return;
    }
    std::uint32_t to_next = progress_step - s.out_count % progress_step;
    // How far the input has been read, where its size is known: as far as the lines of
    // these bytes go.
    const std::uint64_t read = s.in_size > 0 ? std::min(s.input->position(), s.in_size) : 0;
    const auto percent = static_cast<unsigned>(s.in_size > 0 ? read * 100 / s.in_size : 0);
    while (added >= to_next) {
        added -= to_next;
        s.out_count += to_next;
        if (s.in_size > 0) {
            std::fprintf(stderr, progress_of_total, static_cast<unsigned long>(s.out_count), percent,
                         static_cast<unsigned long long>(s.in_size));
        } else {
            std::fprintf(stderr, progress_text, static_cast<unsigned long>(s.out_count));
        }
        to_next = progress_step;
    }
    s.out_count += static_cast<std::uint32_t>(added);
}

// Erases the progress display, on a terminal, once a body has been decoded.
void erase_progress(const DecoderState& s) {
    if (s.error_is_terminal) report("%s", progress_erase);
}

// Room for the bytes of a block of input's full lines, asked of the output at once.
constexpr std::size_t full_lines_room = 1 << 15;

// Body lines as the encoder writes them, max_body_line bytes of cells and a line end (CR
// LF, or LF alone where the text lost its CRs), as many as stand one after the other in
// the input's buffer with the same line end: decoded straight from the buffer into the
// output, and taken from the buffer, up to the first that holds a pair of no cell of the
// set, which the line loop reads as usual. Such lines pass text mode unchanged but for
// the CR. Returns the bytes decoded; none when the output refused to make room.
std::optional<std::size_t> decode_full_lines(DecoderState& s, const zarn::UnitDecoder& units, bool groups) {
    constexpr std::size_t cells = zarn::max_body_line;
    std::span<const unsigned char> ahead = s.input->plain_ahead();
    // A line that begins with no cell is no body line: the line loop passes it over,
    // and the lines after it are looked at again only then.
    if (ahead.size() <= cells || units.cells().value(ahead[0], ahead[1]) < 0) return 0;
    const unsigned char* p = ahead.data();
    const std::size_t stride = p[cells] == '\n' ? cells + 1 : cells + zarn::line_end.size();
    const std::size_t line_units = groups ? zarn::group_units_per_line : zarn::pair_units_per_line;
    const std::size_t line_bytes = groups ? zarn::group_bytes_per_line : zarn::pair_bytes_per_line;
    const std::size_t most = std::min(ahead.size() / stride, full_lines_room / line_bytes);
    std::size_t lines = 0;
    const unsigned char* end = p + cells;
    if (stride == cells + 1) {
        for (; lines < most && end[0] == '\n'; ++lines) end += stride;
    } else {
        // CR LF, both bytes in one comparison.
        std::uint16_t crlf;
        std::memcpy(&crlf, zarn::line_end.data(), 2);
        for (; lines < most; ++lines, end += stride) {
            std::uint16_t seen;
            std::memcpy(&seen, end, 2);
            if (seen != crlf) break;
        }
    }
    if (lines == 0) return 0;
    auto* out = reinterpret_cast<unsigned char*>(s.output->room(full_lines_room));
    if (out == nullptr) return std::nullopt;
    const std::size_t decoded = groups ? units.group_rows(p, stride, line_units, lines, out)
                                       : units.pair_rows(p, stride, line_units, lines, out);
    lines = decoded / line_units;
    s.input->take_plain(lines * stride);
    s.output->commit(lines * line_bytes);
    return lines * line_bytes;
}

// How much of the next line decode_units_ahead took.
enum class Ahead {
    nothing,     // the line is read and looked at as usual
    line_start,  // whole units from its start; the rest is still to read
    whole_line,  // whole units and the line end right after them
};

// A body line whose start stands in the input's buffer: its whole units are decoded right
// there, the same bytes as from a copy of the line, and the line end that may follow them
// is taken too. A line that begins with a cell is neither the end-of-body line nor a
// header line, and cell bytes pass text mode unchanged. decoded gets the bytes written
// to out, taken the line's bytes taken before its line end.
Ahead decode_units_ahead(DecoderState& s, const zarn::UnitDecoder& units, bool groups,
                         unsigned char* out, std::size_t& taken, std::size_t& decoded) {
    std::span<const unsigned char> ahead = s.input->plain_ahead();
    if (ahead.size() < 2 || units.cells().value(ahead[0], ahead[1]) < 0) return Ahead::nothing;
    // The line's rest is read with a limit of 2 or more, so it can hold a byte, and an LF
    // after the units still fits the line.
    const unsigned char* p = ahead.data();
    const unsigned char* end = p + std::min(ahead.size(), line_limit - 2);
    decoded = groups ? decode_whole_groups(p, end, out) : decode_whole_pairs(p, end, units, out);
    taken = static_cast<std::size_t>(p - ahead.data());
    if (taken == 0) return Ahead::nothing;
    std::size_t left = ahead.size() - taken;
    std::size_t line_end = left >= 1 && p[0] == '\n'                   ? 1
                           : left >= 2 && p[0] == '\r' && p[1] == '\n' ? 2
                                                                        : 0;
    s.input->take_plain(taken + line_end);
    return line_end > 0 ? Ahead::whole_line : Ahead::line_start;
}

// A line that is not Shift-JIS cells may be the same cells re-encoded by a mailer:
// taken back to them in line_buf, as it would have stood, its line end and zeros after
// it. true when it now begins with a cell of the set and is read as a body line.
bool reencoded_body_line(DecoderState& s, const zarn::CellLookup& alphabet) {
    char* line = s.line_buf.get();
    const bool ended = s.line_length > 0 && line[s.line_length - 1] == '\n';
    const std::optional<std::size_t> cells = to_shift_jis_cells(line, s.line_length - (ended ? 1 : 0));
    if (!cells) return false;
    s.line_length = *cells;
    if (ended) line[s.line_length++] = '\n';
    line[s.line_length] = '\0';
    line[s.line_length + 1] = '\0';
    const auto* first = reinterpret_cast<const unsigned char*>(line);
    return alphabet.value(first[0], first[1]) >= 0;
}

// The two bytes that are no cell, as the message shows them: a control byte (a line end,
// the zero after a line) as '?', so that no message holds one; on a terminal whose
// locale is UTF-8, a Shift-JIS character in UTF-8, so that the user sees what it is.
const char* shown_pair(const DecoderState& s, const char* at, char* room) {
    char bytes[3] = {at[0], at[1], '\0'};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) bytes[i] = '?';
    }
    std::optional<std::string> utf8;
    if (s.error_is_terminal && s.messages_in_utf8) utf8 = host::utf8_spelling({bytes, 2});
    const std::string_view shown = utf8 ? std::string_view(*utf8) : std::string_view(bytes, 2);
    // A character of Shift-JIS is at most three bytes in UTF-8; two of them six.
    shown.copy(room, 7);
    room[std::min<std::size_t>(shown.size(), 7)] = '\0';
    return room;
}

// The line loop of every decoder. groups: 86~; otherwise pairs of the set's cells.
Ending decode_body(DecoderState& s, const zarn::UnitDecoder& units, bool groups) {
    const zarn::CellLookup& alphabet = units.cells();
    for (;;) {
        const std::optional<std::size_t> full = decode_full_lines(s, units, groups);
        if (!full) return write_failed(s);
        if (*full > 0) {
            count_bytes(s, *full);
            continue;
        }
        auto* out = reinterpret_cast<unsigned char*>(s.output->room(line_limit));
        if (out == nullptr) return write_failed(s);
        std::size_t taken = 0, decoded = 0;
        Ahead ahead = decode_units_ahead(s, units, groups, out, taken, decoded);
        if (ahead == Ahead::whole_line) {
            s.output->commit(decoded);
            count_bytes(s, decoded);
            continue;
        }
        if (ahead == Ahead::line_start) {
            // At the end of the input the line ends right there, without its LF.
            if (read_text_line(s, line_limit - taken) == Read::error) return Ending::read_failed;
        } else {
            if (const Read read = read_text_line(s); read != Read::line) {
                return read == Read::error ? Ending::read_failed : Ending::cut_off;
            }
            std::string_view line = current_line(s);
            if (is_line(line, zarn::end_of_body_line)) return Ending::end_of_body;
            if (header_type(line) != 0) return Ending::new_header;
            const auto* first = reinterpret_cast<const unsigned char*>(s.line_buf.get());
            if (alphabet.value(first[0], first[1]) < 0 && !reencoded_body_line(s, alphabet)) continue;  // no body line
        }
        LineDecoded d = groups ? decode_group_line(s.line_buf.get(), s.line_length, out + decoded)
                               : decode_pair_line(s.line_buf.get(), s.line_length, alphabet, out + decoded);
        s.output->commit(decoded + d.bytes);
        count_bytes(s, decoded + d.bytes);
        if (d.failed_at != nullptr) {
            char pair[8];
            report(host::spelled(unreadable_char), shown_pair(s, d.failed_at, pair));
            return Ending::unreadable_cell;
        }
    }
}

// The directory the output was made in, as the *at calls take it.
int output_directory(const DecoderState& s) { return s.out_dir.is_open() ? s.out_dir.get() : AT_FDCWD; }

// Makes the output of a name that stays in the current directory, going down its
// directory parts one by one: a symbolic link in any place of the path, put there by
// anyone, would lead the write elsewhere, so none is followed; nor is anything replaced
// but a regular file (a FIFO would hold the run forever). The bytes go to a hidden file
// beside the name until they are whole. The walk's last directory is kept in s.out_dir,
// so that the file is put in place, or removed, in the directory it was made in,
// whatever is renamed meanwhile. false when the file cannot be made so: errno tells why,
// or is 0 where no system call failed.
bool create_output(DecoderState& s) {
    host::Descriptor held;  // the directory reached; none: the current one
    auto directory = [&held] { return held.is_open() ? held.get() : AT_FDCWD; };
    const char* component = s.out_name.get();
    for (const char* slash; (slash = std::strchr(component, '/')) != nullptr; component = slash + 1) {
        if (slash == component) continue;
        char part[name_room];
        std::memcpy(part, component, static_cast<std::size_t>(slash - component));
        part[slash - component] = '\0';
        held.reset(::openat(directory(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!held.is_open()) return false;
    }
    if (component[0] == '\0') {
        errno = ENOENT;
        return false;
    }
    if (!s.out_file.create(directory(), component)) return false;
    s.out_dir = std::move(held);
    s.out_leaf = component;
    return true;
}

// The output under way as the handler of the ending signals sees it, from the moment it
// is made until it is in place or removed: its hidden file. A handler takes no argument
// of its own, so this one record is the process's; run owns what it points to, and lets
// go of it before it returns.
struct UnfinishedFile {
    volatile std::sig_atomic_t writing = 0;
    int directory = AT_FDCWD;
    const char* hidden = nullptr;
    bool on_terminal = false;  // standard error, where the progress display is to be erased
};
UnfinishedFile unfinished_file;

// The signals by which a user or the system ends a run it no longer wants.
constexpr std::array<int, 3> ending_signals = {SIGINT, SIGTERM, SIGHUP};

sigset_t ending_signal_set() {
    sigset_t set;
    ::sigemptyset(&set);
    for (int signal : ending_signals) ::sigaddset(&set, signal);
    return set;
}

// The ending signals held back while the output under way changes hands, so that their
// handler meets it either unmade, or made and known, or whole or removed.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        const sigset_t set = ending_signal_set();
        ::sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// An unfinished file goes, the progress display with it, and the signal then ends the
// process as it would have. The file of the output's name was never touched.
void on_ending_signal(int signal) {
    if (unfinished_file.writing != 0) {
        ::unlinkat(unfinished_file.directory, unfinished_file.hidden, 0);
        if (unfinished_file.on_terminal) host::write_all(STDERR_FILENO, progress_erase, std::strlen(progress_erase));
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Makes the output of the current header, known to the signal handler once it exists.
bool make_output(DecoderState& s) {
    EndingSignalsHeld held;
    if (!create_output(s)) return false;
    unfinished_file.directory = s.out_file.directory();
    unfinished_file.hidden = s.out_file.hidden_name();
    unfinished_file.writing = 1;
    return true;
}

// The output is in place or removed: the handler lets it be, and its directory goes.
void output_done(DecoderState& s) {
    unfinished_file.writing = 0;
    s.out_dir.reset(-1);
    s.out_leaf = nullptr;
}

// The output given up: its hidden file goes, and the file of its name stays as it was.
void remove_output(DecoderState& s) {
    EndingSignalsHeld held;
    s.output.reset();
    s.out_file.remove();
    output_done(s);
}

// true when line_buf is a header line and its output is open; false when it is no header
// line or its output cannot be made.
bool begin_file(DecoderState& s) {
    std::int16_t type = header_type(current_line(s));
    if (type == 0) return false;
    s.enc_type = type;
    s.header_seen = true;
    // The name is the rest of the line up to its line end; as a path it ends at a zero.
    const char* name = s.line_buf.get() + header_name_start(type);
    std::size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '\n') --length;
    // A text a mailer sent in ISO-2022-JP has its name so; zarn text spells it in Shift-JIS.
    const std::optional<std::string> unescaped = name_from_iso_2022_jp({name, length});
    // The name rules work on the name as zarn text spells it; the file and the name line
    // take its spelling in the locale.
    host::SpelledName form = s.names.shift_jis_form(unescaped ? std::string_view(*unescaped) : std::string_view(name, length));
    const host::SpelledName spelled = s.names.local_spelling(form);
    // No file is made under a name that reads otherwise than it is.
    const std::string shown = host::without_format_characters(spelled.bytes, spelled.spelling);
    std::memcpy(s.out_name.get(), shown.c_str(), shown.size() + 1);
    s.out_count = 0;
    std::printf("%s\n", shown_name(s.out_name.get(), s.output_is_terminal, s.name_shown.get()));
    std::fflush(stdout);
    // A name from the input never picks a place outside the current directory, in
    // either spelling.
    const bool refused = leaves_current_directory(form.bytes) || leaves_current_directory(shown);
    if (refused || !make_output(s)) {
        const int error = refused ? 0 : errno;
        if (error == 0) report(host::spelled(cannot_write), out_name_in_message(s));
        else report(host::spelled(cannot_write_because), out_name_in_message(s), std::strerror(error));
        s.file_lost = true;
        return false;
    }
    s.output.emplace(s.out_file.fd(), std::span<char>(s.out_block.get(), output_block));
    return true;
}

// The output of a body read to its end, written out and put in place of its name: whole
// from then on, so no signal may take it. false when that failed; why is kept, and the
// hidden file is still there to be removed.
bool put_output_in_place(DecoderState& s) {
    EndingSignalsHeld held;
    const bool written = s.output->flush();
    s.output.reset();
    if (!written || !s.out_file.put_in_place()) {
        s.error = errno;
        return false;
    }
    unfinished_file.writing = 0;
    return true;
}

// The CRC-32 of the output now in place, read back from the directory it was made in
// (it is in the page cache still: this costs far less than counting every file's as it
// is written); nothing when it cannot be read, and errno tells why.
std::optional<std::uint32_t> crc_of_output(DecoderState& s) {
    host::Descriptor file(::openat(output_directory(s), s.out_leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.is_open()) return std::nullopt;
    uLong crc = crc32(0, nullptr, 0);
    auto* block = reinterpret_cast<unsigned char*>(s.out_block.get());
    for (;;) {
        const ssize_t got = ::read(file.get(), block, output_block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return static_cast<std::uint32_t>(crc);
        crc = crc32(crc, block, static_cast<uInt>(got));
    }
}

// A size line that agreed may state a checksum too: it is compared with the file's.
void compare_checksum(DecoderState& s) {
    const std::optional<std::uint32_t> stated =
        zarn::stated_checksum(zarn::after_leading_number(s.line_buf.get() + zarn::size_prefix.size()));
    if (!stated) {
        report(size_agrees, static_cast<unsigned long>(s.out_count));
        return;
    }
    const std::optional<std::uint32_t> actual = crc_of_output(s);
    if (!actual) {
        report(host::spelled(cannot_open), out_name_in_message(s), std::strerror(errno));
    } else if (*actual == *stated) {
        report(size_agrees, static_cast<unsigned long>(s.out_count));
        return;
    } else {
        char said[16], found[16];
        std::snprintf(said, sizeof said, "%08lx", static_cast<unsigned long>(*stated));
        std::snprintf(found, sizeof found, "%08lx", static_cast<unsigned long>(*actual));
        report(host::spelled(checksum_differs), out_name_in_message(s), said, found);
    }
    s.file_lost = true;
}

// After the end-of-body line: "end", then the size line. Returns the last read: a line
// when the trailer has been looked at, else the end of the input or its failure.
Read compare_trailer(DecoderState& s) {
    if (const Read read = read_text_line(s); read != Read::line) return read;
    if (!is_line(current_line(s), zarn::end_line)) {
        report("%s", host::spelled(bad_footer));
        return Read::line;
    }
    if (const Read read = read_text_line(s); read != Read::line) return read;
    if (!current_line(s).starts_with(zarn::size_prefix)) {
        report("%s", host::spelled(bad_footer));
        return Read::line;
    }
    std::uint32_t stated = zarn::leading_number(s.line_buf.get() + zarn::size_prefix.size());
    if (stated == s.out_count) {
        compare_checksum(s);
    } else {
        report(host::spelled(size_differs), static_cast<unsigned long>(stated),
               static_cast<unsigned long>(s.out_count));
        s.file_lost = true;
    }
    return Read::line;
}

// Decodes the files of the input, header line after header line, to its end or to a
// failure that allows no going on.
Ending decode_input(DecoderState& s) {
    for (;;) {
        if (const Read read = read_text_line(s); read != Read::line) return ending_of(read);
        while (begin_file(s)) {
            const zarn::UnitDecoder& units = s.enc_type == zarn::type_24 ? zarn::kana_units() : zarn::kanji_units();
            const Ending ending = decode_body(s, units, s.enc_type == zarn::type_86);
            if (ending == Ending::end_of_body) {
                if (!put_output_in_place(s)) return Ending::write_failed;
                erase_progress(s);
                const Read read = compare_trailer(s);
                output_done(s);
                if (read != Read::line) return ending_of(read);
                break;
            }
            if (ends_the_run(ending)) return ending;
            remove_output(s);
            erase_progress(s);
            report("%s", host::spelled(text_broken_off));
            s.file_lost = true;
            // A new header line starts its own file at once.
            if (ending == Ending::unreadable_cell) break;
        }
    }
}

// The one place where the run's ending becomes its status and, for a failure, its
// message. A failure ends the run with status 1, and takes the unfinished output with
// it: the file of its name stays as it was.
int finish(DecoderState& s, Ending ending) {
    const int error = s.error;
    const bool under_way = s.out_file.is_made();
    if (under_way) remove_output(s);
    // A failure's message stands on a line of its own, not after a count.
    if (under_way && ends_the_run(ending) && ending != Ending::input_read) erase_progress(s);
    switch (ending) {
    case Ending::end_of_body:
    case Ending::unreadable_cell:
    case Ending::new_header:
        // The run goes on after every body; these never end it.
    case Ending::input_read:
        // The run went on after each file it lost, as far as the input went; a script is
        // told at the end. A footer that is wrong alone loses nothing. A run that found
        // no zarn text at all says so, for its status does not.
        if (!s.header_seen) report("%s", host::spelled(nothing_found));
        return s.file_lost ? 1 : 0;
    case Ending::write_failed:
        report(host::spelled(cannot_write_because), out_name_in_message(s), std::strerror(error));
        break;
    case Ending::cut_off: report(host::spelled(cut_off), s.in_name_shown); break;
    case Ending::read_failed: report(host::spelled(read_failed), s.in_name_shown, std::strerror(error)); break;
    }
    return 1;
}

constexpr const char* version_text = "dezarn (zarn tools) " ZARN_PACKAGE_VERSION "\n";

// Help or the version on standard output; 1 when it cannot be written.
int print_text(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        report(host::spelled(cannot_write_because), "stdout", std::strerror(errno));
        return 1;
    }
    return 0;
}

// Where operator new goes when it finds no memory: the one place where the process ends
// itself. operator new cannot return null, and the exception that would say so may find
// no memory either. The buffers are taken with malloc before anything is written, and a
// shortage there is returned like any other failure; what still comes here is the
// input's reader, taken once the input is open, and a header line's name.
[[noreturn]] void memory_exhausted() {
    report("%s", host::spelled(out_of_memory));
    std::exit(1);
}

// Every buffer of the run, taken at its start one after the other; false at the first
// for which there is no memory.
bool take_buffers(DecoderState& s, const char* input_name) {
    const std::size_t name_length = std::strlen(input_name);
    const std::pair<Buffer*, std::size_t> buffers[] = {
        {&s.line_buf, line_limit + 1}, {&s.out_name, name_room},   {&s.name_shown, name_room},
        {&s.out_block, output_block},  {&s.in_name, 2 * (name_length + 1)},
    };
    for (const auto& [buffer, size] : buffers) {
        *buffer = take_buffer(size);
        if (!*buffer) return false;
    }
    std::memcpy(s.in_name.get(), input_name, name_length + 1);
    s.in_name_shown = shown_name(s.in_name.get(), s.error_is_terminal, s.in_name.get() + name_length + 1);
    return true;
}

}  // namespace

void remove_unfinished_files_on_signals() {
    struct sigaction ending {};
    ending.sa_handler = on_ending_signal;
    ending.sa_mask = ending_signal_set();
    ending.sa_flags = SA_RESTART;
    for (int signal : ending_signals) {
        struct sigaction before {};
        ::sigaction(signal, nullptr, &before);
        // Ignored from the start (nohup, a background job): the user wants the run to go on.
        if (before.sa_handler != SIG_IGN) ::sigaction(signal, &ending, nullptr);
    }
}

int run(std::span<char*> arguments) {
    if (arguments.size() != 1) {
        std::fputs(usage_text, stderr);
        return 1;
    }
    host::choose_text_charset();
    // Only as the one argument: a file of any of these names is given as ./--help.
    if (std::string_view(arguments[0]) == "--help" || std::string_view(arguments[0]) == "-h") return print_text(help_text);
    if (std::string_view(arguments[0]) == "--version") return print_text(version_text);
    std::set_new_handler(memory_exhausted);
    DecoderState s(host::text_charset_is_utf8());
    s.output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    s.error_is_terminal = ::isatty(STDERR_FILENO) == 1;
    s.messages_in_utf8 = host::text_charset_is_utf8();
    unfinished_file.on_terminal = s.error_is_terminal;
    if (!take_buffers(s, arguments[0])) {
        report("%s", host::spelled(out_of_memory));
        return 1;
    }
    s.in_fd.reset(::open(s.in_name.get(), O_RDONLY | O_CLOEXEC));
    if (!s.in_fd.is_open()) {
        report(host::spelled(cannot_open), s.in_name_shown, std::strerror(errno));
        return 1;
    }
    struct stat st;
    if (::fstat(s.in_fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) s.in_size = static_cast<std::uint64_t>(st.st_size);
    s.input = std::make_unique<host::TextModeInput>(s.in_fd.get());
    const int status = finish(s, decode_input(s));
    // The handler lets go of the run's state before it goes.
    unfinished_file.writing = 0;
    return status;
}

}  // namespace dezarn
