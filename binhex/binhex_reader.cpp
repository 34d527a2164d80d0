#include "binhex_reader.hpp"

#include "characters.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace binhex {

namespace {

// A line of the block as a piece's text: without its LF, then without CRs at its ends.
std::string_view line_text(const char* line, std::size_t length_without_lf) {
    std::string_view text(line, length_without_lf);
    while (!text.empty() && text.front() == '\r') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

std::uint32_t big_endian(const unsigned char* p, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

}  // namespace

std::string_view Reader::without_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool Reader::is_announcing_line(std::string_view text) { return without_blanks(text) == start_line; }

PieceKind Reader::take_piece(std::string_view text, std::int64_t line_number, bool at_line_start, bool ends_line) {
    line_number_ = line_number;
    std::size_t cr = text.find('\r');
    if (cr == std::string_view::npos) {
        const PieceKind kind = take_line(text, at_line_start, at_line_start && ends_line);
        flush_raw();
        return kind;
    }
    // Lines that end in CR alone: each read as a line of its own. The piece passes
    // through unless all of it is data.
    bool all_data = true, any_binhex = false;
    for (bool first = true;; first = false) {
        const std::string_view line = text.substr(0, cr);
        const bool start = first ? at_line_start : true;
        const bool last = cr == std::string_view::npos;
        const PieceKind kind = take_line(line, start, start && (!last || ends_line));
        all_data = all_data && kind == PieceKind::data;
        any_binhex = any_binhex || kind != PieceKind::other;
        if (last) break;
        text.remove_prefix(cr + 1);
        cr = text.find('\r');
    }
    flush_raw();
    if (all_data) return PieceKind::data;
    return any_binhex ? PieceKind::passed : PieceKind::other;
}

PieceKind Reader::take_line(std::string_view text, bool at_line_start, bool complete) {
    if (in_data()) {
        const std::string_view line = without_blanks(text);
        // A text that goes on in a later part ends its part where a line does not go on
        // with the part's data; a piece of a longer line is read for data alone.
        if ((!continued_ || !complete || goes_on_with_part(line, width_)) && take_data(line)) {
            if (continued_ && !line.empty()) width_ = complete ? line.size() : 0;
            return PieceKind::data;
        }
        // No data: the text ended before this line, which is read as any other; a text
        // posted in parts waits for its next part.
        if (continued_) pause();
        else close_stream(false);
    }
    return read_outside(text, at_line_start, complete);
}

PieceKind Reader::read_outside(std::string_view text, bool at_line_start, bool complete) {
    if (!at_line_start) return PieceKind::other;
    const std::string_view line = without_blanks(text);
    if (complete && is_announcing_line(line)) {
        state_ = State::before_data;
        start_line_number_ = line_number_;
        continued_ = false;
        return PieceKind::passed;
    }
    if (state_ != State::before_data) return PieceKind::other;
    if (line.empty()) return PieceKind::other;
    state_ = State::idle;
    if (line.front() != frame) {
        continued_ = false;
        return PieceKind::other;
    }
    open_stream();
    state_ = State::data;
    if (take_data(without_blanks(line.substr(1)))) return PieceKind::data;
    // A colon before no characters: no BinHex after all.
    state_ = State::idle;
    continued_ = false;
    return PieceKind::other;
}

// A piece inside the colons, its blanks at the ends taken off: whether it is data.
bool Reader::take_data(std::string_view text) {
    bool closed = false;
    // A text longer than the raw bytes hold (no piece of the scanner's is) goes in parts,
    // once all of it is known to be data.
    if (text.size() > longest_text) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = std::find_if(p, p + text.size(), [](unsigned char c) { return character_values[c] >= 64; });
        if (end != p + text.size() && *end != frame) return false;
        for (; !closed && text.size() > longest_text; text.remove_prefix(longest_text)) decode_characters(text.substr(0, longest_text), closed);
    }
    if (!closed && !text.empty() && !decode_characters(text, closed)) return false;
    if (closed) close_stream(true);
    return true;
}

// The characters of text up to its end or a colon (closed, where colon_closes), onto the
// raw bytes; false, and nothing taken, when a byte before that is no character.
bool Reader::decode_characters(std::string_view text, bool& closed, bool colon_closes) {
    // Room for the line's bytes: three for four characters, the group carried in, and what
    // the group kernels may write past their groups.
    if (raw_length_ + text.size() * 3 / 4 + 3 + group_slack > raw_size) flush_raw();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    unsigned char* out = raw_ + raw_length_;
    std::array<std::uint8_t, 3> group = group_;
    std::size_t k = group_length_;
    for (;;) {
        if (k == 0) {
            const std::size_t groups = decode_character_groups(p, static_cast<std::size_t>(end - p) / 4, out);
            p += 4 * groups;
            out += 3 * groups;
        }
        if (p == end) break;
        const std::uint8_t v = character_values[*p];
        if ((v & not_a_character) != 0) {
            if (v != colon || !colon_closes) return false;
            closed = true;
            break;
        }
        ++p;
        if (k < 3) {
            group[k++] = v;
            continue;
        }
        const std::uint32_t bits = std::uint32_t{group[0]} << 18 | std::uint32_t{group[1]} << 12 | std::uint32_t{group[2]} << 6 | v;
        *out++ = static_cast<unsigned char>(bits >> 16);
        *out++ = static_cast<unsigned char>(bits >> 8);
        *out++ = static_cast<unsigned char>(bits);
        k = 0;
    }
    // After a problem the characters are read past, not decoded.
    if (state_ != State::data) return true;
    group_ = group;
    group_length_ = k;
    raw_length_ = static_cast<std::size_t>(out - raw_);
    return true;
}

// A whole line of the block at line (its LF within max bytes), as take_lines takes it:
// its length with its LF, or 0 when it is none to take here.
std::size_t Reader::take_block_line(const char* line, std::size_t max) {
    const auto take = [&](std::size_t n) {
        const std::string_view t = without_blanks(line_text(line, n - 1));
        bool closed = false;
        // A colon, a CR inside (a line end of the Mac's), an empty line and the end of a
        // part go by take_piece.
        if (t.empty() || (continued_ && !goes_on_with_part(t, width_)) || !decode_characters(t, closed, false)) return false;
        if (continued_) width_ = t.size();
        return true;
    };
    // Lines are mostly as long as the one before: where its LF would be, it is tried first;
    // an LF before it would be no character, and the line is then taken as it is.
    const std::size_t guess = line_length_;
    if (guess > 0 && guess <= max && line[guess - 1] == '\n' && take(guess)) return guess;
    const auto* lf = static_cast<const char*>(std::memchr(line, '\n', max));
    if (lf == nullptr) return 0;
    const auto n = static_cast<std::size_t>(lf - line) + 1;
    if (n == guess || !take(n)) return 0;
    line_length_ = n;
    return n;
}

std::size_t Reader::take_lines(const char* text, std::size_t length, std::size_t max_line, std::int64_t& lines,
                               bool (*stop_before)(std::string_view line)) {
    lines = 0;
    std::size_t taken = 0;
    while (in_data() && taken < length) {
        const std::string_view line(text + taken, std::min(length - taken, max_line));
        if (stop_before != nullptr && stop_before(line)) break;
        const std::size_t n = take_block_line(line.data(), line.size());
        if (n == 0) break;
        taken += n;
        ++lines;
    }
    flush_raw();
    return taken;
}

void Reader::end_text() {
    if (in_data()) close_stream(false);
    state_ = State::idle;
    continued_ = false;
}

void Reader::set_aside() {
    if (in_data() || announced()) pause();
}

// The text under way waits for its next part: what the reader keeps of it is taken out,
// and the reader looks for a text again.
void Reader::pause() {
    flush_raw();
    paused_.emplace(Paused{state_, stream_, group_, group_length_, last_byte_, marked_, problems_, problem_count_, start_line_number_});
    state_ = State::idle;
    continued_ = false;
}

std::optional<Reader::Paused> Reader::take_paused() { return std::exchange(paused_, std::nullopt); }

void Reader::take_up(const Paused& paused) {
    state_ = paused.state;
    stream_ = paused.stream;
    group_ = paused.group;
    group_length_ = paused.group_length;
    last_byte_ = paused.last_byte;
    marked_ = paused.marked;
    problems_ = paused.problems;
    problem_count_ = paused.problem_count;
    start_line_number_ = paused.start_line_number;
    raw_length_ = 0;
    continued_ = true;
    width_ = 0;
}

void Reader::forget_text() {
    state_ = State::idle;
    continued_ = false;
    raw_length_ = 0;
    group_length_ = 0;
}

bool Reader::goes_on_with_part(std::string_view text, std::size_t width) {
    // Before a colon every byte is a character; a line without one is no shorter than
    // the line before it. An empty line is read past.
    const std::size_t closing = text.find(frame);
    if (closing == std::string_view::npos && text.size() < width && !text.empty()) return false;
    const std::string_view characters = text.substr(0, closing);
    return std::all_of(characters.begin(), characters.end(), [](char c) { return character_values[static_cast<unsigned char>(c)] < 64; });
}

bool Reader::may_start_part(std::string_view text) {
    text = without_blanks(text);
    if (!text.empty() && text.back() == frame) text.remove_suffix(1);
    if (text.size() < 16) return false;
    std::array<bool, 64> seen{};
    std::size_t different = 0;
    for (const char c : text) {
        const std::uint8_t v = character_values[static_cast<unsigned char>(c)];
        if (v >= 64) return false;
        different += seen[v] ? 0 : 1;
        seen[v] = true;
    }
    return different >= 6;
}

std::string_view Reader::characters_of_line(std::string_view text) {
    if (!text.empty() && text.front() == frame) text.remove_prefix(1);
    return text.substr(0, text.find(frame));
}

void Reader::open_stream() {
    width_ = 0;
    stream_ = Stream{};
    group_length_ = 0;
    last_byte_ = -1;
    marked_ = false;
    raw_length_ = 0;
    problem_count_ = 0;
}

// The colon came (by_colon), or the text ended: the last characters' bytes, then the
// file's end.
void Reader::close_stream(bool by_colon) {
    continued_ = false;
    if (state_ == State::data) {
        // A group of two or three characters carries one or two bytes; one, none.
        const std::uint32_t bits = std::uint32_t{group_[0]} << 18 | std::uint32_t{group_[1]} << 12 | std::uint32_t{group_[2]} << 6;
        if (group_length_ >= 2) raw_[raw_length_++] = static_cast<unsigned char>(bits >> 16);
        if (group_length_ == 3) raw_[raw_length_++] = static_cast<unsigned char>(bits >> 8);
        group_length_ = 0;
        flush_raw();
    }
    if (state_ == State::data) {
        const Stream& s = stream_;
        if (s.stage != Stage::whole) {
            add_problem(by_colon ? Check::too_short : Check::cut_off, s.expected_bytes, s.bytes);
        } else if (s.extra > 0) {
            add_problem(Check::too_long, 0, s.extra);
        }
        end_file();
    }
    state_ = State::idle;
}

// The raw bytes, their runs undone, into the stream: gathered in a block of their own, so
// that the stages take them in large spans whatever the runs.
void Reader::flush_raw() {
    const unsigned char* p = raw_;
    const unsigned char* const end = raw_ + raw_length_;
    raw_length_ = 0;
    std::size_t n = 0;  // bytes gathered
    while (p < end && state_ == State::data) {
        if (marked_) {
            marked_ = false;
            const unsigned count = *p++;
            if (count == 0) {
                last_byte_ = run_mark;
                bytes_[n++] = run_mark;
            } else if (last_byte_ < 0) {
                // Nothing came before it, so nothing is gathered either.
                stop(Check::orphan_run);
            } else if (count > 1) {
                std::memset(bytes_ + n, last_byte_, count - 1);
                n += count - 1;
            }
        } else {
            const auto* mark = static_cast<const unsigned char*>(std::memchr(p, run_mark, static_cast<std::size_t>(end - p)));
            const unsigned char* const plain_end = mark != nullptr ? mark : end;
            const std::size_t k = std::min(static_cast<std::size_t>(plain_end - p), bytes_size - n);
            std::memcpy(bytes_ + n, p, k);
            n += k;
            p += k;
            if (k > 0) last_byte_ = p[-1];
            if (p == mark) {
                marked_ = true;
                ++p;
            }
        }
        // Room for the longest run at least.
        if (bytes_size - n < 255) {
            take_stream(bytes_, n);
            n = 0;
        }
    }
    if (n > 0 && state_ == State::data) take_stream(bytes_, n);
}

// Bytes of the stream, runs undone, through the stages.
void Reader::take_stream(const unsigned char* bytes, std::size_t n) {
    Stream& s = stream_;
    s.bytes += n;
    while (n > 0 && state_ == State::data) {
        switch (s.stage) {
        case Stage::header: take_header_bytes(bytes, n); break;
        case Stage::data_fork:
        case Stage::resource_fork: {
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.stage_left));
            s.crc = crc16(s.crc, bytes, take);
            if (s.stage == Stage::data_fork) {
                output_.data(bytes, take);
                s.data_bytes += take;
            }
            bytes += take;
            n -= take;
            s.stage_left -= take;
            if (s.stage_left == 0) next_stage(s.stage == Stage::data_fork ? Stage::data_crc : Stage::resource_crc);
            break;
        }
        case Stage::data_crc: take_crc_bytes(bytes, n, Check::data_crc); break;
        case Stage::resource_crc: take_crc_bytes(bytes, n, Check::resource_crc); break;
        case Stage::whole:
            // Zero bytes after the file are padding; anything else is more than it holds.
            s.extra += static_cast<std::uint64_t>(std::count_if(bytes, bytes + n, [](unsigned char b) { return b != 0; }));
            n = 0;
            break;
        }
    }
}

void Reader::take_header_bytes(const unsigned char*& bytes, std::size_t& n) {
    Stream& s = stream_;
    // The first byte is the name's length; the rest of the header follows from it.
    const std::size_t whole = s.header_length == 0 ? 1 : 1 + std::size_t{s.header[0]} + header_fixed + crc_bytes;
    const std::size_t take = std::min(n, whole - s.header_length);
    std::memcpy(s.header.data() + s.header_length, bytes, take);
    s.header_length += take;
    bytes += take;
    n -= take;
    if (s.header_length == whole && whole > 1) start_file();
}

void Reader::start_file() {
    Stream& s = stream_;
    const unsigned char* h = s.header.data();
    const std::size_t checked = s.header_length - crc_bytes;
    const auto stored = static_cast<std::uint16_t>(big_endian(h + checked, crc_bytes));
    const std::uint16_t found = crc16(0, h, checked);
    if (stored != found) return stop(Check::header_crc, stored, found);

    const std::size_t n = h[0];
    const unsigned char* f = h + 1 + n;  // the fields after the name
    Header header{};
    header.line_number = start_line_number_;
    header.name = {reinterpret_cast<const char*>(h + 1), n};
    header.version = f[0];
    std::memcpy(header.type.data(), f + 1, 4);
    std::memcpy(header.creator.data(), f + 5, 4);
    header.flags = static_cast<std::uint16_t>(big_endian(f + 9, 2));
    header.data_length = big_endian(f + 11, 4);
    header.resource_length = big_endian(f + 15, 4);
    s.data_length = header.data_length;
    s.resource_length = header.resource_length;
    s.expected_bytes = s.header_length + std::uint64_t{s.data_length} + crc_bytes + s.resource_length + crc_bytes;
    s.started = true;
    output_.start_file(header);
    next_stage(Stage::data_fork);
}

// The two bytes of a fork's CRC, then the stage after it.
void Reader::take_crc_bytes(const unsigned char*& bytes, std::size_t& n, Check check) {
    Stream& s = stream_;
    while (n > 0 && s.stored_crc_length < crc_bytes) {
        s.stored_crc[s.stored_crc_length++] = *bytes++;
        --n;
    }
    if (s.stored_crc_length < crc_bytes) return;
    const auto stored = static_cast<std::uint16_t>(big_endian(s.stored_crc, crc_bytes));
    if (stored != s.crc) add_problem(check, stored, s.crc);
    next_stage(check == Check::data_crc ? Stage::resource_fork : Stage::whole);
}

// A fork begins with a CRC of its own (a fork of no bytes goes straight on to its CRC,
// which is 0); a CRC keeps its fork's.
void Reader::next_stage(Stage stage) {
    Stream& s = stream_;
    s.stage = stage;
    s.stored_crc_length = 0;
    if (stage == Stage::data_fork || stage == Stage::resource_fork) {
        s.crc = 0;
        s.stage_left = stage == Stage::data_fork ? s.data_length : s.resource_length;
        if (s.stage_left == 0) next_stage(stage == Stage::data_fork ? Stage::data_crc : Stage::resource_crc);
    }
}

// A problem after which nothing of the stream can be trusted: the file ends here, and
// the characters up to the colon are read past.
void Reader::stop(Check check, std::uint64_t expected, std::uint64_t found) {
    add_problem(check, expected, found);
    end_file();
    state_ = State::skipping;
}

void Reader::add_problem(Check check, std::uint64_t expected, std::uint64_t found) {
    if (problem_count_ < problems_.size()) problems_[problem_count_++] = {check, expected, found};
}

void Reader::end_file() {
    const Stream& s = stream_;
    output_.end_file({start_line_number_, s.started, s.stage, s.data_length, s.resource_length, s.data_bytes, {problems_.data(), problem_count_}});
    problem_count_ = 0;
}

}  // namespace binhex
