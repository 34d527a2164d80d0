#include "input_scanner.hpp"

#include "cell_lookup.hpp"
#include "lines.hpp"
#include "mail_reading.hpp"
#include "output_paths.hpp"
#include "piece_reader.hpp"
#include "reencoded_cells.hpp"
#include "reports.hpp"
#include "settings.hpp"
#include "uu_or_xx.hpp"
#include "vector_units.hpp"
#include "xx_format.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace dezarnx {

namespace {

// Part markers: a line that starts with one of these begins a section (or sends the one
// begun again) or ends it, inside an encoded file.
constexpr std::string_view section_begin = "BEGIN";
constexpr std::string_view section_end = "END";
// The size line after an end line, compared with what was decoded: "size %ld".
constexpr std::string_view size_word = zarn::size_prefix.substr(0, zarn::size_prefix.size() - 1);
// The mode a zarn text header stands for; a uuencode header gives its own.
constexpr std::int16_t zarn_mode = 0644;

// The cells of both alphabets, found once.
const zarn::CellWordLookup& combined_cells = zarn::combined_word_lookup();

const char* plural(std::int64_t n) { return n > 1 ? "s" : ""; }

bool starts_with(const Line& line, std::string_view prefix) {
    return std::string_view(line.text, line.length).starts_with(prefix);
}

// The line shown as far as its first NUL byte, as a C string of it would be.
void report_line(std::int64_t number, const char* text, std::size_t length) {
    const Shown shown(text, length);
    std::fprintf(stderr, "[%" PRId64 "] %.*s\n", number, shown.width(), shown.data());
}
void report_line(const Line& line) { report_line(line.number, line.text, line.length); }

// A run of bad lines is shown by its first line at once and by its last when it ends.
void end_bad_run(FileUnderWay& file, const Line& line) {
    if (file.bad_run > 1) report_line(line.number - 1, file.last_bad_line, std::strlen(file.last_bad_line));
    file.bad_run = 0;
}

// A header line: a file still under way is given up, the new one starts.
Failure start_file(FileUnderWay& file, const Line& line, DecodeType type, const char* name) {
    give_up_file(file, line);
    if (Failure failure = begin_output(file.output, line.number, name)) return failure;
    file.in_file = true;
    file.decode_type = type;
    file.uu_check_mode = UuCheckMode::undecided;
    file.uu_family = xxencode::Family::undecided;
    file.bad_run = 0;
    file.byte_count = 0;
    file.received_bytes = false;
    file.section_start = -1;
    file.between_sections = false;
    return {};
}

void begin_section(FileUnderWay& file, const Line& line) {
    end_bad_run(file, line);
    report_line(line);
    if (file.section_start == -1) {
        file.section_start = file.byte_count;
    } else {
        // The section begun at the previous BEGIN comes again and replaces what was
        // written of it; the bytes beyond stay until overwritten.
        file.byte_count = file.section_start;
        if (!settings.check_only) file.output.reposition(file.section_start);
    }
    file.between_sections = false;
}

void end_section(FileUnderWay& file, const Line& line) {
    end_bad_run(file, line);
    report_line(line);
    file.section_start = -1;
    file.between_sections = true;
}

Failure end_file(FileUnderWay& file, const Line& line) {
    end_bad_run(file, line);
    file.section_start = -1;
    // A file whose last bytes cannot be written is as unfinished as one cut off in its
    // body, and is given up the same way. Once they are written, the file is done: a
    // failing close leaves it in place.
    if (!settings.check_only && !file.output.flush()) return {Failed::writing_output, file.output.name};
    file.in_file = false;
    if (!settings.check_only && !file.output.close()) return {Failed::closing_output, file.output.name};
    std::fprintf(stderr, "size %" PRId64 " byte%s\n", file.byte_count, plural(file.byte_count));
    if (!settings.check_only) drop_duplicate(file.output);
    return {};
}

// A zarn line as the same cells re-encoded by mail.
int decode_reencoded(DecodeType type, const Line& line, unsigned char* out) {
    std::int8_t values[max_piece];
    const int count = reencoded_cell_values(line.text, line.length, values);
    return count < 0 ? line_refused : decode_cell_values(type, values, static_cast<std::size_t>(count), out);
}

// The bytes of a body line by the file's type. A zarn line refused as Shift-JIS cells is
// tried again as the same cells re-encoded by mail; Shift-JIS text never takes this way.
int decode_line(FileUnderWay& file, const Line& line, unsigned char* out) {
    const DecodeType type = file.decode_type;
    if (type == DecodeType::uuencode && settings.read_mail)
        return decode_uu_or_xx_line(file.uu_family, file.uu_check_mode, line.text, line.length, out);
    const bool zarn_text = type == DecodeType::pairs || type == DecodeType::groups;
    // Both zarn rules refuse a line at once whose first two bytes are no cell.
    const bool no_cell_first =
        zarn_text && line.length >= 2 && combined_cells.value(reinterpret_cast<const unsigned char*>(line.text)) < 0;
    const int n = no_cell_first ? line_refused : xdecode(type, line.text, line.length, out, file.uu_check_mode);
    if (n != line_refused || !zarn_text) return n;
    return decode_reencoded(type, line, out);
}

// A body line decoded into the output and counted: the decode result is its bytes, 0 for
// a line that gives none, negative for one that is refused.
int decode_body_line(FileUnderWay& file, const Line& line, Failure& failure) {
    // Decoded straight into the output's block while a whole line fits there.
    unsigned char* room = settings.check_only ? nullptr : file.output.spare_room(decoded_line_size);
    unsigned char decoded[decoded_line_size];
    const int n = decode_line(file, line, room != nullptr ? room : decoded);
    if (n == unknown_type) {
        failure = {Failed::unknown_decode_type, std::to_string(static_cast<int>(file.decode_type))};
        return n;
    }
    if (n <= 0) return n;
    end_bad_run(file, line);
    if (room != nullptr) {
        file.output.commit(static_cast<std::size_t>(n));
    } else if (!settings.check_only && !file.output.write(decoded, static_cast<std::size_t>(n))) {
        failure = {Failed::writing_output, file.output.name};
        return n;
    }
    file.byte_count += n;
    file.received_bytes = true;
    return n;
}

void bad_line(FileUnderWay& file, const Line& line) {
    if (++file.bad_run == 1) {
        report_line(line);
    } else {
        std::memcpy(file.last_bad_line, line.text, line.length);
        file.last_bad_line[line.length] = '\0';
    }
}

// "size %ld": the word, optional white space, an optionally signed decimal number.
void check_size(FileUnderWay& file, const Line& line) {
    // strtoll needs the line as a C string: it must not read on into the next line.
    char text[max_piece + 1];
    std::memcpy(text, line.text, line.length);
    text[line.length] = '\0';
    char* after = nullptr;
    const char* number = text + size_word.size();
    const long long size = std::strtoll(number, &after, 10);
    if (after == number) return;
    const std::int64_t count = file.byte_count;
    if (size != count) {
        ++file.damaged_files;
        const Shown name(file.output.name);
        std::fprintf(stderr, "%s: `%.*s' should have been %lld byte%s long but was %" PRId64 " byte%s.\n",
                     settings.program_name, name.width(), name.data(), size, plural(size), count, plural(count));
    }
    file.byte_count = -1;
}

// A complete line that starts as a header does: true when it is one, and the file it
// names has been started (or failure tells why not).
bool header_line(FileUnderWay& file, const Line& line, Failure& failure) {
    std::int16_t mode = 0;
    char name[path_size];
    std::optional<DecodeType> type = parse_header({line.text, line.length}, mode, name);
    if (!type) return false;
    if (Failure f = start_file(file, line, *type, name)) failure = std::move(f);
    return true;
}

// The full body lines of a type: zarn text as enzarn writes it, 72 bytes of cells; and
// the common line of uuencode (once the file's first line has shown that its lines carry
// no mark) and of xxencode, a length character for 45 bytes and 15 groups.
struct FullLine {
    std::size_t text;   // bytes before the line end
    std::size_t bytes;  // bytes decoded
    std::size_t slack;  // bytes the decoder may store past a line's bytes
    int first;          // the byte every such line begins with, or -1
    // The groups' decoder of uuencode or xxencode; none for zarn text.
    bool (*groups)(const unsigned char* p, std::size_t groups, unsigned char* out);
};
constexpr std::size_t full_groups = 15;
constexpr FullLine uu_full_line{1 + 4 * full_groups, 3 * full_groups, 4, 'M', decode_uu_groups};
constexpr FullLine xx_full_line{1 + 4 * full_groups, 3 * full_groups, 4,
                                xxencode::alphabet[3 * full_groups], xxencode::decode_xx_groups};

std::optional<FullLine> full_line_of(const FileUnderWay& file) {
    switch (file.decode_type) {
    case DecodeType::pairs: return FullLine{zarn::max_body_line, zarn::pair_bytes_per_line, 0, -1, nullptr};
    case DecodeType::groups: return FullLine{zarn::max_body_line, zarn::group_bytes_per_line, 0, -1, nullptr};
    case DecodeType::uuencode:
        // With -m such a file may be xxencode: its first good line has said which.
        if (settings.read_mail && file.uu_family == xxencode::Family::xxencode) return xx_full_line;
        if (file.uu_check_mode != UuCheckMode::none) return std::nullopt;
        if (settings.read_mail && file.uu_family != xxencode::Family::uuencode) return std::nullopt;
        return uu_full_line;
    }
    return std::nullopt;
}

// How many of the rows at p (size bytes in all) are lines of the shape, one after the
// other at the stride of the first one's line end (CR LF, or LF where the text lost its
// CRs); 0 when the first is none.
std::size_t full_rows(const unsigned char* p, std::size_t size, const FullLine& line, std::size_t& stride) {
    const std::size_t n = line.text;
    if (size <= n + 1 || (line.first >= 0 && p[0] != line.first)) return 0;
    stride = p[n] == '\n' ? n + 1 : p[n] == '\r' && p[n + 1] == '\n' ? n + 2 : 0;
    if (stride == 0) return 0;
    const std::size_t rows = size / stride;
    for (std::size_t k = 0; k < rows; ++k) {
        const unsigned char* row = p + k * stride;
        const bool ends = stride == n + 1 ? row[n] == '\n' : row[n] == '\r' && row[n + 1] == '\n';
        if (!ends || (line.first >= 0 && row[0] != line.first)) return k;
    }
    return rows;
}

// The rows decoded one after the other into out: how many decoded whole, up to the first
// that holds anything else.
std::size_t decode_full_rows(DecodeType type, const FullLine& line, const unsigned char* p, std::size_t stride,
                             std::size_t rows, unsigned char* out) {
    if (line.groups != nullptr) {
        for (std::size_t k = 0; k < rows; ++k) {
            if (!line.groups(p + k * stride + 1, full_groups, out + k * line.bytes)) return k;
        }
        return rows;
    }
    // A line is most often all of one alphabet; one that mixes them is the pieces'.
    const zarn::UnitDecoder& units = p[0] >= 0x88 ? zarn::kanji_units() : zarn::kana_units();
    if (type == DecodeType::groups) {
        constexpr std::size_t units_per_line = zarn::max_body_line / zarn::group_unit_bytes;
        return units.group_rows(p, stride, units_per_line, rows, out) / units_per_line;
    }
    constexpr std::size_t units_per_line = zarn::max_body_line / zarn::pair_unit_bytes;
    return units.pair_rows(p, stride, units_per_line, rows, out) / units_per_line;
}

// Full body lines one after the other in the input's block: each is a complete piece
// that classify_line would take for a body line and decode into the file under way's
// output. They are decoded at once, straight from the block into the output's block, up
// to the first line that holds anything else, which the pieces take as usual. No report
// can fall between them: a run of bad lines is ended first by the pieces. Returns the
// lines taken.
std::size_t take_full_body_lines(FileUnderWay& file, PieceReader& reader) {
    if (!file.in_file || file.between_sections || file.bad_run != 0) return 0;
    const std::optional<FullLine> line = full_line_of(file);
    if (!line) return 0;
    const std::span<const char> ahead = reader.ahead();
    const auto* p = reinterpret_cast<const unsigned char*>(ahead.data());
    if (ahead.empty() || (file.decode_type != DecodeType::uuencode && p[0] < 0x81)) return 0;
    // With -n nothing is written, but the lines are decoded all the same.
    unsigned char scratch[16384];
    unsigned char* out = settings.check_only ? scratch : file.output.spare_room(line->bytes + line->slack);
    if (out == nullptr) return 0;
    const std::size_t room = settings.check_only ? sizeof scratch : file.output.spare();
    std::size_t stride = 0;
    std::size_t lines = std::min(full_rows(p, ahead.size(), *line, stride), (room - line->slack) / line->bytes);
    lines = decode_full_rows(file.decode_type, *line, p, stride, lines, out);
    if (lines == 0) return 0;
    reader.take(lines * stride);
    const std::size_t bytes = lines * line->bytes;
    if (!settings.check_only) file.output.commit(bytes);
    file.byte_count += static_cast<std::int64_t>(bytes);
    file.received_bytes = true;
    return lines;
}

}  // namespace

void give_up_file(FileUnderWay& file, const Line& line) {
    end_bad_run(file, line);
    file.count_given_up();
    if (file.in_file && !settings.check_only) file.abandon_output();
    file.in_file = false;
}

Line line_of(const char* piece, std::size_t length, std::int64_t number, bool at_line_start, bool& unfinished) {
    // Leading CRs skipped; then, when the piece ends in CR or LF, all trailing CRs and LFs.
    std::size_t skip = 0;
    while (skip < length && piece[skip] == '\r') ++skip;
    std::size_t n = length - skip;
    unfinished = n > 0 && piece[length - 1] != '\n';
    while (n > 0 && (piece[skip + n - 1] == '\r' || piece[skip + n - 1] == '\n')) --n;
    return {piece + skip, n, number, at_line_start, at_line_start && !unfinished};
}

int classify_line(FileUnderWay& file, const Line& line, Failure& failure) {
    const bool in_file = file.in_file;
    if (line.complete && starts_with(line, zarn::header_begin) && header_line(file, line, failure)) return line_refused;
    if (in_file && line.complete) {
        if (starts_with(line, section_begin)) {
            begin_section(file, line);
            return line_refused;
        }
        if (starts_with(line, section_end)) {
            end_section(file, line);
            return line_refused;
        }
        if (std::string_view(line.text, line.length) == zarn::end_line) {
            if (Failure f = end_file(file, line)) failure = std::move(f);
            return line_refused;
        }
    }
    if (in_file && !file.between_sections) {
        const int decoded = line.complete ? decode_body_line(file, line, failure) : line_refused;
        if (decoded < 0 && line.at_line_start && !failure) bad_line(file, line);
        return decoded;
    }
    if (!in_file && file.byte_count >= 0 && line.complete && starts_with(line, size_word)) check_size(file, line);
    return line_refused;
}

std::optional<DecodeType> parse_header(std::string_view line, std::int16_t& mode, char (&name)[path_size]) {
    if (!line.starts_with(zarn::header_begin)) return std::nullopt;
    std::size_t i = zarn::header_begin.size();
    auto skip_blanks = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    skip_blanks();
    struct Token {
        std::string_view text;
        DecodeType type;
    };
    constexpr Token zarn_tokens[] = {
        {zarn::token_4649, DecodeType::pairs}, {zarn::token_86, DecodeType::groups}, {zarn::token_24, DecodeType::pairs}};
    const std::string_view rest = line.substr(i);
    std::optional<DecodeType> type;
    for (const Token& token : zarn_tokens) {
        if (rest.size() > token.text.size() && rest.starts_with(token.text) && rest[token.text.size()] == zarn::token_end) {
            type = token.type;
            mode = zarn_mode;
            i += token.text.size() + 1;
            break;
        }
    }
    if (!type) {
        if (rest.empty() || rest[0] < '0' || rest[0] > '7') return std::nullopt;
        type = DecodeType::uuencode;
        std::uint16_t m = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '7'; ++i)
            m = static_cast<std::uint16_t>(m * 8 + (line[i] - '0'));
        mode = static_cast<std::int16_t>(m);
        if (i == line.size() || line[i] != ' ') return std::nullopt;
        ++i;
    }
    skip_blanks();
    std::size_t end = line.size();
    auto is_trimmed = [](char c) { return c >= 0x01 && c <= 0x20; };
    while (end > i && is_trimmed(line[end - 1])) --end;
    // A line is at most 255 bytes; the name fits.
    const std::string_view found = line.substr(i, end - i);
    if (found.empty() || found.size() >= path_size || found.find('\0') != std::string_view::npos) return std::nullopt;
    found.copy(name, found.size());
    name[found.size()] = '\0';
    return type;
}

InputScanner::InputScanner() = default;
InputScanner::~InputScanner() = default;

Failure InputScanner::scan_stream(int fd) {
    if (settings.read_mail && !mail_) mail_ = std::make_unique<MailReading>(file_);
    if (!mail_) return scan(fd, settings.echo_to_stdout != 0);
    mail_->start_input();
    Failure failure = scan(fd, settings.echo_to_stdout != 0);
    if (failure || interrupted) return failure;
    if ((failure = mail_->end_input())) return failure;
    return scan_joined_messages();
}

// The messages sent in fragments that the input made whole, each read as an input of its
// own. A joined message may hold the fragments of another, so they are read in rounds,
// a few deep; deeper ones are not read.
Failure InputScanner::scan_joined_messages() {
    constexpr int max_rounds = 8;
    for (int round = 0; round < max_rounds; ++round) {
        std::vector<mime::PartialStore::Joined> whole;
        while (std::optional<mime::PartialStore::Joined> joined = mail_->take_joined()) whole.push_back(std::move(*joined));
        if (whole.empty()) return {};
        for (const mime::PartialStore::Joined& joined : whole) {
            Failure failure = scan_joined(joined);
            mail_->remove_joined(joined);
            if (failure || interrupted) return failure;
        }
    }
    while (std::optional<mime::PartialStore::Joined> joined = mail_->take_joined()) {
        ++file_.damaged_files;
        const Shown id(joined->id);
        std::fprintf(stderr, "%s: message `%.*s' is sent in fragments inside %d others, not read.\n", settings.program_name,
                     id.width(), id.data(), max_rounds);
        mail_->remove_joined(*joined);
    }
    return {};
}

Failure InputScanner::scan_joined(const mime::PartialStore::Joined& joined) {
    const Shown id(joined.id);
    std::fprintf(stderr, "Decoding from `%.*s', joined from %u fragments ...\n", id.width(), id.data(), joined.total);
    const int fd = mail_->open_joined(joined);
    if (fd < 0) return {Failed::reading_input, joined.id};
    mail_->start_input();
    Failure failure = scan(fd, false);
    ::close(fd);
    if (failure.what == Failed::reading_input) failure.object = joined.id;
    if (failure || interrupted) return failure;
    return mail_->end_input();
}

Failure InputScanner::end_run(bool all_read) { return mail_ ? mail_->end_run(all_read) : Failure{}; }

Failure InputScanner::scan(int fd, bool pass_through) {
    PieceReader reader(fd, block_, sizeof block_);
    std::int64_t line_number = 0;
    bool at_line_start = true;
    Failure failure;  // set only by a failure, which ends the scan
    for (;;) {
        // Runs of whole lines straight from the block: an attachment's base64 body, and
        // full body lines where they are plain text (with -m as the mail reader says).
        if (at_line_start) {
            std::int64_t lines = 0;
            if (mail_) reader.take(mail_->take_whole_lines(reader.ahead(), line_number + 1, lines));
            if (lines == 0 && (!mail_ || mail_->lines_are_plain_text())) {
                lines = static_cast<std::int64_t>(take_full_body_lines(file_, reader));
                if (lines > 0 && mail_) mail_->took_text_lines(line_number + lines);
            }
            if (lines > 0) {
                line_number += lines;
                if (interrupted) return {};
                continue;
            }
        }
        const char* piece;
        std::size_t piece_length;
        switch (reader.next(piece, piece_length)) {
        case PieceReader::Result::piece: break;
        case PieceReader::Result::error: return {Failed::reading_input, ""};
        case PieceReader::Result::end:
        case PieceReader::Result::interrupt: return {};
        }
        poll_break();
        if (interrupted) return {};
        if (at_line_start) ++line_number;
        bool unfinished = false;
        const Line line = line_of(piece, piece_length, line_number, at_line_start, unfinished);
        const int decoded = mail_ ? mail_->take(piece, piece_length, line, failure) : classify_line(file_, line, failure);
        if (failure) return failure;
        if (pass_through && decoded < 0 && std::fwrite(piece, 1, piece_length, stdout) != piece_length)
            return {Failed::writing_stdout, "stdout"};
        at_line_start = !unfinished;
    }
}

}  // namespace dezarnx
