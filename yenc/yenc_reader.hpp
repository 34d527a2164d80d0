// The reader of yEnc that the input scanner drives a piece at a time: it tells the
// keyword lines (passed through) and the data lines (decoded, not passed through) from
// other text, decodes the data, checks each part and puts the parts of a file of many
// together in any order and across inputs. The scanner supplies the output files behind
// the small Output interface; nothing here touches the file system.
#pragma once

#include "data_lines.hpp"
#include "file_table.hpp"
#include "keyword_lines.hpp"
#include "piece.hpp"
#include "yenc_format.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace yenc {

enum class PieceKind : std::uint8_t {
    other,          // no yEnc: the scanner's own rules apply
    keyword_line,   // a keyword line taken: passed through
    data_line,      // decoded: not passed through
};

// What a check found wrong. The numbers a Problem carries are named at each.
enum class Check : std::uint8_t {
    no_trailer,           // the part ended without its trailer
    unreadable_trailer,   // a field of the trailer cannot be read
    trailer_part,         // expected: the header's part number, found: the trailer's
    size,                 // expected: the bytes the header or part line announce, found: the bytes decoded
    trailer_size,         // expected: the same, found: the trailer's size
    part_crc,             // expected: the trailer's pcrc32, found: the bytes'
    file_crc,             // expected: the trailer's crc32, found: the whole file's
    no_range,             // a part of many without a part line before its data
    unreadable_range,     // the part line cannot be read
    bad_range,            // expected: begin, found: end, at: the file's size: not 1 <= begin <= end <= size
    second_range,         // another part line gives another range
    overlap,              // expected: begin, found: end: some of these bytes came before, in another range
    too_many_files,       // at: max_files under way already: the part is not written
    too_many_ranges,      // the pool of ranges is full: the part is not written
    other_bytes_again,    // expected: the CRC-32 of the part as it came first, found: this one's; the first copy is kept
    missing,              // expected: the bytes that never came, found: in how many gaps, at: the first
};

struct Problem {
    Check check;
    std::uint64_t expected = 0, found = 0, at = 0;
};

// Where a part's bytes go.
enum class Placement : std::uint8_t {
    new_file,         // the first part of a file (or a file of one part): open its output
    file_under_way,   // a later part: the output opened for its file
    file_complete,    // a part of the file of many completed last, sent again (or the
                      // empty last part some encoders add): checked, not written
    not_written,      // no room to keep track of another file
};

struct PartStart {
    std::string_view name;      // the header's name bytes, no name rules applied
    std::uint64_t size;         // of the whole file
    std::uint32_t part;         // 0 for a file of one part
    std::uint32_t total;        // 0 when not given
    Placement placement;
    int handle;                 // with file_under_way: the one start_part returned for the file
};

struct PartEnd {
    std::string_view name;
    std::uint32_t part;
    std::uint64_t decoded;               // bytes decoded
    bool counted;                        // its bytes are the file's now
    std::span<const Problem> problems;   // empty when every check passed
};

struct FileEnd {
    std::string_view name;
    std::uint64_t size;
    int handle;
    bool damaged;                        // complete and good only when false
    std::span<const Problem> problems;   // those found now, beyond its parts' own
};

class Output {
public:
    // At each header line, before anything of the part is written. Returns the handle the
    // part's bytes are written through: for a new file the output opened for it (or -1:
    // its bytes are then decoded and checked, never written); else the handle given.
    virtual int start_part(const PartStart& part) = 0;
    // A part's bytes come in order, each write right after the one before, at offsets from
    // the file's start; never past the part's range. A handle of -1 is never written to.
    virtual void write(int handle, std::uint64_t offset, const unsigned char* bytes, std::size_t n) = 0;
    // At the trailer, or where the part was cut off; after its last write.
    virtual void end_part(const PartEnd& part) = 0;
    // The file is complete, or damaged: the handle is not used again.
    virtual void end_file(const FileEnd& file) = 0;

protected:
    ~Output() = default;
};

class Reader {
public:
    explicit Reader(Output& output) : output_(output) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // A usable header line standing whole in its piece (keyword lines are whole pieces:
    // one cut in pieces is no keyword line); nothing for any other piece. Most pieces
    // show at their first bytes that they are none.
    static std::optional<HeaderLine> header_of(const text::Piece& piece) {
        if (!piece.at_line_start || !piece.text.starts_with(header_word)) return std::nullopt;
        return read_header_line(piece);
    }

    // One piece of input as the scanner cuts it: at most a line, with its line end.
    PieceKind take_piece(const text::Piece& piece) { return take_piece(piece, header_of(piece)); }
    // The same, with the header the piece is, as header_of found it.
    PieceKind take_piece(const text::Piece& piece, const std::optional<HeaderLine>& header);

    // Whole data lines of the part under way at the start of text (length bytes, at a
    // line start), many at once: up to the first line that may be anything else (one that
    // begins with "=y", as keyword lines do, with "b", as a header line of another kind
    // does, with '-', as a boundary of mail does, or with a CR or its line feed; one longer
    // than max_line bytes or without its line end), up to the bytes the part announces, and while the block of decoded bytes
    // has room for them, so that nothing is written meanwhile. The same as take_piece on
    // each line as a piece: the number of bytes taken, and in lines how many lines.
    // A line for which stop_before is true ends the run too: a reader ahead of this one
    // may take it.
    std::size_t take_data_lines(const char* text, std::size_t length, std::size_t max_line, std::int64_t& lines,
                                bool (*stop_before)(std::string_view line) = nullptr);

    // A header line of another kind: a part under way ends without its trailer.
    void abandon_part();
    // All inputs read: a part under way is abandoned, and every file still lacking bytes
    // ends damaged, in the order the files came.
    void finish_run();

    bool in_part() const { return part_.open; }

private:
    static std::optional<HeaderLine> read_header_line(const text::Piece& piece);

    struct PartUnderWay {
        bool open = false;
        char name[max_name] = {};
        std::uint8_t name_length = 0;
        std::uint64_t size = 0;
        std::uint32_t part = 0, total = 0;
        bool many = false;              // a part of a file of many
        int slot = -1;                  // its file in the table
        int handle = -1;
        bool range_known = false;
        std::uint64_t begin = 0, end = 0;
        bool writable = false;
        bool repeat = false;            // its bytes came before: checked, not written
        bool after_completion = false;  // of the file completed last
        bool data_started = false;
        std::uint64_t decoded = 0;      // staged ones included
        std::uint64_t flushed = 0;      // of those, gone through the CRC and out
        std::uint32_t crc = 0;
        std::array<Problem, 16> problems{};
        std::size_t problem_count = 0;
        std::string_view name_view() const { return {name, name_length}; }
        std::uint64_t expected() const { return range_known ? end - begin + 1 : size; }
    };

    bool take_keyword_line(Keyword keyword, std::string_view line);
    void start_part(const HeaderLine& header);
    void take_range(Field begin, Field end);
    void place_range();
    void take_data(std::string_view piece, bool at_line_start);
    void flush_staged();
    void end_part(const TrailerLine* trailer);
    void check_trailer(const TrailerLine& trailer);
    void check_repeat();
    void end_part_of_many();
    void add_problem(Check check, std::uint64_t expected = 0, std::uint64_t found = 0, std::uint64_t at = 0);

    Output& output_;
    DataDecoder decoder_;
    FileTable files_;
    PartUnderWay part_;
    // The file of many completed last, so that a part of it that comes late starts no
    // new file.
    struct Completed {
        bool known = false;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        std::uint8_t name_length = 0;
        char name[max_name] = {};
    } completed_;
    bool line_is_data_ = false;   // the line under way, for its later pieces
    // Decoded bytes gather here: the CRC and the writes take large blocks, where they
    // are several times faster than a line at a time.
    static constexpr std::size_t staged_size = 65536;
    unsigned char staged_[staged_size];
    std::size_t staged_length_ = 0;
};

}  // namespace yenc
