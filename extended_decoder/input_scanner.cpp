#include "input_scanner.hpp"

#include "line_decoder.hpp"
#include "output_paths.hpp"
#include "piece_reader.hpp"
#include "reencoded_cells.hpp"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace dezarnx {

EncodedFile encoded_file;

namespace {

// One piece as the classification sees it: the line (leading CRs and the line end
// removed, possibly holding NUL bytes; not NUL-terminated, it stands in the input's
// block) and where it stands.
struct Line {
    const char* text;
    std::size_t length;
    std::int64_t number;
    bool at_line_start;
    bool complete;  // at line start and not unfinished
};

const char* plural(std::int64_t n) { return n > 1 ? "s" : ""; }

bool starts_with(const Line& line, std::string_view prefix) {
    return std::string_view(line.text, line.length).starts_with(prefix);
}

// The line shown as far as its first NUL byte, as a C string of it would be.
void report_line(std::int64_t number, const char* text, std::size_t length) {
    std::fprintf(stderr, "[%" PRId64 "] %.*s\n", number, static_cast<int>(length), text);
}
void report_line(const Line& line) { report_line(line.number, line.text, line.length); }

// A run of bad lines is shown by its first line at once and by its last when it ends.
void end_bad_run(const Line& line) {
    if (encoded_file.bad_run > 1) report_line(line.number - 1, encoded_file.last_bad_line, std::strlen(encoded_file.last_bad_line));
    encoded_file.bad_run = 0;
}

void start_file(const Line& line, int type, const char* name) {
    end_bad_run(line);
    if (open_file.in_file && !settings.check_only) abandon_output_file();
    open_file.in_file = 0;
    std::fprintf(stderr, "[%" PRId64 "] %s", line.number, name);
    if (settings.check_only) {
        std::fputs("\n", stderr);
        std::strcpy(open_file.output_name, name);
    } else {
        open_output(name);
    }
    open_file.in_file = 1;
    encoded_file.decode_type = type;
    uu_check_mode = -1;
    encoded_file.bad_run = 0;
    encoded_file.byte_count = 0;
    encoded_file.section_start = -1;
    encoded_file.between_sections = false;
}

void begin_section(const Line& line) {
    end_bad_run(line);
    report_line(line);
    EncodedFile& f = encoded_file;
    if (f.section_start == -1) {
        f.section_start = f.byte_count;
    } else {
        // The section begun at the previous BEGIN comes again and replaces what was
        // written of it; the bytes beyond stay until overwritten.
        f.byte_count = f.section_start;
        if (!settings.check_only) seek_output(f.section_start);
    }
    f.between_sections = false;
}

void end_section(const Line& line) {
    end_bad_run(line);
    report_line(line);
    encoded_file.section_start = -1;
    encoded_file.between_sections = true;
}

void end_file(const Line& line) {
    end_bad_run(line);
    // Cleared first: a failing close leaves the file in place.
    open_file.in_file = 0;
    encoded_file.section_start = -1;
    if (!settings.check_only) {
        if (!flush_output()) fail("write", open_file.output_name, status_output_failed);
        if (!close_output()) fail("close", open_file.output_name, status_output_failed);
    }
    std::fprintf(stderr, "size %" PRId64 " byte%s\n", encoded_file.byte_count, plural(encoded_file.byte_count));
    if (!settings.check_only) drop_duplicate(requested_path);
}

// A zarn line refused as Shift-JIS cells is tried again as the same cells re-encoded by
// mail; Shift-JIS text never takes this second way.
int decode_line(const Line& line, unsigned char* out) {
    const int type = encoded_file.decode_type;
    // Both zarn rules refuse a line at once whose first two bytes are no cell.
    const bool no_cell_first = (type == type_pairs || type == type_quads) && line.length >= 2 &&
                               cell_value(static_cast<unsigned char>(line.text[0]),
                                          static_cast<unsigned char>(line.text[1])) < 0;
    int n = no_cell_first ? -1 : xdecode(type, line.text, line.length, out);
    if (n >= 0 || type == type_uu) return n;
    std::int8_t values[max_piece];
    int count = reencoded_cell_values(line.text, line.length, values);
    return count < 0 ? -1 : decode_cell_values(type, values, static_cast<std::size_t>(count), out);
}

// The decode result: the bytes of a body line, 0 for a line that gives none, -1 for one
// that is refused.
int decode_body(const Line& line) {
    // Decoded straight into the output block while a whole line fits there.
    unsigned char* room = settings.check_only ? nullptr : output_room(decoded_line_size);
    int n = decode_line(line, room != nullptr ? room : decoded_line);
    if (n <= 0) return n;
    end_bad_run(line);
    if (room != nullptr) {
        add_output(static_cast<std::size_t>(n));
    } else if (!settings.check_only && !write_output(decoded_line, static_cast<std::size_t>(n))) {
        fail("write", open_file.output_name, status_output_failed);
    }
    encoded_file.byte_count += n;
    return n;
}

void bad_line(const Line& line) {
    if (++encoded_file.bad_run == 1) {
        report_line(line);
    } else {
        std::memcpy(encoded_file.last_bad_line, line.text, line.length);
        encoded_file.last_bad_line[line.length] = '\0';
    }
}

// "size %ld": the word, optional white space, an optionally signed decimal number.
void check_size(const Line& line) {
    // strtoll needs the line as a C string: it must not read on into the next line.
    char text[max_piece + 1];
    std::memcpy(text, line.text, line.length);
    text[line.length] = '\0';
    char* after = nullptr;
    long long size = std::strtoll(text + 4, &after, 10);
    if (after == text + 4) return;
    const std::int64_t count = encoded_file.byte_count;
    if (size != count) {
        std::fprintf(stderr, "%s: `%s' should have been %lld byte%s long but was %" PRId64 " byte%s.\n",
                     settings.program_name, open_file.output_name, size, plural(size), count, plural(count));
    }
    encoded_file.byte_count = -1;
}

// The first rule that applies is taken; the result is the decode result of the piece.
int classify(const Line& line) {
    const bool in_file = open_file.in_file;
    if (line.complete && starts_with(line, "begin")) {
        std::int16_t mode = 0;
        char name[path_size];
        if (int type = parse_header({line.text, line.length}, mode, name)) {
            start_file(line, type, name);
            return -1;
        }
    }
    if (in_file && line.complete) {
        if (starts_with(line, "BEGIN")) {
            begin_section(line);
            return -1;
        }
        if (starts_with(line, "END")) {
            end_section(line);
            return -1;
        }
        if (std::string_view(line.text, line.length) == "end") {
            end_file(line);
            return -1;
        }
    }
    if (in_file && !encoded_file.between_sections) {
        int result = line.complete ? decode_body(line) : -1;
        if (result < 0 && line.at_line_start) bad_line(line);
        return result;
    }
    if (!in_file && encoded_file.byte_count >= 0 && line.complete && starts_with(line, "size")) check_size(line);
    return -1;
}

}  // namespace

int parse_header(std::string_view line, std::int16_t& mode, char (&name)[path_size]) {
    constexpr std::string_view begin = "begin ";
    if (!line.starts_with(begin)) return 0;
    std::size_t i = begin.size();
    auto skip_blanks = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    skip_blanks();
    std::string_view rest = line.substr(i);
    int type;
    if (rest.starts_with("4649 ")) {
        type = type_pairs, mode = 0644, i += 5;
    } else if (rest.starts_with("86~ ")) {
        type = type_quads, mode = 0644, i += 4;
    } else if (rest.starts_with("24~ ")) {
        type = type_pairs, mode = 0644, i += 4;
    } else {
        if (rest.empty() || rest[0] < '0' || rest[0] > '7') return 0;
        type = type_uu;
        std::uint16_t m = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '7'; ++i)
            m = static_cast<std::uint16_t>(m * 8 + (line[i] - '0'));
        mode = static_cast<std::int16_t>(m);
        if (i == line.size() || line[i] != ' ') return 0;
        ++i;
    }
    skip_blanks();
    std::size_t end = line.size();
    auto is_trimmed = [](char c) { return c >= 0x01 && c <= 0x20; };
    while (end > i && is_trimmed(line[end - 1])) --end;
    // A line is at most 255 bytes; the name fits.
    std::string_view found = line.substr(i, end - i);
    if (found.empty() || found.size() >= path_size || found.find('\0') != std::string_view::npos) return 0;
    found.copy(name, found.size());
    name[found.size()] = '\0';
    return type;
}

int scan_stream(int fd) {
    PieceReader reader(fd, input_buffer, sizeof input_buffer);
    std::int64_t line_number = 0;
    bool at_line_start = true;
    for (;;) {
        const char* piece;
        std::size_t piece_length;
        switch (reader.next(piece, piece_length)) {
        case PieceReader::Result::piece: break;
        case PieceReader::Result::error: return -1;
        default: return 0;
        }
        // Leading CRs skipped; then, when the piece ends in CR or LF, all trailing CRs and LFs.
        std::size_t skip = 0;
        while (skip < piece_length && piece[skip] == '\r') ++skip;
        std::size_t length = piece_length - skip;
        const bool unfinished = length > 0 && piece[piece_length - 1] != '\n';
        while (length > 0 && (piece[skip + length - 1] == '\r' || piece[skip + length - 1] == '\n')) --length;

        poll_break();
        if (interrupted) return 0;
        if (at_line_start) ++line_number;
        const Line line{piece + skip, length, line_number, at_line_start, at_line_start && !unfinished};
        const int result = classify(line);
        if (settings.echo_to_stdout && result < 0 && std::fwrite(piece, 1, piece_length, stdout) != piece_length)
            fail("write", "stdout", status_output_failed);
        at_line_start = !unfinished;
    }
}

}  // namespace dezarnx
