#include "encoder.hpp"

#include "alphabets.hpp"
#include "packing.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <zlib.h>

namespace enzarn {

namespace {

constexpr std::string_view line_end = zarn::line_end;
// The format counts a body line in the bytes of its Shift-JIS cells, whatever the text's
// character set: a line holds 36 cells, and a new one starts before a unit once the line
// holds more than 71 bytes.
constexpr unsigned full_line_count = zarn::max_body_line;
constexpr std::size_t line_cells = zarn::max_body_line / 2;

char* put(char* q, std::string_view text) {
    std::memcpy(q, text.data(), text.size());
    return q + text.size();
}

// One read of up to n bytes: > 0 bytes, 0 at the end, -1 on an error.
ssize_t read_block(int fd, unsigned char* into, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, into, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// The body lines of one text, written unit by unit as its bytes come, in the form of the
// text's character set. A line's end goes before a unit once the line is full, so a
// full line stays open until the next unit, or until the text that follows the body
// lines, which starts with the line end itself.
class BodyWriter {
public:
    BodyWriter(std::int16_t type, const TextForm& form)
        : groups_(type == zarn::type_86), cells_(form.cells_of(type)), start_(form.line_start), stop_(form.line_stop),
          stride_(start_.size() + line_cells * cells_.cell_bytes + stop_.size() + line_end.size()) {}

    // The output the next lines go to.
    void write_to(host::BlockOutput& out);
    // A part's first body line comes next.
    void start_lines() { line_ = 0; }
    // Whole units of the bytes: any number of 4649 and 24~, whole groups of three of 86~.
    bool put_units(const unsigned char* in, std::size_t n) {
        if (groups_) return cells_.cell_bytes == 2 ? encode<3, 2>(in, n) : encode<3, 3>(in, n);
        return cells_.cell_bytes == 2 ? encode<1, 2>(in, n) : encode<1, 3>(in, n);
    }
    // The last one or two bytes of an 86~ text: two cells for one byte, three for two.
    bool put_short_group(const unsigned char* in, std::size_t n);
    // The line under way left for the text after the body lines, which starts with its end.
    bool close_line() { return line_ == 0 || out_->append(stop_.data(), stop_.size()); }
    // The same for a text cut short: the open line is ended, so that what follows starts
    // a line of its own.
    bool end_line() { return close_line() && (line_ == 0 || out_->append(line_end.data(), line_end.size())); }

private:
    // Output room for the code of k input bytes, with the line ends and escapes of the
    // lines they touch: at most two cells a byte, and the lines' own bytes once for each
    // 18 bytes and twice more.
    std::size_t code_room(std::size_t k) const {
        return k * 2 * cells_.cell_bytes + (k / zarn::pair_bytes_per_line + 2) * (stride_ - line_cells * cells_.cell_bytes);
    }
    template <std::size_t unit_bytes, std::size_t cell_bytes>
    bool encode(const unsigned char* in, std::size_t n);
    template <std::size_t unit_bytes, std::size_t cell_bytes>
    char* whole_lines(char* q, const unsigned char* in, std::size_t lines) const;
    char* line_start(char* q) {
        if (line_ > full_line_count - 1) {
            q = put(put(q, stop_), line_end);
            line_ = 0;
        }
        return line_ == 0 ? put(q, start_) : q;
    }

    bool groups_;
    const CellForms& cells_;
    std::string_view start_, stop_;
    std::size_t stride_;  // a full body line: its cells, escapes and line end
    host::BlockOutput* out_ = nullptr;
    std::size_t chunk_ = 0;  // input bytes encoded between two requests for room
    unsigned line_ = 0;      // the format's count of the line under way
};

void BodyWriter::write_to(host::BlockOutput& out) {
    out_ = &out;
    // Whole groups whose code fits in the output's block.
    std::size_t k = out.capacity() / (2 * cells_.cell_bytes + 1);
    k -= k % zarn::group_bytes;
    while (k > zarn::group_bytes && code_room(k) > out.capacity()) k -= zarn::group_bytes;
    assert(k >= zarn::group_bytes && code_room(k) <= out.capacity());
    chunk_ = k;
}

// As many whole body lines as `lines`, from their first cell on: each but the last
// closed and ended, the last left open and full.
template <std::size_t unit_bytes, std::size_t cell_bytes>
char* BodyWriter::whole_lines(char* q, const unsigned char* in, std::size_t lines) const {
    constexpr bool groups = unit_bytes == zarn::group_bytes;
    constexpr std::size_t line_bytes = groups ? zarn::group_bytes_per_line : zarn::pair_bytes_per_line;
    constexpr std::size_t line_units = groups ? zarn::group_units_per_line : zarn::pair_units_per_line;
    constexpr std::size_t cells_bytes = line_cells * cell_bytes;
    auto* cells = reinterpret_cast<unsigned char*>(q + start_.size());
    if constexpr (cell_bytes == 2) {
        if constexpr (groups) cells_.rows->group_rows(in, line_units, lines, cells, stride_);
        else cells_.rows->pair_rows(in, line_units, lines, cells, stride_);
    } else {
        for (std::size_t r = 0; r < lines; ++r) {
            unsigned char* row = cells + r * stride_;
            const unsigned char* b = in + r * line_bytes;
            for (std::size_t u = 0; u < line_units; ++u, b += unit_bytes) {
                if constexpr (groups) {
                    const unsigned v = static_cast<unsigned>(b[0]) << 16 | static_cast<unsigned>(b[1]) << 8 | b[2];
                    std::memcpy(row + u * 4 * cell_bytes, cells_.half_groups[v >> 12].data(), 2 * cell_bytes);
                    std::memcpy(row + u * 4 * cell_bytes + 2 * cell_bytes, cells_.half_groups[v & 0xFFF].data(), 2 * cell_bytes);
                } else {
                    std::memcpy(row + u * 2 * cell_bytes, cells_.pair_units[*b].data(), 2 * cell_bytes);
                }
            }
        }
    }
    // The cells first: the escapes and line ends around them go where the kernels do not.
    for (std::size_t r = 0; r < lines; ++r) {
        char* row = q + r * stride_;
        put(row, start_);
        if (r + 1 < lines) put(put(row + start_.size() + cells_bytes, stop_), line_end);
    }
    return q + (lines - 1) * stride_ + start_.size() + cells_bytes;
}

template <std::size_t unit_bytes, std::size_t cell_bytes>
bool BodyWriter::encode(const unsigned char* in, std::size_t n) {
    constexpr bool groups = unit_bytes == zarn::group_bytes;
    constexpr std::size_t unit_cells = groups ? 4 : 2;
    constexpr std::size_t unit_code = unit_cells * cell_bytes;
    constexpr std::size_t line_bytes = groups ? zarn::group_bytes_per_line : zarn::pair_bytes_per_line;
    for (std::size_t i = 0; i < n;) {
        const std::size_t k = std::min(n - i, chunk_);
        char* p = out_->room(code_room(k));
        if (p == nullptr) return false;
        char* q = p;
        const unsigned char* j = in + i;
        const unsigned char* const stop = j + k;
        while (j < stop) {
            if (line_ > full_line_count - 1 || line_ == 0) {
                if (line_ > full_line_count - 1) {
                    q = put(put(q, stop_), line_end);
                    line_ = 0;
                }
                if (static_cast<std::size_t>(stop - j) >= line_bytes) {
                    const std::size_t lines = static_cast<std::size_t>(stop - j) / line_bytes;
                    q = whole_lines<unit_bytes, cell_bytes>(q, j, lines);
                    j += lines * line_bytes;
                    line_ = full_line_count;
                    continue;
                }
                q = put(q, start_);
            }
            if constexpr (groups) {
                const unsigned v = static_cast<unsigned>(j[0]) << 16 | static_cast<unsigned>(j[1]) << 8 | j[2];
                std::memcpy(q, cells_.half_groups[v >> 12].data(), 2 * cell_bytes);
                std::memcpy(q + 2 * cell_bytes, cells_.half_groups[v & 0xFFF].data(), 2 * cell_bytes);
            } else {
                std::memcpy(q, cells_.pair_units[*j].data(), unit_code);
            }
            q += unit_code;
            j += unit_bytes;
            line_ += unit_cells * 2;
        }
        out_->commit(static_cast<std::size_t>(q - p));
        i += k;
    }
    return true;
}

bool BodyWriter::put_short_group(const unsigned char* in, std::size_t n) {
    // The end of a full line, the start of the next, and three cells at most.
    char* q = out_->room(stop_.size() + line_end.size() + start_.size() + 3 * cells_.cell_bytes);
    if (q == nullptr) return false;
    char* const p = q;
    q = line_start(q);
    const zarn::GroupCells c = zarn::pack_group(in[0], n == 2 ? in[1] : 0, 0);
    auto cell = [&](int value) {
        std::memcpy(q, cells_.cells[static_cast<std::size_t>(value)].data(), cells_.cell_bytes);
        q += cells_.cell_bytes;
    };
    cell(c.c0);
    if (n == 2) cell(c.c1);
    cell(n == 2 ? c.c2 : c.c1);
    line_ += static_cast<unsigned>(2 * (n + 1));
    out_->commit(static_cast<std::size_t>(q - p));
    return true;
}

// One file's bytes as they are read, a block at a time, up to max_bytes: the bytes read
// and not yet encoded stand at the front of the room.
class InputBlocks {
public:
    InputBlocks(int fd, std::span<unsigned char> room, std::uint64_t max_bytes)
        : fd_(fd), room_(room), max_bytes_(max_bytes) {
        assert(room.size() >= input_room);
    }
    enum class Read { more, end, error, too_large };
    // Reads a block after the bytes left (at most two, a group's).
    Read fill();
    const unsigned char* data() const { return room_.data() + start_; }
    std::size_t size() const { return end_ - start_; }
    void take(std::size_t n) { start_ += n; }
    std::uint64_t total() const { return total_; }

private:
    int fd_;
    std::span<unsigned char> room_;
    std::uint64_t max_bytes_;
    std::uint64_t total_ = 0;  // bytes read
    std::size_t start_ = 0, end_ = 0;
    bool over_ = false;  // the bytes read reached max_bytes, and there were more
};

InputBlocks::Read InputBlocks::fill() {
    if (over_) return Read::too_large;
    const std::size_t left = size();
    assert(left < zarn::group_bytes);
    std::memmove(room_.data(), data(), left);
    start_ = 0;
    end_ = left;
    const ssize_t got = read_block(fd_, room_.data() + left, input_block_size);
    if (got < 0) return Read::error;
    if (got == 0) return Read::end;
    auto n = static_cast<std::size_t>(got);
    if (total_ + n > max_bytes_) {
        n = static_cast<std::size_t>(max_bytes_ - total_);
        over_ = true;
    }
    total_ += n;
    end_ += n;
    return Read::more;
}

// The state of one text as it is written: its body, its input, and the count and
// checksum of the bytes encoded.
struct TextUnderWay {
    BodyWriter body;
    InputBlocks input;
    bool groups;
    bool checksum;
    std::uint64_t count = 0;
    uLong crc = crc32(0, nullptr, 0);
};

// How far the bytes of a part got.
enum class Taken { all, input_ended, failed };

// Encodes up to `want` bytes of the input, whole units only (a group that the input
// ends inside waits for put_short_group). Outcome when it failed: a read, a write, or
// the size limit.
Taken take_bytes(TextUnderWay& t, std::uint64_t want, Outcome& failure) {
    while (want > 0) {
        const std::size_t unit = t.groups ? zarn::group_bytes : 1;
        if (t.input.size() < unit) {
            const InputBlocks::Read read = t.input.fill();
            if (read == InputBlocks::Read::end) return Taken::input_ended;
            if (read != InputBlocks::Read::more) {
                failure = read == InputBlocks::Read::error ? Outcome::read_error : Outcome::too_large;
                if (!t.body.end_line()) failure = Outcome::write_error;
                return Taken::failed;
            }
            continue;
        }
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(t.input.size(), want));
        n -= n % unit;
        if (n == 0) {
            // Fewer bytes than a group left of the part: only a short last group can be
            // that, and the part's end is the input's.
            return Taken::input_ended;
        }
        if (!t.body.put_units(t.input.data(), n)) {
            failure = Outcome::write_error;
            return Taken::failed;
        }
        if (t.checksum) t.crc = crc32(t.crc, t.input.data(), static_cast<uInt>(n));
        t.input.take(n);
        t.count += n;
        want -= n;
    }
    return Taken::all;
}

// The end of an 86~ body: a short last group where the input left one, of at most
// `most` bytes.
bool finish_body(TextUnderWay& t, std::uint64_t most) {
    const std::size_t left = static_cast<std::size_t>(std::min<std::uint64_t>(t.input.size(), most));
    if (!t.groups || left == 0) return true;
    assert(left < zarn::group_bytes);
    if (t.checksum) t.crc = crc32(t.crc, t.input.data(), static_cast<uInt>(left));
    t.count += left;
    const bool written = t.body.put_short_group(t.input.data(), left);
    t.input.take(left);
    return written;
}

// Whether the input ends where the parts were cut for it to end: every byte read has
// been encoded, and there is no more.
bool input_ends_here(TextUnderWay& t) { return t.input.size() == 0 && t.input.fill() == InputBlocks::Read::end; }

bool append(host::BlockOutput& out, std::string_view text) { return out.append(text.data(), text.size()); }

// One part of the text: its opening line, its body lines and its closing line.
Outcome write_part(TextUnderWay& t, const TextPlan& plan, host::BlockOutput& out, std::uint32_t part) {
    const bool last = part == plan.parts;
    t.body.write_to(out);
    t.body.start_lines();
    const std::string opening =
        part == 1 ? header_line(plan.type, plan.name) : part_marker("BEGIN", plan.name, part, plan.parts);
    if (!append(out, opening)) return Outcome::write_error;
    const std::size_t line_bytes = t.groups ? zarn::group_bytes_per_line : zarn::pair_bytes_per_line;
    const std::uint64_t lines = plan.cutter != nullptr ? plan.cutter->next() : 0;
    const std::uint64_t want = plan.cutter == nullptr ? std::numeric_limits<std::uint64_t>::max()
                               : last                 ? plan.bytes - t.count
                                                      : lines * line_bytes;
    Outcome failure = Outcome::complete;
    const Taken taken = take_bytes(t, want, failure);
    if (taken == Taken::failed) return failure;
    if (!last) {
        if (taken != Taken::all) return t.body.end_line() ? Outcome::changed : Outcome::write_error;
        if (!t.body.close_line() || !append(out, line_end) || !append(out, part_marker("END", plan.name, part, plan.parts)))
            return Outcome::write_error;
        return Outcome::complete;
    }
    if (!finish_body(t, plan.cutter == nullptr ? zarn::group_bytes - 1 : plan.bytes - t.count)) return Outcome::write_error;
    if (plan.cutter != nullptr && (t.count != plan.bytes || !input_ends_here(t)))
        return t.body.end_line() ? Outcome::changed : Outcome::write_error;
    const std::optional<std::uint32_t> crc = plan.checksum ? std::optional(static_cast<std::uint32_t>(t.crc)) : std::nullopt;
    if (!t.body.close_line() || !append(out, line_end) ||
        !append(out, trailer_lines(static_cast<std::uint32_t>(t.count), crc)))
        return Outcome::write_error;
    return Outcome::complete;
}

}  // namespace

std::string header_line(std::int16_t type, std::string_view name) {
    std::string line(zarn::header_begin);
    line += zarn::header_token(type);
    line += zarn::token_end;
    line += name;
    line += line_end;
    return line;
}

std::string part_marker(std::string_view word, std::string_view name, std::uint32_t part, std::uint32_t parts) {
    std::string line(word);
    line += " --- ";
    line += name;
    line += " part " + std::to_string(part) + "/" + std::to_string(parts) + " ---";
    line += line_end;
    return line;
}

std::string trailer_lines(std::uint32_t count, std::optional<std::uint32_t> crc) {
    char size[64];
    if (crc) {
        std::snprintf(size, sizeof size, "%lu %.*s %08lx", static_cast<unsigned long>(count),
                      static_cast<int>(zarn::checksum_word.size()), zarn::checksum_word.data(), static_cast<unsigned long>(*crc));
    }
    else std::snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(count));
    std::string text(zarn::end_of_body_line);
    text += line_end;
    text += zarn::end_line;
    text += line_end;
    text += zarn::size_prefix;
    text += size;
    text += line_end;
    text += zarn::cut_line;
    text += line_end;
    return text;
}

TextLayout text_layout(std::int16_t type, const TextForm& form, std::uint64_t bytes) {
    const bool groups = type == zarn::type_86;
    const std::uint64_t line_bytes = groups ? zarn::group_bytes_per_line : zarn::pair_bytes_per_line;
    const CellForms& cells = form.cells_of(type);
    const std::uint64_t around_cells = form.line_start.size() + form.line_stop.size() + line_end.size();
    TextLayout layout;
    layout.body_lines = bytes == 0 ? 1 : (bytes + line_bytes - 1) / line_bytes;
    layout.full_line = around_cells + line_cells * cells.cell_bytes;
    const std::uint64_t rest = bytes - (layout.body_lines - 1) * line_bytes;
    const std::uint64_t last_cells = groups ? rest / 3 * 4 + (rest % 3 == 0 ? 0 : rest % 3 + 1) : 2 * rest;
    layout.last_line = last_cells == 0 ? line_end.size() : around_cells + last_cells * cells.cell_bytes;
    return layout;
}

Outcome write_text(int fd, const TextPlan& plan, PartOutputs& outputs, std::span<unsigned char> input,
                   std::uint32_t& byte_count, std::uint64_t max_bytes) {
    TextUnderWay t{BodyWriter(plan.type, *plan.form), InputBlocks(fd, input, max_bytes), plan.type == zarn::type_86,
                   plan.checksum};
    Outcome outcome = Outcome::complete;
    for (std::uint32_t part = 1; part <= plan.parts && outcome == Outcome::complete; ++part) {
        host::BlockOutput* out = outputs.begin_part(part);
        if (out == nullptr) {
            outcome = outputs.refused() ? Outcome::part_refused : Outcome::write_error;
            break;
        }
        outcome = write_part(t, plan, *out, part);
        if (outcome == Outcome::complete && !outputs.end_part(part)) outcome = Outcome::write_error;
    }
    // A text cut short counts every byte read, the group it broke off in too.
    byte_count = static_cast<std::uint32_t>(outcome == Outcome::complete ? t.count : t.input.total());
    return outcome;
}

Outcome write_pairs(int fd, std::string_view name, std::int16_t type, host::BlockOutput& out,
                    std::span<unsigned char> input, std::uint32_t& byte_count, std::uint64_t max_bytes) {
    OneOutput one(out);
    const TextPlan plan{type, &text_form(TextCharset::shift_jis), std::string(name)};
    return write_text(fd, plan, one, input, byte_count, max_bytes);
}

Outcome write_groups(int fd, std::string_view name, host::BlockOutput& out, std::span<unsigned char> input,
                     std::uint32_t& byte_count, std::uint64_t max_bytes) {
    return write_pairs(fd, name, zarn::type_86, out, input, byte_count, max_bytes);
}

}  // namespace enzarn
