/*
 * Follows one part at a time: a header line opens it, a part line fixes where its bytes belong,
 * data lines are decoded into a staging block, and a trailer, another header or the end of input
 * closes it. Staged blocks go through the CRC and then, if the part may be written, to the output.
 * Problems gather in the part and are handed out when it ends, but an early one can already stop
 * the writing. Parts of a larger file meet in the file table, found by name and size, until their
 * ranges complete it.
 */
#include "yenc_reader.hpp"

#include "crc32.hpp"

#include <algorithm>
#include <cstring>

namespace yenc {

namespace {

// A piece holds its whole line: it ends with its line feed, or it is the input's last
// line, shorter than a piece.
bool ends_its_line(const text::Piece& piece) { return piece.has_line_feed() || piece.bytes.size() < text::max_piece; }

}  // namespace

// The name in the result still points into the piece's text; start_part copies it.
std::optional<HeaderLine> Reader::read_header_line(const text::Piece& piece) {
    HeaderLine header;
    if (!ends_its_line(piece) || keyword_of(piece.text) != Keyword::header || !read_header(piece.text, header))
        return std::nullopt;
    return header;
}

// The order decides: the rest of a line, then a header, then other keywords, then data. A keyword
// line that is refused is other, so it never reaches the decoder, even inside a part.
PieceKind Reader::take_piece(const text::Piece& piece, const std::optional<HeaderLine>& header) {
    if (!piece.at_line_start) {
        // Later pieces go the way of the line's first one, even if the announced bytes were
        // reached meanwhile.
        if (!line_is_data_) return PieceKind::other;
        take_data(piece.bytes, false);
        return PieceKind::data_line;
    }
    line_is_data_ = false;
    if (header) {
        // The part before must end first, since start_part overwrites part_.
        abandon_part();
        start_part(*header);
        return PieceKind::keyword_line;
    }
    // A header keyword on a line that header_of found no header in makes no keyword line.
    if (const Keyword keyword = keyword_of(piece.text); keyword != Keyword::none) {
        // take_keyword_line stands last because it changes the part: a line cut in pieces must not
        // get that far.
        return keyword != Keyword::header && ends_its_line(piece) && take_keyword_line(keyword, piece.text)
                   ? PieceKind::keyword_line
                   : PieceKind::other;
    }
    // Data beyond what the part announces is no data: text after a part whose trailer
    // was lost stays text.
    if (!part_.open || part_.decoded >= part_.expected()) return PieceKind::other;
    line_is_data_ = true;
    take_data(piece.bytes, true);
    return PieceKind::data_line;
}

// Without an open part these lines are left as text. With one they are taken even when their
// fields are unreadable, which then becomes a problem of the part.
bool Reader::take_keyword_line(Keyword keyword, std::string_view line) {
    switch (keyword) {
    case Keyword::part: {
        if (!part_.open) return false;
        const PartLine p = read_part(line);
        take_range(p.begin, p.end);
        return true;
    }
    case Keyword::trailer: {
        if (!part_.open) return false;
        const TrailerLine trailer = read_trailer(line);
        end_part(&trailer);
        return true;
    }
    case Keyword::header:
    case Keyword::none: break;
    }
    return false;
}

void Reader::start_part(const HeaderLine& header) {
    PartUnderWay& p = part_;
    p = PartUnderWay{};
    p.open = true;
    // read_header allows at most 255 bytes, which fits both this one-byte length and the buffer.
    p.name_length = static_cast<std::uint8_t>(header.name.size());
    std::memcpy(p.name, header.name.data(), header.name.size());
    p.size = header.size;
    p.part = header.part;
    p.total = header.total;
    // An empty file needs no parts: it is a file of one part whatever the header says.
    p.many = header.part != 0 && header.size > 0;
    p.crc = 0;
    // An escape left pending where the last part was cut off must not change this part's first
    // byte.
    decoder_.reset();
    staged_length_ = 0;

    PartStart start{p.name_view(), p.size, p.part, p.total, Placement::new_file, -1};
    if (p.many) {
        const Completed& c = completed_;
        // The table is asked first, then the file completed last, and only then is a new slot
        // taken. The slot stays negative for a completed file and when there is no room.
        if ((p.slot = files_.find(p.name_view(), p.size)) >= 0) {
            start.placement = Placement::file_under_way;
            start.handle = files_.file(p.slot).handle;
        } else if (c.known && c.size == p.size && std::string_view(c.name, c.name_length) == p.name_view()) {
            start.placement = Placement::file_complete;
            p.after_completion = true;
        } else if ((p.slot = files_.add(p.name_view(), p.size, -1)) < 0) {
            start.placement = Placement::not_written;
            add_problem(Check::too_many_files, 0, 0, max_files);
        }
    }
    p.handle = output_.start_part(start);
    // Whatever handle the output returned, these two placements are decoded and checked only.
    if (start.placement == Placement::not_written || start.placement == Placement::file_complete) p.handle = -1;
    // Later parts of the file are given this handle with file_under_way.
    if (start.placement == Placement::new_file && p.slot >= 0) files_.file(p.slot).handle = p.handle;

    // A file of one part, or the only part of a file, is the whole file.
    if (!p.many || p.total == 1) {
        p.range_known = true;
        p.begin = 1;
        p.end = p.size;
        place_range();
    }
    // Taken after the whole-file range is set, so for a file of one part it is only compared with
    // 1 to size.
    if (header.begin.state != Field::State::absent || header.end.state != Field::State::absent) take_range(header.begin, header.end);
}

void Reader::take_range(Field begin, Field end) {
    PartUnderWay& p = part_;
    // Once the range is set or data has begun, the place of the bytes cannot move: the same range
    // again passes, anything else is a problem.
    if (p.range_known || p.data_started) {
        if (!p.range_known || !begin.present() || !end.present() || begin.value != p.begin || end.value != p.end)
            add_problem(Check::second_range);
        return;
    }
    if (!begin.present() || !end.present()) {
        add_problem(Check::unreadable_range);
        return;
    }
    // A range of no bytes (begin one past end) is some encoders' empty last part.
    if (begin.value < 1 || begin.value > end.value + 1 || end.value > p.size) {
        // With a size of 100, begin 101 and end 100 pass the test above and make expected() 0,
        // while begin 102 fails. The + 1 cannot overflow, as fields stop at 2^63 - 1.
        add_problem(Check::bad_range, begin.value, end.value, p.size);
        return;
    }
    p.range_known = true;
    p.begin = begin.value;
    p.end = end.value;
    place_range();
}

// Whether the part's bytes are written: only where none came before.
void Reader::place_range() {
    PartUnderWay& p = part_;
    if (!p.many) {
        p.writable = true;
        return;
    }
    // An empty range has nothing to write and is treated as a repeat, so it is never entered in
    // the table.
    if (p.begin > p.end || p.after_completion) p.repeat = true;
    // An earlier problem, such as an unreadable part line, keeps the part unwritten even if a good
    // range follows.
    if (p.slot < 0 || p.problem_count > 0 || p.repeat) return;
    switch (files_.fit(p.slot, p.begin, p.end)) {
    case Fit::new_bytes: p.writable = true; break;
    case Fit::repeat: p.repeat = true; break;
    case Fit::overlap: add_problem(Check::overlap, p.begin, p.end); break;
    case Fit::no_room: add_problem(Check::too_many_ranges); break;
    }
}

void Reader::take_data(std::string_view piece, bool at_line_start) {
    PartUnderWay& p = part_;
    if (!p.data_started) {
        p.data_started = true;
        // A problem recorded before the data already tells why nothing is written, so no_range is
        // not added to it.
        if (!p.range_known && p.problem_count == 0) add_problem(Check::no_range);
    }
    // The piece in chunks that fit the block; the decoder keeps an escape across them.
    for (std::size_t at = 0; at < piece.size();) {
        // Flushing a full block first keeps chunk above 0, so the loop moves on.
        if (staged_length_ == staged_size) flush_staged();
        const std::size_t chunk = std::min(piece.size() - at, staged_size - staged_length_);
        // Decoded bytes are never more than those read, so they fit the room left. Only the first
        // chunk can begin the line.
        const std::size_t n = decoder_.decode(piece.data() + at, chunk, at_line_start && at == 0, staged_ + staged_length_);
        staged_length_ += n;
        p.decoded += n;
        at += chunk;
    }
}

std::size_t Reader::take_data_lines(const char* text, std::size_t length, std::size_t max_line, std::int64_t& lines,
                                    bool (*stop_before)(std::string_view line)) {
    lines = 0;
    std::size_t taken = 0;
    while (part_.open && part_.decoded < part_.expected() && taken < length) {
        const char* line = text + taken;
        // The search stops at max_line, so a missing line feed does not cost a scan of the whole
        // text.
        const void* lf = std::memchr(line, '\n', std::min(length - taken, max_line));
        const char first = line[0];
        // Reading line[1] is within the line: a line feed was found, and it is not the first byte.
        if (lf == nullptr || first == '\r' || first == '\n' || first == 'b' || first == '-' || (first == '=' && line[1] == 'y'))
            break;
        const auto n = static_cast<std::size_t>(static_cast<const char*>(lf) - line) + 1;
        // The raw length bounds the decoded one, so take_data will not flush. With 65500 bytes
        // staged 36 are free, and a line of 130 is left for take_piece.
        if (staged_size - staged_length_ < n || (stop_before != nullptr && stop_before({line, n}))) break;
        take_data({line, n}, true);
        taken += n;
        ++lines;
    }
    return taken;
}

void Reader::flush_staged() {
    PartUnderWay& p = part_;
    if (staged_length_ == 0) return;
    // The CRC takes every decoded byte, written or not, so parts that are only checked get one
    // too.
    p.crc = crc32(p.crc, staged_, staged_length_);
    // Bytes past the part's range are counted, never written.
    if (p.writable && p.handle >= 0 && p.flushed < p.expected()) {
        // For bytes 101 to 200 with 90 flushed and 30 staged, 10 are written at offset 190; the
        // other 20 go only into the CRC and the count.
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(staged_length_, p.expected() - p.flushed));
        output_.write(p.handle, p.begin - 1 + p.flushed, staged_, room);
    }
    p.flushed += staged_length_;
    staged_length_ = 0;
}

void Reader::abandon_part() {
    if (part_.open) end_part(nullptr);
}

// A null trailer means the part was cut off.
void Reader::end_part(const TrailerLine* trailer) {
    PartUnderWay& p = part_;
    // Must come before the checks: until then crc lacks the staged bytes.
    flush_staged();
    if (trailer == nullptr) {
        add_problem(Check::no_trailer);
    } else {
        check_trailer(*trailer);
    }
    if (p.range_known && p.decoded != p.expected()) add_problem(Check::size, p.expected(), p.decoded);
    // Only a copy without problems is compared with the first one; a damaged copy would say
    // nothing about it.
    if (p.repeat && p.problem_count == 0) check_repeat();
    const bool counted = p.problem_count == 0 && !p.repeat;
    output_.end_part({p.name_view(), p.part, p.decoded, counted, {p.problems.data(), p.problem_count}});
    if (!p.many) {
        // The problems went out with end_part just above, so the file carries only the verdict.
        output_.end_file({p.name_view(), p.size, p.handle, p.problem_count > 0, {}});
    } else if (p.after_completion) {
        // The file is out already: what this part found is reported above, nothing more.
    } else if (p.slot < 0) {
        // Without a slot later parts cannot be joined to this one, so its file ends here, damaged
        // and without a handle.
        output_.end_file({p.name_view(), p.size, -1, true, {}});
    } else {
        end_part_of_many();
    }
    p.open = false;
    line_is_data_ = false;
}

// Absent fields are passed over. For part number and size, expected is the header's or part line's
// side; for the CRCs it is the trailer's.
void Reader::check_trailer(const TrailerLine& t) {
    PartUnderWay& p = part_;
    for (const Field* f : {&t.size, &t.part, &t.part_crc, &t.file_crc}) {
        if (f->unreadable()) {
            // One report stands for however many fields are unreadable; the readable ones are
            // still checked below.
            add_problem(Check::unreadable_trailer);
            break;
        }
    }
    if (t.part.present() && p.part != 0 && t.part.value != p.part) add_problem(Check::trailer_part, p.part, t.part.value);
    if (t.size.present() && p.range_known && t.size.value != p.expected()) add_problem(Check::trailer_size, p.expected(), t.size.value);
    if (t.part_crc.present() && t.part_crc.value != p.crc) add_problem(Check::part_crc, t.part_crc.value, p.crc);
    if (t.file_crc.present()) {
        if (!p.many || p.after_completion) {
            // crc32 covers the whole file, so a late part is held against the completed file's
            // CRC, not its own.
            const std::uint32_t whole = p.many ? completed_.crc : p.crc;
            if (t.file_crc.value != whole) add_problem(Check::file_crc, t.file_crc.value, whole);
        } else if (p.slot >= 0 && !files_.file(p.slot).has_file_crc) {
            // The file is still incomplete, so the first crc32 given is kept for end_part_of_many
            // to compare. CRC fields have at most eight hexadecimal digits and fit 32 bits.
            files_.file(p.slot).has_file_crc = true;
            files_.file(p.slot).file_crc = static_cast<std::uint32_t>(t.file_crc.value);
        }
    }
}

// A part sent again, good in itself, that came first with other bytes: the first copy
// stays, and the conflict is told. A range not received as one part is checked against
// nothing.
void Reader::check_repeat() {
    const PartUnderWay& p = part_;
    const int slot = p.after_completion ? FileTable::completed_slot : p.slot;
    if (slot < 0 || !p.range_known || p.begin > p.end) return;
    const std::optional<std::uint32_t> first = files_.part_crc(slot, p.begin, p.end);
    if (first && *first != p.crc) add_problem(Check::other_bytes_again, *first, p.crc);
}

void Reader::end_part_of_many() {
    PartUnderWay& p = part_;
    FileOfParts& f = files_.file(p.slot);
    for (std::size_t i = 0; i < p.problem_count; ++i) {
        // An overlap leaves doubt about which bytes belong there, so the file ends damaged even if
        // every byte arrives.
        if (p.problems[i].check == Check::overlap) f.damaged = true;
    }
    // Such a part is not received, so its bytes do not count towards completing the file.
    if (p.problem_count > 0 || p.repeat) return;
    files_.receive(p.slot, p.begin, p.end, p.crc);
    if (!files_.complete(p.slot)) return;
    Problem crc_problem{Check::file_crc, f.file_crc, files_.file_crc(p.slot)};
    const bool crc_failed = f.has_file_crc && crc_problem.expected != crc_problem.found;
    // crc_problem is filled either way; the span's length of 0 or 1 decides whether it is told.
    output_.end_file({f.name_view(), f.size, f.handle, f.damaged || crc_failed, {&crc_problem, crc_failed ? 1u : 0u}});
    // f lies in the table, so what is needed later is copied before the slot is removed.
    completed_.known = true;
    completed_.size = f.size;
    completed_.crc = files_.file_crc(p.slot);
    completed_.name_length = f.name_length;
    std::memcpy(completed_.name, f.name, f.name_length);
    files_.keep_parts_of_completed(p.slot);
    files_.remove(p.slot);
}

void Reader::finish_run() {
    // Closed first, so that no open part refers to a slot removed below.
    abandon_part();
    for (int slot; (slot = files_.first_started()) >= 0;) {
        const FileOfParts& f = files_.file(slot);
        const Missing m = files_.missing(slot);
        const Problem missing{Check::missing, m.bytes, m.gaps, m.first};
        output_.end_file({f.name_view(), f.size, f.handle, true, {&missing, 1}});
        // Without this, first_started would find the same file again and the loop would not end.
        files_.remove(slot);
    }
}

// Records each check once per part, with its first numbers: three part lines with other ranges
// give one second_range. The list has as many places as Check has values.
void Reader::add_problem(Check check, std::uint64_t expected, std::uint64_t found, std::uint64_t at) {
    PartUnderWay& p = part_;
    const auto seen = std::find_if(p.problems.begin(), p.problems.begin() + static_cast<std::ptrdiff_t>(p.problem_count),
                                   [&](const Problem& q) { return q.check == check; });
    if (seen != p.problems.begin() + static_cast<std::ptrdiff_t>(p.problem_count) || p.problem_count == p.problems.size()) return;
    p.problems[p.problem_count++] = {check, expected, found, at};
}

}  // namespace yenc
