#include "encoded_files.hpp"

#include "cell_lookup.hpp"
#include "header_names.hpp"
#include "lines.hpp"
#include "output_paths.hpp"
#include "reencoded_cells.hpp"
#include "report_text.hpp"
#include "reports.hpp"
#include "settings.hpp"
#include "uu_or_xx.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace dezarnx {

using text::plural;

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

// The line shown as far as its first NUL byte, as a C string of it would be.
void report_line(std::int64_t number, std::string_view text) {
    const Shown shown(input_line, text.data(), text.size());
    std::fprintf(stderr, "[%" PRId64 "] %.*s\n", number, shown.width(), shown.data());
}
void report_line(const text::Piece& piece) { report_line(piece.line_number, piece.text); }

// A run of bad lines is shown by its first line at once and by its last when it ends.
void end_bad_run(FileUnderWay& file, const text::Piece& piece) {
    if (file.bad_run > 1) report_line(piece.line_number - 1, file.last_bad_line);
    file.bad_run = 0;
}

// A header line: a file still under way is given up, the new one starts; its output
// begins now, or, when its name waits for the next line to tell its encoding, then.
Verdict start_file(FileUnderWay& file, const text::Piece& piece, const FileHeader& header) {
    if (Failure failure = give_up_file(file, piece)) return Verdict::failed(std::move(failure));
    const HeaderTells told = what_the_header_tells(header);
    if (told.waits) {
        FileUnderWay::WaitingName& waiting = file.waiting_name;
        header.name.copy(waiting.bytes, header.name.size());
        waiting.bytes[header.name.size()] = '\0';
        waiting.line_number = piece.line_number;
        waiting.waits = true;
    } else {
        const host::SpelledName form = header_name_form(header.name, told.reencoding, settings.names);
        if (Failure failure = begin_output(file.output, piece.line_number, form)) return Verdict::failed(std::move(failure));
    }
    file.in_file = true;
    file.decode_type = header.type;
    file.uu_check_mode = UuCheckMode::undecided;
    file.uu_family = xxencode::Family::undecided;
    file.bad_run = 0;
    file.byte_count = 0;
    file.received_bytes = false;
    file.crc = 0;
    file.crc_counted = true;
    file.section_start = -1;
    file.between_sections = false;
    return Verdict::passed();
}

void begin_section(FileUnderWay& file, const text::Piece& piece) {
    end_bad_run(file, piece);
    report_line(piece);
    if (file.section_start == -1) {
        file.section_start = file.byte_count;
    } else {
        // The section begun at the previous BEGIN comes again and replaces what was
        // written of it; the bytes beyond stay until overwritten.
        file.byte_count = file.section_start;
        if (!settings.check_only) file.output.reposition(file.section_start);
        file.crc_counted = false;
    }
    file.between_sections = false;
}

void end_section(FileUnderWay& file, const text::Piece& piece) {
    end_bad_run(file, piece);
    report_line(piece);
    file.section_start = -1;
    file.between_sections = true;
}

Failure end_file(FileUnderWay& file, const text::Piece& piece) {
    end_bad_run(file, piece);
    file.section_start = -1;
    // A file whose last bytes cannot be written is as unfinished as one cut off in its
    // body, and is given up the same way. Once they are written, the file is done: a
    // failing close leaves it in place.
    if (!settings.check_only && !file.output.flush()) return {Failed::writing_output, file.output.name, errno};
    file.in_file = false;
    if (!settings.check_only && !file.output.close()) return {Failed::closing_output, file.output.name, errno};
    std::fprintf(stderr, "size %" PRId64 " byte%s\n", file.byte_count, plural(file.byte_count));
    ++run_tally.files_completed;
    if (!settings.check_only) drop_duplicate(file.output);
    return {};
}

// A zarn line as the same cells re-encoded by mail; the encoding they came in goes to
// found, when given.
int decode_reencoded(DecodeType type, std::string_view line, unsigned char* out, std::optional<Reencoding>* found) {
    std::int8_t values[max_piece];
    Reencoding encoding{};
    const int count = reencoded_cell_values(line.data(), line.size(), values, &encoding);
    const int n = count < 0 ? line_refused : decode_cell_values(type, values, static_cast<std::size_t>(count), out);
    if (n >= 0 && found != nullptr) *found = encoding;
    return n;
}

int decode_line(FileUnderWay& file, std::string_view line, unsigned char* out,
                std::optional<Reencoding>* found = nullptr) {
    return decode_body_text(file.decode_type, file.uu_check_mode, file.uu_family, line, out, found);
}

// What the line after a header whose name waits tells of its encoding: the encoding its
// cells came in, when it is a body line of re-encoded cells. Decoded aside only to see;
// the line rules take it after.
std::optional<Reencoding> reencoding_told_by(FileUnderWay& file, const text::Piece& piece) {
    if (!piece.complete() || file.between_sections) return std::nullopt;
    unsigned char scratch[decoded_line_size];
    std::optional<Reencoding> found;
    decode_line(file, piece.text, scratch, &found);
    return found;
}

// A body line decoded into the output and counted; one that is refused passes through.
Verdict decode_body_line(FileUnderWay& file, const text::Piece& piece) {
    // Decoded straight into the output's block while a whole line fits there.
    unsigned char* room = settings.check_only ? nullptr : file.output.spare_room(decoded_line_size);
    unsigned char decoded[decoded_line_size];
    const int n = decode_line(file, piece.text, room != nullptr ? room : decoded);
    if (n == unknown_type)
        return Verdict::failed({Failed::unknown_decode_type, std::to_string(static_cast<int>(file.decode_type))});
    if (n < 0) return Verdict::passed();
    if (n == 0) return Verdict::decoded(0);
    end_bad_run(file, piece);
    const auto bytes = static_cast<std::size_t>(n);
    file.digest(room != nullptr ? room : decoded, bytes);
    if (room != nullptr) {
        file.output.commit(bytes);
    } else if (settings.check_only) {
        file.count_crc(decoded, bytes);
    } else if (!file.output.write(decoded, bytes)) {
        return Verdict::failed({Failed::writing_output, file.output.name, errno});
    }
    file.byte_count += n;
    file.received_bytes = true;
    return Verdict::decoded(bytes);
}

void bad_line(FileUnderWay& file, const text::Piece& piece) {
    if (++file.bad_run == 1) {
        report_line(piece);
    } else {
        piece.text.copy(file.last_bad_line, piece.text.size());
        file.last_bad_line[piece.text.size()] = '\0';
    }
}

// A piece where a body line may stand: decoded when it is a whole line, else a bad line
// when it starts one (the rest of a long line is neither).
Verdict take_body_line(FileUnderWay& file, const text::Piece& piece) {
    Verdict verdict = piece.complete() ? decode_body_line(file, piece) : Verdict::passed();
    if (verdict.passes_through() && piece.at_line_start) bad_line(file, piece);
    return verdict;
}

// The CRC-32 of the file just finished: read back from its directory, where it is still
// in the page cache (far cheaper than counting every file's as it is written); with -n,
// as counted while decoding. Nothing when it cannot be had: a file removed as a copy of
// an earlier one, or, with -n, a section sent again.
std::optional<std::uint32_t> crc_of_output(const FileUnderWay& file) {
    if (settings.check_only) return file.crc_counted ? std::optional(file.crc) : std::nullopt;
    host::Descriptor fd(::openat(file.output.directory(), file.output.file_name(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.is_open()) return std::nullopt;
    uLong crc = crc32(0, nullptr, 0);
    unsigned char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.get(), block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0 ? std::optional(static_cast<std::uint32_t>(crc)) : std::nullopt;
        crc = crc32(crc, block, static_cast<uInt>(got));
    }
}

// A size line that agreed may state a checksum too: one that differs is damage, as a
// size that differs is.
void check_checksum(FileUnderWay& file, std::uint32_t stated) {
    const std::optional<std::uint32_t> actual = crc_of_output(file);
    if (!actual || *actual == stated) return;
    ++file.damaged_files;
    const Shown name(file.output.name);
    std::fprintf(stderr, "%s: `%.*s' should have had the checksum crc32 %08lx but had %08lx.\n", settings.program_name,
                 name.width(), name.data(), static_cast<unsigned long>(stated), static_cast<unsigned long>(*actual));
}

// "size %ld": the word, optional white space, an optionally signed decimal number.
void check_size(FileUnderWay& file, const text::Piece& piece) {
    // strtoll needs the line as a C string: it must not read on into the next line.
    char line[max_piece + 1];
    piece.text.copy(line, piece.text.size());
    line[piece.text.size()] = '\0';
    char* after = nullptr;
    const char* number = line + size_word.size();
    const long long size = std::strtoll(number, &after, 10);
    if (after == number) return;
    const std::int64_t count = file.byte_count;
    const std::int64_t damaged_before = file.damaged_files;
    if (size != count) {
        ++file.damaged_files;
        const Shown name(file.output.name);
        std::fprintf(stderr, "%s: `%.*s' should have been %lld byte%s long but was %" PRId64 " byte%s.\n",
                     settings.program_name, name.width(), name.data(), size, plural(size), count, plural(count));
    } else if (const std::optional<std::uint32_t> stated = zarn::stated_checksum(after)) {
        check_checksum(file, *stated);
    }
    // A file joined from parts that did not all fit is as damaged as one that lacks a part.
    if (file.damaged_files > damaged_before && file.joined_from_parts && !settings.check_only) {
        const Shown name(file.output.name);
        if (!settings.keep_partial) file.output.remove();
        std::fprintf(stderr, settings.keep_partial ? "damaged, output file `%.*s' is kept, because -k was specified.\n"
                                                   : "damaged, output file `%.*s' is deleted.\n",
                     name.width(), name.data());
    }
    file.byte_count = -1;
}

// A piece that is no header line, by the first of the other rules that applies.
Verdict classify_other_text(FileUnderWay& file, const text::Piece& piece) {
    const bool in_file = file.in_file;
    if (in_file && piece.complete()) {
        if (piece.text.starts_with(section_begin)) {
            begin_section(file, piece);
            return Verdict::passed();
        }
        if (piece.text.starts_with(section_end)) {
            end_section(file, piece);
            return Verdict::passed();
        }
        if (piece.text == zarn::end_line) {
            if (Failure failure = end_file(file, piece)) return Verdict::failed(std::move(failure));
            return Verdict::passed();
        }
    }
    if (in_file && !file.between_sections) return take_body_line(file, piece);
    if (!in_file && file.byte_count >= 0 && piece.complete() && piece.text.starts_with(size_word)) check_size(file, piece);
    return Verdict::passed();
}

// A line that starts as a header line does. Kept out of line: the common line, which does
// not, then needs no room on the stack.
[[gnu::noinline]] Verdict classify_begin_line(FileUnderWay& file, const text::Piece& piece) {
    if (const std::optional<FileHeader> header = parse_header(piece.text)) return start_file(file, piece, *header);
    return classify_other_text(file, piece);
}

}  // namespace

std::optional<FileHeader> parse_header(std::string_view line) {
    if (!line.starts_with(zarn::header_begin)) return std::nullopt;
    std::size_t i = zarn::header_begin.size();
    auto skip_blanks = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    skip_blanks();
    struct Token {
        std::string_view text;
        DecodeType type;
        std::optional<Reencoding> reencoded;
    };
    // The overline that a re-encoding made of the tilde: in UTF-8, and as JIS-Roman.
    constexpr Token zarn_tokens[] = {
        {zarn::token_4649, DecodeType::pairs, std::nullopt},
        {zarn::token_86, DecodeType::groups, std::nullopt},
        {zarn::token_24, DecodeType::pairs, std::nullopt},
        {"86\xE2\x80\xBE", DecodeType::groups, Reencoding::utf8},
        {"24\xE2\x80\xBE", DecodeType::pairs, Reencoding::utf8},
        {"86\x1B(J~\x1B(B", DecodeType::groups, Reencoding::iso_2022_jp},
        {"24\x1B(J~\x1B(B", DecodeType::pairs, Reencoding::iso_2022_jp},
    };
    const std::string_view rest = line.substr(i);
    FileHeader header{DecodeType::uuencode, zarn_mode, {}};
    bool zarn_token = false;
    for (const Token& token : zarn_tokens) {
        if (rest.size() > token.text.size() && rest.starts_with(token.text) && rest[token.text.size()] == zarn::token_end) {
            header.type = token.type;
            header.reencoded = token.reencoded;
            zarn_token = true;
            i += token.text.size() + 1;
            break;
        }
    }
    if (!zarn_token) {
        if (rest.empty() || rest[0] < '0' || rest[0] > '7') return std::nullopt;
        std::uint16_t m = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '7'; ++i)
            m = static_cast<std::uint16_t>(m * 8 + (line[i] - '0'));
        header.mode = static_cast<std::int16_t>(m);
        if (i == line.size() || line[i] != ' ') return std::nullopt;
        ++i;
    }
    skip_blanks();
    std::size_t end = line.size();
    auto is_trimmed = [](char c) { return c >= 0x01 && c <= 0x20; };
    while (end > i && is_trimmed(line[end - 1])) --end;
    header.name = line.substr(i, end - i);
    // A line is at most 255 bytes; the name fits a path.
    if (header.name.empty() || header.name.size() >= path_size || header.name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return header;
}

// The bytes of a body line by the file's type. A zarn line refused as Shift-JIS cells is
// tried again as the same cells re-encoded by mail; Shift-JIS text never takes this way.
int decode_body_text(DecodeType type, UuCheckMode& mode, xxencode::Family& family, std::string_view line,
                     unsigned char* out, std::optional<Reencoding>* found) {
    if (type == DecodeType::uuencode && settings.read_mail)
        return decode_uu_or_xx_line(family, mode, line.data(), line.size(), out);
    const bool zarn_text = type == DecodeType::pairs || type == DecodeType::groups;
    // Both zarn rules refuse a line at once whose first two bytes are no cell.
    const bool no_cell_first =
        zarn_text && line.size() >= 2 && combined_cells.value(reinterpret_cast<const unsigned char*>(line.data())) < 0;
    const int n = no_cell_first ? line_refused : xdecode(type, line.data(), line.size(), out, mode);
    if (n != line_refused || !zarn_text) return n;
    return decode_reencoded(type, line, out, found);
}

Failure give_up_file(FileUnderWay& file, const text::Piece& piece) {
    if (Failure failure = settle_waiting_name(file, &piece)) return failure;
    end_bad_run(file, piece);
    file.count_given_up();
    if (file.in_file && !settings.check_only) file.abandon_output();
    file.in_file = false;
    return {};
}

Failure settle_waiting_name(FileUnderWay& file, const text::Piece* piece) {
    FileUnderWay::WaitingName& waiting = file.waiting_name;
    if (!waiting.waits) return {};
    waiting.waits = false;
    const std::optional<Reencoding> told = piece != nullptr ? reencoding_told_by(file, *piece) : std::nullopt;
    Failure failure = begin_output(file.output, waiting.line_number, header_name_form(waiting.bytes, told, settings.names));
    if (failure) file.in_file = false;
    return failure;
}

Verdict classify(FileUnderWay& file, const text::Piece& piece, const std::optional<FileHeader>& header) {
    if (file.waiting_name.waits) [[unlikely]] {
        if (Failure failure = settle_waiting_name(file, &piece)) return Verdict::failed(std::move(failure));
    }
    if (header) return start_file(file, piece, *header);
    return classify_other_text(file, piece);
}

Verdict classify(FileUnderWay& file, const text::Piece& piece) {
    if (file.waiting_name.waits) [[unlikely]] {
        if (Failure failure = settle_waiting_name(file, &piece)) return Verdict::failed(std::move(failure));
    }
    // header_of's own first test.
    if (piece.complete() && piece.text.starts_with(zarn::header_begin)) return classify_begin_line(file, piece);
    return classify_other_text(file, piece);
}

}  // namespace dezarnx
